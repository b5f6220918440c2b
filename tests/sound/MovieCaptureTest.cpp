/*
 * Writes short AVI movies, through the writer itself or through the sound manager, and checks them
 * at two levels. Fields of the stream header and format are read straight out of the file's bytes,
 * while the pictures are played back through the movie clip reader. One computed test picture
 * serves every test, so a frame that is flipped, shifted or has its colours swapped shows up as a
 * wrong pixel. A movie has to be closed before its file is read back.
 */
#include "assets/bitmap/OMGenericDibImpl.h"
#include "platform/Audio.h"
#include "platform/movie/AviFileWriter.h"
#include "platform/movie/MovieClip.h"
#include "sound/SoundManDX8.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Small enough that the colour steps of PictureColor stay within a byte: 7 * 30 = 210 down and 15
// * 15 = 225 across.
constexpr uint32_t kMovieWidth = 16;
constexpr uint32_t kMovieHeight = 8;

// A file that cannot be opened gives an empty vector, which the callers notice as a missing chunk
// or a clip that does not open.
std::vector<uint8_t> ReadMovieFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copied with memcpy because a chunk may start at an offset not aligned for a uint32_t. There is
// no bounds check: at + 4 must lie within bytes.
uint32_t MovieWord(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Where the data of the first chunk with this tag starts; 0 when none.
size_t MovieChunkData(const std::vector<uint8_t>& bytes, const char* tag)
{
    // Tries every byte offset instead of walking the chunk tree, so the tag is found inside nested
    // lists too. Writing the bound as i + 8 keeps a file shorter than 8 bytes from wrapping the
    // unsigned size. A hit is at least 8, which leaves 0 free to mean none.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, tag, 4) == 0)
            return i + 8;
    return 0;
}

// The colour of a pixel of the test picture: red grows down the rows,
// green across.
uint32_t PictureColor(uint32_t x, uint32_t y)
{
    // For x = 2, y = 3 this is 0xFF5A1E40: red 90, green 30 and a constant blue of 64.
    return 0xFF000000u | (y * 30u) << 16 | (x * 15u) << 8 | 0x40u;
}

// Every frame of the clip, as 0xFFRRGGBB rows from the top.
std::vector<std::vector<uint32_t>> ReadFrames(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint32_t>> frames;
    auto clip = platform::MovieClip::OpenMemory(bytes.data(), bytes.size(), false);
    // The fatal ASSERT macros need a function returning void, so a clip that fails to open is
    // recorded here and gives an empty list; the callers then fail on the frame count.
    EXPECT_NE(clip, nullptr);
    if (!clip)
        return frames;
    EXPECT_EQ(clip->GetWidth(), kMovieWidth);
    EXPECT_EQ(clip->GetHeight(), kMovieHeight);
    for (uint32_t f = 0; f < clip->GetFrameCount(); ++f)
    {
        // A new zeroed buffer for each frame, so a copy that fails cannot pass with the pixels of
        // the frame before.
        std::vector<uint32_t> pixels(kMovieWidth * kMovieHeight);
        EXPECT_TRUE(clip->DoFrame());
        // The width and height are in pixels, but the pitch is in bytes: 16 * 4 = 64.
        EXPECT_TRUE(clip->CopyToSurface({pixels.data(), kMovieWidth, kMovieHeight, kMovieWidth * 4},
                                        platform::MoviePixelFormat::XRGB32));
        frames.push_back(pixels);
        clip->NextFrame();
    }
    return frames;
}

// Stops at the first wrong pixel, but only leaves this function; the calling test runs on. The top
// byte is forced to 0xFF before comparing, since XRGB32 gives it no meaning.
void ExpectPicture(const std::vector<uint32_t>& pixels)
{
    for (uint32_t y = 0; y < kMovieHeight; ++y)
        for (uint32_t x = 0; x < kMovieWidth; ++x)
            ASSERT_EQ(pixels[y * kMovieWidth + x] | 0xFF000000u, PictureColor(x, y))
                << x << "," << y;
}
} // namespace

