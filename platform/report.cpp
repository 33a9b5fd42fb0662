/*
 * Formats problem messages for standard error and escapes outside text for them. report_problem
 * does not escape its arguments, so callers pass file names through printable first, as
 * refuse_file in bass.cpp does.
 */
#include "platform/report.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void report_problem(const char* area, const char* format, ...) {
    va_list arguments, again;
    va_start(arguments, format);
    // The measuring pass uses up its list, so the writing pass needs a copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::vector<char> message(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(message.data(), message.size(), format, again);
    va_end(again);
    std::fprintf(stderr, "tamvisk: %s: %s\n", area, message.data());
}

std::string printable(const std::string& text, std::size_t longest) {
    std::size_t shown_bytes = text.size();
    if (shown_bytes > longest) {
        // With 300 allowed and a two-byte character at offsets 299 and 300, the cut steps back to
        // 299.
        shown_bytes = longest;
        // Not in the middle of a UTF-8 character.
        while (shown_bytes > 0 && (static_cast<unsigned char>(text[shown_bytes]) & 0xC0) == 0x80) --shown_bytes;
    }
    std::string shown;
    for (std::size_t i = 0; i < shown_bytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // U+009B is the bytes C2 9B and becomes \xC2\x9B; other bytes from 0x80 up pass unchanged.
        const bool c1_control = c == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (c < 0x20 || c == 0x7F || c == '\\' || c1_control) {
            char escaped[16];
            if (c1_control)
                std::snprintf(escaped, sizeof escaped, "\\x%02X\\x%02X", c, next);
            else
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
            if (c1_control) ++i;
        } else {
            shown += char(c);
        }
    }
    // The limit counts input bytes; each escaped one becomes four characters, so the result can be
    // longer.
    if (shown_bytes < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}
