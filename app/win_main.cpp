#include "platform/win32/win32.h"

int WinMain(HINSTANCE, HINSTANCE, char*, int) { return 0; }