// At 30 frames a second the stream's time base is 33333 / 1000000; a
// top-down and a bottom-up frame of one picture read back upright, equal,
// with a positive height.
TEST(MovieCaptureTest, WriterStoresBothRowOrdersUpright)
{
    testing_support::TempDir dir;
    const std::filesystem::path path = dir.Path() / "clip.avi";
    std::vector<uint32_t> topDown(kMovieWidth * kMovieHeight);
    std::vector<uint32_t> bottomUp(kMovieWidth * kMovieHeight);
    for (uint32_t y = 0; y < kMovieHeight; ++y)
        for (uint32_t x = 0; x < kMovieWidth; ++x)
        {
            topDown[y * kMovieWidth + x] = PictureColor(x, y);
            // The same picture with its rows mirrored: row 0 is stored as row 7.
            bottomUp[(kMovieHeight - 1 - y) * kMovieWidth + x] = PictureColor(x, y);
        }
    {
        // The inner scope destroys the writer before the file is read back.
        auto writer =
            platform::AviFileWriter::Open(path.c_str(), kMovieWidth, kMovieHeight, 32, 30);
        ASSERT_NE(writer, nullptr);
        EXPECT_TRUE(writer->WriteFrame(reinterpret_cast<const uint8_t*>(topDown.data()),
                                       kMovieWidth * 4, true));
        EXPECT_TRUE(writer->WriteFrame(reinterpret_cast<const uint8_t*>(bottomUp.data()),
                                       kMovieWidth * 4, false));
        EXPECT_TRUE(writer->Close());
    }
    const std::vector<uint8_t> bytes = ReadMovieFile(path);
    const size_t strh = MovieChunkData(bytes, "strh");
    ASSERT_NE(strh, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + strh), 4), "vids");
    // In an AVI stream header the scale is at byte 20 and the rate at byte 24; 1000005 / 30 =
    // 33333.5 is cut to 33333.
    EXPECT_EQ(MovieWord(bytes, strh + 20), 33333u) << "scale";
    EXPECT_EQ(MovieWord(bytes, strh + 24), 1000000u) << "rate";
    const size_t strf = MovieChunkData(bytes, "strf");
    ASSERT_NE(strf, 0u);
    // Read as signed because a negative height in a bitmap header means rows stored from the top.
    EXPECT_EQ(int32_t(MovieWord(bytes, strf + 8)), int32_t(kMovieHeight)) << "height";

    const auto frames = ReadFrames(bytes);
    ASSERT_EQ(frames.size(), 2u);
    ExpectPicture(frames[0]);
    EXPECT_EQ(frames[0], frames[1]);

    for (int bits : {8, 16})
        EXPECT_EQ(platform::AviFileWriter::Open(path.c_str(), 4, 4, bits, 30), nullptr);
    EXPECT_EQ(platform::AviFileWriter::Open(path.c_str(), 4, 4, 32, 0), nullptr);
    // The folder does not exist, and Open does not create it.
    EXPECT_EQ(platform::AviFileWriter::Open((dir.Path() / "none/x.avi").c_str(), 4, 4, 32, 30),
              nullptr);
}

