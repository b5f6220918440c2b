// The seeds of the bitmap readers' fuzz targets, made by our own writers.
// Every seed must read; random damage to a seed must never crash a reader.
// With TESSARO_WRITE_FUZZ_SEEDS set to the corpus folder (tests/fuzz/corpus)
// the seeds are written there, one folder per target.

#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/IndexCompressor.h"
#include "assets/bitmap/PngImage.h"
#include "core/Random.h"
#include "tests/assets/bitmap/BitmapTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace bitmap_test;

namespace
{

using CSeeds = std::map<std::string, std::vector<std::vector<uint8_t>>>;

// Blue changes in each column and green in each row, while red jumps from 9 to 200 at x = 2. The
// largest values for the sizes used here, 200 and 210, fit a byte, so nothing wraps.
Bgr SeedPattern(int x, int y)
{
    return {uint8_t(x * 50), uint8_t(y * 70), uint8_t(x < 2 ? 9 : 200)};
}

// Saves in two passes: the call with a null pointer only returns the size, and the second fills a
// buffer of that size. A flag that alters the saved form must be set before the first pass, or the
// size may not fit the data.
std::vector<uint8_t> Saved(IOMBitmap& bmp)
{
    std::vector<uint8_t> bytes(size_t(bmp.SaveToMemory(nullptr)));
    bmp.SaveToMemory(bytes.data());
    return bytes;
}

// Builds the seeds in an order that matters in one place: the index data below takes the first BMP
// seed as input, so the BMP seeds must already be in the map. Read must know each key used here by
// name, except TiffReader.
CSeeds MakeSeeds()
{
    CSeeds seeds;
    CBitmapHandle rgb = MakeBitmap24(5, 3, SeedPattern);
    CBitmapHandle rgba = MakeBitmap24(4, 4, SeedPattern);
    Generic(rgba)->CreateAlphaPlane(0);
    for (int i = 0; i < 16; ++i)
    {
        // Row 0 gets alpha 0, row 1 gets 255, and rows 2 and 3 run from 128 to 240, so the writers
        // meet both extremes and values between them.
        Generic(rgba)->GetAlphaPlane()[i] = uint8_t(i < 4 ? 0 : i < 8 ? 255 : i * 16);
    }

    for (const int bits : {15, 24, 32})
    {
        CBitmapHandle converted = CreateGenericBitmap({5, 3}, bits);
        // Rectangle corners are inclusive, so {0, 0, 4, 2} covers the whole 5 x 3 picture.
        rgb->BltTo(converted, {0, 0, 4, 2}, {0, 0, 4, 2});
        seeds["BmpReader"].push_back(WriteBmpImage(*Generic(converted)));
    }
    // The 8-bit bitmap is made directly, because a blit from 24 to 8 bits is refused. Its colour
    // table is 256 entries of four bytes, 1024 in all.
    CBitmapHandle indexed = CreateGenericBitmap({3, 2}, 8);
    Generic(indexed)->ColorTable().assign(1024, 0x40);
    seeds["BmpReader"].push_back(WriteBmpImage(*Generic(indexed)));

    for (const CBitmapHandle* h : {&rgb, &rgba})
    {
        seeds["TargaReader"].push_back(WriteTargaImage(*Generic(*h), false));
        seeds["TargaReader"].push_back(WriteTargaImage(*Generic(*h), true));
        seeds["TiffReader"].push_back(WriteTiffImage(*Generic(*h), 1));
        seeds["TiffReader"].push_back(WriteTiffImage(*Generic(*h), 8));
    }

    for (const CBitmapHandle* h : {&rgb, &rgba})
    {
        CBitmapHandle pal = CreatePalettizedBitmap();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so
        // compile only in void functions.
        EXPECT_TRUE((*h)->BltTo(pal, {}, {}));
        seeds["PalettizedImage"].push_back(Saved(*pal.Get()));
        // The flag is set between the two saves, so one bitmap gives a seed without it and one
        // with it.
        pal->Common().m_Flags |= kBitmapCompress;
        seeds["PalettizedImage"].push_back(Saved(*pal.Get()));
    }

    for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{1, 2, 2, 2, 2, 3},
                                             std::vector<uint8_t>(40, 7), seeds["BmpReader"][0]})
    {
        std::vector<uint8_t> packed(CompressedIndexBound(data.size()));
        const uint32_t bits = CompressIndexData(data.data(), data.size(), packed.data());
        // The compressor returns a length in bits, rounded up here to whole bytes: 13 bits keep 2
        // bytes. The rest of the worst-case buffer is dropped.
        packed.resize((bits + 7) / 8);
        // Six header bytes precede the packed data, low byte first: four for the bit count and two
        // for the unpacked size. Read takes them apart in the same order, so both must change
        // together. Two bytes limit the unpacked size to 65535.
        std::vector<uint8_t> seed = {uint8_t(bits),        uint8_t(bits >> 8),
                                     uint8_t(bits >> 16),  uint8_t(bits >> 24),
                                     uint8_t(data.size()), uint8_t(data.size() >> 8)};
        seed.insert(seed.end(), packed.begin(), packed.end());
        seeds["IndexDecompressor"].push_back(seed);
    }
    {
        std::vector<uint32_t> argb;
        // At i = 14 the product is 0xEED262, still within 24 bits, so the alpha byte stays 0xFF
        // for all 15 pixels.
        for (uint32_t i = 0; i < 15; ++i)
            argb.push_back(0xFF000000u | i * 0x110F07u);
        seeds["PngReader"].push_back(WritePngImage(5, 3, argb));
        seeds["PngReader"].push_back(PngWithEveryFilter());
    }
    return seeds;
}

