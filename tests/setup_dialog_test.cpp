// The setup dialog through the real dialog layer on the test desktop: the template, keyboard and
// mouse input as the window system would deliver it (posted into the dialog's modal loop), what
// each way of leaving decides, the painting (banner at the top left, controls, nothing left
// behind), and the dialog that cannot be made.
#include "app/resource_ids.h"
#include "app/setup_dialog.h"
#include "state/show_state.h"
#include "platform/win32/dialog_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the setup dialog in its real modal loop with input queued in advance. run_setup_dialog
// resets the show's two answers and opens the dialog with test_proc, which hands messages on to
// setup_dialog_proc. When WM_INITDIALOG has been handled, the case's post_input queues its
// messages and input_done goes in behind them. A dialog that the input closes returns its own
// result; one still open when input_done arrives is ended with not_ended, so no case waits for
// ever.
const UINT input_done = 0x0400 + 1;  // WM_USER + 1: posted after a case's input
// Differs from 0, which the dialog returns when it is left, and from -1, which means it could not
// be made.
const INT_PTR not_ended = -2;        // the dialog was still open when the input ran out

// The messages a case posts into the modal loop once the dialog is up, and what the test proc
// does besides handing everything to setup_dialog_proc.
std::function<void(HWND)> post_input;
// Called after setup_dialog_proc has handled a WM_PAINT, so a device context it failed to give
// back would show in the count.
std::function<void(HWND)> on_paint;
// Called while the dialog is still open, just before it is ended, so its canvas and controls can
// still be read.
std::function<void(HWND)> on_done;

// input_done is handled here and never reaches setup_dialog_proc; other messages go through it
// first, and its result is what the dialog layer gets.
INT_PTR test_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == input_done) {
        // Keys that SDL handed over once the dialog was up came in behind this message: they go first.
        if (!win32.queue.empty()) {
            // Posting the marker again puts it behind the messages still waiting; this repeats
            // until it is the last one.
            PostMessageA(dialog, input_done, 0, 0);
            return TRUE;
        }
        if (on_done) on_done(dialog);
        EndDialog(dialog, not_ended);
        return TRUE;
    }
    const INT_PTR result = setup_dialog_proc(dialog, message, wparam, lparam);
    if (message == WM_INITDIALOG) {
        // The input is posted only after setup_dialog_proc has initialised the dialog, so the
        // first key already meets controls in their starting state.
        if (post_input) post_input(dialog);
        PostMessageA(dialog, input_done, 0, 0);
    }
    if (message == WM_PAINT && on_paint) on_paint(dialog);
    return result;
}

// Both answers are set before each run, so nothing carries over from the case before: a case that
// expects start_confirmed to be false needs the dialog itself to clear it. Returns the value the
// dialog was ended with.
INT_PTR run_setup_dialog() {
    show.start_confirmed = true;
    show.windowed = false;
    return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(setup_dialog_template_id), nullptr, test_proc, 0);
}

// Posted rather than sent, so the keys wait their turn and pass through the modal loop.
void key(HWND dialog, UINT vk) {
    PostMessageA(dialog, WM_KEYDOWN, vk, 0);
    PostMessageA(dialog, WM_KEYUP, vk, 0);
}

// A key pressed and released as SDL hands it over while it is still taking the focus that the
// window system has already given the dialog: with no window named.
void typed_without_window(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        // Zeroing the event leaves key.windowID at 0, which is how SDL says that no window has the
        // key.
        SDL_Event e = {};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
}

// Gives a point 6 + dx pixels in from the control's left edge and halfway down, packed as mouse
// messages carry it: x in the low word, y in the high word. A control at x 100, y 50 with height
// 20 gives 106 | (60 << 16). An unknown id is reported as a failure and yields the client area's
// corner.
LPARAM centre_of(HWND dialog, int id, int dx = 0) {
    for (const DialogControl& c : dialog_of(dialog)->controls)
        if (c.id == id) return (c.rect.x + 6 + dx) | ((c.rect.y + c.rect.h / 2) << 16);
    ADD_FAILURE() << "no control " << id;
    return 0;
}

// The press carries MK_LBUTTON because the button is down at that moment; the release carries 0.
void click(HWND dialog, int id) {
    PostMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, centre_of(dialog, id));
    PostMessageA(dialog, WM_LBUTTONUP, 0, centre_of(dialog, id));
}

class SetupDialog : public ::testing::Test {
protected:
    // The callbacks may hold references to locals of the finished test, so they are dropped before
    // another test can run them.
    void TearDown() override {
        post_input = nullptr;
        on_paint = nullptr;
        on_done = nullptr;
    }
};

