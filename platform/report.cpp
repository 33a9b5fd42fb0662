#include "platform/report.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void report_problem(const char* area, const char* format, ...) {
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::vector<char> message(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(message.data(), message.size(), format, again);
    va_end(again);
    std::fprintf(stderr, "tamvisk: %s: %s\n", area, message.data());
}

std::string printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += char(c);
        }
    }
    return shown;
}
