// Reads packed geometry from arbitrary bytes in both byte orders, asks the
// read geometry every query, and checks that it writes back to bytes that
// read again alike.
#include "render/PackedGeometry.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Walks the geometry using its own answers as the next question: a face corner yields vertex,
// normal and UV indices, which go straight back into the lookups. The geometry is then written in
// the byte order it was read in, and that output must load into a second object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CPackedGeometry g;
            if (!g.Serialize(stream, false))
            {
                // A failed read must leave the object with no faces and no sections. The return
                // leaves only this callback, not the whole run.
                if (g.GetFaceCount() != 0 || g.GetSectionCount() != 0)
                    fuzz_support::Fail("a refused read left geometry behind");
                return;
            }
            CVector3 v;
            std::vector<int32_t> sets;
            g.ListUVSets(sets);
            // Bounds the work on large meshes; faces past the first 4096 are not queried.
            for (int32_t face = 0; face < g.GetFaceCount() && face < 4096; ++face)
            {
                for (int32_t corner = 0; corner < 3; ++corner)
                {
                    g.GetPosition(g.GetFaceVertex(face, corner), v);
                    g.GetNormal(g.GetFaceNormal(face, corner), v);
                    for (int32_t set : sets)
                    {
                        float uv[2];
                        g.GetUV(g.GetFaceUV(face, corner, set), uv, set);
                    }
                }
                g.GetFaceSection(face);
            }
            for (int32_t s = 0; s < g.GetSectionCount(); ++s)
                g.GetSectionUVPage(s, 0);
            CMemoryIOStream first;
            first.SetByteSwap(swap);
            if (!g.Serialize(first, true))
                fuzz_support::Fail("packed geometry read does not write");
            CMemoryIOStream in;
            in.SetMemory(first.GetMemory(), int(first.GetSize()), false);
            in.SetByteSwap(swap);
            CPackedGeometry again;
            // The comparison runs only after a successful read, and it covers the face count
            // alone.
            if (!again.Serialize(in, false) || again.GetFaceCount() != g.GetFaceCount())
                fuzz_support::Fail("packed geometry written does not read back");
        });
    return 0;
}
