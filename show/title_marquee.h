// The title of the current track scrolling through the panel's title slot in 3D letters.
#pragma once

// Expects the title slot's projection and an identity modelview; leaves the modelview at
// identity, the depth test on with GL_LEQUAL and texture generation off.
void draw_title_marquee();
