// TextureLoader: decoding, the scratch files, and the sixteen embedded pictures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "gfx/texture_loader.h"
#include "platform/win32/win32_internal.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/picture_fixtures.h"

namespace {

// Brightest of a pixel's three channels: at or below a bound, it proves the whole pixel dark. Both
// helpers read p[0] to p[2], so p must point at the first byte of an RGB pixel.
int max_channel(const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}); }
int min_channel(const std::uint8_t* p) { return std::min({p[0], p[1], p[2]}); }

// Zeroes the variables behind the loader's table, which outlive a test; the GL textures they named
// are not deleted.
void clear_slots() {
    for (const EmbeddedImage& entry : embedded_images) *entry.slot = 0;
}

// Decodes an embedded picture through the loader's own scratch-file steps.
std::optional<DecodedImage> decode_embedded(int id, const std::string& folder) {
    EmbeddedBytes block = find_embedded_resource(id);
    if (block.bytes == nullptr) return std::nullopt;
    ScratchFile scratch;
    {
        // TMPDIR points at the test's folder just while the name is picked; the write, read and
        // delete below use the path stored in scratch.
        ScopedTmpdir tmpdir(folder);
        scratch = create_scratch_file();
    }
    if (!write_blob_file(scratch, block.bytes, static_cast<int>(block.size))) return std::nullopt;
    // Decoded before the delete: the returned image holds its own pixels, so the file is no longer
    // needed.
    std::optional<DecodedImage> image = read_jpeg_file(scratch.path.c_str());
    delete_file(scratch.path.c_str());
    return image;
}

}  // namespace

// --- Decoding, with pictures the test makes itself -------------------------------------------

TEST(Decoding, PlainSquaresDecodeToOneColour) {
    TempFolder folder;
    struct Case { const char* name; std::uint8_t level; };
    for (Case c : {Case{"white", 255}, Case{"black", 0}}) {
        SCOPED_TRACE(c.name);
        std::string path = folder.path() + "/square.jpg";
        write_bytes(path, encode_jpeg(128, 128, make_picture(128, 128, [&](int, int) {
                                          return Rgb{c.level, c.level, c.level};
                                      })));
        std::optional<DecodedImage> image = read_jpeg_file(path.c_str());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 128);
        EXPECT_EQ(image->height, 128);
        EXPECT_EQ(image->stride, 128 * 3);
        ASSERT_EQ(image->pixels.size(), 128u * 128 * 3);
        // The smallest and largest byte bound the rest, so two checks cover each channel of 16384
        // pixels.
        auto [lo, hi] = std::minmax_element(image->pixels.begin(), image->pixels.end());
        EXPECT_LE(std::abs(*lo - c.level), 1);
        EXPECT_LE(std::abs(*hi - c.level), 1);
    }
}

TEST(Decoding, FirstByteIsTheTopLeftRed) {
    TempFolder folder;
    // A red top-left block on blue: rows run from the top, pixels in R, G, B order.
    auto pixels = make_picture(64, 48, [](int x, int y) {
        // The block's edges at 16 fall on JPEG block borders, with halved colour resolution too,
        // so red and blue do not bleed into each other at the pixels read below.
        return x < 16 && y < 16 ? Rgb{230, 20, 40} : Rgb{10, 30, 200};
    });
    std::string path = folder.path() + "/corner.jpg";
    write_bytes(path, encode_jpeg(64, 48, pixels));
    std::optional<DecodedImage> image = read_jpeg_file(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->pixels[0], 230, 8);
    EXPECT_NEAR(image->pixels[1], 20, 8);
    EXPECT_NEAR(image->pixels[2], 40, 8);
    // Last pixel of the picture: row 47, column 63 gives (47 x 64 + 63) x 3 = 9213, three bytes
    // before the end of the 9216.
    const std::uint8_t* bottom_right = &image->pixels[(47 * 64 + 63) * 3];
    EXPECT_NEAR(bottom_right[0], 10, 8);
    EXPECT_NEAR(bottom_right[2], 200, 8);
}

