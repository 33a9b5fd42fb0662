// Naming and comparing the messages a window procedure was sent.
#include "tests/support/message_sequence.h"

#include <sstream>

namespace {

// Gives null for a message without an entry here, which tells describe to print its number
// instead.
const char* message_name(UINT message) {
    switch (message) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_SIZE: return "WM_SIZE";
    case WM_PAINT: return "WM_PAINT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_QUIT: return "WM_QUIT";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    default: return nullptr;
    }
}

}  // namespace

std::string describe(const MessageSequence& sequence) {
    if (sequence.empty()) return "(nothing)";
    std::ostringstream text;
    for (size_t i = 0; i < sequence.size(); ++i) {
        if (i) text << ", ";
        // The number is printed in hexadecimal, and the stream is set back to decimal afterwards
        // because the base would otherwise stick and change the wParam: message 0x113 with wParam
        // 16 reads 0x113(16), not 0x113(10).
        if (const char* name = message_name(sequence[i].message))
            text << name;
        else
            text << "0x" << std::hex << sequence[i].message << std::dec;
        text << "(" << sequence[i].wparam << ")";
    }
    return text.str();
}

testing::AssertionResult same_sequence(const MessageSequence& sent, const MessageSequence& expected) {
    // Vector equality needs the same length and equal rows at each position, so a missing, extra
    // or swapped message fails. The padding after "sent" lines both sequences up in the failure
    // text.
    if (sent == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "sent     " << describe(sent) << "\n"
                                       << "expected " << describe(expected);
}
