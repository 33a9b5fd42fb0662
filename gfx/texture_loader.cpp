// TextureLoader: embedded JPEG pictures -> scratch file -> libjpeg -> mipmapped RGB textures.
// Each picture goes through a file of its own, created exclusively under a unique name in the
// temporary folder, so a file the loader did not make is never opened, overwritten or deleted.
// A picture that cannot be loaded is said on standard error, naming it and the reason.
#include "gfx/texture_loader.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

#include "platform/report.h"
#include "platform/win32/win32.h"

TextureSlot intro_picture = 0;
TextureSlot caption_a = 0;
TextureSlot caption_a_mask = 0;
TextureSlot caption_b = 0;
TextureSlot caption_b_mask = 0;
TextureSlot background = 0;
TextureSlot panel = 0;
TextureSlot help_screen = 0;
TextureSlot panel_mask = 0;
TextureSlot help_mask = 0;
TextureSlot white_square = 0;
TextureSlot black_square = 0;
TextureSlot exit_image = 0;
TextureSlot exit_mask = 0;
TextureSlot glow_sprite = 0;
TextureSlot particle_sprite = 0;

const EmbeddedImage embedded_images[embedded_image_count] = {
    {201, &intro_picture, "intro_picture"},
    {202, &caption_a, "caption_a"},
    {203, &caption_a_mask, "caption_a_mask"},
    {204, &caption_b, "caption_b"},
    {205, &caption_b_mask, "caption_b_mask"},
    {206, &background, "background"},
    {207, &panel, "panel"},
    {208, &help_screen, "help_screen"},
    {209, &panel_mask, "panel_mask"},
    {210, &help_mask, "help_mask"},
    {211, &white_square, "white_square"},
    {212, &black_square, "black_square"},
    {213, &exit_image, "exit_image"},
    {214, &exit_mask, "exit_mask"},
    {215, &glow_sprite, "glow_sprite"},
    {216, &particle_sprite, "particle_sprite"},
};

namespace {

// The cells of every texture load_texture made, by texture name.
std::vector<std::pair<GLuint, PictureCells>> cells_by_texture;

// Numbers for scratch names, drawn at random so that no one can tell beforehand which name comes
// next; a name that is taken is passed over. 0 only when the random source fails.
UINT next_scratch_number() {
    unsigned int number = 0;
    if (rand_s(&number) != 0) return 0;
    number &= 0xFFFFu;
    return number == 0 ? 1 : number;
}

const int scratch_name_tries = 100;

}  // namespace

ScratchFile create_scratch_file() {
    ScratchFile file;
    char folder[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0) return file;
    for (int i = 0; i < scratch_name_tries; ++i) {
        char name[MAX_PATH];
        if (GetTempFileNameA(folder, "tvk", next_scratch_number(), name) == 0) return file;
        // CREATE_NEW fails on anything already at the name, a link included: the file is new.
        HANDLE handle = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.path = name;
            file.handle = handle;
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return file;
}

bool write_blob_file(ScratchFile& file, const unsigned char* bytes, int length) {
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool complete = length <= 0 || WriteFile(file.handle, bytes, static_cast<DWORD>(length), &written, nullptr);
    // A short file would decode as a damaged picture, so a failed write or close is a failure.
    if (!CloseHandle(file.handle)) complete = false;
    file.handle = INVALID_HANDLE_VALUE;
    return complete;
}

const PictureCells* picture_cells(GLuint texture) {
    for (const auto& [name, cells] : cells_by_texture)
        if (name == texture) return &cells;
    return nullptr;
}

PictureCells find_picture_cells(const DecodedImage& image) {
    PictureCells cells;
    cells.width = image.width;
    cells.height = image.height;
    cells.columns = (image.width + picture_cell - 1) / picture_cell;
    cells.rows = (image.height + picture_cell - 1) / picture_cell;
    cells.not_black.assign(static_cast<size_t>(cells.columns) * cells.rows, 0);
    cells.not_white.assign(cells.not_black.size(), 0);
    const int channels = image.width > 0 ? image.stride / image.width : 0;
    const int cell_bytes = picture_cell * channels;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = &image.pixels[static_cast<size_t>(y) * image.stride];
        unsigned char* not_black = &cells.not_black[static_cast<size_t>(y / picture_cell) * cells.columns];
        unsigned char* not_white = &cells.not_white[static_cast<size_t>(y / picture_cell) * cells.columns];
        for (int column = 0; column < cells.columns; ++column) {
            const int begin = column * cell_bytes;
            const int end = std::min(begin + cell_bytes, image.width * channels);
            unsigned char any = 0, all = 255;
            for (int i = begin; i < end; ++i) {
                any |= row[i];
                all &= row[i];
            }
            not_black[column] |= any != 0;
            not_white[column] |= all != 255;
        }
    }
    return cells;
}

bool delete_file(const char* path) { return DeleteFileA(path) != FALSE; }

