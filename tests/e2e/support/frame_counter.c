// A frame counter for end-to-end tests and the real-program benchmark, seen from outside the
// program: preloaded into the real executable (LD_PRELOAD), it counts the frames presented through
// SDL_GL_SwapWindow and writes the count to the file named by TAMVISK_FRAME_COUNTER after every
// frame. With TAMVISK_FRAME_CPU set, it also writes there, after every frame, the process CPU
// time in nanoseconds spent making frames: from the first glClear after a present (a frame
// starts by clearing) to the end of the present, all threads (the GL driver renders on its own),
// so that what the loop spends between frames (waiting, sampling) can be told from what the
// frames cost. The program itself is not changed and reads no variable; without the variables
// the counter only passes calls on.
//
// With TAMVISK_WHITE_FRAMES naming a file, it looks at three rows of every frame before it is
// presented (the middle one and those a quarter from the top and the bottom of the viewport) and
// writes there "WHITE_FRAMES FIRST_WHITE_FRAME": how many frames were white all along those rows
// (every channel at least 220 of 255) and the number of the first. A screenshot taken now and
// then misses a flash of a few frames on a busy machine; this sees every frame.
//
// With TAMVISK_HEAP_REPORT naming a file as well, it writes there after every frame the bytes
// the C library's allocator has handed out and not had back (every arena, and the blocks it maps
// on their own), and how many sound files the program has opened (calls of libsndfile's
// sf_open_fd, one per stream made): "HEAP_BYTES FILES_OPENED". Unlike resident memory, the heap in use does
// not move when the allocator keeps or gives back freed pages.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef unsigned int GLbitfield;
typedef unsigned int GLenum;
typedef int GLint;
typedef int GLsizei;
#define GL_VIEWPORT 0x0BA2
#define GL_RGB 0x1907
#define GL_UNSIGNED_BYTE 0x1401
#define GL_PACK_ALIGNMENT 0x0D05
typedef struct SNDFILE_tag SNDFILE;
typedef struct SF_INFO SF_INFO;

static unsigned long long frame_cpu_ns = 0;  // process CPU spent inside frames so far
static unsigned long long frame_began = 0;   // process CPU when the open frame began
static int frame_open = 0;
static atomic_ulong files_opened;

static unsigned long long process_cpu_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (unsigned long long)t.tv_sec * 1000000000ull + (unsigned long long)t.tv_nsec;
}

// Opens the file named by the variable NAME for writing, once; -1 without it.
static int open_report(const char* name) {
    const char* path = getenv(name);
    return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
}

static void write_number(int out, unsigned long long value) {
    char text[32];
    int length = snprintf(text, sizeof text, "%020llu\n", value);
    if (pwrite(out, text, (size_t)length, 0) != length) return;
}

SNDFILE* sf_open(const char* path, int mode, SF_INFO* info) {
    static SNDFILE* (*open_file)(const char*, int, SF_INFO*) = NULL;
    if (!open_file) open_file = (SNDFILE * (*)(const char*, int, SF_INFO*)) dlsym(RTLD_NEXT, "sf_open");
    atomic_fetch_add(&files_opened, 1);
    return open_file(path, mode, info);
}

SNDFILE* sf_open_fd(int descriptor, int mode, SF_INFO* info, int close_descriptor) {
    static SNDFILE* (*open_file)(int, int, SF_INFO*, int) = NULL;
    if (!open_file) open_file = (SNDFILE * (*)(int, int, SF_INFO*, int)) dlsym(RTLD_NEXT, "sf_open_fd");
    atomic_fetch_add(&files_opened, 1);
    return open_file(descriptor, mode, info, close_descriptor);
}

// Whether the frame being finished is white along its three rows (see above).
static int frame_is_white(void) {
    static void (*get_integers)(GLenum, GLint*) = NULL;
    static void (*read_pixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = NULL;
    static void (*pixel_store)(GLenum, GLint) = NULL;
    static unsigned char row[3 * 8192];
    if (!get_integers) {
        get_integers = (void (*)(GLenum, GLint*))dlsym(RTLD_DEFAULT, "glGetIntegerv");
        read_pixels = (void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))dlsym(RTLD_DEFAULT, "glReadPixels");
        pixel_store = (void (*)(GLenum, GLint))dlsym(RTLD_DEFAULT, "glPixelStorei");
        if (!get_integers || !read_pixels || !pixel_store) return 0;
    }
    GLint view[4] = {0, 0, 0, 0};
    get_integers(GL_VIEWPORT, view);
    if (view[2] <= 0 || view[3] <= 0 || view[2] > 8192) return 0;
    pixel_store(GL_PACK_ALIGNMENT, 1);
    for (int quarter = 1; quarter <= 3; quarter++) {
        read_pixels(view[0], view[1] + view[3] * quarter / 4, view[2], 1, GL_RGB, GL_UNSIGNED_BYTE, row);
        for (int i = 0; i < 3 * view[2]; i++) {
            if (row[i] < 220) return 0;
        }
    }
    return 1;
}

void glClear(GLbitfield mask) {
    static void (*clear)(GLbitfield) = NULL;
    if (!clear) clear = (void (*)(GLbitfield))dlsym(RTLD_NEXT, "glClear");
    if (!frame_open) {
        frame_open = 1;
        frame_began = process_cpu_ns();
    }
    clear(mask);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*swap)(SDL_Window*) = NULL;
    static int out = -2, cpu_out = -2, heap_out = -2, white_out = -2;
    static unsigned long long frames = 0, white_frames = 0, first_white = 0;
    if (!swap) swap = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (white_out == -2) white_out = open_report("TAMVISK_WHITE_FRAMES");
    if (white_out >= 0 && frame_is_white()) {
        white_frames++;
        if (!first_white) first_white = frames + 1;
        char text[64];
        int length = snprintf(text, sizeof text, "%020llu %020llu\n", white_frames, first_white);
        if (pwrite(white_out, text, (size_t)length, 0) != length) { /* read as not yet written */ }
    }
    swap(window);
    if (frame_open) {
        frame_cpu_ns += process_cpu_ns() - frame_began;
        frame_open = 0;
    }
    if (out == -2) out = open_report("TAMVISK_FRAME_COUNTER");
    if (cpu_out == -2) cpu_out = open_report("TAMVISK_FRAME_CPU");
    if (heap_out == -2) heap_out = open_report("TAMVISK_HEAP_REPORT");
    frames++;
    if (out >= 0) write_number(out, frames);
    if (cpu_out >= 0) write_number(cpu_out, frame_cpu_ns);
    if (heap_out >= 0) {
        char text[64];
        struct mallinfo2 heap = mallinfo2();
        // Fixed widths: a reader never sees the tail of a longer line written before.
        int length = snprintf(text, sizeof text, "%020zu %020lu\n", heap.uordblks + heap.hblkhd,
                              atomic_load(&files_opened));
        if (pwrite(heap_out, text, (size_t)length, 0) != length) return;
    }
}
