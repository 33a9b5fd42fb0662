// Title marquee. Placeholder until the outline font is built.
#include "show/title_marquee.h"

void draw_title_marquee() {}
