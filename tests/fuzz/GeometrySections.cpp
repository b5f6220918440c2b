// Reads a section table for a geometry of a few faces from arbitrary bytes
// in both byte orders; every section's render vertices lie inside the table.
#include "mesh/GeometrySections.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    // The first byte picks the geometry's face count.
    const int32_t faces = data[0];
    fuzz_support::ForEachByteOrder(
        data + 1, size - 1,
        [&](CMemoryIOStream& stream, bool)
        {
            CGeometrySections table;
            if (!table.Serialize(stream, false, faces))
                return;
            for (int32_t s = 0; s < table.GetSectionCount(); ++s)
            {
                int32_t face = 0, corner = 0;
                for (int32_t i = 0; table.GetSectionRenderVertexCorner(s, i, face, corner); ++i)
                    if (face >= faces || corner > 2)
                        fuzz_support::Fail("a render vertex names a corner outside the faces");
            }
            for (int32_t f = 0; f < faces; ++f)
                if (table.FindSectionOfFace(f) < 0)
                    fuzz_support::Fail("a face has a negative section");
        });
    return 0;
}
