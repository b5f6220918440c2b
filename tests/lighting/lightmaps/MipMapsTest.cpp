// ctest-labels: threads
#include "lighting/lightmaps/MipMaps.h"
#include "mesh/TextureBitmap.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kR = 0xFF0000u, kG = 0xFF00u, kB = 0xFFu, kA = 0xFF000000u;

struct Chain
{
    std::vector<std::vector<uint32_t>> levels;
    int made = 0;
};

// Levels 1 .. count of a width x height image, each pre-filled with a
// marker so that unwritten texels show.
Chain MakeChain(const std::vector<uint32_t>& top, int32_t w, int32_t h, int count)
{
    Chain chain;
    std::vector<uint32_t*> targets;
    for (int k = 1; k <= count; ++k)
        chain.levels.emplace_back(size_t(std::max(1, w >> std::min(k, 30))) *
                                      size_t(std::max(1, h >> std::min(k, 30))),
                                  0x12345678u);
    for (auto& level : chain.levels)
        targets.push_back(level.data());
    chain.made = CreateMipMaps(top.data(), w, h, targets);
    return chain;
}

std::vector<uint32_t> Checkerboard(int32_t size)
{
    std::vector<uint32_t> pixels(size_t(size) * size_t(size));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            pixels[size_t(y * size + x)] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    return pixels;
}
} // namespace

