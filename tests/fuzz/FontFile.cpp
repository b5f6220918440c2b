// Font-file loading of the platform's FreeType layer: a refusal, or a face
// whose glyphs measure and draw inside the plane at a few sizes.

#include "platform/fonts/FontFace.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<platform::CFontFace> face = platform::CFontFace::OpenFromMemory(data, size);
    if (!face)
        return 0;
    std::vector<uint8_t> plane(48 * 40);
    for (int pixels : {1, 13, 64})
    {
        if (!face->SetPixelSize(pixels))
            continue;
        (void)face->GetHeight();
        for (int code = 0; code < 256; code += 7)
        {
            platform::GlyphABC abc;
            face->GetABC(uint8_t(code), abc);
            face->DrawGlyph(uint8_t(code), code % 50 - 10, -3, plane.data(), 48, 48, 40);
        }
    }
    (void)face->GetKerningPairs();
    return 0;
}
