/*
 * Checks art-set files and their sprites without a window: which bytes load, how bitmaps become
 * chunks, and how sprites step, move, measure and draw. A test builds a file in memory with the
 * writer or a fixture, loads it into a CArtSetFile and asks that file for sprites by name; the
 * last flag of the load call decides whether chunks are made. Software drawing goes into
 * CArtTestSurface, whose InkBox tells where pixels landed. The two word helpers find offsets in a
 * good file and make damaged copies of it.
 */
#include "assets/ArtSetData.h"
#include "assets/ArtSetWriter.h"
#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ArtSetFixtures.h"
#include "ui/ArtSetAnimation.h"
#include "ui/ArtSetFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace art_fixtures;

namespace
{

// A 15-bit surface in plain memory.
struct CArtTestSurface
{
    CArtTestSurface(int width, int height) : pixels(size_t(width) * size_t(height), 0)
    {
        // The descriptor points into this object's own vector, so a copy of the struct would still
        // draw into the first one's pixels, and resizing the vector would leave the pointer
        // dangling.
        desc.m_pBits = pixels.data();
        desc.m_Width = width;
        desc.m_Height = height;
        desc.m_Pitch = width * 2;
        desc.m_BitsPerPixel = 15;
    }
    uint16_t At(int x, int y) const { return pixels[size_t(y) * size_t(desc.m_Width) + size_t(x)]; }
    // The bounding box of the pixels that are not 0: left, top, right, bottom.
    std::vector<int> InkBox() const
    {
        // The start value is also the answer for an empty surface: 8 x 8 without ink gives {8, 8,
        // -1, -1}, so a right edge of -1 means nothing was drawn. Right and bottom are the last
        // inked column and row, not one past them.
        std::vector<int> box{desc.m_Width, desc.m_Height, -1, -1};
        for (int y = 0; y < desc.m_Height; ++y)
            for (int x = 0; x < desc.m_Width; ++x)
                if (At(x, y) != 0)
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                           std::max(box[3], y)};
        return box;
    }
    std::vector<uint16_t> pixels;
    CBitmapSurfaceDesc desc;
};

// Reads four bytes, lowest first: 5C 00 00 00 gives 92. There is no range check, so at + 3 has to
// lie inside the vector.
uint32_t ReadArtWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Takes the vector by value and returns the changed copy, so one good file can serve many damaged
// cases.
std::vector<uint8_t> PatchArtWord(std::vector<uint8_t> bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    return bytes;
}

} // namespace

TEST(ArtSetFile, CutsBitmapsIntoSquareChunksColumnByColumn)
{
    struct Case
    {
        int width, height, side;
        std::vector<std::pair<int, int>> corners;
    };
    std::vector<std::pair<int, int>> tall, grid;
    // 300 rows in chunks of 32 need ten: nine cover 288 and the tenth the last 12.
    for (int r = 0; r < 10; ++r)
        tall.push_back({0, 32 * r});
    // Columns are the outer loop, so the second corner is (0, 64) and (64, 0) comes fifth.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            grid.push_back({64 * c, 64 * r});
    // In this table the chunk side goes with the shorter side of the bitmap: 16 x 300 gets 32,
    // while 40 x 100 gets 64. A partly used chunk keeps its full side, so 8 x 8 still makes a 32 x
    // 32 texture.
    const Case cases[] = {
        {40, 100, 64, {{0, 0}, {0, 64}}},
        {100, 50, 64, {{0, 0}, {64, 0}}},
        {16, 300, 32, tall},
        {200, 200, 64, grid},
        {8, 8, 32, {{0, 0}}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.width) + "x" + std::to_string(item.height));
        const std::vector<uint8_t> art = SolidSpriteArt(item.width, item.height, kRed555);
        CArtSetFile file;
        ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), true));
        const std::vector<OMBitmapChunk>& chunks = file.GetChunks(0);
        ASSERT_EQ(chunks.size(), item.corners.size());
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            EXPECT_EQ(chunks[i].x, item.corners[i].first) << i;
            EXPECT_EQ(chunks[i].y, item.corners[i].second) << i;
            ASSERT_NE(chunks[i].material, nullptr);
            ASSERT_NE(chunks[i].material->GetTextureBitmap(), nullptr);
            EXPECT_EQ(chunks[i].material->GetTextureBitmap()->GetWidth(), uint32_t(item.side));
            EXPECT_EQ(chunks[i].material->GetTextureBitmap()->GetHeight(), uint32_t(item.side));
        }
        // Reload makes them again; Close drops them and keeps the data.
        file.Reload();
        EXPECT_EQ(file.GetChunks(0).size(), item.corners.size());
        file.Close();
        EXPECT_FALSE(file.HasChunks());
        EXPECT_TRUE(file.IsLoaded());
    }
}

