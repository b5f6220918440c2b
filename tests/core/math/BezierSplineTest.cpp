/*
 * Checks how a spline is read from a byte stream, written back, bounded and transformed.
 * SplineBytes builds the input by hand in either byte order, a CByteSpanStream set to the same
 * order feeds it to the spline, and ExpectKey compares the keys that come out. The layout is a
 * 33-byte header, a key count and 40 bytes per key. Damaged input must be refused with the spline
 * left as it was.
 */
#include "core/math/BezierSpline.h"
#include "core/math/ByteSpanStream.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Spline data as the level's attach points hold it, little-endian or with
// every 32-bit word reversed.
class SplineBytes
{
public:
    explicit SplineBytes(bool swapped = false) : m_bSwapped(swapped) {}

    SplineBytes& Word(uint32_t w)
    {
        // Reversing turns 0x01020304 into 0x04030201, so a little-endian host then stores the
        // bytes 01 02 03 04.
        if (m_bSwapped)
            w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
        const auto* p = reinterpret_cast<const uint8_t*>(&w);
        m_Bytes.insert(m_Bytes.end(), p, p + 4);
        return *this;
    }
    SplineBytes& Float(float f)
    {
        uint32_t w;
        // The bit pattern is copied, not converted, so floats go through the same reversal as
        // integers and come back exactly.
        std::memcpy(&w, &f, 4);
        return Word(w);
    }
    // A single byte has no order to reverse. In the header it also puts the words that follow off
    // their 4-byte alignment.
    SplineBytes& Byte(uint8_t b)
    {
        m_Bytes.push_back(b);
        return *this;
    }
    SplineBytes& Point(const CVector3& p) { return Float(p.x).Float(p.y).Float(p.z); }
    SplineBytes& Header(uint32_t id, uint8_t flag, uint32_t value, const CBox& bounds)
    {
        return Word(id).Byte(flag).Word(value).Point(bounds.min).Point(bounds.max);
    }
    // Nine floats and one word make 40 bytes, the size the written-length check below relies on.
    SplineBytes& Key(const CBezierKey& k)
    {
        return Point(k.m_Anchor).Point(k.m_Handle1).Point(k.m_Handle2).Word(k.m_Value);
    }

    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    bool m_bSwapped;
    std::vector<uint8_t> m_Bytes;
};

// Differs on purpose from the bounds of the two keys, which run from (-1, -1, 0) to (5, 5, 2), so
// a test can tell stored bounds from computed ones.
const CBox kStored = {{-1, -2, -3}, {4, 5, 6}};
const CBezierKey kKeyA = {{0, 0, 0}, {-1, 0, 2}, {1, 0, 0}, 7};
const CBezierKey kKeyB = {{4, 0, 0}, {3, 5, 0}, {5, -1, 0}, 8};

void ExpectKey(const CBezierKey& actual, const CBezierKey& expected)
{
    // A tolerance of zero is right because reading and writing only move bits and do no
    // arithmetic.
    EXPECT_VEC3_NEAR(actual.m_Anchor, expected.m_Anchor, 0.0f);
    EXPECT_VEC3_NEAR(actual.m_Handle1, expected.m_Handle1, 0.0f);
    EXPECT_VEC3_NEAR(actual.m_Handle2, expected.m_Handle2, 0.0f);
    EXPECT_EQ(actual.m_Value, expected.m_Value);
}

} // namespace

TEST(BezierSpline, ConstructionSetsTheSplineFlags)
{
    const CBezierSpline spline;
    EXPECT_EQ(spline.GetFlags(), 0x1000200u);
    EXPECT_EQ(spline.GetIdentifier(), 0xFFFFFFFFu);
    EXPECT_EQ(spline.GetKeyCount(), 0);
}

TEST(BezierSpline, ReadsHeaderBoundsAndKeysInBothByteOrders)
{
    for (bool swapped : {false, true})
    {
        SplineBytes data(swapped);
        data.Header(0x01020304, 0xA5, 0x11223344, kStored).Word(2).Key(kKeyA).Key(kKeyB);
        CByteSpanStream stream(data.Get());
        stream.SetByteSwapped(swapped);

        CBezierSpline spline;
        ASSERT_TRUE(spline.Read(stream)) << swapped;
        EXPECT_EQ(spline.GetIdentifier(), 0x01020304u);
        EXPECT_EQ(spline.GetFlag(), 0xA5) << "the flag byte is never reordered";
        EXPECT_EQ(spline.GetValue(), 0x11223344u);
        EXPECT_VEC3_NEAR(spline.GetBounds().min, kStored.min, 0.0f);
        EXPECT_VEC3_NEAR(spline.GetBounds().max, kStored.max, 0.0f);
        ASSERT_EQ(spline.GetKeyCount(), 2);
        ExpectKey(spline.GetKey(0), kKeyA);
        ExpectKey(spline.GetKey(1), kKeyB);
        // The 33 header bytes, the 4-byte count and two 40-byte keys, 117 in all, must be used up
        // exactly.
        EXPECT_EQ(stream.GetRemainingBytes(), 0u);
    }
}

