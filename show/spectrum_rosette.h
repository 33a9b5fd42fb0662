// The spectrum rosette: twelve petals on a downward cone whose lengths follow the twelve lowest
// FFT bins and whose colour follows the three lowest. No state of its own between frames.
#pragma once

// Expects the full-window projection and an identity modelview; leaves the modelview at
// identity, blending on (GL_ONE, GL_ONE_MINUS_SRC_COLOR), the depth test on with GL_ALWAYS,
// texture generation off and the particle sprite bound.
void draw_spectrum_rosette();