TEST(ArtSetFile, SoftwareFilesMakeNoChunksAndFindSpritesIgnoringCase)
{
    const std::vector<uint8_t> art = SolidSpriteArt(10, 10, kRed555);
    CArtSetFile empty;
    EXPECT_EQ(empty.CreateSprite("Box"), nullptr);
    EXPECT_FALSE(empty.Load(nullptr, false));
    EXPECT_FALSE(empty.Load("", false));

    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), false));
    EXPECT_FALSE(file.HasChunks());
    CArtSetAnimation* upper = file.CreateSprite("BOX");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->GetFrameCount(), 1);
    // The whole name has to match; a longer name that begins with it finds nothing.
    EXPECT_EQ(file.CreateSprite("Boxes"), nullptr);
    EXPECT_EQ(file.CreateSprite(nullptr), nullptr);
    EXPECT_EQ(file.GetAnimations().size(), 1u);
}

TEST(ArtSetFile, LoadsFromDiskAndRefusesWhatItCannotRead)
{
    testing_support::TempDir dir;
    const std::vector<uint8_t> art = SolidSpriteArt(6, 6, kBlue555);
    const std::string path = (dir.Path() / "MouseCursor.bin").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(art.data()), std::streamsize(art.size()));
    CArtSetFile file;
    // Data paths resolve without regard to case.
    EXPECT_TRUE(file.Load((dir.Path() / "mousecursor.BIN").string().c_str(), false));
    EXPECT_NE(file.CreateSprite("box"), nullptr);
    testing_support::LogCapture log;
    EXPECT_FALSE(file.Load((dir.Path() / "absent.bin").string().c_str(), false));
    // The same name was found before the failed Load, so a failure also drops the data loaded
    // earlier.
    EXPECT_EQ(file.CreateSprite("box"), nullptr);
    EXPECT_TRUE(log.Contains("CArtSetData: cannot read"));
}

