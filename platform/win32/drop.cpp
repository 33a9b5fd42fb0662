// Files dropped on a window, from SDL's drop events.
// Implements: DragAcceptFiles, DragQueryFileA, DragFinish, and the WM_DROPFILES that a finished
// drop posts to a window that accepts files.
// Approximations:
// - SDL marks every window as a drop target on the desktop; a window that has not asked for
//   files is simply never told of one.
// - The drop point is not kept (DragQueryPoint is not offered): SDL does not say where a drop
//   landed.
// - Names are the local paths SDL makes of the file URIs, in the file system's own bytes (UTF-8
//   on today's desktops), not in a code page; a dropped text or a URL that is not a local file
//   never arrives.
#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cstring>

struct Win32Drop {
    std::vector<std::string> files;  // in the order the source listed them
};

namespace {

struct DropState {
    std::vector<HWND> accepting;   // windows that asked for drops with DragAcceptFiles
    Uint32 window_id = 0;          // SDL window of the drop being gathered; 0 between drops
    std::vector<std::string> files;  // its files so far
};
DropState drops;

bool accepts(HWND window) {
    return window && window->alive &&
           std::find(drops.accepting.begin(), drops.accepting.end(), window) != drops.accepting.end();
}

void post_gathered_drop() {
    HWND window = window_from_sdl_id(drops.window_id);
    if (accepts(window) && !drops.files.empty()) {
        Win32Drop* drop = new Win32Drop{std::move(drops.files)};
        post_message(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    }
    drops.files.clear();
    drops.window_id = 0;
}

}  // namespace

void take_drop_event(const SDL_DropEvent& drop) {
    switch (drop.type) {
    case SDL_DROPBEGIN:
        drops.files.clear();
        drops.window_id = drop.windowID;
        break;
    case SDL_DROPFILE:
        // A drop from a source that sends no begin still counts, from its first file on.
        if (drops.files.empty()) drops.window_id = drop.windowID;
        if (drop.file) drops.files.push_back(drop.file);
        break;
    case SDL_DROPCOMPLETE: post_gathered_drop(); break;
    default: break;
    }
    if (drop.file) SDL_free(drop.file);
}

void DragAcceptFiles(HWND window, BOOL accept) {
    auto at = std::find(drops.accepting.begin(), drops.accepting.end(), window);
    if (accept && at == drops.accepting.end()) drops.accepting.push_back(window);
    if (!accept && at != drops.accepting.end()) drops.accepting.erase(at);
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT length) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const std::string& name = drop->files[index];
    if (!file) return static_cast<UINT>(name.size());
    if (length == 0) return 0;
    const std::size_t copied = std::min<std::size_t>(name.size(), length - 1);
    std::memcpy(file, name.data(), copied);
    file[copied] = '\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop) { delete drop; }
