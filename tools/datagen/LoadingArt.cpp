/*
 * Paints a palette-indexed background and a solid bar, packs both as named sprites into one art
 * set and writes it through the data set. The bar's position and size constants also place the
 * band painted behind it, so moving the bar moves both.
 */
#include "tools/datagen/LoadingArt.h"

#include "assets/ArtSetWriter.h"

#include <cstdint>

namespace datagen
{
namespace
{
uint16_t Rgb555(int r, int g, int b)
{
    // Nothing is masked: each component must be 0 to 31, or it spills into its neighbour's bits.
    return uint16_t((r << 10) | (g << 5) | b);
}

constexpr int kBarLeft = 40;
constexpr int kBarTop = 196;
constexpr int kBarWidth = kSampleLoadingArtWidth - 2 * kBarLeft;
constexpr int kBarHeight = 8;
} // namespace

bool WriteSampleLoadingArt(CDataSet& set)
{
    CArtSetWriter::Picture background;
    background.width = kSampleLoadingArtWidth;
    background.height = kSampleLoadingArtHeight;
    background.palette.push_back(0); // index 0 stays clear
    for (int step = 0; step < 32; ++step)
        background.palette.push_back(Rgb555(2 + step / 4, 4 + step / 3, 10 + step / 3));
    // Taken before the push, so it is the index of the colour added next: 1 clear + 32 gradient
    // entries gives 33.
    const uint8_t band = uint8_t(background.palette.size());
    background.palette.push_back(Rgb555(6, 8, 12));
    background.indices.resize(size_t(background.width) * size_t(background.height));
    for (int y = 0; y < background.height; ++y)
        for (int x = 0; x < background.width; ++x)
        {
            // Four pixels of margin on each side of the bar: rows 192 to 207, columns 36 to 283.
            const bool inBand = y >= kBarTop - 4 && y < kBarTop + kBarHeight + 4 &&
                                x >= kBarLeft - 4 && x < kBarLeft + kBarWidth + 4;
            // Row 0 gives index 1 and row 239 gives 1 + 7648 / 240 = 32, so the gradient never
            // reaches the clear entry or the band's.
            background.indices[size_t(y) * size_t(background.width) + size_t(x)] =
                inBand ? band : uint8_t(1 + y * 32 / background.height);
        }

    CArtSetWriter writer;
    writer.AddSprite({"BACKGROUND",
                      {CArtSetWriter::WholeBitmapFrame(writer.AddBitmap(background),
                                                       background.width, background.height)}});
    const CArtSetWriter::Picture bar =
        CArtSetWriter::SolidPicture(kBarWidth, kBarHeight, Rgb555(28, 24, 8));
    writer.AddSprite({"PROGRESS_BAR",
                      {CArtSetWriter::WholeBitmapFrame(writer.AddBitmap(bar), kBarWidth, kBarHeight,
                                                       kBarLeft, kBarTop)}});
    return set.WriteBytes(kSampleLoadingArtPath, writer.Write(), EKind::kTexture);
}

} // namespace datagen
