#include "state/close_request.h"

#include "platform/win32/win32.h"

namespace {
// Looking pumps the window system's events: every few milliseconds is prompt enough, and a task
// of many short steps then spends next to nothing on it.
const DWORD look_every_ms = 20;
}  // namespace

bool close_requested(bool look_now) {
    static DWORD last_look = 0;
    const DWORD now = GetTickCount();
    if (!look_now && now - last_look < look_every_ms) return false;
    last_look = now;
    MSG message;
    return PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) ||
           PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
}
