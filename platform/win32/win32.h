// Win32 subset the program uses, over SDL2: types, constants and functions under their own
// names and values. Grows with the program; nothing here is copied from any SDK.
// Implemented in platform/win32/*.cpp; the pixel format, GL context and SwapBuffers are in
// platform/wgl/wgl.h.
// On Windows the system's own headers are the vocabulary, and platform/win32 is not built.
#pragma once

#ifdef _WIN32

// The build defines NOMINMAX (std::min and std::max stay functions) and _CRT_RAND_S (rand_s).
#include <windows.h>
#include <shellapi.h>

#else

#include <cstddef>
#include <cstdint>

typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
typedef std::int32_t LONG;
typedef int BOOL;
typedef unsigned int UINT;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::intptr_t INT_PTR;
typedef std::size_t SIZE_T;
typedef void* HANDLE;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef char16_t WCHAR;  // a UTF-16 code unit, as on Windows
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;

#define TRUE 1
#define FALSE 0

struct Win32Window;
struct Win32DeviceContext;
struct Win32GdiObject;
struct Win32Module;
struct Win32Icon;
struct Win32Cursor;
struct Win32Brush;
struct Win32Menu;
typedef Win32Window* HWND;
typedef Win32DeviceContext* HDC;
typedef Win32GdiObject* HGDIOBJ;
typedef Win32GdiObject* HBITMAP;
typedef Win32GdiObject* HFONT;
typedef Win32Module* HINSTANCE;
typedef Win32Icon* HICON;
typedef Win32Cursor* HCURSOR;
typedef Win32Brush* HBRUSH;
typedef Win32Menu* HMENU;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// A resource named by number travels in the pointer itself.
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// The display-mode record, in its 148-byte form (without the panning fields).
struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    union {
        struct {
            short dmOrientation;
            short dmPaperSize;
            short dmPaperLength;
            short dmPaperWidth;
            short dmScale;
            short dmCopies;
            short dmDefaultSource;
            short dmPrintQuality;
        } printer;
        struct {
            POINT dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        } display;
    } device;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
};
static_assert(sizeof(DEVMODEA) == 148, "DEVMODEA keeps its 148-byte layout");

// Window messages
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ACTIVATEAPP 0x001C
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSEWHEEL 0x020A
#define WM_COPYDATA 0x004A
#define WM_APPCOMMAND 0x0319
#define WM_APP 0x8000  // the first message number a program may give a meaning of its own

// WM_MOUSEWHEEL: the wheel's turn in the high word of wParam, one notch = WHEEL_DELTA, away from
// the user positive.
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<short>(static_cast<WORD>((w) >> 16)))

// WM_APPCOMMAND: the command in the high word of lParam, below the device bits.
#define APPCOMMAND_VOLUME_MUTE 8
#define APPCOMMAND_VOLUME_DOWN 9
#define APPCOMMAND_VOLUME_UP 10
#define APPCOMMAND_MEDIA_NEXTTRACK 11
#define APPCOMMAND_MEDIA_PREVIOUSTRACK 12
#define APPCOMMAND_MEDIA_STOP 13
#define APPCOMMAND_MEDIA_PLAY_PAUSE 14
#define APPCOMMAND_CLOSE 31
#define APPCOMMAND_MEDIA_PLAY 46
#define APPCOMMAND_MEDIA_PAUSE 47
#define FAPPCOMMAND_KEY 0
#define FAPPCOMMAND_MOUSE 0x8000
#define FAPPCOMMAND_OEM 0x1000
#define FAPPCOMMAND_MASK 0xF000
#define MAKELPARAM(low, high) \
    (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16))))
#define GET_APPCOMMAND_LPARAM(l) \
    (static_cast<short>(static_cast<WORD>((static_cast<DWORD>(l) >> 16)) & ~FAPPCOMMAND_MASK))

// WM_COPYDATA: a block of bytes handed to a window by SendMessageA (lParam points to this record).
struct COPYDATASTRUCT {
    std::uintptr_t dwData;  // what the bytes are, by the sender's and receiver's agreement
    DWORD cbData;           // their length
    void* lpData;
};

// WM_SIZE kinds
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Mouse-message key state
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002

// Virtual-key codes ('0'..'9' and 'A'..'Z' are their ASCII codes)
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_OEM_PLUS 0xBB
#define VK_OEM_MINUS 0xBD

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_OWNDC 0x0020

