// The process entry: hands control to the program's WinMain as Windows would. Built into the
// executable only (tests and benchmarks bring their own main); needs win32.h and the C library's
// allocator settings.
#include "platform/win32/win32.h"

#include <malloc.h>

bool start_video();                       // system.cpp
extern Win32Module executable_module;     // system.cpp: the module handle WinMain is given

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show_command);

int main() {
    // Large blocks (decoded pictures, their rescaled copies) are mapped on their own and given
    // back the moment they are freed, rather than left as slack in the heap: the C library's
    // threshold for that otherwise rises with every such block freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Without a display neither a dialog nor a window can appear: start_video has said so in
    // one line, and the program ends before it starts anything.
    if (!start_video()) return 1;
    static char empty_command_line[] = "";
    return WinMain(&executable_module, nullptr, empty_command_line, SW_SHOWDEFAULT);
}
