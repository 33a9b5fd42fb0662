// The process entry: hands control to the program's WinMain as Windows would.
#include "platform/win32/win32_internal.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show_command);

int main() {
    // Without a display neither a dialog nor a window can appear: start_video has said so in
    // one line, and the program ends before it starts anything.
    if (!start_video()) return 1;
    static char empty_command_line[] = "";
    return WinMain(&executable_module, nullptr, empty_command_line, SW_SHOWDEFAULT);
}
