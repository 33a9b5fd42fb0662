// Control panel. Placeholder until the panel's buttons are built.
#include "show/control_panel.h"

void panel_click(int, int) {}
void draw_button_glows(int, int) {}
void update_panel_slide() {}