TEST(ArtSetFile, BrokenFilesAreRefusedWithOneLogLine)
{
    CArtSetWriter writer;
    const int bitmap = writer.AddBitmap(CArtSetWriter::SolidPicture(4, 4, kRed555));
    CArtSetWriter::Frame frame = CArtSetWriter::WholeBitmapFrame(bitmap, 4, 4);
    // Two frames, so that the second frame's offset can be damaged while the first stays good.
    writer.AddSprite({"Box", {frame, frame}});
    const std::vector<uint8_t> good = writer.Write();
    // The header takes 88 bytes, with the bitmap count at 80 and the sprite count at 84. One
    // 4-byte sprite offset follows, which puts the bitmap table at 92; a second sprite would move
    // it. A sprite record holds a 64-byte name, the frame count at 64 and frame offsets from 68. A
    // frame has its layer count at 20 and its layer offsets from 28.
    const size_t sprite = ReadArtWord(good, 88);
    const size_t bitmapTable = 92;
    const size_t firstFrame = ReadArtWord(good, sprite + 68);
    const size_t firstLayer = ReadArtWord(good, firstFrame + 28);
    const uint32_t size = uint32_t(good.size());
    std::vector<uint8_t> unnamed = good;
    std::fill(unnamed.begin() + long(sprite), unnamed.begin() + long(sprite) + 64, 'a');
    // Words with the top bit set stand for negative values: 0xFFFFFFFF is -1. A count of
    // 0x40000000 entries of 4 bytes comes to 0 in 32 bits, so a size check in 32-bit arithmetic
    // would let it through. Offsets near the end leave a record cut short: size - 27 leaves 27
    // bytes, too few for a layer.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 87)},
        {"negative bitmap count", PatchArtWord(good, 80, 0xFFFFFFFFu)},
        {"negative sprite count", PatchArtWord(good, 84, 0x80000000u)},
        {"sprite count past the end", PatchArtWord(good, 84, 0x40000000u)},
        {"bitmap count past the end", PatchArtWord(good, 80, size / 4)},
        {"sprite offset past the end", PatchArtWord(good, 88, size - 10)},
        {"negative sprite offset", PatchArtWord(good, 88, 0xFFFFFF00u)},
        {"name not ended", unnamed},
        {"frame count", PatchArtWord(good, sprite + 64, 0x10000000u)},
        {"negative frame count", PatchArtWord(good, sprite + 64, 0xFFFFFFFFu)},
        {"frame offset", PatchArtWord(good, sprite + 72, size - 4)},
        {"layer count", PatchArtWord(good, firstFrame + 20, 0x7FFFFFFFu)},
        {"negative layer count", PatchArtWord(good, firstFrame + 20, 0xFFFFFFFEu)},
        {"layer offset", PatchArtWord(good, firstFrame + 28, size - 27)},
        {"bitmap entry offset", PatchArtWord(good, bitmapTable, size - 63)},
        {"cut inside a layer",
         std::vector<uint8_t>(good.begin(), good.begin() + long(firstLayer) + 27)},
    };
    for (const auto& item : cases)
    {
        testing_support::LogCapture log;
        CArtSetFile file;
        EXPECT_FALSE(file.LoadFromMemory(item.bytes.data(), item.bytes.size(), true)) << item.what;
        EXPECT_FALSE(file.IsLoaded()) << item.what;
        EXPECT_EQ(file.CreateSprite("Box"), nullptr) << item.what;
        EXPECT_EQ(log.Lines().size(), 1u) << item.what;
    }
    CArtSetFile file;
    // The undamaged file loads, so the refusals above come from the damage alone.
    EXPECT_TRUE(file.LoadFromMemory(good.data(), good.size(), true));
}

