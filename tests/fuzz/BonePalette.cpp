// Reads a bone-palette block from arbitrary bytes in both byte orders; every
// section's palette exists and slot searches stay inside it.
#include "mesh/BonePalette.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool)
        {
            CBonePalette palette;
            if (!palette.Serialize(stream, false))
                return;
            for (size_t s = 0; s < palette.m_SectionPalettes.size() && s < 256; ++s)
            {
                const int32_t index = palette.GetPaletteIndex(int32_t(s));
                if (!palette.GetPalette(index))
                    fuzz_support::Fail("a section maps to a missing palette");
                palette.FindSlot(int32_t(s), index);
            }
            CMemoryIOStream out;
            if (!palette.Serialize(out, true))
                fuzz_support::Fail("a read palette does not write");
        });
    return 0;
}
