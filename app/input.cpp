// Keyboard and mouse commands. Not written yet: every input message is taken and ignored.
#include "app/input.h"

LRESULT handle_input_message(HWND, UINT, WPARAM, LPARAM) { return 0; }
