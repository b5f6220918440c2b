// Reads a mesh node record (current or older layout, with its children)
// from arbitrary bytes in both byte orders; a record that reads must write
// a current record that reads again and writes the same bytes.
#include "mesh/ShadedMesh.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(data, size,
                                   [&](CMemoryIOStream& stream, bool swap)
                                   {
                                       CShadedMesh mesh;
                                       if (!mesh.Serialize(stream, false))
                                           return;
                                       fuzz_support::ExpectStableRewrite(
                                           mesh, swap, "a read mesh record does not write",
                                           "a written mesh record does not read back",
                                           "a mesh record's second write differs from its first");
                                       mesh.FindNodeByName("x");
                                       mesh.HasTransformTracks(true);
                                       mesh.UpdateMaterialFlags();
                                   });
    return 0;
}
