// Drawing primitives: see primitives.h. The image planes are turned half a turn about x so the
// picture's top row (t = 0, uploaded first) lands at the top of the screen; that turn shows the
// planes from their back, which is why face culling must stay off wherever they are drawn.
#include "show/primitives.h"

#include <algorithm>
#include <cmath>

#include "state/show_state.h"
#include "gfx/display_window.h"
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

namespace {

// The full-window projection over the picture, the layers at 0.5.
const double half_height = 0.5 * std::tan(field_of_view / 2 * 3.14159265358979323846 / 180);
const double half_width = half_height * picture_width / picture_height;
const double half_columns = picture_width / 2.0;
const double half_rows = picture_height / 2.0;

// Where a point on the layers' plane lands in the window, in pixels from its bottom-left corner.
double column_of(double x) { return half_columns + x / half_width * half_columns; }
double row_of(double y) { return half_rows + y / half_height * half_rows; }
// Texture filtering (the pictures are rescaled to powers of two and sampled linearly) spreads a
// picture pixel by a little over one window pixel; rounding to whole pixels adds one more.
const int filter_margin = 4;

int clamp_to(int value, int limit) { return value < 0 ? 0 : (value > limit ? limit : value); }

template <typename Pass>
void draw_within(const PixelBox* boxes, int count, Pass pass) {
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < count; ++i) {
        if (boxes[i].width <= 0 || boxes[i].height <= 0) continue;
        glScissor(boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height);
        pass();
    }
    glDisable(GL_SCISSOR_TEST);
}

// The state the masked passes leave, also when no box showed anything.
void end_masked_passes(GLuint image) {
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, image);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

}  // namespace

PixelBox window_box(float left, float top, float unit_x, float unit_y, const PictureBox& box) {
    const double x0 = left + box.left * static_cast<double>(unit_x);
    const double x1 = left + (box.right + 1) * static_cast<double>(unit_x);
    const double y0 = top - (box.bottom + 1) * static_cast<double>(unit_y);
    const double y1 = top - box.top * static_cast<double>(unit_y);
    const int column0 = clamp_to(static_cast<int>(std::floor(column_of(x0))) - filter_margin, picture_width);
    const int column1 = clamp_to(static_cast<int>(std::ceil(column_of(x1))) + filter_margin, picture_width);
    const int row0 = clamp_to(static_cast<int>(std::floor(row_of(y0))) - filter_margin, picture_height);
    const int row1 = clamp_to(static_cast<int>(std::ceil(row_of(y1))) + filter_margin, picture_height);
    return {column0, row0, column1 - column0, row1 - row0};
}

void draw_masked_image_within(GLuint image, GLuint mask, const PixelBox* boxes, int count) {
    draw_within(boxes, count, [&] { draw_masked_image(image, mask); });
    end_masked_passes(image);
}

void draw_flipped_masked_image_within(GLuint image, GLuint mask, float width, float height,
                                      const PixelBox* boxes, int count) {
    draw_within(boxes, count, [&] { draw_flipped_masked_image(image, mask, width, height); });
    end_masked_passes(image);
}

void draw_help_backdrop(float step) {
    // In 32-bit steps of 0.1 the fifth lands a hair below 0.5, so the fade stops there.
    if (show.help_backdrop_level > 0.5)
        step_float(show.help_backdrop_level, -step);
    float level = show.help_backdrop_level;
    glColor3f(level, level, level);
    // White mask: the frame is multiplied by the level. The black image would add nothing, so
    // its pass is left out; the state is what draw_masked_image(black_square, white_square) leaves.
    // A mask that is white all over multiplies by the level alone, so it need not be sampled.
    const PictureCells* mask = picture_cells(white_square);
    const bool plain_white = mask && std::find(mask->not_white.begin(), mask->not_white.end(), 1) == mask->not_white.end();
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glBindTexture(GL_TEXTURE_2D, white_square);
    if (plain_white) glDisable(GL_TEXTURE_2D);
    draw_screen_image(white_square);
    glEnable(GL_TEXTURE_2D);
    end_masked_passes(black_square);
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
