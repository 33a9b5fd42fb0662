// TextureLoader: turns the sixteen JPEG pictures compiled into the executable into OpenGL
// textures at start-up and keeps each texture name in its named slot, noting while it holds each
// picture where it is plain (PictureCells).
// Depends on libjpeg (version-62 interface, standard error manager), OpenGL 1.1 and GLU, and the
// embedded resources of platform/win32. Draws nothing that reaches a pixel (one draw per new
// texture settles it in the driver), and never replaces or deletes a texture.
#pragma once

#include <GL/gl.h>

#include "platform/win32/win32.h"

#include <optional>
#include <string>
#include <vector>

struct jpeg_decompress_struct;

// An OpenGL texture name; 0 until its picture has been loaded.
typedef GLuint TextureSlot;

extern TextureSlot intro_picture;
extern TextureSlot caption_a;
extern TextureSlot caption_a_mask;
extern TextureSlot caption_b;
extern TextureSlot caption_b_mask;
extern TextureSlot background;
extern TextureSlot panel;
extern TextureSlot help_screen;
extern TextureSlot panel_mask;
extern TextureSlot help_mask;
extern TextureSlot white_square;
extern TextureSlot black_square;
extern TextureSlot exit_image;
extern TextureSlot exit_mask;
extern TextureSlot glow_sprite;
extern TextureSlot particle_sprite;

// One entry of the load table: the embedded JPEG file and the slot its texture fills.
struct EmbeddedImage {
    int resource_id;    // id of the whole JPEG file among the embedded resources (201..216)
    TextureSlot* slot;  // the slot it fills
    const char* name;   // the slot's name, for messages
};
constexpr int embedded_image_count = 16;
extern const EmbeddedImage embedded_images[embedded_image_count];  // in load order

// One decoded picture.
struct DecodedImage {
    int stride = 0;                     // bytes per row: width times colour components
    int width = 0;                      // pixels
    int height = 0;                     // pixels
    std::vector<unsigned char> pixels;  // stride x height bytes, top row first, R, G, B
};

// Where a loaded picture is plain, noted while the loader holds its pixels: per cell of
// picture_cell x picture_cell pixels (rows from the top), whether any pixel in it is not black,
// and whether any is not white. Drawing uses it to leave the plain parts of a masked layer alone.
constexpr int picture_cell = 8;
struct PictureCells {
    int width = 0, height = 0;             // the picture, in pixels
    int columns = 0, rows = 0;             // cells across and down
    std::vector<unsigned char> not_black;  // rows x columns, 1 where a pixel is not (0, 0, 0)
    std::vector<unsigned char> not_white;  // rows x columns, 1 where a pixel is not (255, 255, 255)
    int generation = 0;                    // which load noted it: a texture name can be loaded again
};
// The cells of the picture in the texture that load_texture made under this name; null for any
// other texture.
const PictureCells* picture_cells(GLuint texture);
// The cells of a decoded picture.
PictureCells find_picture_cells(const DecodedImage& image);

// A scratch file made for one picture: a new file with a unique name in the temporary folder
// (GetTempPathA: the user's own), created exclusively and readable by us alone. Its bytes are
// written through the handle it was created with, never by reopening the name.
struct ScratchFile {
    std::string path;                       // empty when no file could be created
    HANDLE handle = INVALID_HANDLE_VALUE;   // open for writing until write_blob_file closes it
};

// Creates the scratch file; on failure the result has an empty path and no descriptor.
ScratchFile create_scratch_file();
// Writes length bytes into the scratch file in one go and closes its handle; true when every
// byte was written, false when there is no file or a write failed.
bool write_blob_file(ScratchFile& file, const unsigned char* bytes, int length);
// Deletes the file; true when it was deleted.
bool delete_file(const char* path);
// Decodes a JPEG file; none when it cannot be opened. Corrupt data ends the process through
// libjpeg's standard error manager.
std::optional<DecodedImage> read_jpeg_file(const char* path);
// Header, start, scanline loop and finish of one decode from a decompressor whose source is set.
void decode_jpeg(jpeg_decompress_struct* decompressor, DecodedImage& image);
// Decodes path into a new mipmapped RGB texture kept in slot, left bound. Returns true when no
// texture was made (the file cannot be opened, or it is not a three-component picture); the
// slot then keeps its value, and *problem (when given) says why. False on success. Says nothing
// on standard error: its caller knows which picture it is.
bool load_texture(const char* path, TextureSlot& slot, std::string* problem = nullptr);
// One picture of the table, from its JPEG bytes, through a scratch file of its own in `folder`
// (the temporary folder) into its slot. A picture that cannot be loaded gets one line on standard
// error naming it and the reason; its slot keeps its value.
void load_embedded_texture(const EmbeddedImage& entry, const unsigned char* bytes, DWORD size,
                           const char* folder);
// The start-up sequence: every picture of embedded_images through a scratch file of its own
// into its slot, in table order. Needs the GL context current. A picture that cannot be loaded
// gets one line on standard error naming it and the reason, and its slot stays 0; with no
// usable temporary folder at all, one line says so for all of them.
void load_embedded_textures();