TEST_F(SetupDialog, TemplateHoldsTheCaptionStylesSizeAndControlsInOrder) {
    const EmbeddedBytes resource = find_embedded_resource(setup_dialog_template_id);
    ASSERT_NE(resource.bytes, nullptr);
    DialogTemplate t;
    std::string problem;
    ASSERT_TRUE(parse_dialog_template(reinterpret_cast<const char*>(resource.bytes), resource.size, &t, &problem))
        << problem;
    EXPECT_EQ(t.caption, "Tamvisk Setup");
    EXPECT_EQ(t.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.width, 173);
    EXPECT_EQ(t.height, 95);
    EXPECT_EQ(t.font_points, 8);
    EXPECT_EQ(t.font_face, "MS Sans Serif");
    // The order matters: the first control has the focus when the dialog opens and Tab moves on to
    // the second, which the keyboard cases depend on.
    ASSERT_EQ(t.items.size(), 2u);
    const DialogItemTemplate& button = t.items[0];
    EXPECT_EQ(button.id, IDOK);
    EXPECT_EQ(button.text, "Start Tamvisk");
    // Template positions and sizes are in dialog units, which scale with the font, not in pixels.
    EXPECT_EQ((std::vector<int>{button.x, button.y, button.width, button.height}), (std::vector<int>{64, 74, 50, 14}));
    // The default push button style lets Enter press the button even while the check box has the
    // focus.
    EXPECT_EQ(button.style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    const DialogItemTemplate& box = t.items[1];
    EXPECT_EQ(box.id, 1001);
    EXPECT_EQ(box.text, "FullScreen");
    EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{65, 58, 49, 10}));
    // An automatic check box switches its own mark when pressed.
    EXPECT_EQ(box.style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
}

TEST_F(SetupDialog, MalformedTemplatesAreRefusedNamingTheLineAndProblem) {
    const std::string head = "dialog 0 0 10 10\n";
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {"caption \"x\"\n", "no dialog statement"},
        {head + "caption \"Tamvisk Setup\n", "line 2: a text is not closed"},
        {head + "caption Tamvisk\n", "line 2: a text must be written in double quotes"},
        {head + "style WS_POPUP WS_BORDERX\n", "line 2: unknown style \"WS_BORDERX\""},
        {"dialog 0 0 ten 10\n", "line 1: \"ten\" is not a number"},
        {"dialog 0 0 70000 10\n", "line 1: 70000 is out of range"},
        {"dialog 0 0 10\n", "line 1: dialog takes 4 values"},
        {head + "control 1 button \"A\" 1 2 3\n", "line 2: control takes 7 or more values"},
        {head + "control 1 edit \"A\" 1 2 3 4\n", "line 2: unknown control class \"edit\""},
        {head + "control 1 button \"A\" 1 2 3 4 WS_CHILD\ncontrol 1 button \"B\" 1 2 3 4\n",
         "line 3: control id 1 is used twice"},
        {head + "window 1\n", "line 2: unknown statement \"window\""},
        {head + "style DS_SETFONT\n", "DS_SETFONT without a font statement"},
        {std::string("dialog 0 0 1 1\ncaption \"a\0b\"\n", 28), "line 2: the text holds a NUL byte"},
    };
    for (const auto& c : cases) {
        DialogTemplate t;
        std::string problem;
        // The text goes in with its size, so a NUL byte inside it reaches the parser instead of
        // ending the text.
        EXPECT_FALSE(parse_dialog_template(c.text.data(), c.text.size(), &t, &problem)) << c.text;
        // The wanted words need only occur somewhere in the message, which may say more around
        // them.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << "got: " << problem << "\nwanted: " << c.problem;
    }
    // Comments, blank lines and a missing final newline are fine.
    const std::string good = "# a comment\n\ndialog 1 2 3 4 # size\r\ncontrol 7 button \"A # B\" 1 2 3 4 WS_TABSTOP";
    DialogTemplate t;
    std::string problem;
    ASSERT_TRUE(parse_dialog_template(good.data(), good.size(), &t, &problem)) << problem;
    ASSERT_EQ(t.items.size(), 1u);
    // A # between quotes belongs to the text; only outside them does it start a comment.
    EXPECT_EQ(t.items[0].text, "A # B");
    // The height is the last value before a trailing comment and a carriage return, so both must
    // have been dropped without touching it.
    EXPECT_EQ(t.height, 4);
}

