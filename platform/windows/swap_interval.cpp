// WGL_EXT_swap_control as the plain call the program makes (platform/wgl/wgl.h), on Windows,
// where the driver hands it out through wglGetProcAddress for the current context.
// Implements: wglSwapIntervalEXT. FALSE when no context is current or the driver lacks it.
#include "platform/wgl/wgl.h"

BOOL wglSwapIntervalEXT(int interval) {
    typedef BOOL(WINAPI * SwapInterval)(int);
    if (wglGetCurrentContext() == nullptr) return FALSE;
    const auto set_interval = reinterpret_cast<SwapInterval>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglSwapIntervalEXT")));
    return set_interval != nullptr && set_interval(interval);
}
