/*
 * Checks animation tables and their records: how a play time becomes a local time, how records are
 * found by name, prefix or kind, and how a table survives being written and read. The fixture
 * supplies an 11-record table in which a header is followed by its sub-records, and tests edit
 * those records directly before searching or serializing. TableBytes and ReadTable carry a table
 * to bytes and back, and a round trip needs the same byte order in both. Tests of damaged data
 * also watch the log, and one replaces the message box handler around a single search.
 */
#include "mesh/AnimationInfo.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "platform/MessageBox.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using mesh_testing::ReadFrom;
using mesh_testing::SequenceRecord;
using mesh_testing::WrittenBytes;

namespace
{
// Counts calls to CountBox, which is installed as a plain function and so has no captured state of
// its own. A test using it sets this to zero first.
int s_Boxes = 0;
// Stands in for the message box so that a test neither blocks nor shows a window. A different
// caption or text fails the running test from in here, and answering Ok lets the search that
// raised the box return.
platform::MessageBoxAnswer CountBox(const char* caption, const char* text,
                                    platform::MessageBoxButtons)
{
    EXPECT_STREQ(caption, "oops");
    EXPECT_STREQ(text, "Bad number of subsequences.\n");
    ++s_Boxes;
    return platform::MessageBoxAnswer::Ok;
}

// The byte order has to be set on the stream before Serialize runs, hence inside the callback. The
// size passed is -1, the value GetDataSize gives for a table.
std::vector<uint8_t> TableBytes(CAnimationInfo& table, bool swap = false)
{
    return WrittenBytes(
        [&](CIOStream& s)
        {
            s.SetByteSwap(swap);
            return table.Serialize(s, true, -1);
        });
}

// Returns what Serialize reports, so callers can expect a refusal as well as a success. A refused
// read may still have changed the table.
bool ReadTable(CAnimationInfo& table, const std::vector<uint8_t>& bytes, bool swap = false)
{
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    stream.SetByteSwap(swap);
    return table.Serialize(stream, false, -1);
}

// Sorts the names so that comparisons do not depend on the order in which a search delivers its
// matches.
std::vector<std::string> Names(const std::vector<const CAnimationSequence*>& found)
{
    std::vector<std::string> names;
    for (const CAnimationSequence* s : found)
        names.push_back(s->m_Name);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(AnimationSequence, LocalTimeOfEachMode)
{
    // Mode 0 clamps: at 30 frames a second and 2 seconds, time 5 gives 2 - 1/30, while a rate of 0
    // gives the plain duration. Mode 1 wraps, so 5 becomes 1. Mode 2 runs back and forth: 1.25 of
    // 1 second gives 0.75, and -0.25 mirrors to 0.25. Mode 3 wraps backwards, 2 - 0.5 = 1.5, and
    // mode 4 clamps backwards from 2 down to 0. The unknown mode 9 ends at the full duration.
    const struct
    {
        int32_t mode;
        float rate;
        float duration;
        float t;
        float expected;
    } cases[] = {
        {0, 30.0f, 2.0f, 5.0f, 2.0f - 1.0f / 30.0f}, // the last frame is held
        {0, 0.0f, 2.0f, 5.0f, 2.0f},
        {0, 30.0f, 2.0f, -1.0f, 0.0f},
        {1, 30.0f, 2.0f, 5.0f, 1.0f},
        {2, 30.0f, 1.0f, 0.25f, 0.25f},
        {2, 30.0f, 1.0f, 1.25f, 0.75f},
        {2, 30.0f, 1.0f, -0.25f, 0.25f},
        {3, 30.0f, 2.0f, 0.5f, 1.5f},
        {4, 30.0f, 2.0f, 0.0f, 2.0f},
        {4, 30.0f, 2.0f, 3.0f, 0.0f},
        {9, 30.0f, 2.0f, 5.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        CAnimationSequence r = SequenceRecord("s", 1, c.mode, 0, 1, c.duration, 0);
        r.m_Rate = c.rate;
        EXPECT_NEAR(r.GetLocalTime(c.t), c.expected, 1e-5f) << "mode " << c.mode << " t " << c.t;
    }
    // The mode may be given.
    const CAnimationSequence r = SequenceRecord("s", 1, 0, 0, 1, 1.0f, 0);
    // The record itself has mode 0, which would hold 1.25 near the end of the 1 second; the mode
    // passed in wins and wraps it to 0.25.
    EXPECT_NEAR(r.GetLocalTime(1.25f, 1), 0.25f, 1e-5f);
}

// Every finite play time's local time lies inside the bounds a mode
// reports; a record whose local times are unbounded or not numbers has none.
TEST(AnimationSequence, LocalTimeBoundsHoldEveryFiniteTime)
{
    constexpr float kLargest = 3.4028235e38f;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Both ends of the float range, values too small for a normal float, and points just below and
    // on a whole second, where rounding in a wrap could step outside the reported bounds.
    const float times[] = {-kLargest, -1e20f, -2.5f, -1e-40f, 0.0f,  1e-40f,  0.999999f,
                           1.0f,      1.5f,   2.0f,  7.3f,    1e20f, kLargest};
    const struct
    {
        float duration;
        float rate;
        bool bounded;
    } records[] = {
        {2.0f, 30.0f, true}, {-2.0f, 30.0f, true}, {0.5f, -4.0f, true},
        {0.0f, 30.0f, true}, {kInf, 30.0f, false}, {2.0f, kInf, true},
    };
    for (int32_t mode = 0; mode <= 5; ++mode)
        for (const auto& c : records)
        {
            CAnimationSequence r = SequenceRecord("s", 1, mode, 0, 1, c.duration, 0);
            r.m_Rate = c.rate;
            SCOPED_TRACE(testing::Message()
                         << "mode " << mode << " duration " << c.duration << " rate " << c.rate);
            float lo = 0.0f;
            float hi = 0.0f;
            // A zero duration loops by an infinite inverse; an infinite rate
            // leaves the held last frame a number only in the clamped modes.
            const bool looping = mode >= 1 && mode <= 3;
            // Of the 36 combinations 10 must report no bounds: the infinite duration in all six
            // modes, the zero duration in modes 1 to 3, and the infinite rate in mode 0.
            const bool expected =
                c.bounded && !(looping && c.duration == 0.0f) && !(mode == 0 && std::isinf(c.rate));
            ASSERT_EQ(r.GetLocalTimeBounds(lo, hi), expected);
            if (!expected)
                continue;
            for (float t : times)
            {
                // A local time that is not a number fails here too, because both comparisons are
                // then false.
                const float local = r.GetLocalTime(t);
                EXPECT_TRUE(local >= lo && local <= hi) << "t " << t << " gives " << local;
            }
        }
}

TEST(AnimationInfo, FindsSequencesByNameAndPrefix)
{
    auto table = mesh_testing::MakeSequenceTable();
    // Sorted: only headers are found, by halving.
    const CAnimationSequence* idle = table->FindSequence("IDLE", true);
    ASSERT_NE(idle, nullptr);
    // Two records begin with this prefix and halving may land on either, so only the shared part
    // of the name is compared.
    EXPECT_EQ(std::string(idle->m_Name).substr(0, 5), "idle_");
    for (const char* name : {"cheer", "idle_a", "idle_b", "walk", "WAVE"})
    {
        const CAnimationSequence* found = table->FindSequence(name, false);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(strcasecmp(found->m_Name, name), 0);
        EXPECT_EQ(found->m_Kind, CAnimationSequence::kKindHeader);
    }
    // These cover the ways a halving search can miss: a bare prefix of existing names, a gap
    // between idle_b and walk, a name before the first, one after the last, and "ev", which
    // belongs to a sub-record.
    for (const char* name : {"idle", "run", "a", "zz", "ev"})
        EXPECT_EQ(table->FindSequence(name, false), nullptr) << name;
    EXPECT_EQ(table->FindSequence(nullptr, true), nullptr);

    std::vector<const CAnimationSequence*> idles;
    table->FindSequencesWithPrefix("idle", idles);
    EXPECT_EQ(Names(idles), (std::vector<std::string>{"idle_a", "idle_b"}));
    std::vector<const CAnimationSequence*> none;
    table->FindSequencesWithPrefix("jump", none);
    EXPECT_TRUE(none.empty());

    // Unsorted tables compare every record, so a sub-record's name is
    // found too.
    table->m_Sorted = 0;
    const CAnimationSequence* event = table->FindSequence("ev", false);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_Kind, CAnimationSequence::kKindEventRange);

    // The header after a record.
    EXPECT_STREQ(table->GetNextSequence(event)->m_Name, "idle_a");
    // The last record has no header after it, so the walk ends with null.
    EXPECT_EQ(table->GetNextSequence(table->GetRecord(table->GetCount() - 1)), nullptr);
}

TEST(AnimationInfo, SubSequences)
{
    auto table = mesh_testing::MakeSequenceTable();
    const CAnimationSequence* cheer = table->FindSequence("cheer", false);
    const CAnimationSequence* keys =
        cheer->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys, cheer + 1);
    // A search started on a sub-record considers that record itself, but does not go on to its
    // sibling: the event range at cheer + 2 is not reached from cheer + 1.
    EXPECT_EQ(keys->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0), keys);
    EXPECT_EQ(keys->FindSubSequence(CAnimationSequence::kKindEventRange, 0), nullptr);
    EXPECT_EQ(cheer->FindSubSequence(CAnimationSequence::kKindEventRange, 0), cheer + 2);
    EXPECT_EQ(cheer->FindSubSequence(CAnimationSequence::kKindEventRange, 1), nullptr);
    EXPECT_EQ(cheer->FindSubSequence(CAnimationSequence::kKindFlipBook, 0), nullptr);

