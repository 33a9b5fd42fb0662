// Win32 subset the program uses, over SDL2: types, constants and functions under their own
// names and values. Grows with the program; nothing here is copied from any SDK.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
typedef int BOOL;
typedef unsigned int UINT;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::intptr_t INT_PTR;

#define TRUE 1
#define FALSE 0

struct Win32Window;
struct Win32DeviceContext;
struct Win32GdiObject;
struct Win32Module;
typedef Win32Window* HWND;
typedef Win32DeviceContext* HDC;
typedef Win32GdiObject* HGDIOBJ;
typedef Win32GdiObject* HBITMAP;
typedef Win32GdiObject* HFONT;
typedef Win32Module* HINSTANCE;

// Resources compiled into the executable, looked up by numeric id (see cmake/embed_resources.cmake).
struct EmbeddedBytes {
    const unsigned char* bytes;  // null when no resource has the id
    std::size_t size;
};
EmbeddedBytes find_embedded_resource(int id);
