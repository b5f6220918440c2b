// Seeds of the texture-font reader: a font of made-up metrics with kerning
// over a tiny texture, and one generated from the stand-in face.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "ui/TextureFont.h"

#include <filesystem>
#include <vector>

using fuzz_seeds::SeedList;

namespace
{
std::vector<uint8_t> Written(CTextureFont& font)
{
    CMemoryIOStream stream;
    if (!font.WriteTo(stream))
        return {};
    return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}
} // namespace

FUZZ_SEEDS(TextureFont)
{
    // The generated one is built in the seed program's own temporary folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tessaro-font-seeds";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    {
        CTextureFont font;
        font.BuildInto("generated_32.omf", 0, "DejaVu Sans", false, false, nullptr, 32, 32);
        font.AddKerningPair('A', 'V', -0.1f);
        font.AddKerningPair('T', 'o', -0.05f);
        std::vector<uint8_t> bytes = Written(font);
        if (!bytes.empty())
            seeds.push_back({"generated_32.omf", bytes});
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
