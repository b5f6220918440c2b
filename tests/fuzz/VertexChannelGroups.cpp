// Reads a face-group table for a geometry of a few faces from arbitrary
// bytes in both byte orders; every group and face it names exists.
#include "mesh/VertexChannelGroups.h"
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
    fuzz_support::ForEachByteOrder(data + 1, size - 1,
                                   [&](CMemoryIOStream& stream, bool)
                                   {
                                       CVertexChannelGroups groups;
                                       if (!groups.Serialize(stream, false, faces))
                                           return;
                                       for (uint32_t group : groups.m_FaceGroups)
                                           if (!groups.GetGroupFaces(int32_t(group)))
                                               fuzz_support::Fail("a face names a missing group");
                                       CMemoryIOStream out;
                                       if (!groups.Serialize(out, true, faces))
                                           fuzz_support::Fail("a read table does not write");
                                   });
    return 0;
}