TEST(ArtSetFile, DamagedBitmapsFramelessSpritesAndStrayKeysDrawNothing)
{
    CArtSetWriter writer;
    const int solid = writer.AddBitmap(CArtSetWriter::SolidPicture(4, 4, kRed555));
    // Text in place of an image does not make the load fail: the bitmap keeps its index 1 and has
    // no chunks.
    const int junk =
        writer.AddBitmapImage({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    writer.AddSprite({"Empty", {}});
    CArtSetWriter::Frame stray = CArtSetWriter::WholeBitmapFrame(solid, 4, 4);
    stray.layers[0].rawKey = 12345;
    writer.AddSprite({"Stray", {stray}});
    writer.AddSprite({"Junk", {CArtSetWriter::WholeBitmapFrame(junk, 4, 4)}});
    const std::vector<uint8_t> art = writer.Write();

    testing_support::LogCapture log;
    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), true));
    EXPECT_TRUE(log.Contains("Invalid Bitmap In Artset.\n"));
    EXPECT_EQ(file.GetChunks(0).size(), 1u);
    EXPECT_TRUE(file.GetChunks(1).empty());
    // A key naming no bitmap takes bitmap 0's chunks in texture mode.
    EXPECT_EQ(file.FindBitmapIndex(12345), 0);
    // A key is matched against bitmap offsets, so the offset of bitmap 1 leads back to index 1.
    EXPECT_EQ(file.FindBitmapIndex(int32_t(file.GetData().GetBitmapOffset(1))), 1);

    CArtTestSurface surface(8, 8);
    CArtSetAnimation* empty = file.CreateSprite("empty");
    ASSERT_NE(empty, nullptr);
    // With no frame to show, SetFrame gives null and Draw returns false. The sprites further down
    // do have a frame, so their Draw returns true even though no pixel changes.
    EXPECT_EQ(empty->SetFrame(0), nullptr);
    empty->Animate(1000.0f);
    EXPECT_EQ(empty->GetFrameIndex(), 0);
    EXPECT_EQ(empty->GetWidth(), 0);
    EXPECT_FALSE(empty->Draw(surface.desc));
    CArtSetRect bounds;
    EXPECT_FALSE(empty->GetBounds(bounds));

    for (const char* name : {"Stray", "Junk"})
    {
        CArtSetAnimation* sprite = file.CreateSprite(name);
        ASSERT_NE(sprite, nullptr);
        EXPECT_TRUE(sprite->Draw(surface.desc)) << name;
        EXPECT_EQ(surface.InkBox()[2], -1) << name << " drew in software";
    }

    // A file without bitmaps: layers draw nothing on either road.
    CArtSetWriter bare;
    bare.AddSprite({"Box", {CArtSetWriter::WholeBitmapFrame(0, 4, 4)}});
    const std::vector<uint8_t> bareArt = bare.Write();
    CArtSetFile bareFile;
    ASSERT_TRUE(bareFile.LoadFromMemory(bareArt.data(), bareArt.size(), true));
    CArtSetAnimation* box = bareFile.CreateSprite("Box");
    // Index 0 comes back although there is no bitmap 0, so the result does not prove that a bitmap
    // exists.
    EXPECT_EQ(bareFile.FindBitmapIndex(0), 0);
    EXPECT_TRUE(box->Draw(surface.desc));
    EXPECT_TRUE(box->DrawTextured(nullptr, 0, 0, 255));
    EXPECT_EQ(surface.InkBox()[2], -1);
}

TEST(ArtSetAnimation, SetFrameWrapsOrStopsAtTheEnds)
{
    const std::vector<uint8_t> art = TimedSpriteArt({10, 10, 10, 10});
    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), false));
    CArtSetAnimation* animation = file.CreateSprite("Frames");
    ASSERT_NE(animation, nullptr);
    // An index past the end carries no remainder: with four frames, 99 gives 0 when looping, where
    // 99 % 4 would be 3. Without looping it is held at the nearer end.
    const struct
    {
        bool loop;
        int32_t index;
        int32_t expected;
    } cases[] = {{true, 4, 0},  {false, 4, 3},  {true, -1, 3}, {false, -1, 0},
                 {true, 99, 0}, {false, 99, 3}, {true, 2, 2}};
    for (const auto& item : cases)
    {
        animation->m_bLoop = item.loop;
        EXPECT_NE(animation->SetFrame(item.index), nullptr);
        EXPECT_EQ(animation->GetFrameIndex(), item.expected)
            << item.index << (item.loop ? " looping" : " once");
        EXPECT_EQ(animation->GetCurrentFrame(),
                  file.GetData().SpriteFrame(animation->GetSpriteRecord(), item.expected));
    }
}

