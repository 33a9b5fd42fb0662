// Where a masked layer of the show is not plain. A masked layer drawn at colour white changes
// nothing where its mask is exactly white and its image exactly black, so the composer keeps its
// two passes to the window boxes that show the rest, with the same pixels as full passes.
// The boxes come from what the texture loader noted of the two pictures (PictureCells), with the
// picture's edges counted as touching the opposite ones (textures repeat, and filtering at an
// edge reaches round to the other side). Depends on the texture loader and the primitives'
// PixelBox and window_box; draws nothing.
#pragma once

#include <GL/gl.h>

#include "show/primitives.h"

constexpr int max_layer_boxes = 32;

// The window boxes of the layer of `image` over `mask` drawn as a plane `width` x `height` eye
// units with its top-left corner at eye (left, top) on the screen plane, under the full-window
// projection; at most max_layer_boxes, boxes that show nothing included. -1 when the loader did
// not make both textures, they differ in size, or the layer has too many parts: then only full
// passes are right.
int masked_layer_boxes(GLuint image, GLuint mask, float left, float top, float width, float height,
                       PixelBox* boxes);
