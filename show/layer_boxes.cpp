#include "show/layer_boxes.h"

#include <algorithm>
#include <vector>

#include "gfx/texture_loader.h"

namespace {

// Parts of a picture further apart than this many cells are kept in boxes of their own; closer
// ones share a box, so that the widened boxes of two parts never reach into each other.
const int apart_cells = 2;

// One pair's parts in picture pixels, worked out once for its pair of textures.
struct LayerParts {
    GLuint image, mask;
    int image_generation, mask_generation;
    int width, height;
    std::vector<PictureBox> parts;
};
std::vector<LayerParts> known_layers;

// Runs of set entries, joined across gaps of fewer than apart_cells unset ones.
template <typename IsSet>
std::vector<std::pair<int, int>> runs(int count, IsSet is_set) {
    std::vector<std::pair<int, int>> found;
    for (int i = 0; i < count; ++i) {
        if (!is_set(i)) continue;
        if (!found.empty() && i - found.back().second <= apart_cells)
            found.back().second = i;
        else
            found.push_back({i, i});
    }
    return found;
}

LayerParts find_parts(GLuint image, GLuint mask, const PictureCells& a, const PictureCells& b) {
    LayerParts layer = {image, mask, a.generation, b.generation, a.width, a.height, {}};
    const int columns = a.columns, rows = a.rows;
    std::vector<unsigned char> set(a.not_black.size());
    for (size_t i = 0; i < set.size(); ++i) set[i] = a.not_black[i] | b.not_white[i];
    // What lies along an edge also marks the opposite edge, corners included.
    std::vector<unsigned char> wrapped = set;
    auto at = [&](int row, int column) -> unsigned char& {
        return wrapped[static_cast<size_t>((row + rows) % rows) * columns + (column + columns) % columns];
    };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            if (!set[static_cast<size_t>(row) * columns + column]) continue;
            const bool top = row == 0, bottom = row == rows - 1;
            const bool left = column == 0, right = column == columns - 1;
            for (int d = -1; d <= 1; ++d) {
                if (top) at(rows - 1, column + d) = 1;
                if (bottom) at(0, column + d) = 1;
                if (left) at(row + d, columns - 1) = 1;
                if (right) at(row + d, 0) = 1;
            }
            if ((top || bottom) && (left || right)) at(top ? rows - 1 : 0, left ? columns - 1 : 0) = 1;
        }
    auto cell = [&](int row, int column) { return wrapped[static_cast<size_t>(row) * columns + column] != 0; };
    auto row_has = [&](int row, int c0, int c1) {
        for (int column = c0; column <= c1; ++column)
            if (cell(row, column)) return true;
        return false;
    };
    for (auto [r0, r1] : runs(rows, [&](int row) { return row_has(row, 0, columns - 1); })) {
        auto column_has = [&](int column) {
            for (int row = r0; row <= r1; ++row)
                if (cell(row, column)) return true;
            return false;
        };
        for (auto [c0, c1] : runs(columns, column_has)) {
            int top = r0, bottom = r1;
            while (!row_has(top, c0, c1)) ++top;
            while (!row_has(bottom, c0, c1)) --bottom;
            layer.parts.push_back({top * picture_cell, std::min(bottom * picture_cell + picture_cell - 1, a.height - 1),
                                   c0 * picture_cell, std::min(c1 * picture_cell + picture_cell - 1, a.width - 1)});
        }
    }
    return layer;
}

const LayerParts* layer_parts(GLuint image, GLuint mask) {
    const PictureCells* a = picture_cells(image);
    const PictureCells* b = picture_cells(mask);
    if (!a || !b || a->width != b->width || a->height != b->height || a->rows == 0) return nullptr;
    for (const LayerParts& layer : known_layers)
        if (layer.image == image && layer.mask == mask && layer.image_generation == a->generation &&
            layer.mask_generation == b->generation)
            return &layer;
    // Textures of the same names loaded again: what was worked out for the old ones goes.
    std::erase_if(known_layers, [&](const LayerParts& l) { return l.image == image && l.mask == mask; });
    known_layers.push_back(find_parts(image, mask, *a, *b));
    return &known_layers.back();
}

}  // namespace

int masked_layer_boxes(GLuint image, GLuint mask, float left, float top, float width, float height,
                       PixelBox* boxes) {
    const LayerParts* layer = layer_parts(image, mask);
    if (!layer || layer->parts.size() > static_cast<size_t>(max_layer_boxes)) return -1;
    const float unit_x = width / static_cast<float>(layer->width);
    const float unit_y = height / static_cast<float>(layer->height);
    int count = 0;
    for (const PictureBox& part : layer->parts) boxes[count++] = window_box(left, top, unit_x, unit_y, part);
    return count;
}