// Time grows by milliseconds times speed. While it is greater than the frame's duration, that
// duration is taken off and the next frame is set: 35 over {10, 20, 30} goes to 25, then 5, and
// stays in frame 2. Played once, 65 goes to 55, 35 and 5, so the last frame's duration is taken
// off too while the index is held at 2.
TEST(ArtSetAnimation, AnimateStepsFramesByTheirDurations)
{
    const float kInf = std::numeric_limits<float>::infinity();
    // Backwards, the duration of the frame being left is added: -5 + 10 = 5 on the wrap from frame
    // 0 to 2. 1000015 ms in passes of 30 leaves 25, so frame 2 at 5. A pass that uses up no time
    // would repeat forever, so stepping ends after it: {5, -10} with 7 goes to 2, then 12, and
    // stops in frame 0 although 12 is greater than 5. Infinity less a duration is still infinity,
    // hence no step.
    const struct
    {
        const char* what;
        std::vector<float> durations;
        bool loop;
        float speed;
        std::vector<float> steps;
        int32_t frame;
        float time;
    } cases[] = {
        {"equal to the duration stays", {10, 20, 30}, true, 1, {10}, 0, 10},
        {"1 ms more moves on", {10, 20, 30}, true, 1, {11}, 1, 1},
        {"several frames in one call", {10, 20, 30}, true, 1, {35}, 2, 5},
        {"wraps when looping", {10, 20, 30}, true, 1, {65}, 0, 5},
        {"stops at the end once", {10, 20, 30}, false, 1, {65}, 2, 5},
        {"speed multiplies", {10, 20, 30}, true, 2, {6}, 1, 2},
        {"backwards", {10, 20, 30}, true, -1, {5}, 2, 5},
        {"a million passes at once", {10, 10, 10}, true, 1, {1000015}, 2, 5},
        {"a long time once", {10, 10, 10}, false, 1, {1000015}, 2, 5},
        {"zero durations end", {0, 0, 0}, true, 1, {5}, 0, 5},
        {"negative durations end", {-5, -5}, true, 1, {5}, 0, 15},
        {"a pass that gains time ends", {5, -10}, true, 1, {7}, 0, 12},
        {"zero durations backwards", {0, 0}, true, -1, {5}, 0, -5},
        {"infinite time does not step", {10, 20}, true, 1, {kInf}, 0, kInf},
    };
    for (const auto& item : cases)
    {
        const std::vector<uint8_t> art = TimedSpriteArt(item.durations);
        CArtSetFile file;
        ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), false));
        CArtSetAnimation* animation = file.CreateSprite("Frames");
        animation->m_bLoop = item.loop;
        animation->m_Speed = item.speed;
        for (float ms : item.steps)
            animation->Animate(ms);
        EXPECT_EQ(animation->GetFrameIndex(), item.frame) << item.what;
        EXPECT_FLOAT_EQ(animation->GetFrameTime(), item.time) << item.what;
    }
}

// The position uses the velocity from before the call: x becomes 1 * 2 = 2, then the velocity 1 +
// 0.5 * 2 = 2. In the other order x would be 4 and y would be -4 instead of 0.
TEST(ArtSetAnimation, AnimateMovesWithTheOldVelocityThenAccelerates)
{
    const std::vector<uint8_t> art = TimedSpriteArt({10});
    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), false));
    CArtSetAnimation* animation = file.CreateSprite("Frames");
    animation->m_VelocityX = 1.0f;
    animation->m_AccelerationX = 0.5f;
    animation->m_AccelerationY = -1.0f;
    animation->Animate(2.0f);
    EXPECT_FLOAT_EQ(animation->m_X, 2.0f);
    EXPECT_FLOAT_EQ(animation->m_Y, 0.0f);
    EXPECT_FLOAT_EQ(animation->m_VelocityX, 2.0f);
    EXPECT_FLOAT_EQ(animation->m_VelocityY, -2.0f);
    // Not animating: nothing moves.
    animation->m_bAnimating = false;
    animation->Animate(5.0f);
    EXPECT_FLOAT_EQ(animation->m_X, 2.0f);
    EXPECT_FLOAT_EQ(animation->GetFrameTime(), 2.0f);
}

