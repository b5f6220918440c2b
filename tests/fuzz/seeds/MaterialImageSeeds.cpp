// Seeds of the material's image-file readers: Targa files of our own writer
// and of the bitmap library's, and DDS-style files of our own writer; and of
// the bitmap stream reader, written by the bitmap itself.

#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/MemoryIOStream.h"
#include "lighting/lightmaps/Palette.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <vector>

using fuzz_seeds::SeedList;

namespace
{
// Channel masks of a 32-bit texel with alpha in the top byte. A caller without alpha passes 0 in
// place of kA.
constexpr uint32_t kR = 0xFF0000u, kG = 0xFF00u, kB = 0xFFu, kA = 0xFF000000u;

// An 8 x 8 ramp with some transparent texels, and a run of one colour.
std::vector<uint32_t> Texels()
{
    std::vector<uint32_t> texels(64);
    // Texels 0, 7, 14 up to 42 get alpha 0 and the others below 48 are opaque. The ramp stays
    // within the low 24 bits, 47 * 0x030507 being 0x8DEC49, so it never disturbs alpha. The last
    // 16 texels fill two whole rows with one colour, which gives run-length coding something to
    // pack.
    for (uint32_t i = 0; i < 64; ++i)
        texels[i] = i >= 48 ? 0xFF336699u : (i % 7 == 0 ? 0u : 0xFF000000u) | (i * 0x030507u);
    return texels;
}

// Copies the texels into an 8 x 8, 24-bit bitmap and has the library write it as Targa. Alpha
// lives in a separate plane, which must be created before the loop stores into it.
std::vector<uint8_t> LibraryTarga(bool alpha, bool rle)
{
    const std::vector<uint32_t> texels = Texels();
    OMGenericDibImpl dib;
    dib.CreatePixels(8, 8, 24);
    if (alpha)
        dib.CreateAlphaPlane(0);
    for (int i = 0; i < 64; ++i)
    {
        // Going through GetRow for the row start keeps the row layout out of this code. Texel 10
        // lands in row 1 at byte offset 6. The bytes are stored blue, green, red.
        uint8_t* p = dib.GetRow(i / 8) + (i % 8) * 3;
        p[0] = uint8_t(texels[size_t(i)]);
        p[1] = uint8_t(texels[size_t(i)] >> 8);
        p[2] = uint8_t(texels[size_t(i)] >> 16);
        if (alpha)
            dib.GetAlphaPlane()[i] = uint8_t(texels[size_t(i)] >> 24);
    }
    return WriteTargaImage(dib, rle);
}

// Fills the material from the shared texels at four bytes each. The request flags are passed on,
// so one helper serves both the plain and the mip-mapped seeds.
void MakeArgb(CMaterial& material, uint32_t request)
{
    const std::vector<uint32_t> texels = Texels();
    material.InitFromPixels(texels.data(), 4, 8, 8, kR, kG, kB, kA, request, "seed");
}
} // namespace

FUZZ_SEEDS(MaterialTarga)
{
    seeds.push_back({"rle24.tga", LibraryTarga(false, true)});
    seeds.push_back({"rle32.tga", LibraryTarga(true, true)});
    seeds.push_back({"plain24.tga", LibraryTarga(false, false)});
    CMaterial argb;
    MakeArgb(argb, 0);
    std::vector<uint8_t> bytes;
    // A seed is added only if encoding succeeds, here and for the other encoded files. The list
    // gets its own copy of the bytes, so the buffer can be used again.
    if (argb.EncodeTarga(bytes, false, 0))
        seeds.push_back({"plain32.tga", bytes});
    const uint32_t palette[3] = {0xFF000000u, 0xFF336699u, 0x80FFFFFFu};
    // Palettize changes the material's own bitmap, so the plain 32-bit file has to be written
    // before this. The && keeps the encode from running if the conversion fails.
    if (argb.GetTextureBitmap()->Palettize(CColorPalette({palette, palette + 3})) &&
        argb.EncodeTarga(bytes, false, 0))
        seeds.push_back({"palettised.tga", bytes});
}