TEST(BezierSpline, WithoutKeysTheStoredBoundsStayUntilTransformed)
{
    SplineBytes data;
    data.Header(1, 0, 0, kStored).Word(0);
    CByteSpanStream stream(data.Get());
    CBezierSpline spline;
    ASSERT_TRUE(spline.Read(stream));
    EXPECT_VEC3_NEAR(spline.GetBounds().max, kStored.max, 0.0f);

    CXForm x;
    x.SetIdentity();
    x.position = {10, 10, 10};
    // Transform computes the bounds anew from the keys. With no keys they collapse to zero at the
    // origin, and the offset of 10 does not show in them.
    spline.Transform(x);
    EXPECT_VEC3_NEAR(spline.GetBounds().min, V(0, 0, 0), 0.0f);
    EXPECT_VEC3_NEAR(spline.GetBounds().max, V(0, 0, 0), 0.0f);
}

TEST(BezierSpline, BoundsIncludeHandlesAndFollowTheTransform)
{
    CBezierSpline spline;
    spline.AddKey(kKeyA);
    spline.AddKey(kKeyB);
    spline.UpdateBounds();
    // The extremes come from handles, not anchors: x -1 is from key A's first handle and y -1 from
    // key B's second.
    EXPECT_VEC3_NEAR(spline.GetBounds().min, V(-1, -1, 0), 0.0f);
    EXPECT_VEC3_NEAR(spline.GetBounds().max, V(5, 5, 2), 0.0f);

    CXForm x;
    // A quarter turn about z takes (x, y) to (-y, x). Key B's first handle (3, 5) becomes (-5, 3),
    // and adding 100 to x gives (95, 3).
    x.orientation = AxisAngle(V(0, 0, 1), kPi / 2);
    x.position = {100, 0, 0};
    spline.Transform(x);
    EXPECT_VEC3_NEAR(spline.GetKey(1).m_Anchor, V(100, 4, 0), 1e-5f);
    EXPECT_VEC3_NEAR(spline.GetKey(1).m_Handle1, V(95, 3, 0), 1e-5f);
    EXPECT_VEC3_NEAR(spline.GetBounds().min, V(95, -1, 0), 1e-5f);
    EXPECT_VEC3_NEAR(spline.GetBounds().max, V(101, 5, 2), 1e-5f);
    EXPECT_EQ(spline.GetKey(1).m_Value, 8u) << "the key's word is carried untouched";
}

TEST(BezierSpline, KeyCountsThatDoNotFitTheDataAreRefused)
{
    struct Case
    {
        const char* name;
        // The count is tested as a signed number too: 0xFFFFFFFF is -1. A count of 3 needs 120
        // bytes of keys where only 80 follow.
        uint32_t count;
        int keysPresent;
    } cases[] = {
        {"huge count", 0x7FFFFFFF, 1},
        {"negative count", 0xFFFFFFFF, 1},
        {"one key more than the data", 3, 2},
        {"count without keys", 1, 0},
    };
    for (const Case& c : cases)
    {
        SplineBytes data;
        data.Header(1, 0, 0, kStored).Word(c.count);
        for (int i = 0; i < c.keysPresent; ++i)
            data.Key(kKeyA);
        CByteSpanStream stream(data.Get());

        CBezierSpline spline;
        // A key that is already there shows that a refused read neither appends to the list nor
        // clears it.
        spline.AddKey(kKeyB);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(spline.Read(stream)) << c.name;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("CBezierSpline: "), std::string::npos) << c.name;
        ASSERT_EQ(spline.GetKeyCount(), 1) << c.name << ": nothing appended";
        ExpectKey(spline.GetKey(0), kKeyB);
    }
}

TEST(BezierSpline, ShortHeaderChangesNothing)
{
    SplineBytes data;
    // Only 17 of the 33 header bytes are present. The identifier and value could be read, yet must
    // not be stored until the whole header has arrived.
    data.Word(5).Byte(1).Word(9).Float(1).Float(2); // bounds cut short
    CByteSpanStream stream(data.Get());
    CBezierSpline spline;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(spline.Read(stream));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(spline.GetIdentifier(), 0xFFFFFFFFu);
    EXPECT_EQ(spline.GetValue(), 0u);
}

TEST(BezierSpline, KeysWrittenReadBack)
{
    for (bool swapped : {false, true})
    {
        CBezierSpline source;
        source.AddKey(kKeyA);
        source.AddKey(kKeyB);
        CByteSpanStream out;
        out.SetByteSwapped(swapped);
        ASSERT_TRUE(source.SerializeKeys(out, true, false));
        EXPECT_EQ(out.GetWritten().size(), 4u + 2 * 40);

        CByteSpanStream in(out.GetWritten());
        in.SetByteSwapped(swapped);
        CBezierSpline target;
        // Without the clearing asked for by the last argument, this key would stay and the count
        // would be 3.
        target.AddKey(kKeyB);
        ASSERT_TRUE(target.SerializeKeys(in, false, true));
        ASSERT_EQ(target.GetKeyCount(), 2) << "cleared first";
        ExpectKey(target.GetKey(0), kKeyA);
        ExpectKey(target.GetKey(1), kKeyB);
    }
}
