// Drawing primitives: see primitives.h. The image planes are turned half a turn about x so the
// picture's top row (t = 0, uploaded first) lands at the top of the screen; that turn shows the
// planes from their back, which is why face culling must stay off wherever they are drawn.
#include "show/primitives.h"

#include "state/show_state.h"
#include "gfx/texture_loader.h"

void draw_quad(float x, float y, float z, float w, float h) {
    glFrontFace(GL_CCW);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(x, y, z);
    glTexCoord2f(0, 0);
    glVertex3f(x, y - h, z);
    glTexCoord2f(1, 0);
    glVertex3f(x + w, y - h, z);
    glTexCoord2f(1, 1);
    glVertex3f(x + w, y, z);
    glEnd();
}

void draw_screen_image(GLuint texture) {
    glTranslatef(0, 0, -0.5f);
    glBindTexture(GL_TEXTURE_2D, texture);
    glRotatef(180, 1, 0, 0);
    draw_quad(-0.4f, 0.3f, 0, 0.8f, 0.6f);
    glRotatef(-180, 1, 0, 0);
    glTranslatef(0, 0, 0.5f);
}

void draw_masked_image(GLuint image, GLuint mask) {
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glBindTexture(GL_TEXTURE_2D, mask);
    draw_screen_image(mask);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, image);
    draw_screen_image(image);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

// One pass of the sized plane: the quad at z = 0.5 lands at z = -0.5 after the half turn.
static void draw_flipped_pass(GLuint texture, float width, float height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glRotatef(180, 1, 0, 0);
    draw_quad(-0.4f, 0.3f, 0.5f, width, height);
    glRotatef(-180, 1, 0, 0);
}

void draw_flipped_masked_image(GLuint image, GLuint mask, float width, float height) {
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    draw_flipped_pass(mask, width, height);
    glBlendFunc(GL_ONE, GL_ONE);
    draw_flipped_pass(image, width, height);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void draw_help_backdrop(float step) {
    // In 32-bit steps of 0.1 the fifth lands a hair below 0.5, so the fade stops there.
    if (show.help_backdrop_level > 0.5)
        step_float(show.help_backdrop_level, -step);
    float level = show.help_backdrop_level;
    glColor3f(level, level, level);
    // White mask: the frame is multiplied by the level; black image: nothing is added.
    draw_masked_image(black_square, white_square);
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void draw_petal(float x, float y, float z, float length, float width) {
    float hw = width * 0.5f;
    float base = y - length;
    glFrontFace(GL_CW);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(x, y, z);
    glVertex3f(x - hw, base, z - hw);
    glVertex3f(x + hw, base, z - hw);
    glVertex3f(x + hw, base, z + hw);
    glVertex3f(x - hw, base, z + hw);
    glVertex3f(x - hw, base, z - hw);
    glEnd();
    glFrontFace(GL_CCW);
    glBegin(GL_QUADS);
    glVertex3f(x - hw, base, z - hw);
    glVertex3f(x + hw, base, z - hw);
    glVertex3f(x + hw, base, z + hw);
    glVertex3f(x - hw, base, z + hw);
    glEnd();
}
