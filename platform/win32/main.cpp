// The process entry: hands control to the program's WinMain as Windows would.
#include "platform/win32/win32.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show_command);

int main() {
    static char empty_command_line[] = "";
    return WinMain(nullptr, nullptr, empty_command_line, 10 /* SW_SHOWDEFAULT */);
}
