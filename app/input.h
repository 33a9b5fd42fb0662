// Keyboard, mouse and desktop commands: the input side of the show's window procedure, which
// hands it WM_KEYDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_APPCOMMAND,
// WM_COPYDATA and WM_DROPFILES. Depends on the show state.
#pragma once

#include "platform/win32/win32.h"

// Acts on one input message. Returns TRUE for WM_APPCOMMAND (handled) and for a WM_COPYDATA
// whose file plays, else 0.
LRESULT handle_input_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