    // A damaged kind stops the search with a message and a box.
    table->m_Records[1].m_Kind = 17;
    testing_support::LogCapture log;
    const auto previous = platform::SetMessageBoxHandler(CountBox);
    s_Boxes = 0;
    EXPECT_EQ(cheer->FindSubSequence(CAnimationSequence::kKindEventRange, 0), nullptr);
    // The previous handler goes back before the count is checked, so later tests do not inherit
    // CountBox.
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(s_Boxes, 1);
    EXPECT_TRUE(
        log.Contains("Num subsequences to high.  Reading into unknown memory.  Very bad.\n"));
}

TEST(AnimationInfo, TableRoundTripsInBothByteOrders)
{
    auto table = mesh_testing::MakeSequenceTable();
    // A nonzero reserved value shows that this field is carried through the bytes as well.
    table->m_Records[4].m_Reserved = 99;
    for (bool swap : {false, true})
    {
        const auto bytes = TableBytes(*table, swap);
        // Four bytes of header, then 100 for a record: 4 + 100 * 11 = 1104.
        EXPECT_EQ(bytes.size(), 4 + 100 * table->m_Records.size());
        CAnimationInfo copy;
        ASSERT_TRUE(ReadTable(copy, bytes, swap));
        EXPECT_EQ(copy.m_Sorted, 1);
        ASSERT_EQ(copy.GetCount(), table->GetCount());
        // Comparing raw memory covers every field, including the name bytes after the terminator.
        EXPECT_EQ(std::memcmp(copy.m_Records.data(), table->m_Records.data(),
                              table->m_Records.size() * sizeof(CAnimationSequence)),
                  0);
    }
    CAnimationInfo empty;
    EXPECT_EQ(empty.m_Sorted, 1);
    EXPECT_EQ(empty.GetDataSize(), -1);
}

