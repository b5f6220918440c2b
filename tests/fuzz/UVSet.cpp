// Reads a texture-coordinate set from arbitrary bytes in both byte orders
// and runs the lightmap operations on what was read.
#include "mesh/UVSet.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// Writes the set out before the lightmap calls run, so the write sees it just as it was read.
// Per-face queries follow, then the operations on the whole set, each of the last two behind a
// size limit of its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(data, size,
                                   [&](CMemoryIOStream& stream, bool)
                                   {
                                       CUVSet set;
                                       // Leaves only this callback, so a refusal in one byte order
                                       // does not end the whole run.
                                       if (!set.Serialize(stream, false))
                                           return;
                                       CMemoryIOStream out;
                                       if (!set.Serialize(out, true))
                                           fuzz_support::Fail("a read set does not write");
                                       // Large sets are queried in part but skipped whole further
                                       // down: with 5000 faces, faces 0 to 1023 are queried and
                                       // UnshareCorners does not run.
                                       for (int32_t face = 0; face < set.m_FaceCount && face < 1024;
                                            ++face)
                                       {
                                           int32_t rect[4];
                                           set.GetFaceTexelRect(face, rect);
                                           // The texel tested is the one named by the first two
                                           // values of the rectangle just computed for the same
                                           // face.
                                           set.FaceTouchesTexel(face, rect[0], rect[1]);
                                           set.CornersShareElement(face, 0, 0, 2);
                                       }
                                       set.UpdateRange();
                                       if (set.m_ElementCount <= 2048)
                                           set.WeldElements(0.001f);
                                       if (set.m_FaceCount <= 4096)
                                           set.UnshareCorners();
                                   });
    return 0;
}