TEST(Decoding, MissingFileGivesNoPictureAndNoTexture) {
    GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    TempFolder folder;
    std::string path = folder.path() + "/absent.jpg";
    EXPECT_FALSE(read_jpeg_file(path.c_str()));
    // A made-up starting value: with 0 the test could not tell an untouched slot from one reset to
    // 0.
    TextureSlot slot = 77;
    // load_texture returns true for failure and false for success, so a passing EXPECT_TRUE here
    // means nothing was loaded.
    EXPECT_TRUE(load_texture(path.c_str(), slot));
    EXPECT_EQ(slot, 77u);
}

TEST(Decoding, GreyPictureIsRefusedNotReadPastItsEnd) {
    // One component per pixel: an RGB upload would read three times the buffer.
    GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    TempFolder folder;
    // One byte per pixel: 4096 bytes, where an RGB upload of 64 x 64 would want 12288.
    std::vector<std::uint8_t> grey(64 * 64, 128);
    std::string path = folder.path() + "/grey.jpg";
    write_bytes(path, encode_jpeg(64, 64, grey, 1));
    std::optional<DecodedImage> image = read_jpeg_file(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->stride, 64);
    TextureSlot slot = 0;
    EXPECT_TRUE(load_texture(path.c_str(), slot));
    EXPECT_EQ(slot, 0u);
}

// Pictures whose sides are not powers of two load whole: drawn over the full window with plain
// GL, each corner of the window shows that corner's colour.
TEST(Decoding, NonPowerOfTwoPicturesLoadWhole) {
    GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    TempFolder folder;
    const Rgb top_left{240, 30, 30}, top_right{30, 240, 30}, bottom_left{30, 30, 240},
        bottom_right{240, 240, 30};
    for (auto [width, height] : {std::pair{800, 600}, std::pair{800, 1600}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        auto pixels = make_picture(width, height, [&](int x, int y) {
            bool left = x < width / 2, top = y < height / 2;
            return top ? (left ? top_left : top_right) : (left ? bottom_left : bottom_right);
        });
        TextureSlot slot = 0;
        std::string path = folder.path() + "/big.jpg";
        write_bytes(path, encode_jpeg(width, height, pixels));
        ASSERT_FALSE(load_texture(path.c_str(), slot));
        ASSERT_NE(slot, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // The new texture must be left bound: the quad below is drawn without a bind of its own.
        EXPECT_EQ(static_cast<GLuint>(bound), slot);

        // The viewport stays at window size for both pictures, so the 800 x 1600 one is squeezed
        // to 600 rows and its corners still land in the window's corners.
        glViewport(0, 0, 800, 600);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 1, 0, -1, 1);  // y down, so t = 0 (the top row) lands at the top
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0); glVertex2f(0, 0);
        glTexCoord2f(0, 1); glVertex2f(0, 1);
        glTexCoord2f(1, 1); glVertex2f(1, 1);
        glTexCoord2f(1, 0); glVertex2f(1, 0);
        glEnd();
        struct Corner { int x, y; Rgb expected; };
        // Two pixels in from each edge, so filtering across the picture's border cannot mix in the
        // opposite side under a repeating wrap.
        for (Corner c : {Corner{2, 2, top_left}, Corner{797, 2, top_right},
                         Corner{2, 597, bottom_left}, Corner{797, 597, bottom_right}}) {
            std::uint8_t rgb[3];
            gl.pixel(c.x, c.y, rgb);
            EXPECT_NEAR(rgb[0], c.expected.r, 12) << "at " << c.x << ", " << c.y;
            EXPECT_NEAR(rgb[1], c.expected.g, 12) << "at " << c.x << ", " << c.y;
            EXPECT_NEAR(rgb[2], c.expected.b, 12) << "at " << c.x << ", " << c.y;
        }
    }
}

