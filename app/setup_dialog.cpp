// The setup dialog's procedure: the check box starts checked, the banner is painted at the top
// left, and the two commands decide the start.
// Depends on platform/win32 (dialogs, GDI painting) and the show state; the banner bitmap is
// loaded by WinMain before the dialog opens. Results of the painting calls are not tested: without
// the banner the dialog works the same.
#include "app/setup_dialog.h"

#include "state/show_state.h"

static const int fullscreen_box = 1001;

static void paint_banner(HWND dialog) {
    PAINTSTRUCT paint;
    HDC paint_dc = BeginPaint(dialog, &paint);
    HDC memory_dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory_dc, show.setup_bitmap);
    BitBlt(paint_dc, 0, 0, 260, 80, memory_dc, 0, 0, SRCCOPY);
    SelectObject(memory_dc, previous);
    DeleteDC(memory_dc);
    EndPaint(dialog, &paint);
    UpdateWindow(dialog);
}

INT_PTR setup_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CheckDlgButton(dialog, fullscreen_box, BST_CHECKED);
        return TRUE;
    case WM_PAINT:
        paint_banner(dialog);
        return TRUE;
    case WM_COMMAND:
        // The whole wparam is compared, so only a plain click notification counts.
        if (wparam == IDOK) {
            if (IsDlgButtonChecked(dialog, fullscreen_box) != BST_CHECKED) show.windowed = true;
            EndDialog(dialog, 0);
        } else if (wparam == IDCANCEL) {
            show.start_confirmed = false;
            EndDialog(dialog, 0);
        }
        return TRUE;
    default: return FALSE;
    }
}
