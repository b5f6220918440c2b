/*
 * Drives CProfiler with a hand-moved clock, so measured times are known numbers instead of real
 * durations. The fixture installs the clock before each test body and takes it away afterwards; a
 * test then opens a run with a category mask, nests begin and end calls around clock steps, and
 * looks at the samples kept per section. Some tests also capture stderr, where the report and the
 * mismatch message go. Sections can be looked up only while their run lasts, so the checks come
 * before EndProfile.
 */
#include "core/Profiler.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// A clock that moves only when told, plus a fixed cost for every counter
// read (the profiler's own overhead). Counts are nanoseconds.
class FakeClock : public platform::IClock
{
public:
    // The cost is added before the value is returned, so two reads in a row differ by m_ReadCost:
    // at a cost of 1000, they return 1000 and 2000. At the default cost of 0, reading leaves the
    // time unchanged.
    int64_t Counter() override
    {
        m_Now += m_ReadCost;
        return m_Now;
    }
    // One count is one nanosecond, which is what lets Advance multiply seconds by 1e9.
    int64_t Frequency() override { return 1'000'000'000; }
    // Derived from the same m_Now but without adding the read cost. It starts at 1000 rather than
    // 0; at 2,500,000 ns it gives 1002.
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_Now / 1'000'000) + 1000; }

    // The cast drops any fraction of a nanosecond, so a smaller step does not move the clock at
    // all.
    void Advance(double seconds) { m_Now += static_cast<int64_t>(seconds * 1e9); }

    int64_t m_Now = 0;
    int64_t m_ReadCost = 0;
};

class Profiler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mismatch message box must never open during tests.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        platform::SetClock(&m_Clock);
    }
    // m_Clock is a member of the fixture, so its pointer has to be withdrawn before the fixture is
    // destroyed.
    void TearDown() override { platform::SetClock(nullptr); }

    // Adds up the samples of one section. An unknown name also gives 0, so a test that must tell
    // "never measured" from "took no time" has to call FindSection itself.
    double SectionTotal(const CProfiler& profiler, const char* name)
    {
        const CProfiler::Section* section = profiler.FindSection(name);
        double total = 0.0;
        if (section)
            for (const CProfiler::Sample& sample : section->m_Samples)
                total += sample.m_Seconds;
        return total;
    }

    FakeClock m_Clock;
};
} // namespace

TEST_F(Profiler, NestedSectionsAddUp)
{
    CProfiler profiler;
    EXPECT_EQ(profiler.GetOverhead(), 0.0f); // reading the clock costs nothing here
    profiler.BeginProfile(kProfileTick, true);
    profiler.BeginSection("GameWorld::Tick", kProfileTick);
    m_Clock.Advance(0.001);
    // The parent should span 0.001 + 3 * 0.002 + 0.004 = 0.011 seconds, children included.
    // Reopening one name three times adds three samples to a single section.
    for (int i = 0; i < 3; ++i)
    {
        profiler.BeginSection("LogicLayer::Tick", kProfileTick);
        m_Clock.Advance(0.002);
        EXPECT_NEAR(profiler.EndSection("LogicLayer::Tick", kProfileTick), 0.002, 1e-6);
    }
    profiler.BeginSection("Sound::Tick", kProfileTick);
    m_Clock.Advance(0.004);
    profiler.EndSection("Sound::Tick", kProfileTick);
    EXPECT_NEAR(profiler.EndSection("GameWorld::Tick", kProfileTick), 0.011, 1e-6);

    const CProfiler::Section* logic = profiler.FindSection("logiclayer::TICK"); // any case
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->m_Samples.size(), 3u);
    EXPECT_NEAR(SectionTotal(profiler, "GameWorld::Tick"),
                0.001 + SectionTotal(profiler, "LogicLayer::Tick") +
                    SectionTotal(profiler, "Sound::Tick"),
                1e-6);
    // Ending the run discards its sections, so the pointer in `logic` must not be used from here
    // on.
    profiler.EndProfile(false);
    EXPECT_EQ(profiler.FindSection("GameWorld::Tick"), nullptr);
    EXPECT_FALSE(profiler.IsProfiling());
}

