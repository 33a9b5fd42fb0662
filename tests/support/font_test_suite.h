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
