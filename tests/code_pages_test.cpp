// The code-page calls: UTF-8 and Windows-1252 into UTF-16 and back, with Windows' rules for
// sizes, invalid input and characters a page lacks.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"

namespace {

// The UTF-16 of `bytes` in `code_page`, or "fails, error N".
std::u16string to_wide(UINT code_page, DWORD flags, const std::string& bytes) {
    // A null buffer of size 0 only asks how many UTF-16 units are needed. The byte count is passed
    // explicitly, so no terminating zero is converted or counted.
    const int needed =
        MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // A result of 0 means failure. The error code becomes one UTF-16 unit after the prefix, so
    // error 87 reads as u"fails W", and a failing call compares like any other string.
    if (needed == 0) return u"fails " + std::u16string(1, static_cast<char16_t>(GetLastError()));
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    // The real conversion must produce exactly the count announced by the first call. EXPECT is
    // used because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                  wide.data(), needed),
              needed);
    return wide;
}

// Builds the same text as the failure path of to_wide, so expected errors can stand in the table's
// `wide` column.
std::u16string fails(DWORD error) { return u"fails " + std::u16string(1, static_cast<char16_t>(error)); }

struct ToWide {
    const char* name;
    UINT code_page;
    DWORD flags;
    std::string bytes;
    std::u16string wide;
};

// U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D and its low ten, 0x200, give
// DE00. For invalid input the number of U+FFFD matters: E4 B8 is a valid beginning cut short and
// gives one, while in E0 80 AF the 80 may not follow E0, so each of the three bytes gives its own.
const ToWide to_wide_cases[] = {
    {"ASCII", CP_UTF8, 0, "Tamvisk 1%", u"Tamvisk 1%"},
    {"two-byte", CP_UTF8, 0, "Caf\xc3\xa9", u"Café"},
    {"three-byte CJK", CP_UTF8, 0, "\xe4\xb8\xad\xe6\x96\x87", u"中文"},
    {"four-byte emoji becomes a surrogate pair", CP_UTF8, 0, "a\xf0\x9f\x98\x80z", u"a\xd83d\xde00z"},
    {"last code point", CP_UTF8, 0, "\xf4\x8f\xbf\xbf", u"\xdbff\xdfff"},
    {"stray continuation byte", CP_UTF8, 0, "a\x80z", u"a\xfffdz"},
    {"truncated sequence is one replacement", CP_UTF8, 0, "a\xe4\xb8z", u"a\xfffdz"},
    {"truncated at the end", CP_UTF8, 0, "ab\xe4\xb8", u"ab\xfffd"},
    {"overlong form", CP_UTF8, 0, "\xc0\xaf", u"\xfffd\xfffd"},
    {"overlong three-byte form", CP_UTF8, 0, "\xe0\x80\xaf", u"\xfffd\xfffd\xfffd"},
    {"encoded surrogate", CP_UTF8, 0, "\xed\xa0\x80", u"\xfffd\xfffd\xfffd"},
    {"beyond U+10FFFF", CP_UTF8, 0, "\xf4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"},
    {"Latin-1 bytes are not UTF-8", CP_UTF8, 0, "Caf\xe9", u"Caf\xfffd"},
    {"invalid with MB_ERR_INVALID_CHARS", CP_UTF8, MB_ERR_INVALID_CHARS, "Caf\xe9",
     fails(ERROR_NO_UNICODE_TRANSLATION)},
    {"valid with MB_ERR_INVALID_CHARS", CP_UTF8, MB_ERR_INVALID_CHARS, "\xce\xa9", u"Ω"},
    {"Windows-1252 letters", 1252, 0, "Caf\xe9 Z\xfcrich", u"Café Zürich"},
    {"Windows-1252 0x80-0x9F", 1252, 0, "\x80\x85\x93\x94\x9f", u"€…“”Ÿ"},
    {"undefined 1252 bytes keep their value", 1252, 0, "\x81\x8d\x8f\x90\x9d",
     u"\x0081\x008d\x008f\x0090\x009d"},
    {"CP_ACP is Windows-1252", CP_ACP, 0, "\x80", u"€"},
    {"another code page", 437, 0, "a", fails(ERROR_INVALID_PARAMETER)},
    {"an unknown flag", CP_UTF8, 0x1, "a", fails(ERROR_INVALID_FLAGS)},
};

