// The game's pointer: an arrow in an art set, its tip at the sprite's
// origin (the hot spot is minus the layer's offset, here none).
#include "assets/ArtSetWriter.h"
#include "tools/datagen/DataGen.h"

namespace datagen
{
namespace
{
CArtSetWriter::Picture Arrow()
{
    // Palette: 0 clear, 1 outline, 2 fill (x1R5G5B5).
    constexpr int kWidth = 12, kHeight = 20;
    CArtSetWriter::Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.palette = {0x0000, 0x0000, 0x7FFF};
    picture.indices.assign(size_t(kWidth) * kHeight, 0);
    auto put = [&](int x, int y, uint8_t index)
    {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            picture.indices[size_t(y) * kWidth + size_t(x)] = index;
    };
    // The head: a triangle whose right edge runs down to the corner at
    // (10, 14), its bottom edge back to the shaft.
    for (int y = 0; y <= 14; ++y)
    {
        const int right = y * 10 / 14;
        for (int x = 0; x <= right; ++x)
            put(x, y, x == 0 || x == right || y == 14 ? 1 : 2);
    }
    // The tail: a slanted bar from the head's base.
    for (int y = 12; y < kHeight; ++y)
    {
        const int left = 3 + (y - 12) / 2;
        for (int x = left; x <= left + 3; ++x)
            put(x, y, x == left || x == left + 3 || y == kHeight - 1 ? 1 : 2);
    }
    return picture;
}

bool BuildMouseCursor(CDataSet& set)
{
    CArtSetWriter writer;
    const CArtSetWriter::Picture arrow = Arrow();
    const int bitmap = writer.AddBitmap(arrow);
    writer.AddSprite(
        {"mousecursor", {CArtSetWriter::WholeBitmapFrame(bitmap, arrow.width, arrow.height)}});
    return set.WriteBytes("data/ui/global/mousecursor.bin", writer.Write(), EKind::kTexture);
}

const CBuilderRecord g_MouseCursorRecord("MouseCursor", BuildMouseCursor);
} // namespace
} // namespace datagen
