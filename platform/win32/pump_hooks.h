// What the parts of platform/ above win32 hand it to call, so that win32 itself knows none of
// them. Platform code only. Everything runs on the program's one thread.
#pragma once

#include "platform/win32/win32.h"

// Called by PeekMessageA each time it looks for messages, before it looks: the desktop's media
// server takes what waits on the session bus there (platform/desktop). Null: nothing.
void set_idle_hook(void (*hook)());

// Shows a window's last frame again (wgl's SwapBuffers): a Wayland compositor applies a window's
// new state only when the window next shows a frame, and a minimised program shows none, so the
// message pump shows one for it. Null: nothing is shown.
void set_frame_presenter(BOOL (*present)(HDC dc));
