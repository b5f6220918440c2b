// Loads a material from arbitrary bytes as a Targa file, then writes it back.
#include "core/math/Color.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Run-length files expand 128-fold; small inputs keep runs quick.
    if (size > (1u << 16))
        return 0;
    fuzz_support::AnswerMessageBoxes();
    CMaterial material;
    if (!material.LoadTargaFromMemory(data, size, 0, "fuzz.tga"))
        return 0;
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    bitmap->GetTexel(bitmap->GetWidth() - 1, bitmap->GetHeight() - 1, 0);
    std::vector<uint8_t> written;
    material.EncodeTarga(written, true, 0);
    CMaterial again;
    again.LoadTargaFromMemory(written.data(), written.size(), 0, "again.tga");
    return 0;
}
