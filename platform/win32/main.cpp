// The process entry: hands control to the program's WinMain as Windows would.
#include "platform/win32/win32_internal.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show_command);

int main() {
    static char empty_command_line[] = "";
    return WinMain(&executable_module, nullptr, empty_command_line, SW_SHOWDEFAULT);
}