TEST(AnimationInfo, BrokenTablesAreRefusedOrBounded)
{
    auto table = mesh_testing::MakeSequenceTable();
    const auto good = TableBytes(*table);
    auto badSorted = good;
    // In this byte order the count fills bytes 0 and 1 and the sorted flag starts at byte 2, so a
    // single byte is enough to spoil either.
    badSorted[2] = 2;
    auto tooMany = good;
    tooMany[0] = 200; // 200 records claimed, 11 present

    testing_support::LogCapture log;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"empty", {}},
        {"count only", {1, 0}},
        {"sorted flag 2", badSorted},
        {"more records than data", tooMany},
        {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 3)},
    };
    for (const auto& c : refused)
    {
        CAnimationInfo read;
        // Starting with two records tells a table left alone from one that was emptied or filled.
        read.SetCount(2);
        EXPECT_FALSE(ReadTable(read, c.bytes)) << c.what;
        // A bad flag must be noticed before the table is resized. The other refusals may shrink
        // it, but must not leave the claimed 11 or 200 records behind. The size test keeps the
        // index valid for the two shortest inputs.
        if (c.bytes.size() >= 4 && c.bytes[2] > 1)
            EXPECT_EQ(read.GetCount(), 2) << "the table is untouched: " << c.what;
        else
            EXPECT_LE(read.GetCount(), 2) << c.what;
    }

    // A header claiming records past the table is bounded by it, and a name
    // filling its field is terminated.
    table->m_Records[9].m_Extra = 5000;
    std::memset(table->m_Records[7].m_Name, 'w', CAnimationSequence::kNameSize);
    CAnimationInfo read;
    ASSERT_TRUE(ReadTable(read, TableBytes(*table)));
    // Record 9 of 11 has just record 10 after it, so the claim of 5000 comes back as 1.
    EXPECT_EQ(read.m_Records[9].m_Extra, 1);
    EXPECT_EQ(std::strlen(read.m_Records[7].m_Name), size_t(CAnimationSequence::kNameSize - 1));
    // With the claim cut to 1, this search for an absent kind ends inside the table.
    EXPECT_EQ(read.m_Records[9].FindSubSequence(CAnimationSequence::kKindFlipBook, 0), nullptr);
    EXPECT_TRUE(
        log.Contains("CAnimationInfo: sequence \"wave\" claims 5000 records, 1 follow it\n"));
}
