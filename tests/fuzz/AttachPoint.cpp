// Reads an attach-point record from arbitrary bytes, in both byte orders:
// its type and data size as the mesh file stores them, then its payload.
#include "mesh/AttachPoint.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "core/math/Polyhedron.h"
#include "mesh/ShapeAttachments.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::AnswerMessageBoxes();
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool)
        {
            int32_t type = 0;
            int32_t dataSize = 0;
            if (!SerializeInt32(&type, stream, false) || !SerializeInt32(&dataSize, stream, false))
                return;
            std::unique_ptr<CAttachPoint> point(CreateAttachPoint(type));
            if (!point || !point->Serialize(stream, false, dataSize))
                return;
            // Whatever was read writes back and is usable.
            CMemoryIOStream out;
            point->Serialize(out, true, point->GetDataSize());
            if (auto* convex = dynamic_cast<CConvexAttachment*>(point.get()))
            {
                CXForm world;
                world.SetIdentity();
                CPolyhedron hull;
                BuildConvexAttachmentHull(*convex, world, hull);
            }
        });
    return 0;
}
