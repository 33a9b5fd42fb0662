// The one way the program and its platform layer speak on standard error: a single line
// "tamvisk: <area>: <message>", where the area is the call or the piece that speaks ("sound",
// "CreateWindowExA", "display", "pictures", "playlist").
#pragma once

void report_problem(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));
