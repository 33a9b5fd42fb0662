// A test suite base for code that draws with the show's outline font: one real GL context for
// the whole suite, the window's device context, and the font built in it as start-up builds it.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/gl_test_context.h"

class FontTestSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static GlTestContext* context;  // null between suites; check ok() before drawing
};

// The faces the show's lettering comes from on Debian: the matched face, and the fallback the
// install script brings for Chinese, Japanese and Korean.
constexpr const char* matched_family = "DejaVu Sans";
constexpr const char* fallback_family = "WenQuanYi Micro Hei";

// The advance in ems of `code_point` in the installed regular face of `family`, read with
// FreeType unscaled: 0 when the face lacks the character, negative when no face of that family
// is installed. Code point 0 asks for the face's missing-glyph box.
double font_advance(const char* family, char32_t code_point);
