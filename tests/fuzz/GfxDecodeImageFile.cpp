// Fuzz target: a DDS or BMP image file decoded from memory, as the texture
// cache reads the images stored for custom textures.
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxSurfaceUtil.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

void Quiet(const char* /*text*/) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    static const bool quiet = []
    {
        SetDebugPrintSink(Quiet);
        return true;
    }();
    (void)quiet;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
    if (platform::GfxDecodeImageFile(data, size, width, height, argb) &&
        argb.size() != size_t(width) * height)
        __builtin_trap(); // a decoded image always holds every texel
    return 0;
}