// The box begins checked, meaning full screen. One Space on it therefore asks for a window, a
// second takes that back, and Enter confirms whichever is set.
TEST_F(SetupDialog, KeyboardDecidesTheStart) {
    const struct {
        const char* name;
        std::function<void(HWND)> input;
        bool start_confirmed;
        // Stays false when the dialog is refused, even if the box was unchecked first: the choice
        // is taken over only on a start.
        bool windowed;
    } cases[] = {
        {"Enter at once", [](HWND d) { key(d, VK_RETURN); }, true, false},
        {"Space on the focused start button", [](HWND d) { key(d, VK_SPACE); }, true, false},
        {"Tab, Space, Enter", [](HWND d) { key(d, VK_TAB); key(d, VK_SPACE); key(d, VK_RETURN); }, true, true},
        {"Tab, Space twice, Enter",
         [](HWND d) { key(d, VK_TAB); key(d, VK_SPACE); key(d, VK_SPACE); key(d, VK_RETURN); }, true, false},
        {"Tab, Space, Shift+Tab back, Space",
         [](HWND d) {
             key(d, VK_TAB);
             key(d, VK_SPACE);
             // Shift is held by its own key down and key up around the Tab. The first Space
             // unchecked the box; the one after this lands on the start button, so the dialog
             // closes with windowed true.
             PostMessageA(d, WM_KEYDOWN, VK_SHIFT, 0);
             key(d, VK_TAB);
             PostMessageA(d, WM_KEYUP, VK_SHIFT, 0);
             key(d, VK_SPACE);
         },
         true, true},
        {"Tab twice wraps to the button",
         [](HWND d) { key(d, VK_TAB); key(d, VK_TAB); key(d, VK_SPACE); }, true, false},
        {"Esc", [](HWND d) { key(d, VK_ESCAPE); }, false, false},
        {"Esc after unchecking", [](HWND d) { key(d, VK_TAB); key(d, VK_SPACE); key(d, VK_ESCAPE); }, false, false},
        {"Alt+F4", [](HWND d) { PostMessageA(d, WM_SYSKEYDOWN, VK_F4, 1 << 29); }, false, false},
        {"the close box", [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, false, false},
        {"Enter typed as the dialog takes the focus", [](HWND) { typed_without_window(SDLK_RETURN); }, true, false},
        {"Tab, Space, Enter typed as the dialog takes the focus",
         [](HWND) {
             typed_without_window(SDLK_TAB);
             typed_without_window(SDLK_SPACE);
             typed_without_window(SDLK_RETURN);
         },
         true, true},
        {"Esc typed as the dialog takes the focus", [](HWND) { typed_without_window(SDLK_ESCAPE); }, false, false},
    };
    for (const auto& c : cases) {
        post_input = c.input;
        // Refusing returns 0 just as starting does, so only the show's state tells the two apart.
        EXPECT_EQ(run_setup_dialog(), 0) << c.name;
        EXPECT_EQ(show.start_confirmed, c.start_confirmed) << c.name;
        EXPECT_EQ(show.windowed, c.windowed) << c.name;
    }
}

TEST_F(SetupDialog, ClicksToggleTheBoxAndPressTheButton) {
    const struct {
        const char* name;
        std::function<void(HWND)> input;
        // not_ended where the clicks must leave the dialog open.
        INT_PTR result;
        bool windowed;
    } cases[] = {
        {"the button", [](HWND d) { click(d, IDOK); }, 0, false},
        {"the box, then the button", [](HWND d) { click(d, 1001); click(d, IDOK); }, 0, true},
        {"the box twice, then the button", [](HWND d) { click(d, 1001); click(d, 1001); click(d, IDOK); }, 0, false},
        {"the box's label, then Enter",
         [](HWND d) {
             // 36 pixels in from the left edge, past the mark and on the label: the whole control
             // takes the click.
             PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, centre_of(d, 1001, 30));
             PostMessageA(d, WM_LBUTTONUP, 0, centre_of(d, 1001, 30));
             key(d, VK_RETURN);
         },
         0, true},
        {"pressed on the button, released beside it",
         [](HWND d) {
             PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, centre_of(d, IDOK));
             // The pointer leaves the button for (2, 2) while the mouse button is held, and a
             // release out there must not press it.
             PostMessageA(d, WM_MOUSEMOVE, MK_LBUTTON, 2 | (2 << 16));
             PostMessageA(d, WM_LBUTTONUP, 0, 2 | (2 << 16));
         },
         not_ended, false},
        {"a click on the banner", [](HWND d) {
             // The point (10, 10) is in the banner's area, where no control lies.
             PostMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, 10 | (10 << 16));
             PostMessageA(d, WM_LBUTTONUP, 0, 10 | (10 << 16));
         }, not_ended, false},
    };
    for (const auto& c : cases) {
        post_input = c.input;
        EXPECT_EQ(run_setup_dialog(), c.result) << c.name;
        // No case here refuses the dialog, so the answer set before the run has to survive.
        EXPECT_TRUE(show.start_confirmed) << c.name;
        EXPECT_EQ(show.windowed, c.windowed) << c.name;
    }
}

