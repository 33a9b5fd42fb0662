// The setup dialog shown before anything else: whether the show starts at all, and whether it
// runs full screen or in a window.
#pragma once

#include "platform/win32/win32.h"

// The dialog procedure of dialog template 101. Its outcome goes only to show.start_confirmed
// (false when cancelled) and show.windowed (true when accepted with "FullScreen" unchecked).
INT_PTR setup_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
