// The platform's file calls the music finder uses (attributes, folder search, the executable's
// path) and files dropped on a window: SDL's drop events gathered into one WM_DROPFILES for a
// window that accepts files, read back with DragQueryFileA.
#include <gtest/gtest.h>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"
#include "tests/support/audio_fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// Leaves every message to the default handling; the tests read WM_DROPFILES from the queue, not
// from here.
LRESULT plain_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(FileCalls, AttributesSearchAndOwnPath) {
    namespace fs = std::filesystem;
    // std::filesystem::create_symlink throws when the link already exists, so the folder under the
    // scratch path must not still hold the links of an earlier run.
    const std::string root = scratch_folder() + "/file-calls/";
    fs::create_directories(root + "folder/inner");
    std::ofstream(root + "folder/a file.ogg") << "x";
    fs::create_symlink(root + "folder/inner", root + "folder/linked");
    fs::create_symlink(root + "nowhere", root + "folder/dangling");

    EXPECT_EQ(GetFileAttributesA((root + "missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
    // Only the masked bits are compared, so other attributes may vary. INVALID_FILE_ATTRIBUTES has
    // every bit set and would show the reparse bit too, so a failed call does not pass here.
    EXPECT_EQ(GetFileAttributesA((root + "folder").c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((root + "folder/a file.ogg").c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE), 0u);
    EXPECT_EQ(GetFileAttributesA("/dev/null") & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE), FILE_ATTRIBUTE_DEVICE);
    EXPECT_EQ(GetFileAttributesA((root + "folder/linked").c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    // A link whose target is missing is still found, as a link and without the directory bit,
    // unlike the missing path above, which is invalid.
    EXPECT_EQ(GetFileAttributesA((root + "folder/dangling").c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              FILE_ATTRIBUTE_REPARSE_POINT);

    for (const char* separator : {"/", "\\"}) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((root + "folder" + separator + "*").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        std::set<std::string> names;
        std::set<std::string> folders;
        // FindFirstFileA has already filled in the first entry, so the body runs before
        // FindNextFileA is asked for another.
        do {
            names.insert(found.cFileName);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.insert(found.cFileName);
        } while (FindNextFileA(search, &found));
        // Read straight after the loop, because a later call such as FindClose may replace the
        // last error.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(search));
        EXPECT_EQ(names, (std::set<std::string>{".", "..", "a file.ogg", "inner", "linked", "dangling"}));
        // A link to a folder counts as a folder here, while the dangling link is listed by name
        // only.
        EXPECT_EQ(folders, (std::set<std::string>{".", "..", "inner", "linked"}));
    }
    WIN32_FIND_DATAA found;
    EXPECT_EQ(FindFirstFileA((root + "missing/*").c_str(), &found), INVALID_HANDLE_VALUE);
    // The folder does hold "a file.ogg", so it is the pattern that is refused, not a search that
    // matched nothing.
    EXPECT_EQ(FindFirstFileA((root + "folder/*.ogg").c_str(), &found), INVALID_HANDLE_VALUE);  // no wildcards

    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(fs::path(path).filename(), "files_and_drops_test");
    char small[8];
    // A full buffer is reported as its whole size, 8, though it holds 7 characters and the
    // terminator; that tells a cut path from one that fits.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), DWORD(sizeof small));  // cut short
    EXPECT_EQ(std::string(small), std::string(path, 7));
}

// Gives each case a new window that does not accept files yet, and feeds it SDL drop events by
// hand. The window class outlives a case, so a static flag keeps it from being registered twice.
class Drops : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_video());
        static bool registered = false;
        if (!registered) {
            WNDCLASSA c = {};
            c.lpfnWndProc = plain_proc;
            c.lpszClassName = "drops";
            ASSERT_NE(RegisterClassA(&c), 0);
            registered = true;
        }
        window = CreateWindowExA(0, "drops", "drops", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }

    void push(Uint32 type, const char* file = nullptr) {
        SDL_Event e = {};
        e.type = type;
        e.drop.windowID = SDL_GetWindowID(window->sdl);
        // SDL expects the receiver of a drop event to release the name with SDL_free, so it has to
        // be a copy made by SDL's allocator and not the literal itself.
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The WM_DROPFILES posted for the window, or null when none is waiting.
    HDROP take_drop() {
        MSG m;
        HDROP drop = nullptr;
        // Empties the queue for all windows without dispatching, so the window procedure never
        // sees the drop; whoever calls this holds the handle and passes it to DragFinish.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_DROPFILES) {
                EXPECT_EQ(m.hwnd, window);
                drop = reinterpret_cast<HDROP>(m.wParam);
            }
        }
        return drop;
    }
    HWND window = nullptr;
};

TEST_F(Drops, OneMessagePerDropWithItsFilesInOrder) {
    const std::string long_name = "/music/" + std::string(400, 'x') + ".ogg";  // beyond MAX_PATH
    DragAcceptFiles(window, TRUE);
    push(SDL_DROPBEGIN);
    push(SDL_DROPFILE, "/music/first song.ogg");
    push(SDL_DROPTEXT, "some text");  // text is not a file
    push(SDL_DROPFILE, long_name.c_str());
    // The queue is emptied halfway through the drop, so the files gathered so far must be kept
    // until SDL_DROPCOMPLETE.
    EXPECT_EQ(take_drop(), nullptr) << "nothing before the drop completes";
    push(SDL_DROPCOMPLETE);
    HDROP drop = take_drop();
    ASSERT_NE(drop, nullptr);
    // The index 0xFFFFFFFF asks for the number of files: 2, as the text between them is skipped.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    // Without a buffer the call returns the length less the terminator: 7 for "/music/", 10 for
    // "first song" and 4 for ".ogg" make 21.
    EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 21u);
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), UINT(long_name.size()));
    std::string name(long_name.size(), '\0');
    // The size passed counts the terminator, which lands on the string's own closing null.
    EXPECT_EQ(DragQueryFileA(drop, 1, name.data(), UINT(name.size() + 1)), UINT(long_name.size()));
    EXPECT_EQ(name, long_name);
    char small[7];
    // Seven bytes hold six characters and the terminator, and the result is what was copied, not
    // the full 21.
    EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 6u);
    EXPECT_STREQ(small, "/music");
    // Two files have the indexes 0 and 1, so 2 is just past the end and yields 0.
    EXPECT_EQ(DragQueryFileA(drop, 2, small, sizeof small), 0u);
    DragFinish(drop);

    // A source that sends no begin: its files still make one drop.
    push(SDL_DROPFILE, "/music/a.ogg");
    push(SDL_DROPCOMPLETE);
    drop = take_drop();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 1u);
    DragFinish(drop);

    // A drop of text alone has no files: no message.
    push(SDL_DROPBEGIN);
    push(SDL_DROPTEXT, "words");
    push(SDL_DROPCOMPLETE);
    EXPECT_EQ(take_drop(), nullptr);
}

TEST_F(Drops, AWindowThatDoesNotAcceptFilesIsNotTold) {
    push(SDL_DROPBEGIN);
    push(SDL_DROPFILE, "/music/a.ogg");
    push(SDL_DROPCOMPLETE);
    EXPECT_EQ(take_drop(), nullptr);
    // Accepting can also be withdrawn: after TRUE and then FALSE the window is treated like one
    // that never asked for files.
    DragAcceptFiles(window, TRUE);
    DragAcceptFiles(window, FALSE);
    push(SDL_DROPFILE, "/music/a.ogg");
    push(SDL_DROPCOMPLETE);
    EXPECT_EQ(take_drop(), nullptr);
}

}  // namespace