// A 260 x 80 bitmap whose every pixel can be told from its neighbours.
HBITMAP make_pattern_bitmap() {
    HBITMAP bitmap = new Win32GdiObject;
    bitmap->kind = Win32GdiObject::Kind::bitmap;
    bitmap->image.width = 260;
    bitmap->image.height = 80;
    bitmap->image.rgba.resize(260 * 80 * 4);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 260; ++x) {
            Uint8* p = &bitmap->image.rgba[(y * 260 + x) * 4];
            // Red holds the low byte of x, so column 259 gives 3. Green reaches at most 79 * 3 =
            // 237 and does not wrap.
            p[0] = static_cast<Uint8>(x);
            p[1] = static_cast<Uint8>(y * 3);
            p[2] = static_cast<Uint8>(x ^ y);
            p[3] = 255;
        }
    // The object is made by hand, so it is counted by hand: DeleteObject takes one off the count
    // later, and the checks for leftovers need the two to balance.
    ++win32.live_gdi_objects;
    return bitmap;
}

// Reads a surface of 32-bit pixels. The pitch is in bytes, hence the division by 4, and it may be
// more than the width needs. Only r, g and b are filled in.
SDL_Color canvas_pixel(SDL_Surface* canvas, int x, int y) {
    const Uint32 value = static_cast<Uint32*>(canvas->pixels)[y * canvas->pitch / 4 + x];
    SDL_Color c;
    SDL_GetRGB(value, canvas->format, &c.r, &c.g, &c.b);
    return c;
}

TEST_F(SetupDialog, RepaintsShowBannerAndControlsAndLeaveNoDeviceContextOrBitmapBehind) {
    show.setup_bitmap = make_pattern_bitmap();
    // Counted after the pattern is made, so the later comparison covers only what the dialog
    // itself creates.
    const int objects_before = win32.live_gdi_objects;
    const int dcs_before = win32.live_device_contexts;
    int paints = 0;
    int dcs_left_in_paint = 0;
    bool banner_ok = true;
    bool box_drawn = false;
    bool button_drawn = false;
    post_input = [](HWND d) {
        // With this many repaints, even one object left behind by each would stand out in the
        // counts.
        for (int i = 0; i < 300; ++i) PostMessageA(d, WM_PAINT, 0, 0);
    };
    on_paint = [&](HWND) {
        ++paints;
        if (win32.live_device_contexts != dcs_before) ++dcs_left_in_paint;
    };
    on_done = [&](HWND d) {
        // The last paint is complete, controls and all: look at the client area.
        SDL_Surface* canvas = window_canvas(d);
        // A grid of 12 rows by 24 columns is enough: red changes by 1 from one column to the next
        // and green by 3 from one row to the next, so a banner one pixel out of place fails.
        for (int y = 0; y < 80; y += 7)
            for (int x = 0; x < 260; x += 11) {
                const SDL_Color c = canvas_pixel(canvas, x, y);
                banner_ok = banner_ok && c.r == static_cast<Uint8>(x) && c.g == static_cast<Uint8>(y * 3) &&
                            c.b == static_cast<Uint8>(x ^ y);
            }
        for (const DialogControl& c : dialog_of(d)->controls) {
            int dark = 0;
            for (int y = c.rect.y; y < c.rect.y + c.rect.h; ++y)
                for (int x = c.rect.x; x < c.rect.x + c.rect.w; ++x) dark += canvas_pixel(canvas, x, y).r < 60;
            (c.id == IDOK ? button_drawn : box_drawn) = dark > 40;
        }
    };
    EXPECT_EQ(run_setup_dialog(), not_ended);
    // At least 300, since the dialog may also paint of its own accord when it opens.
    EXPECT_GE(paints, 300);
    EXPECT_EQ(dcs_left_in_paint, 0);
    EXPECT_TRUE(banner_ok) << "the banner is not at the client area's top-left corner";
    EXPECT_TRUE(box_drawn);
    EXPECT_TRUE(button_drawn);
    EXPECT_EQ(win32.live_device_contexts, dcs_before);
    EXPECT_EQ(win32.live_gdi_objects, objects_before);
    // Deleted only after the counts are compared, and the pointer is cleared because the test
    // without a banner requires it to be null.
    DeleteObject(show.setup_bitmap);
    show.setup_bitmap = nullptr;
}

