// GlowSprite: a texture name with an additive square-sprite draw, and its two instances,
// button_glow (hover glows of the panel) and particle_glow (the particle streams).
// Depends on OpenGL 1.1 and draw_quad; start-up gives each its texture once.
#pragma once

#include <GL/gl.h>

struct GlowSprite {
    GLuint texture = 0;  // the sprite's texture name, set once at start-up

    void set_texture(GLuint new_texture);
    // An additively blended square of side size centred on the current origin, in its plane
    // z = 0; a negative size draws the same square mirrored. Leaves GL_TEXTURE_2D on, culling
    // off, blending off with (GL_SRC_ALPHA, GL_ONE), depth test on with GL_LEQUAL.
    void draw(float size);
};

extern GlowSprite button_glow;
extern GlowSprite particle_glow;
