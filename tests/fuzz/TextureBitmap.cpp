// Reads a bitmap stream from arbitrary bytes, once at full detail and once at
// low detail, samples what was read and writes it back (building its mip
// levels when its flags ask for them), then reads the written stream.
#include "mesh/TextureBitmap.h"
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "core/math/Color.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const bool lowDetail = CRenderOptions::s_bLowDetail;
    for (bool low : {false, true})
    {
        CRenderOptions::s_bLowDetail = low;
        CMemoryIOStream stream;
        stream.SetMemory(data, int(size), false);
        CTextureBitmap bitmap;
        if (!bitmap.Serialize(stream, false))
            continue;
        bitmap.GetTexel(bitmap.GetWidth() - 1, bitmap.GetHeight() - 1, 0);
        bitmap.SampleColor({0.75f, -0.25f}, 0, 0);
        bitmap.SampleColor({0.5f, 0.5f}, 1, 0);
        CMemoryIOStream written;
        if (!bitmap.Serialize(written, true))
            continue;
        CMemoryIOStream reading;
        reading.SetMemory(written.GetMemory(), written.GetSize(), false);
        CRenderOptions::s_bLowDetail = false;
        CTextureBitmap again;
        again.Serialize(reading, false);
    }
    CRenderOptions::s_bLowDetail = lowDetail;
    return 0;
}