// The stream header keeps the frame time as the capture gives it, 1000005 /
// fps over 1000000 and not in lowest terms, and names the stream after the
// file, cut to 63 characters; the movie still plays.
TEST(MovieCaptureTest, StreamHeaderKeepsTheFrameTimeAndTheFileName)
{
    testing_support::TempDir dir;
    // The file name alone is longer than 63 characters, so the cut happens however short the
    // folder's path is.
    const std::string path = (dir.Path() / (std::string(70, 'm') + ".avi")).string();
    std::vector<uint32_t> picture(kMovieWidth * kMovieHeight);
    for (uint32_t y = 0; y < kMovieHeight; ++y)
        for (uint32_t x = 0; x < kMovieWidth; ++x)
            picture[y * kMovieWidth + x] = PictureColor(x, y);
    // The division drops the fraction: 1000005 / 60 = 16666.75 gives 16666, not 16667. At 25
    // frames the pair stays 40000 / 1000000, although 1 / 25 is equal.
    const struct
    {
        int fps;
        uint32_t scale;
    } cases[] = {{25, 40000u}, {60, 16666u}, {1, 1000005u}};
    for (const auto& c : cases)
    {
        {
            // Each pass opens the same path again, so the one frame expected below also shows that
            // the earlier movie was replaced.
            auto writer =
                platform::AviFileWriter::Open(path.c_str(), kMovieWidth, kMovieHeight, 32, c.fps);
            ASSERT_NE(writer, nullptr);
            EXPECT_TRUE(writer->WriteFrame(reinterpret_cast<const uint8_t*>(picture.data()),
                                           kMovieWidth * 4, true));
            EXPECT_TRUE(writer->Close());
        }
        const std::vector<uint8_t> bytes = ReadMovieFile(path);
        const size_t strh = MovieChunkData(bytes, "strh");
        ASSERT_NE(strh, 0u);
        EXPECT_EQ(MovieWord(bytes, strh + 20), c.scale) << c.fps << " fps: scale";
        EXPECT_EQ(MovieWord(bytes, strh + 24), 1000000u) << c.fps << " fps: rate";
        const size_t strn = MovieChunkData(bytes, "strn");
        ASSERT_NE(strn, 0u) << c.fps;
        // Built from a bare pointer, so the name is read up to its terminating zero, which has to
        // follow the 63 characters.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + strn)),
                  path.substr(0, 63));
        const auto frames = ReadFrames(bytes);
        ASSERT_EQ(frames.size(), 1u) << c.fps;
        ExpectPicture(frames[0]);
    }
}

// The sound manager opens the movie on the first frame and closes it when
// asked; a rate below 1 opens nothing, and a frame that cannot go in ends
// the movie with 0.
TEST(MovieCaptureTest, SoundManagerCapturesFramesIntoOneMovie)
{
    testing_support::ScopedWorkingDir dir;
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.FinishMovieFile(); // nothing open: nothing happens

    OMGenericDibImpl frame;
    ASSERT_TRUE(frame.CreatePixels(int32_t(kMovieWidth), int32_t(kMovieHeight), 24));
    for (uint32_t y = 0; y < kMovieHeight; ++y)
        for (uint32_t x = 0; x < kMovieWidth; ++x)
        {
            const uint32_t c = PictureColor(x, y);
            // Going through GetRow keeps this independent of how the bitmap orders and pads its
            // rows. The three bytes of a pixel are blue, green, red.
            uint8_t* pixel = frame.GetRow(int(y)) + 3 * x;
            pixel[0] = uint8_t(c);
            pixel[1] = uint8_t(c >> 8);
            pixel[2] = uint8_t(c >> 16);
        }

    const std::filesystem::path none = dir.Path() / "none.avi";
    EXPECT_EQ(manager.CaptureMovieFrame(none.c_str(), 0, &frame), 0);
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_EQ(manager.CaptureMovieFrame(none.c_str(), 15, nullptr), 0);

    const std::filesystem::path movie = dir.Path() / "movie.avi";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager.CaptureMovieFrame(movie.c_str(), 15, &frame), 1);
    manager.FinishMovieFile();
    const auto frames = ReadFrames(ReadMovieFile(movie));
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& pixels : frames)
        ExpectPicture(pixels);

    // A frame of another size cannot be written: 0, and the movie is over.
    const std::filesystem::path second = dir.Path() / "second.avi";
    EXPECT_EQ(manager.CaptureMovieFrame(second.c_str(), 15, &frame), 1);
    OMGenericDibImpl small;
    ASSERT_TRUE(small.CreatePixels(4, 4, 24));
    EXPECT_EQ(manager.CaptureMovieFrame(second.c_str(), 15, &small), 0);
    // Read without calling FinishMovieFile: the refused frame must itself have closed the movie,
    // and must not be in it.
    EXPECT_EQ(ReadFrames(ReadMovieFile(second)).size(), 1u) << "closed with its one frame";
    const std::filesystem::path third = dir.Path() / "third.avi";
    // Had the manager held on to the second movie, this file would not come into being.
    EXPECT_EQ(manager.CaptureMovieFrame(third.c_str(), 15, &frame), 1) << "a new movie";
    manager.FinishMovieFile();
    EXPECT_TRUE(std::filesystem::exists(third));
}