TEST_F(Profiler, CalibrationSubtractsItsOwnOverhead)
{
    // Must be set before the profiler is built, or the overhead it measures would not contain this
    // cost.
    m_Clock.m_ReadCost = 1000; // one microsecond per counter read
    CProfiler profiler;
    // A begin and an end read the counter once each (and the first start of a
    // new section calibrates its stopwatch, spread over the thousand pairs).
    EXPECT_NEAR(profiler.GetOverhead(), 2e-6, 0.1e-6);

    profiler.BeginProfile(kProfileLoading, true);
    profiler.BeginSection("Initialize", kProfileLoading);
    // The clock is never advanced by hand here. A thousand pairs with two reads each at 1
    // microsecond make 2000 microseconds, and the parent's own end read pushes the raw time above
    // that.
    for (int i = 0; i < 1000; ++i)
    {
        profiler.BeginSection("InitializeSounds", kProfileLoading);
        profiler.EndSection("InitializeSounds", kProfileLoading);
    }
    const float raw = profiler.EndSection("Initialize", kProfileLoading);
    EXPECT_GT(raw, 2000e-6f); // what the stopwatch saw: the profiler's own work
    const CProfiler::Section* parent = profiler.FindSection("Initialize");
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->m_Samples.size(), 1u);
    // EndSection returns the raw time, while the stored sample has the overhead of the nested
    // pairs taken off: about 0.002 s less 1000 * 2e-6 s leaves nearly nothing.
    EXPECT_NEAR(parent->m_Samples[0].m_Seconds, 0.0, 1e-6); // and what it recorded
    profiler.EndProfile(false);
}

TEST_F(Profiler, CategoriesChooseTheMeasuredSections)
{
    CProfiler profiler;
    EXPECT_EQ(profiler.EndSection("GameWorld::Tick", kProfileTick), 0.0f); // no run

    profiler.BeginProfile(kProfileTick, true);
    profiler.BeginSection("GameWorld::Tick", kProfileTick);
    // This category is not in the run's mask, so neither the begin nor the end counts. Both calls
    // need the same category; otherwise the end would be matched against the still open
    // GameWorld::Tick.
    profiler.BeginSection("GameWorld:Render", kProfileRender);
    m_Clock.Advance(0.001);
    EXPECT_EQ(profiler.EndSection("GameWorld:Render", kProfileRender), 0.0f);
    profiler.EndSection("GameWorld::Tick", kProfileTick);
    EXPECT_NE(profiler.FindSection("GameWorld::Tick"), nullptr);
    EXPECT_EQ(profiler.FindSection("GameWorld:Render"), nullptr);

    // All-bits mode: a section needs every bit of the mask; any-bit mode: one.
    profiler.BeginProfile(kProfilePatches, true);
    // The section carries a bit the run did not ask for. Extra bits do no harm, since only the
    // bits of the run's mask have to be present.
    profiler.BeginSection("Patch", kProfilePatches | kProfileRender);
    profiler.EndSection("Patch", kProfilePatches | kProfileRender);
    EXPECT_NE(profiler.FindSection("Patch"), nullptr);
    profiler.BeginProfile(kProfilePatches | kProfileRender, true);
    // The run asks for two bits and the section has one, so it is skipped. The next run differs
    // only in the mode flag and records the same section.
    profiler.BeginSection("Render", kProfileRender);
    profiler.EndSection("Render", kProfileRender);
    EXPECT_EQ(profiler.FindSection("Render"), nullptr);
    profiler.BeginProfile(kProfilePatches | kProfileRender, false);
    profiler.BeginSection("Render", kProfileRender);
    profiler.EndSection("Render", kProfileRender);
    EXPECT_NE(profiler.FindSection("Render"), nullptr);
    profiler.EndProfile(false);
}

