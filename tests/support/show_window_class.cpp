/*
 * The registration sits in a function-local static, so it runs on the first call only; later calls
 * repeat the stored result, and a refusal fails each calling test.
 */
#include "tests/support/show_window_class.h"

#include <gtest/gtest.h>

#include "app/input.h"
#include "gfx/display_window.h"
#include "platform/win32/win32.h"

bool register_show_window_class() {
    static const bool registered = [] {
        WNDCLASSA c = {};
        c.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        input_message_handler = handle_input_message;
        c.lpfnWndProc = main_window_proc;
        c.lpszClassName = window_class_name;
        return RegisterClassA(&c) != 0;
    }();
    EXPECT_TRUE(registered) << "the show's window class";
    return registered;
}
