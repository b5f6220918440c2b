// Seeds for the art-set reader, written with the engine's art-set writer:
// the game's layered, timed sprites and the launcher's buttons.

#include "assets/ArtSetWriter.h"
#include "tests/fuzz/seeds/SeedWriter.h"

FUZZ_SEEDS(ArtSetFile)
{
    {
        // A cursor of four frames over two bitmaps, one frame of two layers.
        CArtSetWriter writer;
        const int arrow = writer.AddBitmap(CArtSetWriter::SolidPicture(12, 20, 0x7FFF));
        const int ring = writer.AddBitmap(CArtSetWriter::SolidPicture(40, 100, 0x7C00));
        CArtSetWriter::Sprite cursor{"mousecursor", {}};
        for (int f = 0; f < 3; ++f)
            cursor.frames.push_back(CArtSetWriter::WholeBitmapFrame(arrow, 12, 20, -2, -1, 50));
        CArtSetWriter::Frame layered = CArtSetWriter::WholeBitmapFrame(ring, 40, 100, 0, 0, 0);
        layered.layers.push_back({{2, 2, 9, 9}, 5, 5, arrow, -1});
        layered.noBounds = true;
        cursor.frames.push_back(layered);
        writer.AddSprite(cursor);
        writer.AddSprite({"Empty", {}});
        seeds.push_back({"game-cursor", writer.Write()});
    }
    {
        CArtSetWriter writer;
        const int background = writer.AddBitmap(CArtSetWriter::SolidPicture(16, 12, 0x001F));
        writer.AddSprite({"BackGround", {CArtSetWriter::WholeBitmapFrame(background, 16, 12)}});
        CArtSetWriter::Sprite play{"Play", {}};
        for (int f = 0; f < 4; ++f)
        {
            const int bitmap =
                writer.AddBitmap(CArtSetWriter::SolidPicture(6, 4, uint16_t(0x7C00 + f)));
            play.frames.push_back(CArtSetWriter::WholeBitmapFrame(bitmap, 6, 4));
            play.frames.back().noBounds = f % 2 == 1;
        }
        writer.AddSprite(play);
        seeds.push_back({"launcher", writer.Write()});
    }
    seeds.push_back({"empty", CArtSetWriter().Write()});
}
