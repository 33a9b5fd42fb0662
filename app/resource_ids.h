// The ids of the resources built into the program besides its sixteen pictures (whose ids are
// listed with their texture slots in gfx/texture_loader.cpp). Each is the number that begins
// its file's name in resources/.
#pragma once

constexpr int setup_dialog_template_id = 101;  // the setup dialog's layout
constexpr int setup_banner_bitmap_id = 103;    // the picture at the top of the setup dialog
constexpr int window_cursor_id = 104;          // the show window's pointer
constexpr int window_icon_id = 105;            // the show window's icon
