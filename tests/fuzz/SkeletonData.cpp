// Reads a skeleton block and a legacy skeleton-and-skin block from arbitrary
// bytes in both byte orders; what was read computes its inverse bind
// transforms and writes back.
#include "mesh/SkeletonData.h"
#include "core/MemoryIOStream.h"
#include "mesh/MeshGeometry.h"
#include "mesh/SkinWeights.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// Makes two separate passes over the same input in each byte order. The first uses the stream it
// is handed; the second opens the raw bytes again in a stream of its own, so it starts at byte 0
// however far the first one read. A refusal in the first pass does not skip the second.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CSkeletonData skeleton;
            if (skeleton.Serialize(stream, false))
            {
                skeleton.ComputeInverseBindTransforms();
                CMemoryIOStream out;
                if (!skeleton.Serialize(out, true))
                    fuzz_support::Fail("a read skeleton does not write");
            }
            CMemoryIOStream legacy;
            legacy.SetMemory(data, int(size), false);
            legacy.SetByteSwap(swap);
            CSkeletonData old;
            CMeshGeometry geometry;
            // The result is not looked at, so the checks below also hold for a refused block; a
            // skeleton without joints passes as 0 == 0.
            old.ReadLegacy(legacy, &geometry);
            if (old.m_InverseBind.size() != old.m_Joints.size())
                fuzz_support::Fail("a legacy skeleton lacks inverse bind transforms");
            if (CSkinWeights* weights = geometry.GetSkinWeightsRecord())
            {
                // Stops after vertex 1023, which bounds the outer loop when the count read is
                // large.
                for (int32_t v = 0; v < weights->m_VertexCount && v < 1024; ++v)
                    for (int32_t i = 0; i < weights->GetInfluenceCount(v); ++i)
                        if (!weights->GetInfluence(v, i))
                            fuzz_support::Fail("an influence inside the count is missing");
            }
        });
    return 0;
}
