// Keyboard and mouse commands: the input side of the show's window procedure, which hands it
// WM_KEYDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN and WM_DROPFILES. Depends on the show state.
#pragma once

#include "platform/win32/win32.h"

// Acts on one input message; always returns 0.
LRESULT handle_input_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
