// The process entry: hands control to the program's WinMain as Windows would. Built into the
// executable only (tests and benchmarks bring their own main); needs nothing but win32.h.
#include "platform/win32/win32.h"

bool start_video();                       // system.cpp
extern Win32Module executable_module;     // system.cpp: the module handle WinMain is given

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show_command);

int main() {
    // Without a display neither a dialog nor a window can appear: start_video has said so in
    // one line, and the program ends before it starts anything.
    if (!start_video()) return 1;
    static char empty_command_line[] = "";
    return WinMain(&executable_module, nullptr, empty_command_line, SW_SHOWDEFAULT);
}
