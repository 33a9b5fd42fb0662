// The show's window class as start-up registers it, with the input handler the program installs:
// for tests that open the show's own window and send it keys, drops and commands.
#pragma once

// Registers it once per process; false (and a test failure) when the platform refuses.
bool register_show_window_class();
