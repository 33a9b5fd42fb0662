// Pixel format, rendering contexts and buffer swaps, over SDL2's OpenGL contexts.
// Implements: ChoosePixelFormat, SetPixelFormat, wglCreateContext, wglMakeCurrent,
// wglDeleteContext, SwapBuffers.
// How a frame reaches the screen: while a context is current on a window, the program draws into
// an off-screen framebuffer the size of the window's drawing surface (its client area at
// creation: 800 x 600), with 8-bit RGBA colour, 24-bit depth and 8-bit stencil. SwapBuffers copies
// it onto the window's back buffer, scaled as large as the window allows with its shape kept and
// centred on black, then swaps. So a full-screen picture on a screen that cannot switch to the
// surface's size still fills it, and pointer positions are mapped back (messages.cpp).
// glReadPixels reads the surface, before and after SwapBuffers alike.
// Releasing the current context (wglMakeCurrent with no context, or wglDeleteContext of the
// current one) first finishes what it has drawn, so none of it is left in the renderer's threads.
// Approximations:
// - There is one pixel format (1): double-buffered RGBA for OpenGL. The depth and stencil sizes
//   asked for are not matched exactly; at least 24 depth bits and 8 stencil bits are given.
// - The context is a compatibility-profile context; no swap interval is set.
// - Without framebuffer objects (OpenGL before 3.0) the program draws straight into the window,
//   unscaled, from its bottom-left corner.
// - A program that selects GL_BACK or GL_FRONT with glReadBuffer/glDrawBuffer while its surface
//   is bound gets GL_INVALID_OPERATION; the surface's only colour buffer is the default one.
#include "platform/wgl/wgl.h"
#include "platform/report.h"
#include "platform/win32/win32_internal.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

struct Win32GlContext {
    SDL_GLContext sdl = nullptr;
    bool deleted = false;
    HWND window = nullptr;           // the window whose surface the framebuffer holds
    GLuint framebuffer = 0;          // 0: drawing goes straight to the window
    GLuint colour = 0;
    GLuint depth_stencil = 0;
};

// The framebuffer-object entry points of OpenGL 3.0, loaded once a context is current.
struct FramebufferCalls {
    bool loaded = false;
    bool available = false;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
};

struct WglBackend {
    HGLRC current = nullptr;
    FramebufferCalls fbo;
    // Every context ever created, deleted or not: a deleted context's record stays, so a stale
    // handle is still safe to pass, and it is held here rather than lost with its last handle.
    std::vector<HGLRC> contexts;
};
// Never destroyed, like the window-system record: contexts live until the process ends.
static WglBackend& wgl = *new WglBackend;

