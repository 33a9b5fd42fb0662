#include "tests/support/font_test_suite.h"

#include "gfx/display_window.h"
#include "gfx/outline_font.h"

GlTestContext* FontTestSuite::context = nullptr;

void FontTestSuite::SetUpTestSuite() {
    context = new GlTestContext;
    if (!context->ok()) return;
    device_context = GetDC(nullptr);
    create_outline_font();
}

void FontTestSuite::TearDownTestSuite() {
    if (context->ok()) delete_outline_font();
    delete context;
    context = nullptr;
}
