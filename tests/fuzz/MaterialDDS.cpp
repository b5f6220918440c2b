// Loads a material from arbitrary bytes as a DDS-style texture file, samples
// every level and writes it back.
#include "core/math/Color.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the input as a DDS texture, reads texels from its levels, then encodes the material and
// loads the result into a second one for comparison. Input that does not load, or a material that
// does not encode, ends the run without a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CMaterial material;
    if (!material.LoadDDSFromMemory(data, size, "fuzz.dds"))
        return 0;
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    // The cap bounds the work whatever level count the bitmap reports.
    const uint32_t levels = std::min(bitmap->GetLevelCount(), 40u);
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint32_t w = bitmap->GetLevelWidth(level);
        const uint32_t h = bitmap->GetLevelHeight(level);
        bitmap->GetTexel(0, 0, level);
        // Width and height less one address the far corner; on a 1 x 1 level all three reads land
        // on texel (0, 0).
        bitmap->GetTexel(w - 1, h - 1, level);
        bitmap->GetTexel(w / 2, h / 2, level);
    }
    CColor color;
    material.SampleColor(color, {0.25f, 0.75f}, 0);
    std::vector<uint8_t> written;
    if (material.EncodeDDS(written))
    {
        // What was written reads back to the same texels.
        CMaterial again;
        if (!again.LoadDDSFromMemory(written.data(), written.size(), "again.dds"))
            fuzz_support::Fail("a written DDS file does not load");
        CTextureBitmap* back = again.GetTextureBitmap();
        // Only the first texel of each visited level is compared, as a packed word.
        for (uint32_t level = 0; level < levels; ++level)
            if (back->GetTexel(0, 0, level).GetWord() != bitmap->GetTexel(0, 0, level).GetWord())
                fuzz_support::Fail("a written DDS file loads with other texels");
    }
    return 0;
}
