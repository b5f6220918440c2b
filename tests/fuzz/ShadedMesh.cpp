// Reads a mesh node record (current or older layout, with its children)
// from arbitrary bytes in both byte orders; a record that reads must write
// a current record that reads again and writes the same bytes.
#include "mesh/ShadedMesh.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
std::vector<uint8_t> WrittenRecord(CShadedMesh& mesh, bool swap)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    if (!mesh.Serialize(out, true))
        fuzz_support::Fail("a read mesh record does not write");
    const uint8_t* bytes = out.GetMemory();
    return std::vector<uint8_t>(bytes, bytes + out.GetSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CShadedMesh mesh;
            if (!mesh.Serialize(stream, false))
                return;
            const std::vector<uint8_t> first = WrittenRecord(mesh, swap);
            CShadedMesh again;
            CMemoryIOStream reread;
            reread.SetMemory(first.data(), int(first.size()), false);
            reread.SetByteSwap(swap);
            if (!again.Serialize(reread, false))
                fuzz_support::Fail("a written mesh record does not read back");
            if (WrittenRecord(again, swap) != first)
                fuzz_support::Fail("a mesh record's second write differs from its first");
            mesh.FindNodeByName("x");
            mesh.HasTransformTracks(true);
            mesh.UpdateMaterialFlags();
        });
    return 0;
}