class MultiByteToWide : public testing::TestWithParam<ToWide> {};

TEST_P(MultiByteToWide, Converts) {
    const ToWide& c = GetParam();
    EXPECT_EQ(to_wide(c.code_page, c.flags, c.bytes), c.wide);
}

// Test names may hold only ASCII letters, digits and underscores, so "three-byte CJK" runs as
// three_byte_CJK. Row names must still differ after this replacement, since duplicate names are
// rejected.
INSTANTIATE_TEST_SUITE_P(Cases, MultiByteToWide, testing::ValuesIn(to_wide_cases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // The cast to unsigned char below is needed because isalnum is
                             // undefined for negative char values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Sizes as Windows gives them: -1 includes the terminating zero, a short buffer fails, and an
// empty input is an invalid parameter.
TEST(CodePages, SizesAndBuffers) {
    char16_t wide[8];
    // Three bytes make one unit, and the zero makes two.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe4\xb8\xad", -1, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe4\xb8\xad", -1, wide, 8), 2);
    EXPECT_EQ(wide[0], u'中');
    EXPECT_EQ(wide[1], u'\0');
    // This character needs a surrogate pair, so room for one unit fails outright.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xf0\x9f\x98\x80", 4, wide, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    char bytes[8];
    // The other way round, one unit becomes three bytes, plus the zero.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"中", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"中", 1, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    BOOL used = FALSE;
    // The buffer is ample here, so only the non-null `used` pointer can cause the failure.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, nullptr, &used), 0)
        << "UTF-8 has no default character";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Back into bytes: UTF-8 round-trips every character, a lone surrogate becomes U+FFFD (or fails
// when asked); Windows-1252 takes what it has and gives the default character for the rest,
// once per character, saying so.
TEST(CodePages, WideToBytes) {
    struct Case {
        UINT code_page;
        DWORD flags;
        std::u16string wide;
        std::string bytes;  // "" for a failure
        // Stays FALSE in the UTF-8 rows, where the call gets no pointer to set.
        BOOL used_default;
    } cases[] = {
        {CP_UTF8, 0, u"Café 中 \xd83d\xde00", "Caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", FALSE},
        {CP_UTF8, 0, u"a\xd800z", "a\xef\xbf\xbdz", FALSE},
        {CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xd800z", "", FALSE},
        {1252, WC_NO_BEST_FIT_CHARS, u"Café €“”", "Caf\xe9 \x80\x93\x94", FALSE},
        {1252, WC_NO_BEST_FIT_CHARS, u"Ж\xd83d\xde00Ā", "???", TRUE},
        {1252, 0, u"\x0081\x009d", "\x81\x9d", FALSE},
    };
    // Iterating by reference matters: the trace takes the row's index from its address within the
    // array.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        char bytes[32] = {};
        BOOL used = FALSE;
        const int written =
            WideCharToMultiByte(c.code_page, c.flags, c.wide.data(), static_cast<int>(c.wide.size()),
                                bytes, sizeof bytes, nullptr, c.code_page == CP_UTF8 ? nullptr : &used);
        // A failed call returns 0, which makes an empty string and so matches the "" of a failure
        // row.
        EXPECT_EQ(std::string(bytes, static_cast<size_t>(written)), c.bytes);
        if (c.bytes.empty()) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        }
        EXPECT_EQ(used, c.used_default);
    }
    // A caller's own default character takes the place of '?', and still sets the flag.
    char byte = 0;
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"Ж", 1, &byte, 1, "#", &used), 1);
    EXPECT_EQ(byte, '#');
    EXPECT_TRUE(used);
}

}  // namespace
