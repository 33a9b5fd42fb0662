// GlowSprite: see glow_sprite.h. With the RGB sprite textures the source factor GL_SRC_ALPHA is
// the colour's alpha, 1, so the sprite adds texel x colour to the frame.
#include "show/glow_sprite.h"

#include "show/primitives.h"

GlowSprite button_glow;
GlowSprite particle_glow;

void GlowSprite::set_texture(GLuint new_texture) { texture = new_texture; }

void GlowSprite::draw(float size) {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, texture);
    draw_quad(-size / 2, size / 2, 0, size, size);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}
