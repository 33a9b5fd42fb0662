// The one way the platform layer speaks on standard error: a single line
// "tamvisk: <area>: <message>", where the area is the call or part of the layer that speaks
// ("sound", "CreateWindowExA", "display"). Program code has its own lines; this is for platform/.
#pragma once

void report_problem(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));
