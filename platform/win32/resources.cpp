// The resources compiled into the executable, found by number.
// Implements: FindResourceA, LoadResource, LockResource, SizeofResource, and the layer's own
// find_embedded_resource. Depends on the table generated from resources/ at build time.
// Approximations: the resource type is not checked (numbers are unique across types here), and
// the module handle is ignored (there is one module).
#include "platform/win32/win32_internal.h"

struct Win32Resource { int id; const unsigned char* bytes; std::size_t size; };

namespace platform {
extern const Win32Resource embedded_resources[];
extern const int embedded_resource_count;
}  // namespace platform

static HRSRC find_by_number(int id) {
    for (int i = 0; i < platform::embedded_resource_count; ++i)
        if (platform::embedded_resources[i].id == id) return &platform::embedded_resources[i];
    return nullptr;
}

EmbeddedBytes find_embedded_resource(int id) {
    HRSRC found = find_by_number(id);
    return found ? EmbeddedBytes{found->bytes, found->size} : EmbeddedBytes{nullptr, 0};
}

HRSRC FindResourceA(HINSTANCE, LPCSTR name, LPCSTR) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    return find_by_number(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) { return resource ? resource->bytes : nullptr; }

const void* LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
    return resource ? static_cast<DWORD>(resource->size) : 0;
}
