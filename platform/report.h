// The one way the program and its platform layer speak on standard error: a single line
// "tamvisk: <area>: <message>", where the area is the call or the piece that speaks ("sound",
// "CreateWindowExA", "display", "pictures", "playlist").
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
// MinGW's C++ library formats with its own printf, which knows %zu and %lld, not with msvcrt's.
void report_problem(const char* area, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
#else
void report_problem(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif

// Text from outside (a file name, a URI) as it may be written to a terminal, on one line:
// control characters (line breaks, ESC, BEL, and the C1 controls in UTF-8) as \xNN, and the
// backslash itself as \x5C, so nothing in a name can start a new line or steer the terminal.
// Longer than `longest` bytes (300 unless told), its first bytes are followed by
// "... (N bytes)" with the whole length.
const std::size_t longest_printable = 300;
std::string printable(const std::string& text, std::size_t longest = longest_printable);
