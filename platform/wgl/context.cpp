// Pixel format, rendering contexts and buffer swaps, over SDL2's OpenGL contexts.
// Implements: ChoosePixelFormat, SetPixelFormat, wglCreateContext, wglMakeCurrent,
// wglDeleteContext, SwapBuffers, wglSwapIntervalEXT.
// How a frame reaches the screen: the program draws a surface the size of the window's drawing
// surface (its client area at creation: 800 x 600), with 8-bit RGBA colour, at least 24-bit depth
// and 8-bit stencil. While the window's drawable is exactly that size, it draws straight into the
// window's back buffer and SwapBuffers only swaps. Where the picture must be scaled (a full
// screen of another size, a resized window), it draws into an off-screen framebuffer of the
// surface's size instead, and SwapBuffers copies that onto the back buffer, scaled as large as the
// window allows with its shape kept and centred on black, then swaps. The choice is made again at
// every SwapBuffers for the next frame; a frame drawn straight whose window changed size
// meanwhile is carried over into the off-screen surface and presented scaled. Pointer positions
// are mapped back to the surface either way (messages.cpp).
// glReadPixels reads the surface, before and after SwapBuffers alike: drawing straight is used
// only where the swap keeps the back buffer (tried once per window, as Mesa's software renderers
// do); otherwise every frame goes through the off-screen surface.
// Releasing the current context (wglMakeCurrent with no context, or wglDeleteContext of the
// current one) first finishes what it has drawn, so none of it is left in the renderer's threads.
// Approximations:
// - There is one pixel format (1): double-buffered RGBA for OpenGL. The depth and stencil sizes
//   asked for are not matched exactly; at least 24 depth bits and 8 stencil bits are given.
// - The context is a compatibility-profile context. Its swap interval is the driver's own until
//   wglSwapIntervalEXT sets one (SDL_GL_SetSwapInterval); a driver told by its user to wait for
//   the vertical blank (vblank_mode, a control panel) may keep doing so whatever is asked.
// - Without framebuffer objects (OpenGL before 3.0) the program draws straight into the window,
//   unscaled, from its bottom-left corner.
// - A program that selects GL_BACK or GL_FRONT with glReadBuffer/glDrawBuffer while the
//   off-screen surface is bound gets GL_INVALID_OPERATION; its only colour buffer is the default.
#include "platform/wgl/wgl.h"
#include "platform/report.h"
#include "platform/win32/pump_hooks.h"
#include "platform/win32/window_records.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

struct Win32GlContext {
    SDL_GLContext sdl = nullptr;
    bool deleted = false;
    HWND window = nullptr;           // the window whose surface the context draws
    GLuint framebuffer = 0;          // the off-screen surface, made when first needed; 0: none
    GLuint colour = 0;
    GLuint depth_stencil = 0;
    bool offscreen = false;          // this frame is drawn into `framebuffer`, not the window
    bool swap_keeps_back = false;    // the window's back buffer survives a swap (tried once)
    bool surface_failed = false;     // no off-screen surface could be made: always straight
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

static void delete_surface(HGLRC rc) {
    FramebufferCalls& f = wgl.fbo;
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    f.DeleteFramebuffers(1, &rc->framebuffer);
    f.DeleteRenderbuffers(1, &rc->colour);
    f.DeleteRenderbuffers(1, &rc->depth_stencil);
    rc->framebuffer = rc->colour = rc->depth_stencil = 0;
    rc->offscreen = false;
}

// Makes the off-screen surface of the context's window; false when it cannot be made, and then
// the window is drawn straight and unscaled from then on.
static bool make_surface(HGLRC rc) {
    FramebufferCalls& f = wgl.fbo;
    HWND window = rc->window;
    const int width = window->surface_width, height = window->surface_height;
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
    if (f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    report_problem("wglMakeCurrent", "no off-screen surface; drawing straight to the window, unscaled");
    delete_surface(rc);
    rc->surface_failed = true;
    window->scaled_presentation = false;
    return false;
}

static bool drawable_is_surface(HWND window) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window->sdl, &width, &height);
    return width == window->surface_width && height == window->surface_height;
}

// The GL state a presentation step changes and gives back: clearing and blitting obey the
// scissor test and the colour mask, so both are lifted meanwhile.
struct ProgramState {
    GLboolean scissor;
    GLint box[4];
    GLboolean mask[4];
    GLfloat clear[4];
};
static ProgramState lift_program_state() {
    ProgramState state;
    state.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, state.box);
    glGetBooleanv(GL_COLOR_WRITEMASK, state.mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, state.clear);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return state;
}
static void give_back(const ProgramState& state) {
    glScissor(state.box[0], state.box[1], state.box[2], state.box[3]);
    glClearColor(state.clear[0], state.clear[1], state.clear[2], state.clear[3]);
    glColorMask(state.mask[0], state.mask[1], state.mask[2], state.mask[3]);
    if (state.scissor) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
}

