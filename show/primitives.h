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

// Restricted passes. A masked layer changes nothing where its mask is exactly white and its image
// exactly black (at colour white), so its two passes can be kept to the boxes of the window that
// show the rest, by a scissor test, with the same pixels as the full passes everywhere.

// Window pixels, counted from the bottom-left corner as OpenGL counts them.
struct PixelBox {
    int x, y, width, height;
};
// Pixels of a picture, counted from its top-left corner, bounds inclusive.
struct PictureBox {
    int top, bottom, left, right;
};
// The window box showing `box` of a picture drawn on a screen-plane layer whose top-left corner is
// at eye (left, top), one picture pixel being unit_x by unit_y eye units, under the full-window
// projection of the frame composer; widened on every side by a few pixels for texture filtering,
// clipped to the window (width or height 0 when nothing of it shows).
PixelBox window_box(float left, float top, float unit_x, float unit_y, const PictureBox& box);
// draw_masked_image and draw_flipped_masked_image with both passes kept inside the boxes (boxes
// that show nothing are passed over); leave the same state, with the scissor test off.
void draw_masked_image_within(GLuint image, GLuint mask, const PixelBox* boxes, int count);
void draw_flipped_masked_image_within(GLuint image, GLuint mask, float width, float height,
                                      const PixelBox* boxes, int count);

// Lowers show.help_backdrop_level by step while it is above 0.5, then multiplies the whole frame
// by it. Leaves colour white and GL_TEXTURE_2D on, otherwise as draw_masked_image. (Its black
// image would add nothing, so only the multiplying pass is drawn.)
void draw_help_backdrop(float step);
// A four-sided spike with its apex at (x, y, z), reaching length downwards to a square base of
// side width, capped. Leaves the front face GL_CCW.
void draw_petal(float x, float y, float z, float length, float width);
