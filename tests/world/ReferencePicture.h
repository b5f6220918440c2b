#pragma once

// Reference pictures: a picture a test takes, shrunk, compared with the PNG
// kept beside the tests, within a small tolerance. A picture that differs
// beyond it fails, with the picture taken and a difference picture saved in
// an output folder; with TESSARO_UPDATE_REFERENCES=1 the reference is
// written instead.
#include "assets/bitmap/PngImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support
{

// The share a reference keeps of each side of the picture: a quarter.
constexpr int32_t kReferenceScale = 4;
// Channel difference a pixel may have, and the share of pixels (per
// thousand) that may go past it: llvmpipe's rounding and a sparkle more or
// less, not a missing word or a missing shadow.
constexpr int kReferenceChannelSlack = 40;
constexpr int kReferenceOddPerMille = 8;

// The picture of width x height pixels (colours 0xRRGGBB from `at`, called
// as at(x, y)), each kReferenceScale-square block averaged into one opaque
// pixel.
template <typename PixelAt>
CPngPixels DownscalePicture(uint32_t width, uint32_t height, const PixelAt& at)
{
    CPngPixels small;
    small.width = width / kReferenceScale;
    small.height = height / kReferenceScale;
    small.argb.reserve(size_t(small.width) * small.height);
    for (uint32_t y = 0; y < small.height; ++y)
        for (uint32_t x = 0; x < small.width; ++x)
        {
            uint32_t sum[3] = {};
            for (int32_t dy = 0; dy < kReferenceScale; ++dy)
                for (int32_t dx = 0; dx < kReferenceScale; ++dx)
                {
                    const uint32_t c =
                        at(int32_t(x) * kReferenceScale + dx, int32_t(y) * kReferenceScale + dy);
                    sum[0] += c >> 16 & 0xFF;
                    sum[1] += c >> 8 & 0xFF;
                    sum[2] += c & 0xFF;
                }
            const uint32_t n = kReferenceScale * kReferenceScale;
            small.argb.push_back(0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n);
        }
    return small;
}

inline bool WriteReferenceFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Where a failed comparison leaves its pictures: $TESSARO_TEST_OUTPUT_DIR,
// else the system's temporary folder (a test's own folder goes with it).
inline std::filesystem::path ReferenceOutputFolder()
{
    if (const char* folder = std::getenv("TESSARO_TEST_OUTPUT_DIR"); folder && *folder)
        return folder;
    return std::filesystem::temp_directory_path();
}

// Compares the shrunk picture `now` with the reference `folder/name.png`
// (or writes it, see above). On a difference "name-taken.png" and
// "name-difference.png" (odd pixels red, the rest a dim copy) go to
// `output`; `what` names the picture in the message.
inline ::testing::AssertionResult MatchesReferencePicture(const std::filesystem::path& folder,
                                                          const std::string& name,
                                                          const CPngPixels& now,
                                                          const std::filesystem::path& output,
                                                          const std::string& what)
{
    const std::filesystem::path path = folder / (name + ".png");
    const std::vector<uint8_t> png = WritePngImage(now.width, now.height, now.argb);
    if (const char* update = std::getenv("TESSARO_UPDATE_REFERENCES"); update && *update == '1')
    {
        std::filesystem::create_directories(path.parent_path());
        return WriteReferenceFile(path, png)
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "could not write " << path.string();
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    CPngPixels before;
    const char* problem = "";
    const std::filesystem::path taken = output / (name + "-taken.png");
    if (ReadPngImage(bytes.data(), bytes.size(), before, &problem) != EPngReadResult::Ok ||
        before.width != now.width || before.height != now.height)
    {
        WriteReferenceFile(taken, png);
        return ::testing::AssertionFailure()
               << "no usable reference picture " << path.string() << " (" << problem
               << "); the picture taken is " << taken.string()
               << "; regenerate the references with TESSARO_UPDATE_REFERENCES=1";
    }
    CPngPixels difference = now;
    int odd = 0;
    for (size_t i = 0; i < now.argb.size(); ++i)
    {
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int(now.argb[i] >> shift & 0xFF) -
                                           int(before.argb[i] >> shift & 0xFF)));
        odd += most > kReferenceChannelSlack ? 1 : 0;
        difference.argb[i] = most > kReferenceChannelSlack
                                 ? 0xFFFF0000u
                                 : 0xFF000000u | (now.argb[i] >> 2 & 0x3F3F3Fu);
    }
    if (odd * 1000 <= int(now.argb.size()) * kReferenceOddPerMille)
        return ::testing::AssertionSuccess();
    const std::filesystem::path differs = output / (name + "-difference.png");
    WriteReferenceFile(taken, png);
    WriteReferenceFile(differs,
                       WritePngImage(difference.width, difference.height, difference.argb));
    return ::testing::AssertionFailure()
           << what << " differs from " << path.string() << " in " << odd << " of "
           << now.argb.size() << " pixels (taken: " << taken.string()
           << ", difference: " << differs.string() << ")";
}

} // namespace testing_support
