// The drawing primitives every layer of the show is made of: the textured quad, the full-screen
// image plane, the two-pass masked image and its sized variant, the backdrop dimmer and the
// rosette's petal. Immediate-mode OpenGL 1.1 into the current matrices; no matrix or attribute
// is pushed: each undoes its own turns and leaves a fixed GL state behind for the composer.
// Depends on the texture slots (gfx/texture_loader.h) and ShowState; reads no other state.
#pragma once

#include <GL/gl.h>

// One textured quad with its top-left corner at (x, y, z), w wide to the right and h high
// downwards; t = 1 on its top edge. Leaves the front face GL_CCW.
void draw_quad(float x, float y, float z, float w, float h);
// The 0.8 x 0.6 plane at z = -0.5 of the caller's modelview showing texture upright; under the
// show's projection it fills the 800 x 600 window. Leaves the texture bound, modelview as before.
void draw_screen_image(GLuint texture);
// Multiplies the frame by mask, then adds image, both as screen planes scaled by the current
// colour. Leaves blending off with (GL_ONE, GL_ONE), depth test on, image bound.
void draw_masked_image(GLuint image, GLuint mask);
// The same two passes on a width x height plane whose lower-left corner is that of the screen
// plane (the tall exit roll).
void draw_flipped_masked_image(GLuint image, GLuint mask, float width, float height);
// Lowers show.help_backdrop_level by step while it is above 0.5, then multiplies the whole frame
// by it. Leaves colour white and GL_TEXTURE_2D on, otherwise as draw_masked_image.
void draw_help_backdrop(float step);
// A four-sided spike with its apex at (x, y, z), reaching length downwards to a square base of
// side width, capped. Leaves the front face GL_CCW.
void draw_petal(float x, float y, float z, float length, float width);
