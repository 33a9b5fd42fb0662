/*
 * Builds pictures in memory, carries them through JPEG files into textures, and provides scoped
 * changes to the disk and the environment. texture_from_picture chains encode_jpeg, write_bytes
 * and load_texture, so a test's texture passes through the same loader the program calls.
 * TempFolder and ScopedVariable undo their change in the destructor. set_show_view and
 * texture_from_picture make GL calls and need a current context.
 */
#include "tests/support/picture_fixtures.h"

#include "gfx/display_window.h"

#include <GL/glu.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

#include "gfx/texture_loader.h"

std::vector<std::uint8_t> make_picture(int width, int height,
                                       const std::function<Rgb(int x, int y)>& colour) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = colour(x, y);
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return pixels;
}

std::vector<std::uint8_t> encode_jpeg(int width, int height, const std::vector<std::uint8_t>& pixels,
                                      int components, int quality) {
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    // The error manager has to be in place first, as creating the compressor may already report
    // through it. The standard one ends the process on a fatal error.
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from null and 0 makes libjpeg allocate the output and enlarge it as needed; the
    // memory then belongs to the caller.
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = components;
    compressor.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set before; the quality comes after, or
    // the defaults would replace it.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        // libjpeg's row type is not const, though the compressor only reads the row. Each write
        // advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[static_cast<size_t>(compressor.next_scanline) *
                                                     width * components]);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&compressor);
    // Destroying the compressor does not free the output buffer, so it is freed here, after the
    // copy.
    std::free(buffer);
    return bytes;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this check covers it.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

GLuint texture_from_picture(const std::string& folder, int width, int height,
                            const std::vector<std::uint8_t>& pixels) {
    std::string path = folder + "/fixture.jpg";
    write_bytes(path, encode_jpeg(width, height, pixels));
    TextureSlot slot = 0;
    load_texture(path.c_str(), slot);
    std::remove(path.c_str());
    return slot;
}

TempFolder::TempFolder() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char name[] = "/tmp/tamvisk-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = name;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_value_ = old != nullptr;
    // Copied before the change below, since setenv may invalidate the pointer getenv returned.
    // had_value_ keeps a variable that was set but empty apart from one that was not set.
    if (old) old_value_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedVariable::~ScopedVariable() {
    if (had_value_)
        setenv(name_.c_str(), old_value_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void set_show_view() {
    GlWindow::apply_gl_defaults();
    // What a frame finds before the composer draws: no blend or culling left on, white colour.
    glDisable(GL_BLEND);
    // These calls follow apply_gl_defaults, so they hold whatever it has set.
    glDisable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    GlWindow::set_perspective(picture_width, picture_height, field_of_view);
}