// --- Scratch files ---------------------------------------------------------------------------

TEST(ScratchFile, IsNewPrivateAndHoldsExactlyTheBytes) {
    TempFolder folder;
    ScopedTmpdir tmpdir(folder.path());
    ScratchFile a = create_scratch_file();
    ScratchFile b = create_scratch_file();
    ASSERT_FALSE(a.path.empty());
    ASSERT_FALSE(b.path.empty());
    EXPECT_NE(a.path, b.path);
    EXPECT_EQ(std::filesystem::path(a.path).parent_path(), std::filesystem::path(folder.path()));
    struct stat info;
    ASSERT_EQ(stat(a.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    std::vector<std::uint8_t> bytes(5000);
    // Wraps at 256 and, as 7 is odd, runs through all 256 byte values: i = 37 gives 259, stored as
    // 3. Zeros and line ends are among them, so a text-mode write or a stop at zero would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(write_blob_file(a, bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(a.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_bytes(a.path), bytes);

    EXPECT_TRUE(delete_file(a.path.c_str()));
    EXPECT_TRUE(write_blob_file(b, bytes.data(), 0));
    EXPECT_TRUE(delete_file(b.path.c_str()));
    EXPECT_FALSE(delete_file(b.path.c_str()));
    EXPECT_TRUE(folder.entries().empty());
}

TEST(ScratchFile, FailedWriteIsReported) {
    ScratchFile none;
    unsigned char byte = 1;
    EXPECT_FALSE(write_blob_file(none, &byte, 1));
    // A device that is always full: the bytes cannot land, so the write must not count as done.
    ScratchFile full{"/dev/full", CreateFileA("/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr)};
    ASSERT_NE(full.handle, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> bytes(100000, 0x55);
    EXPECT_FALSE(write_blob_file(full, bytes.data(), static_cast<int>(bytes.size())));
    // The handle is given up after a failed write too, just as after a successful one, so a caller
    // has nothing left to close.
    EXPECT_EQ(full.handle, INVALID_HANDLE_VALUE);
}

TEST(ScratchFile, UnusableTemporaryFolderFallsBackToTmp) {
    // The runtime folder would be tried before /tmp, so it is taken out of the environment to make
    // /tmp the last choice left.
    ScopedVariable no_runtime_folder("XDG_RUNTIME_DIR", nullptr);
    TempFolder folder;
    std::string not_a_folder = folder.path() + "/plain-file";
    write_bytes(not_a_folder, {1, 2, 3});
    for (std::string tmpdir : {not_a_folder, folder.path() + "/missing/deeper", std::string()}) {
        ScopedTmpdir scoped(tmpdir);
        ScratchFile scratch = create_scratch_file();
        ASSERT_FALSE(scratch.path.empty()) << tmpdir;
        EXPECT_EQ(std::filesystem::path(scratch.path).parent_path(), std::filesystem::path("/tmp")) << tmpdir;
        EXPECT_TRUE(write_blob_file(scratch, reinterpret_cast<const unsigned char*>("x"), 1));
        EXPECT_TRUE(delete_file(scratch.path.c_str()));
    }
    EXPECT_EQ(read_bytes(not_a_folder), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ScratchFile, NeverOpensWhatIsAlreadyAtTheName) {
    // Whatever sits at a candidate name (a file of someone else's, a link to one) is passed
    // over: the scratch file is always a new one, and the other file keeps its bytes.
    TempFolder folder;
    ScopedTmpdir tmpdir(folder.path());
    char name[MAX_PATH];
    std::string victim = folder.path() + "/victim";
    write_bytes(victim, {9, 9, 9});
    // Takes all 65535 names the API can form from a non-zero number with this prefix. Such a
    // number makes GetTempFileNameA just build the name, without creating a file; 0 would ask it
    // to choose and create one itself, so the loop starts at 1.
    for (UINT unique = 1; unique <= 0xFFFF; ++unique) {
        ASSERT_NE(GetTempFileNameA((folder.path() + "/").c_str(), "tvk", unique, name), 0u);
        // Odd numbers become links to the victim and even ones plain files: an open that follows
        // links would reach the victim, one that truncates would reuse a plain file.
        if (unique % 2) std::filesystem::create_symlink(victim, name);
        else write_bytes(name, {7});
    }
    ScratchFile scratch = create_scratch_file();
    EXPECT_TRUE(scratch.path.empty()) << "every name is taken, so no file may be opened";
    EXPECT_EQ(read_bytes(victim), (std::vector<std::uint8_t>{9, 9, 9}));
}

// Names nobody can tell beforehand: with a quarter of all names taken, those the clock would
// have pointed at next, a scratch file is still made.
TEST(ScratchFile, NamesTakenAroundTheClockAreNoObstacle) {
    TempFolder folder;
    ScopedTmpdir tmpdir(folder.path());
    const std::string prefix = folder.path() + "/";
    // GetTickCount counts milliseconds, so the 0x4000 names taken below cover about 16 seconds of
    // clock values from this reading on.
    const UINT now = GetTickCount();
    char name[MAX_PATH];
    for (UINT step = 0; step < 0x4000; ++step) {
        // Only the low 16 bits reach the name. The added 0x10000 keeps the argument non-zero when
        // they are 0 (0x20000 becomes 0x10000), since 0 would make the function choose a number
        // and create the file.
        ASSERT_NE(GetTempFileNameA(prefix.c_str(), "tvk", ((now + step) & 0xFFFFu) | 0x10000u, name), 0u);
        write_bytes(name, {7});
    }
    ScratchFile scratch = create_scratch_file();
    ASSERT_FALSE(scratch.path.empty()) << "the names next to the clock are taken";
    EXPECT_TRUE(write_blob_file(scratch, reinterpret_cast<const unsigned char*>("x"), 1));
    EXPECT_EQ(read_bytes(scratch.path), (std::vector<std::uint8_t>{'x'}));
    // 16384 planted files plus the new one: a count of 16384 would mean a taken name was reused.
    EXPECT_EQ(folder.entries().size(), 0x4000u + 1);
    EXPECT_TRUE(delete_file(scratch.path.c_str()));
}

// The temporary folder is the user's own, as on Windows: TMPDIR when it can be used, else the
// session's runtime folder when it really is this user's alone, else the shared /tmp.
TEST(TemporaryFolder, IsTheUsersOwnBeforeTheSharedOne) {
    TempFolder chosen, runtime, open_runtime, shared_runtime, foreign_runtime;
    chmod(runtime.path().c_str(), 0700);
    chmod(open_runtime.path().c_str(), 0755);
    chmod(shared_runtime.path().c_str(), 01777);
    // The mode is 0700 as for the accepted folder, so the owner alone can be the reason for
    // refusing it.
    chmod(foreign_runtime.path().c_str(), 0700);
    const bool can_give_away = chown(foreign_runtime.path().c_str(), 65534, 65534) == 0;
    const std::string plain_file = chosen.path() + "/plain-file";
    write_bytes(plain_file, {1});
    // Leads to the same private folder that is accepted as an absolute path, so being relative is
    // the one thing wrong with it.
    const std::string relative =
        std::filesystem::relative(runtime.path(), std::filesystem::current_path()).string();
    const std::string missing = runtime.path() + "/missing";
    const char* unset = nullptr;
    const struct {
        const char* what;
        const char* tmpdir;
        const char* runtime;
        std::string expected;
        bool needs_another_user = false;
    } cases[] = {
        {"TMPDIR first", chosen.path().c_str(), runtime.path().c_str(), chosen.path()},
        {"no TMPDIR: the runtime folder", unset, runtime.path().c_str(), runtime.path()},
        {"empty TMPDIR", "", runtime.path().c_str(), runtime.path()},
        {"TMPDIR a plain file", plain_file.c_str(), runtime.path().c_str(), runtime.path()},
        {"runtime folder open to others", unset, open_runtime.path().c_str(), "/tmp"},
        {"runtime folder shared", unset, shared_runtime.path().c_str(), "/tmp"},
        {"runtime folder given as a relative path", unset, relative.c_str(), "/tmp"},
        {"runtime folder missing", unset, missing.c_str(), "/tmp"},
        {"neither", unset, unset, "/tmp"},
        {"runtime folder of another user", unset, foreign_runtime.path().c_str(), "/tmp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_another_user && !can_give_away) continue;  // only a superuser can give it away
        // Both variables are set in each row that runs, null included, so no row depends on the
        // environment the tests were started in.
        ScopedVariable tmpdir("TMPDIR", c.tmpdir);
        ScopedVariable runtime_dir("XDG_RUNTIME_DIR", c.runtime);
        char folder[MAX_PATH] = {};
        ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
        EXPECT_EQ(std::string(folder), c.expected + "/");
    }
}

// --- The sixteen embedded pictures -----------------------------------------------------------

struct PictureSpec {
    // Doubles as a position: id - 201 is the index in embedded_images.
    int id;
    const char* slot;
    int width;
    int height;
};
// The expected values, written out apart from the loader's own table so that a change there is
// noticed. An image and its mask have the same size, which the pixel-by-pixel comparison needs.
const PictureSpec picture_specs[] = {
    {201, "intro_picture", 800, 600},  {202, "caption_a", 800, 600},
    {203, "caption_a_mask", 800, 600}, {204, "caption_b", 800, 600},
    {205, "caption_b_mask", 800, 600}, {206, "background", 800, 600},
    {207, "panel", 800, 600},          {208, "help_screen", 800, 600},
    {209, "panel_mask", 800, 600},     {210, "help_mask", 800, 600},
    {211, "white_square", 128, 128},   {212, "black_square", 128, 128},
    {213, "exit_image", 800, 1600},    {214, "exit_mask", 800, 1600},
    {215, "glow_sprite", 128, 128},    {216, "particle_sprite", 128, 128},
};

TEST(EmbeddedPictures, TableFillsEverySlotOnceInOrder) {
    std::set<TextureSlot*> slots;
    for (int i = 0; i < embedded_image_count; ++i) {
        // No gaps and no reordering: the start-up test finds the entry for picture 215 at index
        // 215 - 201 = 14.
        EXPECT_EQ(embedded_images[i].resource_id, 201 + i);
        // A set keeps one copy of a repeated address, so two entries sharing a slot would leave 15
        // instead of 16.
        slots.insert(embedded_images[i].slot);
    }
    EXPECT_EQ(slots.size(), 16u);
    // Sixteen different addresses could still be in the wrong order; these four tie positions to
    // variables.
    EXPECT_EQ(embedded_images[0].slot, &intro_picture);
    EXPECT_EQ(embedded_images[8].slot, &panel_mask);
    EXPECT_EQ(embedded_images[10].slot, &white_square);
    EXPECT_EQ(embedded_images[15].slot, &particle_sprite);
}

TEST(EmbeddedPictures, EachIsABaselineJpegOfItsSize) {
    TempFolder folder;
    for (const PictureSpec& spec : picture_specs) {
        SCOPED_TRACE(std::to_string(spec.id) + " " + spec.slot);
        EmbeddedBytes block = find_embedded_resource(spec.id);
        ASSERT_NE(block.bytes, nullptr) << "not built in";
        // Keeps the fixed indexes below inside the block, and size - 2 from wrapping below zero,
        // before any byte is read.
        ASSERT_GT(block.size, 8u);
        EXPECT_EQ(block.bytes[0], 0xFF);
        EXPECT_EQ(block.bytes[1], 0xD8);
        EXPECT_EQ(block.bytes[2], 0xFF);
        EXPECT_EQ(block.bytes[3], 0xE0);
        // FF D9 is JPEG's end-of-image marker, so a block that lost its tail is noticed here.
        EXPECT_EQ(block.bytes[block.size - 2], 0xFF);
        EXPECT_EQ(block.bytes[block.size - 1], 0xD9);
        std::optional<DecodedImage> image = decode_embedded(spec.id, folder.path());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, spec.width);
        EXPECT_EQ(image->height, spec.height);
        EXPECT_EQ(image->stride, spec.width * 3) << "three colour components";
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(EmbeddedPictures, SquaresArePlainWhiteAndBlack) {
    TempFolder folder;
    for (auto [id, level] : {std::pair{211, 255}, std::pair{212, 0}}) {
        SCOPED_TRACE(id);
        std::optional<DecodedImage> image = decode_embedded(id, folder.path());
        ASSERT_TRUE(image);
        auto [lo, hi] = std::minmax_element(image->pixels.begin(), image->pixels.end());
        // The level is 255 or 0, so the tolerance has room on one side: down to 253 for white, up
        // to 2 for black.
        EXPECT_LE(std::abs(*lo - level), 2);
        EXPECT_LE(std::abs(*hi - level), 2);
    }
}

TEST(EmbeddedPictures, SpritesFadeToBlackAtTheirEdges) {
    // Added over the scene, any light on a sprite's border would show as a square outline.
    TempFolder folder;
    for (int id : {215, 216}) {
        SCOPED_TRACE(id);
        std::optional<DecodedImage> image = decode_embedded(id, folder.path());
        ASSERT_TRUE(image);
        int brightest_edge = 0;
        // One index walks the four sides together: top row, bottom row, left column, right column.
        // Corners come up twice, which a maximum does not mind.
        for (int i = 0; i < 128; ++i)
            for (auto [x, y] : {std::pair{i, 0}, std::pair{i, 127}, std::pair{0, i}, std::pair{127, i}})
                brightest_edge = std::max(brightest_edge, max_channel(&image->pixels[(y * 128 + x) * 3]));
        EXPECT_LE(brightest_edge, 24);
        // Guards against a sprite that is dark everywhere, which would pass the border check.
        EXPECT_GE(max_channel(&image->pixels[(64 * 128 + 64) * 3]), 160) << "bright centre";
    }
}

// Where a mask is white the image must be black (the image is added over the scene there);
// where the mask is black the image shows. Checked on decoded pixels, with a small allowance
// for JPEG ringing along the lettering's edges.
TEST(EmbeddedPictures, MasksAreTheNegativesOfTheirImages) {
    TempFolder folder;
    struct Pair { int image, mask; };
    for (Pair pair : {Pair{202, 203}, Pair{204, 205}, Pair{207, 209}, Pair{208, 210}, Pair{213, 214}}) {
        SCOPED_TRACE("image " + std::to_string(pair.image) + ", mask " + std::to_string(pair.mask));
        std::optional<DecodedImage> image = decode_embedded(pair.image, folder.path());
        std::optional<DecodedImage> mask = decode_embedded(pair.mask, folder.path());
        ASSERT_TRUE(image && mask);
        // One index walks both buffers below, so their sizes must match before any pixel is read.
        ASSERT_EQ(image->pixels.size(), mask->pixels.size());
        size_t mask_white = 0, lit_under_white = 0, bright_under_white = 0;
        size_t mask_black = 0, lit_under_black = 0;
        // Whole pixels of three bytes. A mask pixel between the two bounds, as on a letter's soft
        // edge, is counted in neither group.
        for (size_t i = 0; i < image->pixels.size(); i += 3) {
            const std::uint8_t* m = &mask->pixels[i];
            const std::uint8_t* p = &image->pixels[i];
            if (min_channel(m) >= 235) {
                ++mask_white;
                if (max_channel(p) > 64) ++lit_under_white;
                if (max_channel(p) > 128) ++bright_under_white;
            } else if (max_channel(m) <= 20) {
                ++mask_black;
                if (max_channel(p) > 96) ++lit_under_black;
            }
        }
        // Without any white or black mask pixels, some of the checks below would pass with nothing
        // examined.
        EXPECT_GT(mask_white, 0u);
        EXPECT_GT(mask_black, 0u);
        // One pixel in a thousand, by integer division: 400000 white pixels allow 400 lit ones,
        // and fewer than 1000 allow none.
        EXPECT_LE(lit_under_white, mask_white / 1000) << "image shows where the mask keeps the scene";
        EXPECT_EQ(bright_under_white, 0u);
        // At least a twentieth must be lit: of 80000 black mask pixels, 4000. The rest may be dark
        // parts of the image itself.
        EXPECT_GE(lit_under_black, mask_black / 20) << "the mask clears places the image leaves dark";
    }
    EXPECT_TRUE(folder.entries().empty());
}

// --- Start-up loading ------------------------------------------------------------------------

class StartupLoading : public ::testing::Test {
protected:
    // The slots are globals shared by the tests, so they start at 0 here: a name left from an
    // earlier test would look like a successful load. A failed ASSERT in SetUp keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        clear_slots();
    }
    // Texture names belong to the context that made them and would mean nothing to a later test.
    void TearDown() override { clear_slots(); }
    GlTestContext gl;
    TempFolder folder;
};

TEST_F(StartupLoading, FillsAllSixteenSlotsAndLeavesNothingBehind) {
    {
        ScopedTmpdir tmpdir(folder.path());
        load_embedded_textures();
    }
    std::set<TextureSlot> names;
    for (const PictureSpec& spec : picture_specs) {
        const EmbeddedImage& entry = embedded_images[spec.id - 201];
        EXPECT_NE(*entry.slot, 0u) << spec.slot;
        // A name that was generated but never bound is not yet a texture, so this asks for more
        // than a non-zero slot.
        EXPECT_TRUE(glIsTexture(*entry.slot)) << spec.slot;
        names.insert(*entry.slot);
    }
    EXPECT_EQ(names.size(), 16u);
    EXPECT_TRUE(folder.entries().empty());
}

// A picture the upload cannot take (one colour component, so the rows are not RGB) is said in
// one line that names the picture and the problem; its slot stays empty, nothing is left behind.
TEST_F(StartupLoading, PictureOfTheWrongLayoutIsSaidOnceByName) {
    const std::vector<std::uint8_t> jpeg = encode_jpeg(64, 64, std::vector<std::uint8_t>(64 * 64, 128), 1);
    TextureSlot slot = 0;
    // An entry of the test's own, with an id outside 201 to 216 and a local slot, so the loader's
    // table is left alone.
    const EmbeddedImage entry{299, &slot, "grey_picture"};
    testing::internal::CaptureStderr();
    {
        ScopedTmpdir tmpdir(folder.path());
        load_embedded_texture(entry, jpeg.data(), static_cast<DWORD>(jpeg.size()), folder.path().c_str());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Searching backwards from position 0 can match just at the start, so this is a starts-with
    // check.
    EXPECT_EQ(said.rfind("tamvisk: pictures: picture 299 (grey_picture): ", 0), 0u) << said;
    // An RGB picture this wide has 192 bytes per row; the 64 in the message is what gives the grey
    // layout away.
    EXPECT_NE(said.find("a 64 x 64 picture with 64 bytes per row cannot be a texture"), std::string::npos) << said;
    EXPECT_EQ(slot, 0u);
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(StartupLoading, UnusableTemporaryFolderFallsBackToTmpAndLoadsEverything) {
    ASSERT_NE(find_embedded_resource(201).bytes, nullptr) << "the pictures must be built in";
    std::string not_a_folder = folder.path() + "/plain-file";
    write_bytes(not_a_folder, {1, 2, 3});
    for (std::string tmpdir : {not_a_folder, folder.path() + "/missing"}) {
        SCOPED_TRACE(tmpdir);
        // Without this the second round could pass on the names the first one left.
        clear_slots();
        ScopedTmpdir scoped(tmpdir);
        testing::internal::CaptureStderr();
        load_embedded_textures();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a working fallback is not a problem";
        for (const EmbeddedImage& entry : embedded_images) EXPECT_NE(*entry.slot, 0u) << entry.name;
    }
    EXPECT_EQ(read_bytes(not_a_folder), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"plain-file"});
}

// Where the session gives the user a folder of their own, the scratch files go there: whatever
// others put in the shared /tmp, every name of it included, cannot keep a picture from loading.
TEST_F(StartupLoading, UsesTheUsersOwnFolderRatherThanTheSharedOne) {
    ASSERT_NE(find_embedded_resource(201).bytes, nullptr) << "the pictures must be built in";
    // Access for the owner alone is what lets the folder count as a runtime folder; with 0755 it
    // would be passed over for /tmp.
    ASSERT_EQ(chmod(folder.path().c_str(), 0700), 0);
    // A usable TMPDIR would win over the runtime folder, so it must be gone.
    ScopedVariable no_tmpdir("TMPDIR", nullptr);
    ScopedVariable runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    // One scratch file is made by hand to see where it lands, because the loader deletes its own
    // and leaves no trace of the folder it used.
    ScratchFile scratch = create_scratch_file();
    ASSERT_FALSE(scratch.path.empty());
    EXPECT_EQ(std::filesystem::path(scratch.path).parent_path(), std::filesystem::path(folder.path()));
    EXPECT_TRUE(write_blob_file(scratch, reinterpret_cast<const unsigned char*>("x"), 1));
    EXPECT_TRUE(delete_file(scratch.path.c_str()));

    load_embedded_textures();
    for (const EmbeddedImage& entry : embedded_images) EXPECT_NE(*entry.slot, 0u) << entry.name;
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(StartupLoading, FilesItDidNotMakeAreUntouched) {
    ASSERT_NE(find_embedded_resource(201).bytes, nullptr) << "the pictures must be built in";
    // Planted where a fixed scratch path would lie: "c:/pl" relative to the working folder and
    // inside the temporary folder, plus a link that a careless loader would write through.
    TempFolder work;
    std::string victim = work.path() + "/victim";
    const std::vector<std::uint8_t> planted{'p', 'l', 'a', 'n', 't', 'e', 'd'};
    write_bytes(victim, planted);
    std::filesystem::create_directory(work.path() + "/c:");
    std::filesystem::create_directory(folder.path() + "/c:");
    const std::vector<std::string> planted_files = {work.path() + "/c:/pl", folder.path() + "/c:/pl",
                                                    folder.path() + "/pl"};
    for (const std::string& path : planted_files) write_bytes(path, planted);
    std::filesystem::create_symlink(victim, folder.path() + "/tamvisk-scratch");
    // Taken after the planting and before the load, so the comparison at the end catches additions
    // and removals alike.
    const auto before = folder.entries();

    auto old_cwd = std::filesystem::current_path();
    // The working folder belongs to the whole process; it is put back before the checks so later
    // tests do not run in the temporary one.
    std::filesystem::current_path(work.path());
    {
        ScopedTmpdir tmpdir(folder.path());
        load_embedded_textures();
    }
    std::filesystem::current_path(old_cwd);

    for (const std::string& path : planted_files) EXPECT_EQ(read_bytes(path), planted) << path;
    EXPECT_EQ(read_bytes(victim), planted);
    EXPECT_EQ(folder.entries(), before) << "nothing left behind, nothing removed";
    for (const EmbeddedImage& entry : embedded_images) EXPECT_NE(*entry.slot, 0u) << entry.resource_id;
}
