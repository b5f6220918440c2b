// Reads a material (and the bitmaps it carries) from arbitrary bytes, once
// at full detail and once at low detail, which drops top levels on the way in.
#include "mesh/Material.h"
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "core/math/Color.h"
#include "mesh/TextureBitmap.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A material newer than the reader tells the player in a box.
    fuzz_support::AnswerMessageBoxes();
    const bool lowDetail = CRenderOptions::s_bLowDetail;
    for (bool low : {false, true})
    {
        CRenderOptions::s_bLowDetail = low;
        CMemoryIOStream stream;
        stream.SetMemory(data, int(size), false);
        CMaterial material;
        material.ReadFromStreamLocked(stream, true);
        // Whatever was read samples inside its data.
        CColor color;
        material.SampleColor(color, {0.75f, -0.25f}, 0);
        if (CTextureBitmap* bitmap = material.GetTextureBitmap())
        {
            bitmap->GetTexel(bitmap->GetWidth() - 1, bitmap->GetHeight() - 1, 0);
            bitmap->SampleColor({0.5f, 0.5f}, 1, 0);
        }
    }
    CRenderOptions::s_bLowDetail = lowDetail;
    return 0;
}
