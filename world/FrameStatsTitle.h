#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The windowed game's title: the frame's figures, as
// "Time To Render=%.2fms, Frame Rate = %.2f, Time Per Tick = %.2f,
// NumTicksPerRender = %d" would print them. The title changes nearly every
// frame, so it is written by hand: the same bytes as the C library's
// formatting, for every value, at a fraction of its cost.

// Room for one value (the largest float has 39 digits before the point)
// and for the whole title.
inline constexpr size_t kFixedTwoMaxChars = 48;
inline constexpr size_t kFrameStatsTitleMaxChars = 3 * kFixedTwoMaxChars + 96;

namespace frame_stats_title
{
// Below this magnitude a value times 100 is an integer part a 64-bit word
// holds with room to spare, and a float's 24 significant bits times 100's
// five stay exact in a double's 53.
constexpr double kFastLimit = 1.0e15;

inline size_t WriteDigits(char* out, uint64_t value)
{
    char reversed[24];
    size_t n = 0;
    do
    {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

inline size_t Append(char* out, const char* text)
{
    const size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
}
} // namespace frame_stats_title

// Writes `value` as "%.2f" prints it (rounding the exact value half to
// even, as the C library does) and returns the number of characters
// written, without a terminator.
inline size_t WriteFixedTwoDecimals(char* out, float value)
{
    if (!std::isfinite(value) || std::fabs(value) >= frame_stats_title::kFastLimit)
    {
        // Infinities, NaNs and huge values are rare: the library says them.
        const int n = std::snprintf(out, kFixedTwoMaxChars, "%.2f", double(value));
        return n > 0 ? size_t(n) : 0;
    }
    size_t n = 0;
    if (std::signbit(value))
        out[n++] = '-';
    // Exact: see kFastLimit. A tie rounds to the even hundredth, as the
    // library rounds under the default rounding mode the game runs in.
    const double hundredths = std::fabs(double(value)) * 100.0;
    const double whole = std::floor(hundredths);
    const double rest = hundredths - whole;
    auto rounded = uint64_t(whole);
    if (rest > 0.5 || (rest == 0.5 && (rounded & 1u) != 0))
        ++rounded;
    n += frame_stats_title::WriteDigits(out + n, rounded / 100);
    const auto cents = unsigned(rounded % 100);
    out[n++] = '.';
    out[n++] = char('0' + cents / 10);
    out[n++] = char('0' + cents % 10);
    return n;
}

// Writes the whole title, terminated, and returns its length.
inline size_t FormatFrameStatsTitle(char* out, float renderMs, float frameRate, float tickMs,
                                    int ticks)
{
    size_t n = frame_stats_title::Append(out, "Time To Render=");
    n += WriteFixedTwoDecimals(out + n, renderMs);
    n += frame_stats_title::Append(out + n, "ms, Frame Rate = ");
    n += WriteFixedTwoDecimals(out + n, frameRate);
    n += frame_stats_title::Append(out + n, ", Time Per Tick = ");
    n += WriteFixedTwoDecimals(out + n, tickMs);
    n += frame_stats_title::Append(out + n, ", NumTicksPerRender = ");
    if (ticks < 0)
        out[n++] = '-';
    n += frame_stats_title::WriteDigits(out + n,
                                        ticks < 0 ? uint64_t(-int64_t(ticks)) : uint64_t(ticks));
    out[n] = '\0';
    return n;
}
