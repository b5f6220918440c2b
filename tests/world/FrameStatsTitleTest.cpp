/*
 * Compares the frame statistics title and its two-decimal number writer with what snprintf
 * produces for the same values. The number writer is tried on chosen edge values, on a sweep of
 * float bit patterns and around rounding ties; the whole title is then checked on a few mixed
 * cases.
 */
#include "world/FrameStatsTitle.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
std::string LibraryFixedTwo(float value)
{
    char text[kFixedTwoMaxChars];
    std::snprintf(text, sizeof(text), "%.2f", double(value));
    return text;
}

// The returned value sets the end of the string, so the writer need not terminate its text.
std::string OwnFixedTwo(float value)
{
    char text[kFixedTwoMaxChars];
    return std::string(text, WriteFixedTwoDecimals(text, value));
}
} // namespace

TEST(FrameStatsTitle, HundredthsMatchTheLibraryAtTheEdges)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // 0.125, 0.375 and 0.625 are exact in binary and so are true ties; rounding to even gives
    // 0.12, 0.38 and 0.62. 1.005f is stored slightly below its decimal value and gives 1.00. From
    // 8388608, which is 2^23, a float has no fraction bits left. Small negatives keep their sign,
    // as in "-0.00".
    const float values[] = {0.0f,
                            -0.0f,
                            0.004f,
                            -0.004f,
                            0.005f,
                            -0.005f,
                            0.006f,
                            0.015f,
                            0.025f,
                            0.125f,
                            0.375f,
                            -0.125f,
                            0.625f,
                            2.5f,
                            1.005f,
                            1.015f,
                            1.995f,
                            -1.995f,
                            9.995f,
                            99.995f,
                            0.995f,
                            0.994999f,
                            16.666666f,
                            33.333332f,
                            59.94f,
                            60.0f,
                            1000.0f,
                            123456.78f,
                            8388607.5f,
                            8388608.0f,
                            16777217.0f,
                            1.0e9f,
                            9.999999e14f,
                            1.0e15f,
                            -1.0e15f,
                            3.0e38f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            kInf,
                            -kInf,
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN()};
    // The texts are compared, not the floats, so NaN can match. The message shows the bit pattern,
    // which tells -0 from 0.
    for (const float value : values)
        EXPECT_EQ(OwnFixedTwo(value), LibraryFixedTwo(value)) << std::bit_cast<uint32_t>(value);
}

TEST(FrameStatsTitle, HundredthsMatchTheLibraryAcrossEveryFloatRange)
{
    // A stride through every bit pattern reaches every exponent of both
    // signs; each step also checks the floats beside a tie, where one
    // rounding error would show.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65521)
    {
        // The stride is odd, so the low bits vary along with the exponent; it gives 65552 values,
        // about 128 for each exponent. The counter has 64 bits because a 32-bit one would wrap and
        // never pass the end.
        const float value = std::bit_cast<float>(uint32_t(bits));
        ASSERT_EQ(OwnFixedTwo(value), LibraryFixedTwo(value)) << bits;
    }
    for (int cents = -300000; cents <= 300000; cents += 7)
    {
        // For cents = 62 this is exactly 0.625, with neighbours that round to 0.62 and 0.63. For
        // cents = 6 it is only the float nearest 0.065, so the stored value decides the rounding.
        const float tie = (float(cents) + 0.5f) / 100.0f;
        for (const float value : {std::nextafter(tie, -1.0e9f), tie, std::nextafter(tie, 1.0e9f)})
            ASSERT_EQ(OwnFixedTwo(value), LibraryFixedTwo(value)) << cents;
    }
}

TEST(FrameStatsTitle, TitleMatchesTheLibrarysFormatting)
{
    struct Case
    {
        float renderMs, frameRate, tickMs;
        int ticks;
    };
    // The largest floats need 39 digits before the point, and the smallest int adds a sign and ten
    // digits, so these cases also test that the title buffer is large enough.
    const Case cases[] = {{33.0f, 0.0f, 0.0f, 0},
                          {1.2345f, 59.995f, 16.666f, 2},
                          {-0.001f, 1.0e20f, std::numeric_limits<float>::infinity(), -7},
                          {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<int>::min()},
                          {0.125f, 0.375f, 2.5f, std::numeric_limits<int>::max()}};
    for (const Case& c : cases)
    {
        char expected[512];
        std::snprintf(expected, sizeof(expected),
                      "Time To Render=%.2fms, Frame Rate = %.2f, Time Per Tick = %.2f, "
                      "NumTicksPerRender = %d",
                      double(c.renderMs), double(c.frameRate), double(c.tickMs), c.ticks);
        char title[kFrameStatsTitleMaxChars];
        const size_t length =
            FormatFrameStatsTitle(title, c.renderMs, c.frameRate, c.tickMs, c.ticks);
        // Unlike the number writer above, the title must be null-terminated, and the returned
        // length leaves the terminator out.
        EXPECT_STREQ(title, expected);
        EXPECT_EQ(length, std::string(expected).size());
    }
}