TEST(ArtSetAnimation, RectAndBoundsFollowThePosition)
{
    const std::vector<uint8_t> art = SolidSpriteArt(10, 6, kRed555, 3, 4);
    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), false));
    CArtSetAnimation* box = file.CreateSprite("Box");
    // Fractions are cut toward zero: 20 + 3 = 23 and -5 + 4 = -1, where rounding down would give
    // -2. Right and bottom are inclusive, 23 + 10 - 1 = 32 and -1 + 6 - 1 = 4.
    box->m_X = 20.7f;
    box->m_Y = -5.9f;
    EXPECT_EQ(box->GetWidth(), 10);
    EXPECT_EQ(box->GetHeight(), 6);
    const CArtSetRect rect = box->GetRect();
    EXPECT_EQ(rect.left, 23);
    EXPECT_EQ(rect.top, -1);
    EXPECT_EQ(rect.right, 32);
    EXPECT_EQ(rect.bottom, 4);
    CArtSetRect bounds;
    ASSERT_TRUE(box->GetBounds(bounds));
    EXPECT_EQ(bounds.left, 23);
    EXPECT_EQ(bounds.top, -1);
    EXPECT_EQ(bounds.right, 32);
    EXPECT_EQ(bounds.bottom, 4);

    // A layer stored at the int's ends: the rectangles hold there.
    const std::vector<uint8_t> far = SolidSpriteArt(10, 6, kRed555, INT32_MAX - 10, INT32_MIN);
    CArtSetFile farFile;
    ASSERT_TRUE(farFile.LoadFromMemory(far.data(), far.size(), false));
    CArtSetAnimation* edge = farFile.CreateSprite("Box");
    edge->m_X = 20.7f;
    edge->m_Y = -5.9f;
    // Each edge is held on its own, from the full sum. The bottom is INT32_MIN - 5 + 6 - 1, which
    // is INT32_MIN again; adding the height to a top already held would give INT32_MIN + 5.
    const CArtSetRect held = edge->GetRect();
    EXPECT_EQ(std::vector<int32_t>({held.left, held.top, held.right, held.bottom}),
              std::vector<int32_t>({INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}));
    ASSERT_TRUE(edge->GetBounds(bounds));
    EXPECT_EQ(std::vector<int32_t>({bounds.left, bounds.top, bounds.right, bounds.bottom}),
              std::vector<int32_t>({INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}));
}

TEST(ArtSetAnimation, SoftwareDrawPlacesClipsAndDoublesTheLayer)
{
    const std::vector<uint8_t> art = SolidSpriteArt(10, 10, kRed555, 2, 1);
    CArtSetFile file;
    ASSERT_TRUE(file.LoadFromMemory(art.data(), art.size(), false));
    CArtSetAnimation* box = file.CreateSprite("Box");
    box->m_X = 5.9f;
    box->m_Y = 3.0f;
    // The corner is 5 + 1 + 2 = 8 and 3 + 1 + 1 = 5, from position, draw offset and layer offset,
    // so ten pixels end at 17 and 14. Double size gives 20 pixels from the same corner, so the
    // layer offset is not doubled. The clip {10, 0, 12, 6} moves by (1, 1) to {11, 1, 13, 7} with
    // its far edges included, which leaves {11, 5, 13, 7}. A sprite clipped away still counts as
    // drawn, and the ink box keeps its empty value.
    const struct
    {
        const char* what;
        bool doubleSize;
        CArtSetRect clip;
        std::vector<int> ink;
    } cases[] = {
        {"at its place", false, {0, 0, 1000000, 1000000}, {8, 5, 17, 14}},
        {"double size from the same corner", true, {0, 0, 1000000, 1000000}, {8, 5, 27, 24}},
        {"clipped", false, {10, 0, 12, 6}, {11, 5, 13, 7}},
        {"clipped away", false, {0, 0, 3, 3}, {40, 40, -1, -1}},
    };
    for (const auto& item : cases)
    {
        CArtTestSurface surface(40, 40);
        box->m_Clip = item.clip;
        // The clip rectangle moves with the draw offset.
        EXPECT_TRUE(box->Draw(surface.desc, 1, 1, item.doubleSize, 0)) << item.what;
        EXPECT_EQ(surface.InkBox(), item.ink) << item.what;
        // Without ink the box starts at (40, 40), which lies outside the pixel vector and must not
        // be read.
        if (item.ink[2] >= 0)
        {
            EXPECT_EQ(surface.At(item.ink[0], item.ink[1]), kRed555) << item.what;
        }
    }
    // Hidden, or a surface without pixels outside texture mode: nothing.
    CBitmapSurfaceDesc none;
    EXPECT_FALSE(box->Draw(none));
    box->m_bVisible = false;
    CArtTestSurface surface(40, 40);
    EXPECT_FALSE(box->Draw(surface.desc));
}
