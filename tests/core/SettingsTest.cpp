/*
 * Checks that a first load leaves a settings file of known size and version on disk, that the
 * detail scalar is clamped and sets a shared low-detail flag, and that quality follows from the
 * two memory sizes.
 */
#include "core/Settings.h"
#include "core/Files.h"
#include "tests/support/ScopedDataHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Settings, FirstLoadWritesTheEngineDefaults)
{
    // Declared before the settings object, so it is destroyed after it.
    testing_support::ScopedDataHome dataHome;
    CSettings engine;
    engine.Load();
    std::string folder;
    GetSaveFolderFor("No Name", folder);
    const fs::path path = fs::path(folder) / "settings.dat";
    ASSERT_TRUE(fs::exists(path));
    // Pins the stored layout: adding or resizing a saved field fails here.
    EXPECT_EQ(fs::file_size(path), 3362u);
    std::ifstream in(path, std::ios::binary);
    uint8_t version[4] = {};
    in.read(reinterpret_cast<char*>(version), 4);
    // Joined low byte first, so the check does not depend on the host's byte order.
    EXPECT_EQ(version[0] | version[1] << 8 | version[2] << 16 | version[3] << 24, 42);
}

TEST(Settings, DetailScalarIsClampedAndDrivesLowDetail)
{
    CRenderOptions options;
    options.SetDetailScalar(1.5f);
    EXPECT_EQ(options.m_DetailScalar, 1.0f);
    EXPECT_FALSE(CRenderOptions::s_bLowDetail);
    options.SetDetailScalar(0.5f);
    EXPECT_TRUE(CRenderOptions::s_bLowDetail);
    // The flag is static and outlives this object; a scalar of 1.0 clears it again for later
    // tests.
    options.SetDetailScalar(1.0f);
}

TEST(Settings, QualityFromMemory)
{
    using Q = CSettings::Quality;
    const struct
    {
        // The pairs sit on the limits: 47999999 of video memory gives Medium even with 500000000
        // of main memory, while 48000000 with 400000000 gives High.
        uint64_t memory, video;
        Q expected;
    } cases[] = {
        {300000000, 64000000, Q::Medium}, {199999999, 64000000, Q::Low},
        {500000000, 24999999, Q::Low},    {500000000, 47999999, Q::Medium},
        {400000000, 48000000, Q::High},   {16000000000, CSettings::kAssumedVideoMemory, Q::High},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSettings::ChooseQuality(c.memory, c.video), c.expected)
            << c.memory << " / " << c.video;
}