// Window styles
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_APPWINDOW 0x00040000u

// ShowWindow commands
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define COLOR_WINDOW 5

// Display modes
#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define CDS_FULLSCREEN 0x00000004u
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)

// Message boxes
#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1

// Window classes and windows (platform/win32/window.cpp)
WORD RegisterClassA(const WNDCLASSA* window_class);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL CloseWindow(HWND window);  // minimises; destroys nothing
BOOL UpdateWindow(HWND window);
HWND SetFocus(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The message queue (platform/win32/messages.cpp)
BOOL PeekMessageA(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);

// Display mode (platform/win32/display_mode.cpp)
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

// Device contexts (platform/win32/window.cpp)
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// Icons and cursors from the embedded resources (platform/win32/icons.cpp)
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
int ShowCursor(BOOL show);

// GDI objects: fonts and bitmaps that device contexts select (platform/win32/gdi_objects.cpp)
#define FW_THIN 100
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define ANTIALIASED_QUALITY 4
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face_name);
// Selects a font or bitmap into the DC and returns the one of the same kind it replaces.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

// System services (platform/win32/system.cpp)
DWORD GetTickCount();
// The calling process, as a pseudo handle.
HANDLE GetCurrentProcess();
// With both sizes (SIZE_T)-1: gives back to the system as much of the process's memory as it can
// do without (the allocator's free memory). Other sizes are not supported: FALSE.
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Keeping the display on. ES_CONTINUOUS | ES_DISPLAY_REQUIRED holds the screensaver and the
// display's power saving off until ES_CONTINUOUS alone releases them. Returns the state before
// the call. The activity the desktop shows for the hold is named by name_application
// (platform/desktop/desktop.h).
typedef DWORD EXECUTION_STATE;
#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_CONTINUOUS 0x80000000u
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// Resources compiled into the executable (platform/win32/resources.cpp). Every resource is found
// by its number; the type is not checked. Nothing is ever loaded or freed: LoadResource and
// LockResource hand out the bytes built into the program, valid for the whole run.
struct Win32Resource;
typedef const Win32Resource* HRSRC;
typedef const void* HGLOBAL;
#define RT_RCDATA MAKEINTRESOURCEA(10)
HRSRC FindResourceA(HINSTANCE module, LPCSTR name, LPCSTR type);  // null when there is none
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);

// Files: the temporary folder and files written through a handle (platform/win32/files.cpp).
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define MAX_PATH 260
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define CREATE_NEW 1
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_TEMPORARY 0x100u
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_FILE_EXISTS 80
#define ERROR_DISK_FULL 112
// The user's own temporary folder with a closing "/": $TMPDIR when it names a folder this user
// can create files in; else $XDG_RUNTIME_DIR when it is an absolute path to a folder of this
// user's with mode 0700; else /tmp when this user can create files there. Returns the length
// written, or 0 when no folder can be used (Windows always finds one) or the buffer is too small.
DWORD GetTempPathA(DWORD buffer_length, LPSTR buffer);
// With `unique` non-zero: writes folder + the first three characters of `prefix` + the low 16 bits
// of `unique` in four hex digits + ".tmp" to `name` (MAX_PATH bytes) and returns `unique`; no
// file is made. (Unique 0, where Windows makes the file itself, is not supported: returns 0.)
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);
// Opens `name` for writing (GENERIC_WRITE) or reading (GENERIC_READ). CREATE_NEW makes a new file
// readable and writable by this user alone and fails with ERROR_FILE_EXISTS when anything is at
// the name; OPEN_EXISTING opens what is there. For writing, never follows a symbolic link; for
// reading, follows it as Windows does, never waits (a pipe with no writer opens at once) and
// refuses a folder (ERROR_ACCESS_DENIED). INVALID_HANDLE_VALUE on failure (GetLastError says why).
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, void* security, DWORD disposition,
                   DWORD attributes, HANDLE template_file);