TEST(MipMaps, KernelsAreNormalisedKaiserSincs)
{
    // The series meets the known values of I0.
    EXPECT_DOUBLE_EQ(BesselI0(0.0), 1.0);
    EXPECT_NEAR(BesselI0(1.0), 1.2660658777520082, 1e-12);
    EXPECT_NEAR(BesselI0(4.0), 11.301921952136330, 1e-10);
    for (int k = 1; k <= 3; ++k)
    {
        const CFilterKernel& kernel = GetMipKernel(k);
        ASSERT_EQ(kernel.m_Taps, 10 << (k - 1));
        double sum = 0.0;
        for (int i = 0; i < kernel.m_Taps; ++i)
        {
            sum += kernel.m_Weights[size_t(i)];
            // Symmetric about the centre between the two middle taps.
            EXPECT_FLOAT_EQ(kernel.m_Weights[size_t(i)],
                            kernel.m_Weights[size_t(kernel.m_Taps - 1 - i)]);
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    // The cache is filled once whichever thread asks first.
    const CFilterKernel* seen[2] = {};
    std::thread a([&] { seen[0] = &GetMipKernel(3); });
    std::thread b([&] { seen[1] = &GetMipKernel(3); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &GetMipKernel(3));
}

TEST(MipMaps, WhiteAlphaAndTheCheckerboard)
{
    // White stays white at every level; alpha is the truncated 2 x 2 mean.
    std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
    white[0] = 0xFEFFFFFFu;
    const Chain whiteChain = MakeChain(white, 64, 64, 6);
    ASSERT_EQ(whiteChain.made, 6);
    EXPECT_EQ(whiteChain.levels[0][0], 0xFEFFFFFFu); // 255, 255, 255, 254 give 254
    EXPECT_EQ(whiteChain.levels[0][1], 0xFFFFFFFFu);
    EXPECT_EQ(whiteChain.levels[1][0], 0xFEFFFFFFu);
    for (const auto& level : whiteChain.levels)
        for (size_t i = 1; i < level.size(); ++i)
            ASSERT_EQ(level[i] & 0xFFFFFFu, 0xFFFFFFu);

    // A one-texel checkerboard averages to grey 180 (the square root of a
    // half), where a box filter of the bytes gives 128. Only texels by the
    // bottom-right corner differ: there the mirrored right and bottom taps
    // both change parity.
    const Chain board = MakeChain(Checkerboard(64), 64, 64, 6);
    ASSERT_EQ(board.made, 6);
    for (int k = 1; k <= 6; ++k)
    {
        const int32_t w = 64 >> k;
        int differing = 0;
        for (int32_t y = 0; y < w; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const uint32_t p = board.levels[size_t(k - 1)][size_t(y * w + x)];
                EXPECT_EQ(p >> 24, 0xFFu);
                if ((p & 0xFFu) == 180)
                    continue;
                ++differing;
                EXPECT_TRUE(x >= w - 3 && y >= w - 3) << k << ": " << x << "," << y;
            }
        EXPECT_LE(differing, 4) << k;
        if (w >= 4)
        {
            EXPECT_EQ(board.levels[size_t(k - 1)][0] & 0xFFFFFFu, 0xB4B4B4u) << k;
        }
    }
}

TEST(MipMaps, DeepLevelsComeFromThreeLevelsUp)
{
    std::vector<uint32_t> top(32 * 32);
    for (size_t i = 0; i < top.size(); ++i)
        top[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    const Chain chain = MakeChain(top, 32, 32, 5);
    ASSERT_EQ(chain.made, 5);

    // Level 4 is level 1's planes filtered with the level-3 kernel and
    // halved twice by points.
    CImagePlanes planes(32, 32, top.data());
    planes.Power(2.0f);
    const CImagePlanes level1 = planes.Downsample(GetMipKernel(1), 0);
    CImagePlanes level4 = level1.Downsample(GetMipKernel(3), 2);
    ASSERT_EQ(level4.m_Width, 2);
    level4.Clamp(0.0f, 100.0f);
    level4.Power(0.5f);
    std::vector<uint32_t> expected(4);
    level4.ToPixels(expected.data());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(chain.levels[3][i] & 0xFFFFFFu, expected[i] & 0xFFFFFFu) << i;

    // The point kernel (not symmetric) takes the second texel of each pair.
    CFilterKernel point;
    point.m_Taps = 2;
    point.m_Weights = {0.0f, 1.0f};
    const CImagePlanes picked = planes.Downsample(point, 0);
    ASSERT_EQ(picked.m_Width, 16);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(picked.m_Texels[size_t((5 * 16 + 7) * 4 + c)],
                  planes.m_Texels[size_t((11 * 32 + 15) * 4 + c)]);

    // A point halving keeps the second texel of every pair of the filtered
    // level, in both directions.
    const CImagePlanes full = planes.Downsample(GetMipKernel(2), 0);
    const CImagePlanes halved = planes.Downsample(GetMipKernel(2), 1);
    ASSERT_EQ(halved.m_Width, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(halved.m_Texels[size_t((y * 8 + x) * 4 + c)],
                          full.m_Texels[size_t(((2 * y + 1) * 16 + 2 * x + 1) * 4 + c)]);
}

TEST(MipMaps, LevelsPastTheShortSide)
{
    // Asked for a level whose height would be 0, the generator says so and
    // writes nothing.
    testing_support::LogCapture log;
    const std::vector<uint32_t> row = {0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF0000FFu};
    const Chain chain = MakeChain(row, 4, 1, 1);
    EXPECT_EQ(chain.made, 0);
    EXPECT_EQ(chain.levels[0][0], 0x12345678u);
    EXPECT_TRUE(log.Contains("CreateMipMaps: Error - mipmap level is too low!\n"));

    // A bitmap whose chain goes on past its short side still has every
    // level written: each the 2 x 2 mean of the level above, that side held
    // at 1.
    std::vector<uint8_t> data(28, 0x5A);
    std::memcpy(data.data(), row.data(), 16);
    const uint32_t offsets[3] = {0, 16, 24};
    CTextureBitmap bitmap;
    bitmap.InitFromMipData(data.data(), 28, offsets, 3, 4, 4, 1, kR, kG, kB, kA,
                           CTextureBitmap::kStandardARGB);
    ASSERT_EQ(bitmap.GetLevelCount(), 3u);
    bitmap.BuildMipLevels();
    EXPECT_EQ(bitmap.GetTexel(0, 0, 1).GetWord(), 0xFF000080u);
    EXPECT_EQ(bitmap.GetTexel(1, 0, 1).GetWord(), 0xFF000080u);
    EXPECT_EQ(bitmap.GetTexel(0, 0, 2).GetWord(), 0xFF000080u);

    // A square bitmap takes the filter: its level 1 of a checkerboard is
    // grey 180, in 16-bit 565 as well (through ARGB copies of its levels).
    const std::vector<uint32_t> board = Checkerboard(16);
    CTextureBitmap argb;
    argb.InitFromPixels(board.data(), 4, 16, 16, kR, kG, kB, kA, CTextureBitmap::kHasMipLevels);
    EXPECT_EQ(argb.GetTexel(2, 2, 1).GetWord(), 0xFFB4B4B4u);
    std::vector<uint8_t> data565(16 * 16 * 2 + 8 * 8 * 2, 0);
    for (size_t i = 0; i < 256; ++i)
    {
        const uint16_t p = (board[i] & 0xFF) ? 0xFFFF : 0;
        std::memcpy(&data565[i * 2], &p, 2);
    }
    const uint32_t offsets565[2] = {0, 512};
    CTextureBitmap rgb565;
    rgb565.InitFromMipData(data565.data(), uint32_t(data565.size()), offsets565, 2, 2, 16, 16,
                           0xF800, 0x7E0, 0x1F, 0, 0);
    rgb565.BuildMipLevels();
    const CColor grey = rgb565.GetTexel(2, 2, 1);
    EXPECT_NEAR(grey.r, 180, 8);
    EXPECT_NEAR(grey.g, 180, 4);
}