// Whether the window's back buffer still holds the frame just swapped: two black frames, each
// with one marked pixel, read back after their swaps. The window's back buffer must be bound.
// (Where a swap hands out another buffer, as with most hardware drivers, it does not.)
static bool swap_keeps_back_buffer(HWND window) {
    const ProgramState state = lift_program_state();
    const GLubyte marks[2][3] = {{255, 0, 255}, {0, 255, 0}};
    bool kept = true;
    for (const GLubyte* mark : marks) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glClearColor(mark[0] / 255.0f, mark[1] / 255.0f, mark[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        SDL_GL_SwapWindow(window->sdl);
        GLubyte seen[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, seen);
        kept = kept && seen[0] == mark[0] && seen[1] == mark[1] && seen[2] == mark[2];
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    give_back(state);
    return kept;
}

// Binds where the next frame is drawn: the window's back buffer while its drawable is exactly the
// surface and a swap keeps that buffer, else the off-screen surface (made when first needed).
static void choose_target(HGLRC rc) {
    FramebufferCalls& f = wgl.fbo;
    if (!f.available || rc->surface_failed) return;  // always straight into the window
    HWND window = rc->window;
    bool straight = rc->swap_keeps_back && drawable_is_surface(window);
    if (!straight && !rc->framebuffer && !make_surface(rc)) straight = true;
    rc->offscreen = !straight;
    f.BindFramebuffer(GL_FRAMEBUFFER, straight ? 0 : rc->framebuffer);
}

// Makes `window` the one the current context `rc` draws, and binds where its frames go.
static void bind_surface(HGLRC rc, HWND window) {
    load_framebuffer_calls();
    if (rc->window == window && IsWindow(window)) {  // current again on the same window
        choose_target(rc);
        return;
    }
    if (rc->framebuffer) delete_surface(rc);  // made current on another window: its surface goes
    if (IsWindow(rc->window)) rc->window->scaled_presentation = false;
    rc->window = window;
    rc->swap_keeps_back = rc->surface_failed = false;
    // The pointer is mapped as SwapBuffers places the picture: scaled wherever it must be.
    window->scaled_presentation = wgl.fbo.available;
    if (wgl.fbo.available) {  // tried before anything is drawn, while the window is still hidden
        wgl.fbo.BindFramebuffer(GL_FRAMEBUFFER, 0);
        rc->swap_keeps_back = swap_keeps_back_buffer(window);
    }
    choose_target(rc);
    // A context starts with its viewport and scissor box on the whole window: here, the surface.
    const int width = window->surface_width, height = window->surface_height;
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
    // The message pump shows a frame through this where a window needs one to change state.
    set_frame_presenter(SwapBuffers);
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

    const ProgramState state = lift_program_state();
    glClearColor(0, 0, 0, 1);
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, rc->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT);
    const bool same_size = r.w == window->surface_width && r.h == window->surface_height;
    f.BlitFramebuffer(0, 0, window->surface_width, window->surface_height, r.x, bottom, r.x + r.w,
                      bottom + r.h, GL_COLOR_BUFFER_BIT, same_size ? GL_NEAREST : GL_LINEAR);
    give_back(state);
}

// A frame drawn straight into a window that has changed size since: it goes into the off-screen
// surface (from the back buffer's bottom-left corner, where it was drawn) to be presented scaled.
static void carry_over(HGLRC rc) {
    FramebufferCalls& f = wgl.fbo;
    if (!rc->framebuffer && !make_surface(rc)) return;
    const int width = rc->window->surface_width, height = rc->window->surface_height;
    const ProgramState state = lift_program_state();
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, rc->framebuffer);
    f.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    give_back(state);
    rc->offscreen = true;
}

static void restore_back_buffer(HGLRC rc) {
    FramebufferCalls& f = wgl.fbo;
    const int width = rc->window->surface_width, height = rc->window->surface_height;
    const ProgramState state = lift_program_state();
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, rc->framebuffer);
    f.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    give_back(state);
}

BOOL SwapBuffers(HDC dc) {
    if (!dc || !IsWindow(dc->window)) return FALSE;
    HWND window = dc->window;
    HGLRC rc = wgl.current;
    const bool ours = rc && rc->window == window && wgl.fbo.available && !rc->surface_failed;
    if (ours && !rc->offscreen && !drawable_is_surface(window)) carry_over(rc);
    const bool presented_surface = ours && rc->offscreen;
    if (presented_surface) present_surface(rc, window);
    SDL_GL_SwapWindow(window->sdl);
    if (!ours) return TRUE;
    choose_target(rc);
    // Back to drawing straight: a swap that follows a change of size may hand out a fresh back
    // buffer, so the frame just presented is put there, where glReadPixels now reads.
    if (presented_surface && !rc->offscreen) restore_back_buffer(rc);
    return TRUE;
}

BOOL wglSwapIntervalEXT(int interval) {
    if (!wgl.current || interval < 0) return FALSE;
    return SDL_GL_SetSwapInterval(interval) == 0 ? TRUE : FALSE;
}
