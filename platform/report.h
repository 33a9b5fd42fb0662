// The one way the program and its platform layer speak on standard error: a single line
// "tamvisk: <area>: <message>", where the area is the call or the piece that speaks ("sound",
// "CreateWindowExA", "display", "pictures", "playlist").
#pragma once

#include <string>

void report_problem(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Text from outside (a file name, a URI) as it may be written to a terminal: control characters
// (which a name read from a damaged playlist can hold, escape sequences included) as \xNN.
std::string printable(const std::string& text);
