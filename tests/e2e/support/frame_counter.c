// A frame counter for end-to-end tests, seen from outside the program: preloaded into the real
// executable (LD_PRELOAD), it counts the frames presented through SDL_GL_SwapWindow and writes
// the count to the file named by TAMVISK_FRAME_COUNTER after every frame. The program itself is
// not changed and reads no variable; without the variable the counter only passes calls on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*swap)(SDL_Window*) = NULL;
    static int out = -2;
    static unsigned long long frames = 0;
    if (!swap) swap = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    swap(window);
    if (out == -2) {
        const char* path = getenv("TAMVISK_FRAME_COUNTER");
        out = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    if (out < 0) return;
    char text[32];
    int length = snprintf(text, sizeof text, "%020llu\n", ++frames);
    if (pwrite(out, text, (size_t)length, 0) != length) return;
}