TEST_F(SetupDialog, WorksWithoutTheBanner) {
    // The bitmap is a global, so this makes sure that no earlier test left one behind.
    ASSERT_EQ(show.setup_bitmap, nullptr);
    post_input = [](HWND d) {
        PostMessageA(d, WM_PAINT, 0, 0);
        key(d, VK_TAB);
        key(d, VK_SPACE);
        key(d, VK_RETURN);
    };
    EXPECT_EQ(run_setup_dialog(), 0);
    EXPECT_TRUE(show.windowed);
    EXPECT_EQ(win32.live_device_contexts, 0);
}

TEST_F(SetupDialog, ADialogThatCannotBeMadeReturnsMinusOneAndDecidesNothing) {
    const std::size_t windows_before = win32.windows.size();
    // These calls do not go through run_setup_dialog, so the answers are set here to show that a
    // failed call leaves them alone.
    show.start_confirmed = true;
    show.windowed = false;
    // Three ways to fail: a number with no template, no dialog procedure, and a template asked for
    // by name instead of by number.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, setup_dialog_proc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(setup_dialog_template_id), nullptr, nullptr, 0),
              -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, "setup", nullptr, setup_dialog_proc, 0), -1);
    EXPECT_TRUE(show.start_confirmed);
    EXPECT_FALSE(show.windowed);
    // A failed call must not leave a half-made window in the list.
    EXPECT_EQ(win32.windows.size(), windows_before);
}

TEST_F(SetupDialog, BitmapResourcesLoadAndCopyBetweenMemoryContexts) {
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    const int objects_before = win32.live_gdi_objects;
    HBITMAP pattern = make_pattern_bitmap();
    HBITMAP target = make_pattern_bitmap();
    // The target is blanked, so whatever is not 0 afterwards was copied.
    std::fill(target->image.rgba.begin(), target->image.rgba.end(), 0);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    EXPECT_EQ(win32.live_device_contexts, 2);
    // SelectObject hands back the object it replaces, and a new memory context here holds none.
    EXPECT_EQ(SelectObject(from, pattern), nullptr);
    SelectObject(to, target);
    // Partly outside the target: only the part inside is copied.
    EXPECT_TRUE(BitBlt(to, 250, 70, 20, 20, from, 3, 4, SRCCOPY));
    // The 20 x 20 copy starts at (250, 70) in a 260 x 80 target, so 10 x 10 pixels fit. Its first
    // pixel comes from source (3, 4), whose red is 3.
    EXPECT_EQ(target->image.rgba[(70 * 260 + 250) * 4], 3);
    // The target's last pixel is 9 further each way, from source (12, 13), whose green is 13 * 3 =
    // 39.
    EXPECT_EQ(target->image.rgba[(79 * 260 + 259) * 4 + 1], static_cast<Uint8>(13 * 3));
    // The row just above the copied area must still be blank.
    EXPECT_EQ(target->image.rgba[(69 * 260 + 250) * 4], 0);
    EXPECT_FALSE(BitBlt(to, 0, 0, 5, 5, from, 0, 0, 0x00EE0086));  // only SRCCOPY is offered
    EXPECT_TRUE(DeleteDC(from));
    EXPECT_TRUE(DeleteDC(to));
    // A context already deleted is refused, and so is the screen's own from GetDC, which DeleteDC
    // does not own.
    EXPECT_FALSE(DeleteDC(to));
    EXPECT_FALSE(DeleteDC(GetDC(nullptr)));
    EXPECT_EQ(win32.live_device_contexts, 0);
    // The bitmaps go after the contexts, since a bitmap must not be deleted while it is selected
    // into one.
    DeleteObject(pattern);
    DeleteObject(target);
    EXPECT_EQ(win32.live_gdi_objects, objects_before);
    // The banner is checked only when it can be loaded, so a build without it still passes.
    if (HBITMAP banner = LoadBitmapA(nullptr, MAKEINTRESOURCEA(setup_banner_bitmap_id))) {
        EXPECT_EQ(banner->image.width, 260);
        EXPECT_EQ(banner->image.height, 80);
        DeleteObject(banner);
    }
}

}  // namespace
