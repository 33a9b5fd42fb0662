// Small pictures made by the tests themselves: RGB buffers, JPEG files written with libjpeg's
// compressor, textures loaded from them through the real loader, a fresh temporary folder, and
// the show's full-window view set with plain GL (viewport 800 x 600, 61.8 degrees, near 0.1f).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r, g, b;
};

// width x height RGB bytes, top row first, each pixel from colour(x, y).
std::vector<std::uint8_t> make_picture(int width, int height,
                                       const std::function<Rgb(int x, int y)>& colour);
// A baseline JPEG file of the picture (components 3 for RGB, 1 for grey bytes).
std::vector<std::uint8_t> encode_jpeg(int width, int height, const std::vector<std::uint8_t>& pixels,
                                      int components = 3, int quality = 95);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::string& path);
// Encodes the picture, loads it with load_texture from a file in folder, deletes the file;
// returns the texture name (0 if it failed).
GLuint texture_from_picture(const std::string& folder, int width, int height,
                            const std::vector<std::uint8_t>& pixels);

// A new empty folder under /tmp, removed with everything in it when the object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Sets one environment variable (or, given null, removes it) for the lifetime of the object and
// puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    bool had_value_;
    std::string old_value_;
};

// Sets TMPDIR for the lifetime of the object and puts the old value back afterwards.
class ScopedTmpdir : public ScopedVariable {
public:
    explicit ScopedTmpdir(const std::string& value) : ScopedVariable("TMPDIR", value.c_str()) {}
};

// The show's full-window projection and default GL state, modelview at identity.
void set_show_view();