FUZZ_SEEDS(MaterialDDS)
{
    std::vector<uint8_t> bytes;
    CMaterial chain;
    MakeArgb(chain, CTextureBitmap::kHasMipLevels);
    if (chain.EncodeDDS(bytes))
        seeds.push_back({"argb_levels.dds", bytes});

    const std::vector<uint32_t> texels = Texels();
    std::vector<uint8_t> rgb(8 * 8 * 3);
    // Keeps the low three bytes of each texel and drops alpha, which is why the alpha mask below
    // is 0 and the texel size 3.
    for (size_t i = 0; i < 64; ++i)
        for (size_t b = 0; b < 3; ++b)
            rgb[i * 3 + b] = uint8_t(texels[i] >> (8 * b));
    CMaterial plain;
    plain.InitFromPixels(rgb.data(), 3, 8, 8, kR, kG, kB, 0, 0, "rgb");
    if (plain.EncodeDDS(bytes))
        seeds.push_back({"rgb24.dds", bytes});

    // Block formats: 8 x 8, 4 x 4 and 2 x 2 levels, each of whole blocks.
    const struct
    {
        platform::GfxFormat format;
        uint32_t flag;
        const char* name;
    } kinds[] = {{platform::GfxFormat::DXT3, CTextureBitmap::kDXT3, "dxt3.dds"},
                 {platform::GfxFormat::DXT1, 0x4000, "dxt1.dds"}};
    // Both formats go through the same steps: encode three levels, join them into one buffer with
    // a table of offsets, then hand both to the material.
    for (const auto& kind : kinds)
    {
        std::vector<uint8_t> blocks;
        std::vector<uint32_t> offsets;
        for (uint32_t side : {8u, 4u, 2u})
        {
            // Blocks cover 4 x 4 texels, so the 2 x 2 level is still stored as one full block.
            const uint32_t stored = side < 4 ? 4 : side;
            std::vector<uint32_t> level(size_t(stored) * stored);
            // Levels are not scaled down: each takes the top left corner of the same texels, which
            // is enough for a well-formed file.
            for (uint32_t y = 0; y < stored; ++y)
                for (uint32_t x = 0; x < stored; ++x)
                    level[size_t(y) * stored + x] = texels[size_t(y % 8) * 8 + x % 8];
            std::vector<uint8_t> encoded(platform::GfxSurfaceBytes(kind.format, stored, stored));
            // A failure here leaves the whole function, not just this format, so the formats after
            // it get no seed either. Seeds already added stay.
            if (!platform::GfxEncodePixels(kind.format, level.data(), stored, stored, stored,
                                           nullptr, encoded.data(),
                                           platform::GfxRowPitch(kind.format, stored)))
                return;
            // The offset is taken before the level is appended, so it marks the level's start.
            // DXT3 uses 16 bytes a block, giving 0, 64 and 80; DXT1 uses 8, giving 0, 32 and 40.
            offsets.push_back(uint32_t(blocks.size()));
            blocks.insert(blocks.end(), encoded.begin(), encoded.end());
        }
        CMaterial compressed;
        compressed.InitFromMipData(blocks.data(), uint32_t(blocks.size()), offsets.data(), 3,
                                   kind.flag == CTextureBitmap::kDXT3 ? 1 : 0, 8, 8, 0, 0, 0, 0,
                                   kind.flag, "blocks");
        if (compressed.EncodeDDS(bytes))
            seeds.push_back({kind.name, bytes});
    }
}

FUZZ_SEEDS(TextureBitmap)
{
    // Returns a copy of the stream's memory, since the stream itself ends with the call.
    const auto written = [](CTextureBitmap& bitmap)
    {
        CMemoryIOStream stream;
        bitmap.Serialize(stream, true);
        return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    };
    const std::vector<uint32_t> texels = Texels();
    CTextureBitmap argb;
    argb.InitFromPixels(texels.data(), 4, 8, 8, kR, kG, kB, kA, 0);
    seeds.push_back({"argb.bin", written(argb)});
    CTextureBitmap mipped;
    mipped.InitFromPixels(texels.data(), 4, 8, 8, kR, kG, kB, kA,
                          CTextureBitmap::kHasMipLevels | CTextureBitmap::kSquare |
                              CTextureBitmap::kPowerOfTwo | CTextureBitmap::kStandardARGB);
    seeds.push_back({"mipped.bin", written(mipped)});
    const uint32_t palette[3] = {0xFF000000u, 0xFF336699u, 0x80FFFFFFu};
    // Converts argb in place, so argb.bin had to be written first.
    if (argb.Palettize(CColorPalette({palette, palette + 3})))
        seeds.push_back({"palettised.bin", written(argb)});
    CTextureBitmap empty;
    seeds.push_back({"empty.bin", written(empty)});
}
