// Seeds of the loading screen's art, written with the engine's art-set
// writer: every sprite the screen looks for, the progress bar alone, and an
// art set without sprites.

#include "assets/ArtSetWriter.h"
#include "tests/fuzz/seeds/SeedWriter.h"

// Builds three art sets in memory, each with its own CArtSetWriter, and stores the written bytes
// as named seeds. The order within a set matters: AddBitmap comes first because the index it
// returns goes into the frames of the sprites added after it. The sets run from several named
// sprites down to none.
FUZZ_SEEDS(LoadScreenUI)
{
    {
        CArtSetWriter writer;
        const int back = writer.AddBitmap(CArtSetWriter::SolidPicture(32, 24, 0x03E0));
        writer.AddSprite({"BACKGROUND", {CArtSetWriter::WholeBitmapFrame(back, 32, 24)}});
        CArtSetWriter::Sprite slides{"SLIDESHOW", {}};
        for (int i = 0; i < 4; ++i)
        {
            // The sum carries out of the low five bits after the first picture: the values are
            // 0x001F, 0x0020, 0x0021 and 0x0022, so no two slides match.
            const int picture =
                writer.AddBitmap(CArtSetWriter::SolidPicture(8, 8, uint16_t(0x001F + i)));
            slides.frames.push_back(CArtSetWriter::WholeBitmapFrame(picture, 8, 8, 2, 12));
        }
        writer.AddSprite(slides);
        const int bar = writer.AddBitmap(CArtSetWriter::SolidPicture(20, 3, 0x7C00));
        writer.AddSprite({"PROGRESS_BAR", {CArtSetWriter::WholeBitmapFrame(bar, 20, 3, 4, 18)}});
        // One bitmap serves three frames, two here and one in OVERLAY, so frames of different
        // sprites share an index.
        const int spin = writer.AddBitmap(CArtSetWriter::SolidPicture(4, 4, 0x7FFF));
        writer.AddSprite({"SPINNER",
                          {CArtSetWriter::WholeBitmapFrame(spin, 4, 4, 0, 40),
                           CArtSetWriter::WholeBitmapFrame(spin, 4, 4, 4, 40)}});
        writer.AddSprite({"OVERLAY", {CArtSetWriter::WholeBitmapFrame(spin, 4, 4, 0, 50)}});
        seeds.push_back({"every-sprite.art", writer.Write()});
    }
    {
        CArtSetWriter writer;
        const int bar = writer.AddBitmap(CArtSetWriter::SolidPicture(30, 2, 0x7C00));
        writer.AddSprite({"PROGRESS_BAR", {CArtSetWriter::WholeBitmapFrame(bar, 30, 2, 1, 1)}});
        // The name is present but has no frames, unlike a sprite that is absent.
        writer.AddSprite({"SLIDESHOW", {}});
        seeds.push_back({"bar-only.art", writer.Write()});
    }
    seeds.push_back({"empty.art", CArtSetWriter().Write()});
}