std::optional<DecodedImage> read_jpeg_file(const char* path) {
    std::FILE* input = std::fopen(path, "rb");
    if (input == nullptr) return std::nullopt;
    jpeg_error_mgr errors;
    jpeg_decompress_struct decompressor;
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_stdio_src(&decompressor, input);
    DecodedImage image;
    decode_jpeg(&decompressor, image);
    jpeg_destroy_decompress(&decompressor);
    std::fclose(input);
    return image;
}

void decode_jpeg(jpeg_decompress_struct* decompressor, DecodedImage& image) {
    jpeg_read_header(decompressor, TRUE);
    jpeg_start_decompress(decompressor);
    // With the default parameters the output has as many components as the file; the row size
    // is taken from the output because that is what jpeg_read_scanlines writes.
    image.stride = static_cast<int>(decompressor->output_width) * decompressor->output_components;
    image.width = static_cast<int>(decompressor->image_width);
    image.height = static_cast<int>(decompressor->image_height);
    image.pixels.resize(static_cast<size_t>(image.stride) * image.height);
    std::vector<JSAMPROW> rows(image.height);
    for (int i = 0; i < image.height; ++i) rows[i] = &image.pixels[static_cast<size_t>(i) * image.stride];
    JDIMENSION finished = 0;
    while (decompressor->output_scanline < decompressor->output_height) {
        finished += jpeg_read_scanlines(decompressor, &rows[finished],
                                        decompressor->output_height - finished);
    }
    jpeg_finish_decompress(decompressor);
}

// The driver holds a texture built level by level in interim storage until it is first drawn
// with, and only then moves it into its one final copy. One draw that reaches no pixel settles it
// now, so the show does not hold two copies of pictures it has not shown yet.
static void settle_texture() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_POINTS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glEnd();
    glPopAttrib();
}

bool load_texture(const char* path, TextureSlot& slot, std::string* problem) {
    std::optional<DecodedImage> image = read_jpeg_file(path);
    if (!image) {
        if (problem) *problem = std::string("the file ") + path + " could not be opened";
        return true;
    }
    // The upload reads three bytes per pixel with rows padded to four bytes (the unpack
    // alignment is left at its default); any other layout would be read past its end.
    if (image->stride != image->width * 3 || image->stride % 4 != 0) {
        if (problem) {
            char said[200];
            std::snprintf(said, sizeof said, "a %d x %d picture with %d bytes per row cannot be a "
                          "texture (three colour components and rows of a multiple of 4 bytes needed)",
                          image->width, image->height, image->stride);
            *problem = said;
        }
        return true;
    }
    glGenTextures(1, &slot);
    glBindTexture(GL_TEXTURE_2D, slot);
    static int loads = 0;
    PictureCells cells = find_picture_cells(*image);
    cells.generation = ++loads;
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image->width, image->height, GL_RGB, GL_UNSIGNED_BYTE,
                      image->pixels.data());
    image.reset();  // the picture's pixels go as soon as its texture exists
    bool known = false;
    for (auto& [name, known_cells] : cells_by_texture)
        if (name == slot) {
            known_cells = std::move(cells);
            known = true;
        }
    if (!known) cells_by_texture.emplace_back(slot, std::move(cells));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    settle_texture();
    return false;
}

void load_embedded_texture(const EmbeddedImage& entry, const unsigned char* bytes, DWORD size,
                           const char* folder) {
    ScratchFile scratch = create_scratch_file();
    if (scratch.path.empty()) {
        report_problem("pictures", "picture %d (%s): no scratch file can be made in %s; its "
                       "texture stays empty", entry.resource_id, entry.name, folder);
        return;
    }
    std::string problem;
    if (!write_blob_file(scratch, bytes, static_cast<int>(size)))
        report_problem("pictures", "picture %d (%s): its scratch file %s could not be written "
                       "(error %u); its texture stays empty", entry.resource_id, entry.name,
                       scratch.path.c_str(), static_cast<unsigned>(GetLastError()));
    else if (load_texture(scratch.path.c_str(), *entry.slot, &problem))
        report_problem("pictures", "picture %d (%s): %s; its texture stays empty",
                       entry.resource_id, entry.name, problem.c_str());
    delete_file(scratch.path.c_str());
}

void load_embedded_textures() {
    char folder[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0) {
        report_problem("pictures", "no temporary folder can be used ($TMPDIR, $XDG_RUNTIME_DIR, "
                       "/tmp) for the scratch files, so none of the %d pictures can be loaded",
                       embedded_image_count);
        return;
    }
    for (const EmbeddedImage& entry : embedded_images) {
        HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(entry.resource_id), RT_RCDATA);
        if (found == nullptr) {
            report_problem("pictures", "picture %d (%s) is not built into the program; its "
                           "texture stays empty", entry.resource_id, entry.name);
            continue;
        }
        const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
        load_embedded_texture(entry, bytes, SizeofResource(nullptr, found), folder);
    }
}