// Runs the reader of one fuzz target; true when it accepted the bytes.
bool Read(const std::string& target, const std::vector<uint8_t>& bytes)
{
    if (target == "IndexDecompressor")
    {
        if (bytes.size() < 6)
        {
            return false;
        }
        const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        // The size comes from two bytes, so even a damaged header asks for at most 65535 bytes.
        std::vector<uint8_t> out(size_t(bytes[4]) | size_t(bytes[5]) << 8);
        size_t produced = 0;
        // Success also needs the output filled exactly; a stream that ends early counts as
        // refused.
        return DecompressIndexData(bytes.data() + 6, bytes.size() - 6, bits, out.data(), out.size(),
                                   &produced) &&
               produced == out.size();
    }
    if (target == "PalettizedImage")
    {
        OMPalettizedImpl bmp;
        if (!bmp.AttachImage(bytes.data(), bytes.size()))
        {
            return false;
        }
        // The surface holds twice the width and twice the height in 32-bit pixels, hence the
        // factor 4; its pitch is 8 bytes per source column. A 5 x 3 image gets 10 x 6 pixels and a
        // pitch of 40. Drawing makes the coded rows get read too, not just the header.
        std::vector<uint32_t> surface(size_t(bmp.m_Width) * size_t(bmp.m_Height) * 4);
        bmp.BltToBuffer(surface.data(), {0, 0, bmp.m_Width, bmp.m_Height},
                        {0, 0, 2 * bmp.m_Width, 2 * bmp.m_Height}, 2 * bmp.m_Width,
                        2 * bmp.m_Height, 8 * bmp.m_Width, 32, true);
        OMRect box;
        bmp.GetBounds(&box);
        return true;
    }
    if (target == "PngReader")
    {
        CPngPixels pixels;
        return ReadPngImage(bytes.data(), bytes.size(), pixels) == EPngReadResult::Ok;
    }
    OMGenericDibImpl bmp;
    if (target == "BmpReader")
    {
        return ReadBmpImage(bytes.data(), bytes.size(), bmp);
    }
    if (target == "TargaReader")
    {
        return ReadTargaImage(bytes.data(), bytes.size(), bmp);
    }
    // Any name not matched above ends up here, so a new target needs its own branch before this
    // line.
    return ReadTiffImage(bytes.data(), bytes.size(), bmp);
}

TEST(FuzzSeedsTest, SeedsReadAndDamagedSeedsAreHandled)
{
    const CSeeds seeds = MakeSeeds();
    testing_support::LogCapture log; // damaged seeds log their refusals
    // A fixed seed and the sorted order of the map make the damage the same on each run. Adding a
    // seed file shifts the random numbers for those after it.
    EngineSrand(18);
    for (const auto& [target, list] : seeds)
    {
        for (const std::vector<uint8_t>& seed : list)
        {
            EXPECT_TRUE(Read(target, seed)) << target;
            for (int round = 0; round < 300; ++round)
            {
                // Each round starts from a fresh copy, so damage does not pile up and the buffer
                // is not empty when its size is used as a divisor.
                std::vector<uint8_t> damaged = seed;
                const int changes = 1 + EngineRand() % 4;
                for (int i = 0; i < changes; ++i)
                {
                    damaged[size_t(EngineRand()) % damaged.size()] = uint8_t(EngineRand());
                }
                if (EngineRand() % 4 == 0)
                {
                    // Cutting comes after the byte changes because it can leave zero bytes, and
                    // the modulo above would then divide by zero.
                    damaged.resize(size_t(EngineRand()) % damaged.size());
                }
                // The result is ignored, since a damaged seed may still be a valid image.
                Read(target, damaged);
            }
        }
    }
}

TEST(FuzzSeedsTest, WritesTheCorpusWhenAsked)
{
    const char* folder = std::getenv("TESSARO_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
    {
        GTEST_SKIP() << "TESSARO_WRITE_FUZZ_SEEDS not set";
    }
    // The range-based for keeps the temporary map alive until the loop ends, so the references
    // into it stay valid.
    for (const auto& [target, list] : MakeSeeds())
    {
        const std::filesystem::path dir = std::filesystem::path(folder) / target;
        std::filesystem::create_directories(dir);
        for (size_t i = 0; i < list.size(); ++i)
        {
            // Binary mode stops newline translation from changing the bytes. An existing file of
            // the same name is overwritten, but higher-numbered files from an earlier, longer list
            // stay in place.
            std::ofstream out(dir / ("seed" + std::to_string(i)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(list[i].data()),
                      std::streamsize(list[i].size()));
        }
    }
}

} // namespace