template <typename T>
static void load_call(T* call, const char* name) {
    *call = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

static void load_framebuffer_calls() {
    FramebufferCalls& f = wgl.fbo;
    if (f.loaded) return;
    f.loaded = true;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool core_fbo = version && std::atoi(version) >= 3;
    if (!core_fbo && !SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")) return;
    load_call(&f.GenFramebuffers, "glGenFramebuffers");
    load_call(&f.BindFramebuffer, "glBindFramebuffer");
    load_call(&f.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    load_call(&f.CheckFramebufferStatus, "glCheckFramebufferStatus");
    load_call(&f.GenRenderbuffers, "glGenRenderbuffers");
    load_call(&f.BindRenderbuffer, "glBindRenderbuffer");
    load_call(&f.RenderbufferStorage, "glRenderbufferStorage");
    load_call(&f.BlitFramebuffer, "glBlitFramebuffer");
    load_call(&f.DeleteFramebuffers, "glDeleteFramebuffers");
    load_call(&f.DeleteRenderbuffers, "glDeleteRenderbuffers");
    f.available = f.GenFramebuffers && f.BindFramebuffer && f.FramebufferRenderbuffer &&
                  f.CheckFramebufferStatus && f.GenRenderbuffers && f.BindRenderbuffer &&
                  f.RenderbufferStorage && f.BlitFramebuffer && f.DeleteFramebuffers && f.DeleteRenderbuffers;
}

// Makes the off-screen surface of `window` for the current context `rc` and binds it.
static void bind_surface(HGLRC rc, HWND window) {
    FramebufferCalls& f = wgl.fbo;
    load_framebuffer_calls();
    if (rc->framebuffer && rc->window == window) {
        f.BindFramebuffer(GL_FRAMEBUFFER, rc->framebuffer);
        return;
    }
    if (rc->framebuffer) {  // made current on another window: its surface goes
        f.BindFramebuffer(GL_FRAMEBUFFER, 0);
        f.DeleteFramebuffers(1, &rc->framebuffer);
        f.DeleteRenderbuffers(1, &rc->colour);
        f.DeleteRenderbuffers(1, &rc->depth_stencil);
        rc->framebuffer = rc->colour = rc->depth_stencil = 0;
        if (IsWindow(rc->window)) rc->window->scaled_presentation = false;
    }
    rc->window = window;
    const int width = window->surface_width, height = window->surface_height;
    if (f.available) {
        f.GenRenderbuffers(1, &rc->colour);
        f.BindRenderbuffer(GL_RENDERBUFFER, rc->colour);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        f.GenRenderbuffers(1, &rc->depth_stencil);
        f.BindRenderbuffer(GL_RENDERBUFFER, rc->depth_stencil);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        f.BindRenderbuffer(GL_RENDERBUFFER, 0);
        f.GenFramebuffers(1, &rc->framebuffer);
        f.BindFramebuffer(GL_FRAMEBUFFER, rc->framebuffer);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rc->colour);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rc->depth_stencil);
        if (f.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            report_problem("wglMakeCurrent", "no off-screen surface; drawing straight to the window");
            f.BindFramebuffer(GL_FRAMEBUFFER, 0);
            f.DeleteFramebuffers(1, &rc->framebuffer);
            f.DeleteRenderbuffers(1, &rc->colour);
            f.DeleteRenderbuffers(1, &rc->depth_stencil);
            rc->framebuffer = rc->colour = rc->depth_stencil = 0;
        }
    }
    window->scaled_presentation = rc->framebuffer != 0;
    // A context starts with its viewport and scissor box on the whole window: here, the surface.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (!dc || !IsWindow(dc->window) || !descriptor) return 0;
    if (!(SDL_GetWindowFlags(dc->window->sdl) & SDL_WINDOW_OPENGL)) return 0;
    if (!(descriptor->dwFlags & PFD_SUPPORT_OPENGL) || descriptor->iPixelType != PFD_TYPE_RGBA) return 0;
    return 1;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    if (!dc || !IsWindow(dc->window) || format != 1) return FALSE;
    if (dc->pixel_format != 0 && dc->pixel_format != format) return FALSE;  // set once per window
    dc->pixel_format = format;
    return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
    if (!dc || !IsWindow(dc->window) || dc->pixel_format == 0) return nullptr;
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous_context = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(dc->window->sdl);
    if (!context) {
        report_problem("wglCreateContext", "%s", SDL_GetError());
        return nullptr;
    }
    // SDL makes a new context current; a new WGL context is not current until wglMakeCurrent.
    SDL_GL_MakeCurrent(previous_context ? previous_window : nullptr, previous_context);
    HGLRC rc = new Win32GlContext;
    rc->sdl = context;
    wgl.contexts.push_back(rc);
    return rc;
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
    if (!rc) {
        // A context lets go only once its drawing is done. Mesa's software renderer hands
        // flushed drawing to threads of its own; drawing still on its way to them when the
        // display is closed at exit leaves one of them waiting for a partner that has already
        // ended, and the exit waits on it for ever.
        if (wgl.current) {
            glFinish();
            SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        }
        wgl.current = nullptr;
        return TRUE;
    }
    if (rc->deleted || !dc || !IsWindow(dc->window)) return FALSE;
    if (SDL_GL_MakeCurrent(dc->window->sdl, rc->sdl) != 0) {
        report_problem("wglMakeCurrent", "%s", SDL_GetError());
        return FALSE;
    }
    wgl.current = rc;
    bind_surface(rc, dc->window);
    return TRUE;
}

BOOL wglDeleteContext(HGLRC rc) {
    if (!rc || rc->deleted) return FALSE;
    if (wgl.current == rc) wglMakeCurrent(nullptr, nullptr);
    // Deleting the context frees its framebuffer with it.
    SDL_GL_DeleteContext(rc->sdl);
    rc->sdl = nullptr;
    rc->deleted = true;
    if (IsWindow(rc->window)) rc->window->scaled_presentation = false;
    return TRUE;
}

// Copies the surface onto the window's back buffer, scaled and centred on black.
static void present_surface(HGLRC rc, HWND window) {
    FramebufferCalls& f = wgl.fbo;
    int drawable_width = 0, drawable_height = 0;
    SDL_GL_GetDrawableSize(window->sdl, &drawable_width, &drawable_height);
    const SDL_Rect r = presentation_rect(window, drawable_width, drawable_height);
    const int bottom = drawable_height - r.y - r.h;  // OpenGL counts rows from the bottom

    // Clearing and blitting obey the scissor test and the colour mask: lift both for the copy.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4];
    GLfloat clear[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);

    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, rc->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT);
    const bool same_size = r.w == window->surface_width && r.h == window->surface_height;
    f.BlitFramebuffer(0, 0, window->surface_width, window->surface_height, r.x, bottom, r.x + r.w,
                      bottom + r.h, GL_COLOR_BUFFER_BIT, same_size ? GL_NEAREST : GL_LINEAR);

    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

BOOL SwapBuffers(HDC dc) {
    if (!dc || !IsWindow(dc->window)) return FALSE;
    HWND window = dc->window;
    HGLRC rc = wgl.current;
    const bool surface = rc && rc->framebuffer && rc->window == window;
    if (surface) present_surface(rc, window);
    SDL_GL_SwapWindow(window->sdl);
    if (surface) wgl.fbo.BindFramebuffer(GL_FRAMEBUFFER, rc->framebuffer);
    return TRUE;
}
