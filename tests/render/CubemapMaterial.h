#pragma once

// Gives a material a cube map the way material files carry one: the
// material is written, six face bitmaps are put in after its cube-map flag,
// and the material reads itself back from those bytes.

#include "core/MemoryIOStream.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"

#include <cstdint>
#include <vector>

namespace testing_support
{
// Faces of edge x edge texels of one colour each (0xAARRGGBB), in the
// order positive x, negative x, positive y, negative y, positive z,
// negative z, each with its mip chain.
inline bool GiveCubemap(CMaterial& material, const uint32_t (&faceColours)[6], uint32_t edge)
{
    CMemoryIOStream written;
    if (!material.WriteStream(written))
        return false;
    const uint8_t* plain = written.GetMemory();
    // Version (2 bytes), version-4104 word (4), cube-map flag (4).
    std::vector<uint8_t> bytes(plain, plain + 6);
    const uint8_t one[4] = {1, 0, 0, 0};
    bytes.insert(bytes.end(), one, one + 4);
    for (uint32_t colour : faceColours)
    {
        const std::vector<uint32_t> pixels(size_t(edge) * edge, colour);
        CTextureBitmap face;
        face.InitFromPixels(pixels.data(), 4, edge, edge, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                            CTextureBitmap::kHasMipLevels);
        CMemoryIOStream stream;
        if (!face.Serialize(stream, true))
            return false;
        bytes.insert(bytes.end(), stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    }
    bytes.insert(bytes.end(), plain + 10, plain + written.GetSize());
    CMemoryIOStream reading;
    reading.SetMemory(bytes.data(), int(bytes.size()), true);
    return material.ReadStream(reading);
}
} // namespace testing_support
