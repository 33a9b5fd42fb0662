// Lookup of the resources compiled into the executable by id.
// Implements: find_embedded_resource. Depends on the table generated from resources/.
#include "platform/win32/win32.h"

namespace platform {
struct EmbeddedResource { int id; const unsigned char* bytes; std::size_t size; };
extern const EmbeddedResource embedded_resources[];
extern const int embedded_resource_count;
}  // namespace platform

EmbeddedBytes find_embedded_resource(int id) {
    for (int i = 0; i < platform::embedded_resource_count; ++i) {
        if (platform::embedded_resources[i].id == id)
            return {platform::embedded_resources[i].bytes, platform::embedded_resources[i].size};
    }
    return {nullptr, 0};
}
