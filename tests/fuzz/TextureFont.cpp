// Reads a texture font (".omf") from arbitrary bytes, then measures and
// builds the quads of a text with whatever was read.
#include "ui/TextureFont.h"
#include "core/MemoryIOStream.h"
#include "render/RasterizerInterface.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::AnswerMessageBoxes();
    CMemoryIOStream stream;
    stream.SetMemory(data, int(size), false);
    CTextureFont font;
    font.ReadFrom(stream);
    const char text[] = "Tessaro \x80\xff AV\n";
    font.GetWidth(text, -1, true, true);
    font.GetIndexAtX(text, 1.5f, true, true, true, false, true);
    const CTextureFont::ClipRect clip{0.25f, -0.25f, 2.0f, -0.75f};
    float width = 0.0f;
    uint32_t count = 0;
    delete[] font.BuildQuadsAlloc(text, &width, &count, &clip, nullptr);
    delete[] font.BuildQuadsAlloc(text, &width, &count, nullptr, nullptr);
    return 0;
}
