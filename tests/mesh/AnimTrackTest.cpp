/*
 * Tests how CAnimTrack turns keys into transforms, scalars and morph weights, and how tracks and
 * track sets pass through streams. The sampling tests fill the key vectors by hand and evaluate at
 * times whose results are easy to work out, and most also check the interval over which a result
 * stays valid. The stream tests take fixture tracks, serialise them to memory, read the bytes into
 * a fresh object and compare the two, or damage the bytes and expect the read to fail. Log text is
 * part of what is tested, both where it must appear and where it must not.
 */
#include "mesh/AnimTrack.h"
#include "core/DebugSwitches.h"
#include "core/math/Quaternion.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using mesh_testing::PositionKey;
using mesh_testing::ReadFrom;
using mesh_testing::WrittenBytes;

namespace
{
// The largest finite float, which stands for an open end of a sampling interval: before the first
// key the start is -kMax, after the last key the end is kMax.
constexpr float kMax = 3.4028235e38f;

// The keys sit at times 0 and 1, so a sample time in between is also the blend fraction. They are
// assigned straight to the vector, hence the explicit UpdateHasKeys.
CAnimTrack TwoPositionKeys(CVector3 a, CVector3 b)
{
    CAnimTrack track;
    track.m_PositionKeys = {PositionKey(0.0f, 1.0f, a), PositionKey(1.0f, 1.0f, b)};
    track.UpdateHasKeys();
    return track;
}

void ExpectNear(const CVector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

std::vector<uint8_t> SetBytes(CAnimTrackSet& set)
{
    return WrittenBytes([&](CIOStream& s) { return set.Serialize(s, true); });
}

// Demands identical values, not near ones, because a round trip must not change a bit. An ASSERT
// that fails here leaves only this helper; the calling test carries on.
void ExpectSameTrack(const CAnimTrack& a, const CAnimTrack& b)
{
    EXPECT_STREQ(a.m_Name, b.m_Name);
    EXPECT_EQ(a.m_NameKey, b.m_NameKey);
    EXPECT_EQ(a.m_Version, b.m_Version);
    EXPECT_EQ(a.m_Duration, b.m_Duration);
    EXPECT_EQ(a.m_FrameRate, b.m_FrameRate);
    EXPECT_EQ(a.m_FramePeriod, b.m_FramePeriod);
    EXPECT_EQ(a.m_bHasKeys, b.m_bHasKeys);
    // Sizes are compared first, so memcmp never reads past the shorter vector, and empty vectors
    // skip it because their data pointer may be null. The comparison is bytewise, so 0.0 and -0.0
    // would count as different.
    auto same = [](const auto& x, const auto& y)
    {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    EXPECT_TRUE(same(a.m_PositionKeys, b.m_PositionKeys));
    EXPECT_TRUE(same(a.m_RotationKeys, b.m_RotationKeys));
    EXPECT_TRUE(same(a.m_ScaleKeys, b.m_ScaleKeys));
    EXPECT_TRUE(same(a.m_ScalarKeys, b.m_ScalarKeys));
    EXPECT_TRUE(same(a.m_VectorKeys, b.m_VectorKeys));
    // Both tracks must have a morph block or both lack one before either is dereferenced; the size
    // checks below guard the indexing in the same way.
    ASSERT_EQ(a.m_pMorph != nullptr, b.m_pMorph != nullptr);
    if (a.m_pMorph)
    {
        ASSERT_EQ(a.m_pMorph->m_Channels.size(), b.m_pMorph->m_Channels.size());
        for (size_t i = 0; i < a.m_pMorph->m_Channels.size(); ++i)
            EXPECT_TRUE(same(a.m_pMorph->m_Channels[i], b.m_pMorph->m_Channels[i]));
        ASSERT_EQ(a.m_pMorph->m_IndexLists.size(), b.m_pMorph->m_IndexLists.size());
        for (size_t i = 0; i < a.m_pMorph->m_IndexLists.size(); ++i)
            EXPECT_TRUE(same(a.m_pMorph->m_IndexLists[i], b.m_pMorph->m_IndexLists[i]));
    }
}
} // namespace

TEST(AnimTrackSampling, PositionsInterpolateAndReportTheirInterval)
{
    // A quarter of the way to (4, 8, -12) is (1, 2, -3). The value changes at every moment between
    // these keys, so the interval shrinks to the sample time itself.
    CAnimTrack moving = TwoPositionKeys({0, 0, 0}, {4, 8, -12});
    CXForm out;
    CTrackInterval interval;
    moving.SampleXForm(0.25f, out, interval);
    ExpectNear(out.position, 1, 2, -3);
    EXPECT_EQ(interval.start, 0.25f);
    EXPECT_EQ(interval.end, 0.25f);
    // There are no rotation or scale keys, so the orientation must come out as identity.
    EXPECT_TRUE(out.orientation.row[0].x == 1.0f && out.orientation.row[1].y == 1.0f);

    // Equal keys hold their value over the whole span between them.
    CAnimTrack held = TwoPositionKeys({1, 1, 1}, {1, 1, 1});
    held.SampleXForm(0.25f, out, interval);
    EXPECT_EQ(interval.start, 0.0f);
    EXPECT_EQ(interval.end, 1.0f);

    // Before the first key and after the last.
    moving.SampleXForm(-2.0f, out, interval);
    ExpectNear(out.position, 0, 0, 0);
    EXPECT_EQ(interval.start, -kMax);
    EXPECT_EQ(interval.end, 0.0f);
    moving.SampleXForm(5.0f, out, interval);
    ExpectNear(out.position, 4, 8, -12);
    EXPECT_EQ(interval.start, 1.0f);
    EXPECT_EQ(interval.end, kMax);
}

TEST(AnimTrackSampling, SteppedTracksSnapToTheNearestFrame)
{
    // Position x is 30 times the time, so at 30 frames a second x equals the frame number. Time
    // 0.49 gives 14.7 unstepped; stepping rounds that to frame 15, and the interval then starts at
    // the snapped 0.5 s, not at the requested time.
    CAnimTrack track = TwoPositionKeys({0, 0, 0}, {30, 0, 0});
    track.m_FrameRate = 30.0f;
    track.m_FramePeriod = 1.0f / 30.0f;
    CXForm out;
    CTrackInterval interval;
    track.SampleXForm(0.49f, out, interval);
    EXPECT_NEAR(out.position.x, 14.7f, 1e-4f);
    track.m_bStepped = true;
    track.SampleXForm(0.49f, out, interval);
    EXPECT_NEAR(out.position.x, 15.0f, 1e-4f); // frame 15, 0.5 s
    EXPECT_NEAR(interval.start, 0.5f, 1e-6f);
}

TEST(AnimTrackSampling, RotationsTakeTheShortArcAndScaleActsFirst)
{
    CQuaternion quarterTurn;
    quarterTurn.FromAxisAngle({0, 0, 1}, float(M_PI) / 2);
    // The same rotation written with the opposite sign: the long way round
    // would pass through a three-eighths turn.
    const CQuaternion negated{-quarterTurn.x, -quarterTurn.y, -quarterTurn.z, -quarterTurn.w};
    CAnimTrack track;
    // The four-component dot product of the two keys is negative, about -0.71, so interpolation
    // has to flip one sign to take the short arc. Halfway is then an eighth of a turn.
    track.m_RotationKeys = {{0.0f, 1.0f, {0, 0, 0, 1}}, {1.0f, 1.0f, negated}};
    CXForm out;
    CTrackInterval interval;
    track.SampleXForm(0.5f, out, interval);
    CQuaternion eighth;
    eighth.FromAxisAngle({0, 0, 1}, float(M_PI) / 4);
    COrientation expected;
    eighth.ToOrientation(expected);
    for (int r = 0; r < 3; ++r)
        ExpectNear(out.orientation.row[r], expected.row[r].x, expected.row[r].y, expected.row[r].z);

    // A scale key stretches the local X axis before the rotation turns it.
    CScaleKey stretch{0.0f, 1.0f, {}};
    stretch.m_Scale.SetIdentity();
    stretch.m_Scale(0, 0) = 2.0f;
    track.m_ScaleKeys = {stretch};
    // At time 1 the rotation is the full quarter turn, and the single scale key applies although
    // its own time is 0. Only row 0, the image of local X, is doubled. Had the scale acted after
    // the turn, row 1 would be the doubled one, since the turn lays local Y along the X axis.
    track.SampleXForm(1.0f, out, interval);
    COrientation turned;
    quarterTurn.ToOrientation(turned);
    ExpectNear(out.orientation.row[0], 2 * turned.row[0].x, 2 * turned.row[0].y, 0);
    ExpectNear(out.orientation.row[1], turned.row[1].x, turned.row[1].y, 0);
}

TEST(AnimTrackSampling, ScalarSegmentsRunToTheirOwnEndValue)
{
    CAnimTrack track;
    CTrackInterval interval;
    // A track without scalar keys evaluates to 1, with an interval open towards the past.
    EXPECT_EQ(track.EvalScalar(3.0f, interval), 1.0f);
    EXPECT_EQ(interval.start, -kMax);
    // The first segment fades from 0 to 0.5 although the next key starts at 1.
    track.m_ScalarKeys = {{0.0f, 1.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // Halfway from 0 to the segment's own end value 0.5 is 0.25; blending towards the next key's
    // start value 1 would give 0.5.
    EXPECT_FLOAT_EQ(track.EvalScalar(0.5f, interval), 0.25f);
    EXPECT_FLOAT_EQ(track.EvalScalar(1.5f, interval), 1.0f);
    EXPECT_FLOAT_EQ(track.EvalScalar(-1.0f, interval), 0.0f);
    EXPECT_TRUE(track.HasVaryingScalarKeys());
    // Each segment is constant here, so the track does not count as varying, even though the value
    // jumps from 1 to 0 between the segments.
    track.m_ScalarKeys = {{0.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
    EXPECT_FALSE(track.HasVaryingScalarKeys());
}

TEST(AnimTrackSampling, MorphWeightsNormaliseAndStayOffTheDefaultLog)
{
    struct Case
    {
        std::vector<float> weights;
        float expected[4];
        int32_t channels[4];
    };
    // Nonzero weights are packed into four slots with their channel numbers, and unused slots hold
    // weight 0 and channel 0. Weights 0.3 and 0.3 sum to 0.6 and become 0.5 each, while a sum of
    // 1.0005 is left alone. With no weight at all, channel 0 gets 1. In the last row the first
    // four channels win and the fifth is dropped although it is the heaviest; the sum 0.4 then
    // scales each 0.1 to 0.25.
    const Case cases[] = {
        {{0.3f, 0.0f, 0.3f}, {0.5f, 0.5f, 0, 0}, {0, 2, 0, 0}},
        {{0.5f, 0.5005f}, {0.5f, 0.5005f, 0, 0}, {0, 1, 0, 0}}, // within 0.001 of 1
        {{0.0f, 0.0f}, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {{}, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.1f, 0.1f, 0.1f, 0.1f, 0.6f}, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}},
    };
    testing_support::LogCapture log;
    for (const Case& c : cases)
    {
        CAnimTrack track;
        track.m_pMorph = std::make_unique<CMorphChannels>();
        for (float w : c.weights)
            track.m_pMorph->m_Channels.push_back({{0.0f, 1.0f, w}});
        float weights[4];
        int32_t channels[4];
        CTrackInterval interval;
        EXPECT_TRUE(track.EvalMorphWeights(0.5f, weights, channels, interval));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6f) << c.weights.size() << " " << i;
            EXPECT_EQ(channels[i], c.channels[i]);
        }
    }
    EXPECT_EQ(log.Text(), "");

    // On its own channel the trace shows each evaluation.
    int32_t channel = CAnimTrack::kMorphDebugChannel;
    SetDebugChannelSource(&channel);
    CAnimTrack track;
    track.m_pMorph = std::make_unique<CMorphChannels>();
    track.m_pMorph->m_Channels.push_back({{0.0f, 1.0f, 0.3f}});
    track.m_pMorph->m_Channels.push_back({{0.0f, 1.0f, 0.3f}});
    float weights[4];
    int32_t channels[4];
    CTrackInterval interval;
    track.EvalMorphWeights(0.25f, weights, channels, interval);
    // The source points at a local variable, so it is reset before that variable goes out of
    // scope. The capture was still empty before this evaluation, which allows an exact match on
    // the whole text.
    SetDebugChannelSource(nullptr);
    EXPECT_EQ(log.Text(), "MorphWeight Time 0.25, (0.50,0.50,0.00,0.00)\n");
}

TEST(AnimTrackStream, FullTrackSetRoundTrips)
{
    auto set = mesh_testing::MakeTrackSet();
    const auto bytes = SetBytes(*set);
    ASSERT_FALSE(bytes.empty());
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    CAnimTrackSet read;
    ASSERT_TRUE(read.Serialize(stream, false));
    ASSERT_EQ(read.GetTrackCount(), 2);
    for (int i = 0; i < 2; ++i)
        ExpectSameTrack(*set->GetTrack(i), *read.GetTrack(i));
    EXPECT_FLOAT_EQ(read.GetTrack(0)->m_Duration, 2.0f);
    EXPECT_TRUE(read.HasKeys());
    EXPECT_FALSE(read.GetTrack(1)->HasKeys());
    EXPECT_FLOAT_EQ(read.GetMaxScale(), 2.0f);
    EXPECT_EQ(read.GetTrack(5), nullptr);
}

TEST(AnimTrackStream, ByteSwappedStreamsRoundTrip)
{
    auto set = mesh_testing::MakeTrackSet();
    CMemoryIOStream out;
    out.SetByteSwap(true);
    ASSERT_TRUE(set->Serialize(out, true));
    const std::vector<uint8_t> bytes(out.GetMemory(), out.GetMemory() + out.GetSize());
    // The word's value is 1, so with its most significant byte first the 1 lands in the fourth
    // byte. The reader below needs the same swap setting before it serialises.
    EXPECT_EQ(bytes[3], 1); // the leading word, big-endian
    CMemoryIOStream in;
    ReadFrom(in, bytes);
    in.SetByteSwap(true);
    CAnimTrackSet read;
    ASSERT_TRUE(read.Serialize(in, false));
    ExpectSameTrack(*set->GetTrack(0), *read.GetTrack(0));
}

TEST(AnimTrackStream, OldestFormatIsSavedAgainAsTheCurrentVersion)
{
    // A writer whose version is neither 1000 nor 1001 writes the oldest
    // layout: no version word, no morph block, no vector keys.
    auto old = mesh_testing::MakeFullTrack("Spine");
    // The morph block and vector keys are removed because the oldest layout cannot carry them;
    // left in place, they would make the final comparison fail.
    old->m_Version = 0;
    old->m_pMorph.reset();
    old->m_VectorKeys.clear();
    const auto oldBytes = WrittenBytes([&](CIOStream& s) { return old->Serialize(s, true); });
    // With no version word in front, the name is the first thing in the stream.
    ASSERT_EQ(std::memcmp(oldBytes.data(), "Spine", 5), 0);

    CMemoryIOStream stream;
    ReadFrom(stream, oldBytes);
    CAnimTrack read;
    ASSERT_TRUE(read.Serialize(stream, false));
    EXPECT_EQ(read.m_Version, 1001);
    EXPECT_EQ(read.m_pMorph, nullptr);
    EXPECT_TRUE(read.m_VectorKeys.empty());

    const auto current = WrittenBytes([&](CIOStream& s) { return read.Serialize(s, true); });
    // Three added words of four bytes each make the 12: the first two lead the stream and the
    // vector count ends it.
    ASSERT_EQ(current.size(), oldBytes.size() + 12); // version, morph flag, vector count
    int32_t words[2];
    std::memcpy(words, current.data(), 8);
    EXPECT_EQ(words[0], 1001);
    EXPECT_EQ(words[1], 0);
    int32_t vectorCount;
    std::memcpy(&vectorCount, current.data() + current.size() - 4, 4);
    EXPECT_EQ(vectorCount, 0);

    ReadFrom(stream, current);
    CAnimTrack again;
    ASSERT_TRUE(again.Serialize(stream, false));
    // ExpectSameTrack also compares versions, and reading has raised the other track's to 1001.
    old->m_Version = 1001;
    ExpectSameTrack(*old, again);
}

TEST(AnimTrackStream, BrokenStreamsAreRefused)
{
    auto set = mesh_testing::MakeTrackSet();
    const auto good = SetBytes(*set);

    // Every cut of the stream fails.
    {
        testing_support::LogCapture quiet;
        // The length stops one short of the full size, so each proper prefix is tried, the empty
        // stream included.
        for (size_t length = 0; length < good.size(); ++length)
        {
            CMemoryIOStream stream;
            ReadFrom(stream, std::vector<uint8_t>(good.begin(), good.begin() + long(length)));
            CAnimTrackSet read;
            EXPECT_FALSE(read.Serialize(stream, false)) << "cut at " << length;
        }
    }

    // Offsets of the first track's counts: set header (8), version and morph
    // flag (8), morph block header (12).
    const size_t morphChannelCount = 8 + 8 + 4;
    const size_t firstMorphKeyCount = 8 + 8 + 12;
    // Adds up to byte 164. The sum depends on the morph data that MakeTrackSet puts in the first
    // track, so a change to that fixture or to the layout moves it.
    const size_t positionCount = firstMorphKeyCount + 4 + 2 * 12 + 4 + 12 + 4 + 12 + 60 + 16;
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Negative counts and huge ones are separate cases because a size computed in 32 bits can
    // wrap: 0x40000000 items of four bytes would come to 2^32, which is 0 in 32 bits.
    const Case cases[] = {
        {"negative track count", 4, -1},
        {"track count beyond the data", 4, 0x7FFFFFFF},
        {"negative morph channel count", morphChannelCount, -5},
        {"morph channels beyond the data", morphChannelCount, 0x40000000},
        {"morph keys beyond the data", firstMorphKeyCount, 0x10000000},
        {"negative position count", positionCount, -2},
        {"position keys beyond the data", positionCount, 0x7FFFFFFF},
    };
    int32_t check;
    std::memcpy(&check, good.data() + positionCount, 4);
    // A patch at a wrong offset might still make the read fail, but for another reason, so the
    // table is used only once the offset is confirmed to hold the expected count of 2.
    ASSERT_EQ(check, 2) << "the position count is not where the table expects it";
    for (const Case& c : cases)
    {
        // Each case patches a fresh copy, so exactly one field is wrong at a time.
        auto bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        testing_support::LogCapture log;
        CMemoryIOStream stream;
        ReadFrom(stream, bytes);
        CAnimTrackSet read;
        EXPECT_FALSE(read.Serialize(stream, false)) << c.what;
        // rfind with position 0 is a starts-with test: the first message logged must carry the
        // set's prefix.
        EXPECT_TRUE(log.Text().rfind("CAnimTrackSet: ", 0) == 0) << c.what << ": " << log.Text();
    }
}

TEST(AnimTrackNames, KeysIgnoreCaseAndHelperBonesAreRecognised)
{
    CAnimTrack a, b;
    a.SetName("LeftArm");
    b.SetName("leftarm");
    EXPECT_EQ(a.m_NameKey, b.m_NameKey);
    b.SetName("RightArm");
    EXPECT_NE(a.m_NameKey, b.m_NameKey);
    EXPECT_FALSE(IsHelperBoneTrack(&a));
    a.SetName("Bip01 Pelvis");
    EXPECT_TRUE(IsHelperBoneTrack(&a));
    a.SetName("internal_bone_3");
    EXPECT_TRUE(IsHelperBoneTrack(&a));
    // Null is accepted and is not a helper bone, so callers may pass the result of a failed
    // GetTrack.
    EXPECT_FALSE(IsHelperBoneTrack(nullptr));
}
