// A frame counter for end-to-end tests, seen from outside the program: preloaded into the real
// executable (LD_PRELOAD), it counts the frames presented through SDL_GL_SwapWindow and writes
// the count to the file named by TAMVISK_FRAME_COUNTER after every frame. The program itself is
// not changed and reads no variable; without the variable the counter only passes calls on.
//
// With TAMVISK_HEAP_REPORT naming a file as well, it writes there after every frame the bytes
// the C library's allocator has handed out and not had back (every arena, and the blocks it maps
// on their own), and how many sound files the program has opened (calls of libsndfile's sf_open,
// one per stream made): "HEAP_BYTES FILES_OPENED". Unlike resident memory, the heap in use does
// not move when the allocator keeps or gives back freed pages.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef struct SNDFILE_tag SNDFILE;
typedef struct SF_INFO SF_INFO;

static atomic_ulong files_opened;

SNDFILE* sf_open(const char* path, int mode, SF_INFO* info) {
    static SNDFILE* (*open_file)(const char*, int, SF_INFO*) = NULL;
    if (!open_file) open_file = (SNDFILE * (*)(const char*, int, SF_INFO*)) dlsym(RTLD_NEXT, "sf_open");
    atomic_fetch_add(&files_opened, 1);
    return open_file(path, mode, info);
}

// Opens the file named by the variable NAME for writing, once; -1 without it.
static int open_report(const char* name) {
    const char* path = getenv(name);
    return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*swap)(SDL_Window*) = NULL;
    static int out = -2, heap_out = -2;
    static unsigned long long frames = 0;
    if (!swap) swap = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    swap(window);
    if (out == -2) out = open_report("TAMVISK_FRAME_COUNTER");
    if (heap_out == -2) heap_out = open_report("TAMVISK_HEAP_REPORT");
    char text[64];
    if (out >= 0) {
        int length = snprintf(text, sizeof text, "%020llu\n", ++frames);
        if (pwrite(out, text, (size_t)length, 0) != length) return;
    }
    if (heap_out >= 0) {
        struct mallinfo2 heap = mallinfo2();
        // Fixed widths: a reader never sees the tail of a longer line written before.
        int length = snprintf(text, sizeof text, "%020zu %020lu\n", heap.uordblks + heap.hblkhd,
                              atomic_load(&files_opened));
        if (pwrite(heap_out, text, (size_t)length, 0) != length) return;
    }
}