// Writes every byte or fails; *written counts what landed.
BOOL WriteFile(HANDLE file, const void* bytes, DWORD length, DWORD* written, void* overlapped);
// Reads up to `length` bytes; *read is 0 at the end of the file.
BOOL ReadFile(HANDLE file, void* bytes, DWORD length, DWORD* read, void* overlapped);
#define FILE_TYPE_UNKNOWN 0
#define FILE_TYPE_DISK 1
#define FILE_TYPE_CHAR 2
#define FILE_TYPE_PIPE 3
// What an open handle reads from: FILE_TYPE_DISK a file on disk, FILE_TYPE_CHAR a device
// (/dev/zero, a terminal), FILE_TYPE_PIPE a pipe or socket; FILE_TYPE_UNKNOWN otherwise.
DWORD GetFileType(HANDLE file);
// FALSE when the handle is not open or the file's last bytes could not be stored.
BOOL CloseHandle(HANDLE file);
BOOL DeleteFileA(LPCSTR name);
// The error of the last failed file or text call on this thread.
DWORD GetLastError();
// The C runtime's rand_s: a number from the system's cryptographically secure random source in
// *value; 0 on success, else an error number.
int rand_s(unsigned int* value);

// Text in code pages and in UTF-16 (platform/win32/code_pages.cpp). The code pages are
// Windows-1252 (CP_ACP: the ANSI page of the program's home system) and UTF-8.
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_FLAGS 1004
#define ERROR_NO_UNICODE_TRANSLATION 1113
// `length` bytes of `text` (-1: up to and with its terminating zero) as UTF-16 in `wide`; returns
// the code units written, or with `wide_length` 0 the units needed. 0 on failure (GetLastError).
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR wide,
                        int wide_length);
// The reverse: UTF-16 into bytes of the code page; with `length` 0 the bytes needed.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length, LPSTR text,
                        int length, LPCSTR default_char, BOOL* used_default_char);

// Dialogs (platform/win32/dialog.cpp, dialog_template.cpp, dialog_look.cpp)
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define IDCANCEL 2
#define BN_CLICKED 0
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define WS_TABSTOP 0x00010000u
#define DS_SETFONT 0x00000040u
#define DS_MODALFRAME 0x00000080u
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_AUTOCHECKBOX 0x00000003u
// Runs the dialog of the template resource `name` modally; returns what EndDialog was given,
// or -1 when the dialog cannot be made.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Painting: paint and memory device contexts, bitmaps (platform/win32/gdi_paint.cpp)
#define SRCCOPY 0x00CC0020u
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
            DWORD rop);
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);

// The command line (platform/win32/command_line.cpp): the arguments main() was given, as the C
// runtime of the program's home platform splits lpCmdLine; __argv[0] is the program itself.
extern int __argc;
extern char** __argv;

// Files dropped on a window (platform/win32/drop.cpp)
#define WM_DROPFILES 0x0233
struct Win32Drop;
typedef Win32Drop* HDROP;
// With `accept` TRUE the window takes drops: each finished drop posts it WM_DROPFILES, wParam the
// HDROP that names the dropped files.
void DragAcceptFiles(HWND window, BOOL accept);
// Index 0xFFFFFFFF: the number of files. Otherwise copies file `index` (at most length - 1
// bytes and a terminating zero) into `file` and returns the bytes copied; with `file` null,
// returns the name's length without its zero. 0 for an index beyond the list.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT length);
// Releases the drop's list; the window procedure calls it once it has read the names.
void DragFinish(HDROP drop);

// Folders and file attributes (platform/win32/file_system.cpp)
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_DEVICE 0x40u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define ERROR_NO_MORE_FILES 18
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
// Of an open file (files.cpp): its attributes, size, and identity. The volume serial number and
// file index are the file system's device and inode numbers, which name the file whatever path
// led to it (the device number folded to 32 bits).
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
// The attributes of what `name` names (a symbolic link is followed; the link itself adds
// FILE_ATTRIBUTE_REPARSE_POINT; FILE_ATTRIBUTE_DEVICE marks what is neither a folder nor a
// regular file), or INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD GetFileAttributesA(LPCSTR name);
// `pattern` is a folder followed by "\*" or "/*": every entry of the folder, "." and ".."
// included, in no particular order. INVALID_HANDLE_VALUE when the folder cannot be read.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found);  // FALSE at the end
BOOL FindClose(HANDLE search);
// With `module` null: the path of the program's own executable. Returns its length, or `size`
// when the buffer is too small (the name then cut short, as Windows does).
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR name, DWORD size);

#endif  // _WIN32
