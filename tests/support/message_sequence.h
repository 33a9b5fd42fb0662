// Messages a window procedure was sent, in order, and the tables tests state them in: one row
// per message, in the order it must arrive, with its wParam. Failures print both sequences by name.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32/win32.h"

#include <string>
#include <vector>

struct SentMessage {
    UINT message;
    WPARAM wparam;
    bool operator==(const SentMessage&) const = default;
};
using MessageSequence = std::vector<SentMessage>;

// "WM_SIZE(2)" and the like.
std::string describe(const MessageSequence& sequence);
// Passes when `sent` is `expected`, row for row.
testing::AssertionResult same_sequence(const MessageSequence& sent, const MessageSequence& expected);