TEST_F(Profiler, ReportListsTheRunLargestFirst)
{
    CProfiler profiler;
    profiler.BeginProfile(kProfileLoading, true);
    const char* longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    profiler.BeginSection("Small", kProfileLoading);
    m_Clock.Advance(0.001);
    profiler.EndSection("Small", kProfileLoading);
    // Samples of 0.002 and 0.004 give the row's total 0.006, 2 calls, average 0.003, smallest
    // 0.002 and largest 0.004.
    for (int i = 0; i < 2; ++i)
    {
        profiler.BeginSection(longName, kProfileLoading);
        m_Clock.Advance(0.002 * (i + 1));
        profiler.EndSection(longName, kProfileLoading);
    }
    // Time outside every section does not enter the shares. They are relative to the largest
    // section: it shows 1.0, and Small shows 0.001 / 0.006 = 0.1666667.
    m_Clock.Advance(0.01);
    ::testing::internal::CaptureStderr();
    profiler.EndProfile(true);
    const std::string report = ::testing::internal::GetCapturedStderr();

    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(report.rfind("\nProfile Results:              Percent:  TotalTime:  Calls:", 0), 0u);
    const size_t big = report.find("ABCDEFGHIJKLMNOPQRSTUVWXYZ012 1.0000000  0.006000       2"
                                   "        0.003000    0.002000    0.004000\n");
    const size_t small = report.find("Small                         0.1666667  0.001000       1");
    EXPECT_NE(big, std::string::npos) << report;
    EXPECT_NE(small, std::string::npos) << report;
    EXPECT_LT(big, small);
    // Names are cut to 29 characters to keep the columns aligned; a thirtieth would show up here.
    EXPECT_EQ(report.find("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"), std::string::npos);
    EXPECT_NE(report.find("Done Profile Report!\n\n"), std::string::npos);
}

TEST_F(Profiler, EmptyReportPrintsTheHeaderOnly)
{
    CProfiler profiler;
    profiler.BeginProfile(kProfileTick, true);
    // The clock stands still between begin and end, so the section exists with a total of 0 and
    // gets no row. The closing line is missing because PrintReport is called directly, not through
    // EndProfile(true).
    profiler.BeginSection("Zero", kProfileTick);
    profiler.EndSection("Zero", kProfileTick);
    ::testing::internal::CaptureStderr();
    profiler.PrintReport();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Profile Results:"), std::string::npos);
    EXPECT_EQ(report.find("Zero"), std::string::npos);
    EXPECT_EQ(report.find("Done Profile Report!"), std::string::npos);
    profiler.EndProfile(false);
}

TEST_F(Profiler, MismatchedEndIsReportedAndPopsTheInnermost)
{
    CProfiler profiler;
    profiler.BeginProfile(kProfileTick, true);
    profiler.BeginSection("Outer", kProfileTick);
    profiler.BeginSection("Inner", kProfileTick);
    ::testing::internal::CaptureStderr();
    profiler.EndSection("Outer", kProfileTick); // closes Inner
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("CProfiler: Profile Section Mismatch!", 0), 0u) << log;
    EXPECT_EQ(profiler.FindSection("Inner")->m_Samples.size(), 1u);
    // The wrong name still closed one level, the innermost, so Outer is open without a sample
    // until the next call ends it properly.
    EXPECT_TRUE(profiler.FindSection("Outer")->m_Samples.empty());
    profiler.EndSection("Outer", kProfileTick);
    EXPECT_EQ(profiler.FindSection("Outer")->m_Samples.size(), 1u);
    EXPECT_EQ(profiler.EndSection("Outer", kProfileTick), 0.0f); // nothing open
    profiler.EndProfile(false);
}

TEST_F(Profiler, TheProgramsProfilerIsIdleUntilARun)
{
    // The shared instance outlives this test, so no run is started on it that could leak into
    // others.
    CProfiler& profiler = CProfiler::Get();
    EXPECT_EQ(&profiler, &CProfiler::Get());
    EXPECT_FALSE(profiler.IsProfiling());
    profiler.BeginSection("Idle", kProfileTick);
    EXPECT_EQ(profiler.FindSection("Idle"), nullptr);
}
