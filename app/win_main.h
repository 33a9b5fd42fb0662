// The program's entry point and its one message-and-frame loop.
#pragma once

#include "platform/win32/win32.h"

int WinMain(HINSTANCE instance, HINSTANCE previous_instance, char* command_line, int show_command);
// Handles one waiting message per turn, or makes one frame when none waits; returns WM_QUIT.
MSG run_main_loop();
// One frame of that loop: drawn and presented, or stepped unseen while the window is minimised
// or hidden; then the player's samples and what the desktop is told.
void run_frame();
