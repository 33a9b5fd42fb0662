// The control panel: six hit boxes over the painted buttons, the hover glow, and the slide of
// the panel out of view after a long idle time.
#pragma once

// A left click at (x, y) in client pixels of the 800 x 600 surface.
void panel_click(int x, int y);
// The pulsing glow over the button under (x, y); leaves the modelview at identity.
void draw_button_glows(int x, int y);
// One frame of the panel's hide-and-show slide and its idle count.
void update_panel_slide();
