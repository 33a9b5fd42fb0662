#include "platform/report.h"

#include <cstdarg>
#include <cstdio>

void report_problem(const char* area, const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "tamvisk: %s: %s\n", area, message);
}
