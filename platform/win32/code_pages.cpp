// Text between byte strings and UTF-16, for the code pages the program meets: Windows-1252 (the
// ANSI code page of the program's home system, so CP_ACP too) and UTF-8.
// Implements: MultiByteToWideChar, WideCharToMultiByte.
// Approximations:
// - Only CP_ACP, 1252 and CP_UTF8; any other code page fails with ERROR_INVALID_PARAMETER.
// - Invalid UTF-8 (stray or missing continuation bytes, overlong forms, encoded surrogates, code
//   points beyond U+10FFFF) becomes one U+FFFD per maximal invalid subpart, as Unicode recommends,
//   or fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS.
// - The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
//   controls of the same value and back, as Windows' own table maps them.
// - Into Windows-1252 there is no best-fit mapping (always as with WC_NO_BEST_FIT_CHARS): a
//   character without a code becomes the default character, "?" unless one is given, once per
//   code point (a surrogate pair is one character).
// Depends on nothing but the backend record (GetLastError).
#include "platform/win32/win32_internal.h"

namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F; the undefined ones keep their value.
constexpr char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t replacement = 0xFFFD;

bool is_ansi(UINT code_page) { return code_page == CP_ACP || code_page == 1252; }

int fail(DWORD error) {
    win32.last_error = error;
    return 0;
}

// The Windows-1252 byte of `c`, or -1 when the page has none.
int cp1252_byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (cp1252_high[i] == c) return 0x80 + i;
    return -1;
}

// Decodes one character of UTF-8 starting at s[*at] (end at `length`) and moves *at past it.
// An invalid sequence yields U+FFFD with *valid false, consuming its maximal invalid subpart.
char32_t next_utf8(const unsigned char* s, int length, int* at, bool* valid) {
    const unsigned char lead = s[*at];
    *valid = true;
    ++*at;
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range the second byte must fall in
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        *valid = false;
        return replacement;
    }
    for (int i = 0; i < more; ++i) {
        const unsigned char b = *at < length ? s[*at] : 0;
        const bool fits = *at < length && (i == 0 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF);
        if (!fits) {
            *valid = false;
            return replacement;
        }
        c = (c << 6) | (b & 0x3F);
        ++*at;
    }
    return c;
}

// Appends `c` in UTF-16 to out (when there is room) and counts the units in *count.
bool put_wide(char32_t c, LPWSTR out, int room, int* count) {
    const int units = c > 0xFFFF ? 2 : 1;
    if (room > 0 && *count + units > room) return false;
    if (room > 0) {
        if (units == 2) {
            out[*count] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[*count + 1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[*count] = static_cast<char16_t>(c);
        }
    }
    *count += units;
    return true;
}

bool put_bytes(const char* bytes, int n, LPSTR out, int room, int* count) {
    if (room > 0 && *count + n > room) return false;
    if (room > 0)
        for (int i = 0; i < n; ++i) out[*count + i] = bytes[i];
    *count += n;
    return true;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR wide,
                        int wide_length) {
    if (!is_ansi(code_page) && code_page != CP_UTF8) return fail(ERROR_INVALID_PARAMETER);
    if (!text || length == 0 || length < -1 || wide_length < 0 || (wide_length > 0 && !wide))
        return fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) return fail(ERROR_INVALID_FLAGS);
    // -1: the text runs to its terminating zero, which is converted too.
    int n = length;
    if (n == -1) {
        n = 0;
        while (text[n] != 0) ++n;
        ++n;
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    for (int at = 0; at < n;) {
        char32_t c;
        if (is_ansi(code_page)) {
            const unsigned char b = s[at++];
            c = b >= 0x80 && b <= 0x9F ? cp1252_high[b - 0x80] : b;
        } else {
            bool valid = true;
            c = next_utf8(s, n, &at, &valid);
            if (!valid && (flags & MB_ERR_INVALID_CHARS)) return fail(ERROR_NO_UNICODE_TRANSLATION);
        }
        if (!put_wide(c, wide, wide_length, &count)) return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return count;
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length, LPSTR text,
                        int length, LPCSTR default_char, BOOL* used_default_char) {
    if (!is_ansi(code_page) && code_page != CP_UTF8) return fail(ERROR_INVALID_PARAMETER);
    if (!wide || wide_length == 0 || wide_length < -1 || length < 0 || (length > 0 && !text))
        return fail(ERROR_INVALID_PARAMETER);
    if (code_page == CP_UTF8) {
        if (default_char || used_default_char) return fail(ERROR_INVALID_PARAMETER);
        if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) return fail(ERROR_INVALID_FLAGS);
    } else if ((flags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) != 0) {
        return fail(ERROR_INVALID_FLAGS);
    }
    int n = wide_length;
    if (n == -1) {
        n = 0;
        while (wide[n] != 0) ++n;
        ++n;
    }
    if (used_default_char) *used_default_char = FALSE;
    const char fallback = default_char ? default_char[0] : '?';
    int count = 0;
    for (int at = 0; at < n;) {
        char32_t c = wide[at++];
        bool lone_surrogate = false;
        if (c >= 0xD800 && c <= 0xDBFF && at < n && wide[at] >= 0xDC00 && wide[at] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[at++] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            lone_surrogate = true;
        char bytes[4];
        int size = 0;
        if (code_page == CP_UTF8) {
            if (lone_surrogate) {
                if (flags & WC_ERR_INVALID_CHARS) return fail(ERROR_NO_UNICODE_TRANSLATION);
                c = replacement;
            }
            if (c < 0x80) {
                bytes[size++] = static_cast<char>(c);
            } else if (c < 0x800) {
                bytes[size++] = static_cast<char>(0xC0 | (c >> 6));
                bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                bytes[size++] = static_cast<char>(0xE0 | (c >> 12));
                bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                bytes[size++] = static_cast<char>(0xF0 | (c >> 18));
                bytes[size++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        } else {
            const int b = lone_surrogate ? -1 : cp1252_byte(c);
            if (b < 0) {
                bytes[size++] = fallback;
                if (used_default_char) *used_default_char = TRUE;
            } else {
                bytes[size++] = static_cast<char>(b);
            }
        }
        if (!put_bytes(bytes, size, text, length, &count)) return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return count;
}
