// A GL context with no window and no display server, drawing into a framebuffer object.
// Implements: open_render_surface, close_render_surface.
// EGL on Mesa's surfaceless platform: it needs no X server, no Wayland compositor and no GPU
// device (with none it draws with Mesa's software renderer, llvmpipe), so it runs the same on a
// desktop, over ssh and on a server. The GBM platform would need a render node (/dev/dri), which
// servers and containers often lack.
// Approximations:
// - The context is the driver's compatibility profile, as the window's is; its default
//   framebuffer is none, so the surface is a framebuffer object bound for drawing and reading
//   until the context is closed. A program that binds framebuffer 0 draws nowhere.
#include "platform/video/video.h"

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

struct RenderSurface {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth_stencil = 0;
};
RenderSurface surface;

bool fail(std::string* why, const char* reason) {
    *why = reason;
    close_render_surface();
    return false;
}

}  // namespace

bool open_render_surface(int width, int height, std::string* why) {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return fail(why, "EGL has no platform displays (eglGetPlatformDisplayEXT)");
    surface.display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (surface.display == EGL_NO_DISPLAY || !eglInitialize(surface.display, &major, &minor))
        return fail(why, "EGL's surfaceless platform is not available (is Mesa's libegl-mesa0 installed?)");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(why, "EGL cannot make OpenGL contexts here");
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(surface.display, wanted, &config, 1, &configs) || configs < 1)
        return fail(why, "EGL offers no configuration for OpenGL");
    surface.context = eglCreateContext(surface.display, config, EGL_NO_CONTEXT, nullptr);
    if (surface.context == EGL_NO_CONTEXT) return fail(why, "EGL cannot make an OpenGL context");
    if (!eglMakeCurrent(surface.display, EGL_NO_SURFACE, EGL_NO_SURFACE, surface.context))
        return fail(why, "the OpenGL context cannot be made current without a surface");

    glGenRenderbuffers(1, &surface.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, surface.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &surface.depth_stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, surface.depth_stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &surface.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface.depth_stencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail(why, "OpenGL cannot make a drawing surface of that size");
    glViewport(0, 0, width, height);
    return true;
}

void close_render_surface() {
    if (surface.context != EGL_NO_CONTEXT) {
        glFinish();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (surface.framebuffer) glDeleteFramebuffers(1, &surface.framebuffer);
        if (surface.colour) glDeleteRenderbuffers(1, &surface.colour);
        if (surface.depth_stencil) glDeleteRenderbuffers(1, &surface.depth_stencil);
        eglMakeCurrent(surface.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(surface.display, surface.context);
    }
    if (surface.display != EGL_NO_DISPLAY) eglTerminate(surface.display);
    surface = RenderSurface{};
}
