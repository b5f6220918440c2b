// Reads a mesh geometry block (with its UV sets, skin weights, sections,
// face groups and bone palettes) from arbitrary bytes in both byte orders,
// then asks the read geometry everything the renderer and the mesh build
// ask, and checks that it writes back to a block that reads again.
#include "mesh/MeshGeometry.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
void Exercise(CMeshGeometry& g)
{
    const int32_t faces = g.GetFaceCount(), vertices = g.GetVertexCount();
    CVector3 v;
    uint32_t weights = 0, slots = 0;
    for (int32_t vertex = 0; vertex < vertices && vertex < 4096; ++vertex)
    {
        g.GetPosition(vertex, v);
        g.GetVertexNormalIndex(vertex, v);
        g.GetVertexColour(vertex);
        g.GetSkinWeights(vertex, vertex % 4, weights, slots);
    }
    std::vector<int32_t> sets;
    g.ListUVSets(sets);
    for (int32_t face = 0; face < faces && face < 4096; ++face)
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
        g.GetFaceUVPage(face, 0);
        g.GetFaceSection(face);
    }
    const int32_t sections = g.GetSectionCount();
    for (int32_t s = 0; s < sections && s < 256; ++s)
    {
        g.GetSectionUVPage(s, 0);
        if (g.GetSectionFaceCount(s) > 0)
            g.GetSectionFaceCentre(s, 0, v);
    }
    if (faces <= 512)
    {
        g.BuildBonePalettes(4);
        g.BuildNormals(0.5f);
        g.RebuildTextureRectGroup();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(data, size,
                                   [&](CMemoryIOStream& stream, bool swap)
                                   {
                                       CMeshGeometry geometry;
                                       if (!geometry.Serialize(stream, false))
                                           return;
                                       fuzz_support::ExpectStableRewrite(
                                           geometry, swap, "a read geometry does not write",
                                           "a written geometry does not read back",
                                           "a geometry's second write differs from its first");
                                       Exercise(geometry);
                                   });
    return 0;
}
