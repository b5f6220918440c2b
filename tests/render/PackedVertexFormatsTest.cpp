// The vertex formats of the buffer manager's table: their exact byte
// layouts, their quantisation, what they read back and how they declare
// themselves to the generated shaders.
#include "render/PackedVertexFormats.h"
#include "core/math/Color.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/SkeletonData.h"
#include "render/FvfBuffers.h"
#include "render/RenderableSource.h"
#include "render/VBTranslator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vertex_packing;

// Geometry that only says which attribute sets it has: the readers ask the
// owner's geometry whether the second set is there.
class CSetsGeometry : public CGeometryBuffer
{
public:
    void GetPosition(int32_t, CVector3& out) override { out = {0.0f, 0.0f, 0.0f}; }
    void GetNormal(int32_t, CVector3& out) override { out = {0.0f, 0.0f, 0.0f}; }
    int32_t GetFaceCount() override { return 0; }
    int32_t GetVertexCount() override { return 0; }
    int32_t GetFaceVertex(int32_t, int32_t) override { return 0; }
    int32_t GetNormalCount() override { return 0; }
    int32_t GetFaceNormal(int32_t, int32_t) override { return -1; }
    void ListUVSets(std::vector<int32_t>&) override {}
    int32_t GetUVCount(int32_t set) override
    {
        // Set 0 is there whatever the flags say; sets 1 and 2 follow m_Colours and m_Second. A
        // count of 1 is enough, since this geometry answers with element 0 for every face corner.
        return set == 0 || (set == 1 && m_Colours) || (set == 2 && m_Second) ? 1 : 0;
    }
    int32_t GetFaceUV(int32_t, int32_t, int32_t) override { return 0; }

    // Tests flip these two between writes, so the same owner and translator can stand for a mesh
    // with or without each set.
    bool m_Colours = true;
    bool m_Second = false;
};

// The values of one render vertex, as a geometry would give them.
struct Values
{
    // These components are exact in binary floating point, so float positions can be compared for
    // equality. Over the range 2, 0.25 packs as 2.25 x 65535 / 4 + 0.5 = 36863.9, cut to 36863.
    CVector3 position = {0.25f, -0.5f, 0.75f};
    CVector3 normal = {0.6f, -0.5f, -0.6f};
    // With the facing range of 2 these become the bytes 160, 112 and 192 (0xA0, 0x70, 0xC0).
    CVector3 aux = {0.5f, -0.25f, 1.0f};
    float uv0[2] = {0.3f, -0.7f};
    float uv2[2] = {0.5f, 1.0f};
    uint32_t colourSet = 0x80402010u; // the colour set's element
    uint32_t vertexColour = 0x11223344u;
    // Byte 0 is 63 and byte 1 is 192, so the weights add up to 255. The slots below pair with them
    // byte by byte.
    uint32_t weights = 0x0000C03Fu;
    uint32_t slots = 0x00030201u;
};

// Hands out the same Values for whatever face and corner is asked, so the bytes a format writes
// depend only on m_Values, the owner and the format's flag.
class CStubTranslator : public CVBTranslator
{
public:
    explicit CStubTranslator(CRenderableSource* owner) : CVBTranslator(owner, nullptr) {}
    void GetPosition(int32_t, int32_t, CVector3& out) override { out = m_Values.position; }
    void GetNormal(int32_t, int32_t, CVector3& out) override { out = m_Values.normal; }
    void GetAuxVector(int32_t, int32_t, CVector3& out) override { out = m_Values.aux; }
    bool GetAttribute(int32_t, int32_t, int32_t set, float* out) override
    {
        // A missing set returns false and leaves the output untouched, so a format has to supply
        // its own fallback value.
        if (!GetSource()->m_pGeometry->HasUVSet(set))
            return false;
        // A colour is four raw bytes carried in the first float; the second float stays as the
        // caller left it. The other sets fill both floats.
        if (set == 1)
            std::memcpy(out, &m_Values.colourSet, 4);
        else
            std::memcpy(out, set == 0 ? m_Values.uv0 : m_Values.uv2, 8);
        return true;
    }
    uint32_t GetColour(int32_t, int32_t) override { return m_Values.vertexColour; }
    void GetSkinWeights(int32_t, int32_t, uint32_t& weights, uint32_t& slots) override
    {
        // Counting the calls shows whether a format asked for skin data at all, which the written
        // bytes alone could not prove.
        ++m_SkinReads;
        weights = m_Values.weights;
        slots = m_Values.slots;
    }

    Values m_Values;
    int m_SkinReads = 0;
};

// An owner with position range 2, attribute range 1, facing range 2, a
// skeleton and a warp block.
class PackedFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_pSets and the owner's m_pGeometry are the same object, so changing its flags changes
        // what the owner's formats see.
        m_pSets = new CSetsGeometry();
        m_Owner.m_pGeometry = m_pSets;
        // The ranges set the quantisation: positions cover -2 to 2 and attributes -1 to 1, each in
        // 65535 steps. The expected words in the tests depend on these values.
        m_Owner.SetPositionRange(2.0f);
        m_Owner.SetAttributeRange(1.0f);
        m_Owner.SetExtraRange(2.0f);
        m_Owner.m_pSkeleton = new CSkeletonData();
        // The tests rely on the block being present, not on its contents: the warp word is
        // expected to be zero once this pointer is null.
        m_Owner.m_pParams = m_Warp;
    }
    // Ids below 10 come from one factory and the rest from the other. The flag defaults to 1, the
    // colour flag switched on; passing 0 selects the signed layout of format 10.
    std::unique_ptr<CBufferInterface> Format(int32_t id, uint8_t flag = 1)
    {
        std::unique_ptr<CBufferInterface> format =
            id < 10 ? CreateFvfBuffer(id) : CreatePackedBuffer(id);
        // An unknown id passes through as null, so the calling test can assert on it instead of
        // crashing here.
        if (format)
            format->SetFlag(flag);
        return format;
    }
    std::vector<uint8_t> Write(CBufferInterface& format)
    {
        // The filler is not zero, so a field the format forgets to write differs from one it
        // deliberately writes as zero.
        std::vector<uint8_t> vertex(format.GetStride(), 0xCD);
        format.WriteVertex(m_Translator, 0, 0, vertex.data());
        return vertex;
    }

    // Order matters here: the translator takes the owner's address, so the owner is declared
    // before it, and the warp block comes before the owner that points to it and so outlives it.
    float m_Warp[8] = {};
    CRenderableSource m_Owner;
    CSetsGeometry* m_pSets = nullptr;
    CStubTranslator m_Translator{&m_Owner};
};

// Reads four bytes at `at`, low byte first, after optionally undoing the exchange of bytes 0 and
// 2. For example FF 80 80 80 gives 0x80FF8080 when exchanged is true. The caller must leave four
// bytes after `at`.
uint32_t Word(const std::vector<uint8_t>& v, size_t at, bool exchanged)
{
    uint8_t b[4] = {v[at], v[at + 1], v[at + 2], v[at + 3]};
    if (exchanged)
        std::swap(b[0], b[2]);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t Half(const std::vector<uint8_t>& v, size_t at, bool exchanged)
{
    // The exchange works on a whole word, so the half cannot be read alone: `at` is rounded down
    // to its word, and bit 1 of it picks the low or high half. Offset 6 reads the word at 4 and
    // shifts by 16. Offsets must be even.
    return uint16_t(Word(v, at & ~size_t(3), exchanged) >> (8 * (at & 2)));
}

float Float(const std::vector<uint8_t>& v, size_t at)
{
    float f;
    // Copying the bytes avoids reading a float through a pointer into a byte array.
    std::memcpy(&f, v.data() + at, 4);
    return f;
}

// The biased value of v over -range .. range, worked out in double.
uint16_t Biased(double v, double range)
{
    // Worked out apart from PackBiased, so the two can disagree. For -0.5 over a range of 2 it is
    // 1.5 x 65535 / 4 + 0.5 = 24576.1, cut to 24576.
    return uint16_t(std::floor((v + range) * 65535.0 / (2.0 * range) + 0.5));
}

uint32_t ColourOf(const float* out)
{
    uint32_t c;
    // ReadAttribute returns a colour as the bit pattern of a float, so the bits are copied; a
    // numeric conversion would destroy them.
    std::memcpy(&c, out, 4);
    return c;
}

// What reading set 1 must give. Stored and White do not depend on the second set, while SecondWord
// switches with it, because colour and second coordinates share one word.
enum class Set1
{
    White,      // always white
    Stored,     // the colour word at 24
    SecondWord, // white with the second set, else the second-set word
};
// What reading set 2 must give. Absent means the read returns false; Zero means it succeeds and
// yields (0, 0), so the two are not interchangeable.
enum class Set2
{
    Absent,     // not read
    Zero,       // (0, 0)
    Floats,     // two floats at 32
    SecondWord, // the plain pair of the second-set word
};

// One format's layout: where each field lies (-1: not there), whether
// positions are floats, and which words hold bytes 0 and 2 exchanged.
struct Layout
{
    int32_t id;
    uint32_t stride;
    bool floatPosition;
    int uv0;    // 16-bit pair (exchanged), or floats for float formats
    int normal; // normal bytes (exchanged), 12 floats for float formats
    int second; // the second-set word
    // If false, the word is exchanged only while it holds second coordinates; a colour then lies
    // in plain order. If true, both contents are exchanged.
    bool secondAlwaysExchanged;
    int weights; // weights word (exchanged), slots word 4 bytes on
    int warp;    // the warp word
    // The warp word follows the second set here: exchanged when that set is present, plain when it
    // is not.
    bool warpExchangedWithSecondSet;
    int facing;
    Set1 set1;
    Set2 set2;
};

// Ids 0, 1, 8 and 9 are left out because they hold no decodable position;
// CodeFilledFormatsReadTheOrigin covers them. A new format needs a row here to have its layout
// checked.
constexpr Layout kLayouts[] = {
    {2, 32, true, 24, -1, -1, false, -1, -1, false, -1, Set1::White, Set2::Absent},
    {3, 32, true, 24, -1, -1, false, -1, -1, false, -1, Set1::White, Set2::Absent},
    {4, 36, true, 28, -1, -1, false, -1, -1, false, -1, Set1::Stored, Set2::Absent},
    {5, 36, true, 28, -1, -1, false, -1, -1, false, -1, Set1::Stored, Set2::Absent},
    {6, 40, true, 24, -1, -1, false, -1, -1, false, -1, Set1::White, Set2::Floats},
    {7, 40, true, 24, -1, -1, false, -1, -1, false, -1, Set1::White, Set2::Floats},
    {10, 32, false, 8, 12, -1, false, 20, 28, false, -1, Set1::White, Set2::Zero},
    {11, 32, false, 8, 12, -1, false, 20, 28, false, -1, Set1::White, Set2::Zero},
    {12, 24, false, 12, 8, 16, true, -1, 20, true, -1, Set1::SecondWord, Set2::SecondWord},
    {13, 24, false, 12, 8, 16, true, -1, 20, true, -1, Set1::SecondWord, Set2::SecondWord},
    {14, 32, true, 16, 12, 20, false, -1, 28, false, 24, Set1::SecondWord, Set2::SecondWord},
    {15, 32, false, 8, 12, -1, false, 20, 28, false, -1, Set1::White, Set2::Zero},
    {16, 16, false, 8, 12, -1, false, -1, -1, false, -1, Set1::White, Set2::Zero},
    {17, 16, false, 8, 12, -1, false, -1, -1, false, -1, Set1::White, Set2::Zero},
    {18, 24, false, 8, 12, -1, false, 16, -1, false, -1, Set1::White, Set2::Zero},
    {19, 32, false, 8, 12, -1, false, 20, 28, false, -1, Set1::White, Set2::Zero},
    {20, 24, true, 16, 12, 20, false, -1, -1, false, -1, Set1::SecondWord, Set2::SecondWord},
    {21, 24, false, 12, 8, 16, true, -1, 20, true, -1, Set1::SecondWord, Set2::SecondWord},
    {22, 16, true, 12, -1, -1, false, -1, -1, false, -1, Set1::White, Set2::Zero},
    {23, 16, true, 12, -1, -1, false, -1, -1, false, -1, Set1::White, Set2::Zero},
};
} // namespace

TEST_F(PackedFormats, EveryFormatLaysOutAndReadsBackEachAttribute)
{
    const Values v;
    // One quantisation step: the span from -2 to 2 divided by 65535. A packed value may come back
    // off by this much, a float not at all.
    const float positionStep = 4.0f / 65535.0f;
    const float uvStep = 2.0f / 65535.0f;
    const uint32_t halved = ColorHalveRGB(v.colourSet);
    // The formats' colours are compared with `halved`, which is right only while this function
    // pointer leads to the halving conversion, so that is settled first.
    ASSERT_EQ(g_pColorCompress(v.colourSet), halved);
    for (const Layout& l : kLayouts)
    {
        for (bool second : {false, true})
        {
            SCOPED_TRACE("format " + std::to_string(l.id) + (second ? " with" : " without") +
                         " the second set");
            m_pSets->m_Second = second;
            std::unique_ptr<CBufferInterface> format = Format(l.id);
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->GetFormatId(), l.id);
            ASSERT_EQ(format->GetStride(), l.stride);
            // Odd ids are the software variants of the formats.
            EXPECT_EQ(format->IsSoftware(), l.id % 2 == 1);
            // Indexed by id / 2, so both ids of a pair share an entry: 4 and 5 give 0x152. Entry 0
            // only fills the place of ids 0 and 1, and packed formats report 0.
            const uint32_t fvfs[4] = {0, 0x112, 0x152, 0x212};
            EXPECT_EQ(format->GetFVF(), l.id < 10 ? fvfs[l.id / 2] : 0u);
            const std::vector<uint8_t> bytes = Write(*format);

            // Position: as stored, then read back.
            if (l.floatPosition)
            {
                EXPECT_EQ(Float(bytes, 0), v.position.x);
                EXPECT_EQ(Float(bytes, 8), v.position.z);
            }
            else
            {
                EXPECT_EQ(Half(bytes, 0, true), Biased(v.position.x, 2.0));
                EXPECT_EQ(Half(bytes, 2, true), Biased(v.position.y, 2.0));
                EXPECT_EQ(Half(bytes, 4, true), Biased(v.position.z, 2.0));
                // The fourth half pads the position to eight bytes and must be written as zero,
                // not left as filler.
                EXPECT_EQ(Half(bytes, 6, true), 0);
            }
            CVector3 position;
            format->ReadPosition(bytes.data(), &m_Owner, position);
            const float tolerance = l.floatPosition ? 0.0f : positionStep;
            EXPECT_NEAR(position.x, v.position.x, tolerance);
            EXPECT_NEAR(position.y, v.position.y, tolerance);
            EXPECT_NEAR(position.z, v.position.z, tolerance);

            // First texture coordinates.
            if (l.floatPosition && l.id < 10)
            {
                EXPECT_EQ(Float(bytes, size_t(l.uv0)), v.uv0[0]);
            }
            else
            {
                // Formats 14, 20, 22 and 23 come here although their positions are floats: their
                // texture coordinates are still packed.
                EXPECT_EQ(Half(bytes, size_t(l.uv0), true), Biased(v.uv0[0], 1.0));
                EXPECT_EQ(Half(bytes, size_t(l.uv0) + 2, true), Biased(v.uv0[1], 1.0));
            }
            // Start values outside the attribute range make a read that reports success without
            // writing fail the comparisons below.
            float uv[2] = {-9.0f, -9.0f};
            ASSERT_TRUE(format->ReadAttribute(bytes.data(), &m_Owner, 0, uv));
            EXPECT_NEAR(uv[0], v.uv0[0], l.id < 10 ? 0.0f : uvStep);
            EXPECT_NEAR(uv[1], v.uv0[1], l.id < 10 ? 0.0f : uvStep);

            // Normal: three floats, or bytes (n + 1) x 127.5 + 0.5 and 0x80.
            if (l.id < 10)
            {
                EXPECT_EQ(Float(bytes, 12), v.normal.x);
                EXPECT_EQ(Float(bytes, 16), v.normal.y);
            }
            else if (l.normal >= 0)
            {
                // The normal (0.6, -0.5, -0.6) becomes 204.5, 64.25 and 51.5, cut to 0xCC, 0x40
                // and 0x33 from the low byte up, with 0x80 on top.
                EXPECT_EQ(Word(bytes, size_t(l.normal), true), 0x803340CCu);
            }

            // The second-set word: the plain pair, or the colour in the light
            // multiplier's range.
            if (l.second >= 0)
            {
                const bool exchanged = l.secondAlwaysExchanged || second;
                // With the second set, 0.5 is the low half 0x8000 and 1.0 the high half 0xFFFF.
                // Without it, the colour 0x80402010 has its RGB bytes halved to 0x80201008 and
                // keeps its top byte.
                EXPECT_EQ(Word(bytes, size_t(l.second), exchanged), second ? 0xFFFF8000u : halved);
            }
            if (l.id == 4 || l.id == 5)
            {
                EXPECT_EQ(Word(bytes, 24, false), halved);
            }

            float colour[2] = {0.0f, 0.0f};
            ASSERT_TRUE(format->ReadAttribute(bytes.data(), &m_Owner, 1, colour));
            // Once the shared word holds coordinates the colour is gone, so SecondWord formats
            // must answer white rather than pass coordinates off as a colour.
            const uint32_t expected = l.set1 == Set1::Stored            ? halved
                                      : l.set1 == Set1::White || second ? 0xFFFFFFFFu
                                                                        : halved;
            EXPECT_EQ(ColourOf(colour), expected);

            float uv2[2] = {-9.0f, -9.0f};
            const bool read = format->ReadAttribute(bytes.data(), &m_Owner, 2, uv2);
            EXPECT_EQ(read, l.set2 != Set2::Absent);
            if (l.set2 == Set2::Zero)
            {
                EXPECT_TRUE(uv2[0] == 0.0f && uv2[1] == 0.0f);
            }
            else if (l.set2 == Set2::Floats)
            {
                // Formats 6 and 7 keep room for the second pair even without the set, and must
                // then fill it with zeros.
                EXPECT_TRUE(second ? (uv2[0] == 0.5f && uv2[1] == 1.0f)
                                   : (uv2[0] == 0.0f && uv2[1] == 0.0f));
            }
            else if (l.set2 == Set2::SecondWord && second)
            {
                // 32768 / 65535 is slightly more than 0.5, hence the tolerance.
                EXPECT_NEAR(uv2[0], 0.5f, 0.0001f);
                EXPECT_NEAR(uv2[1], 1.0f, 0.0001f);
            }
            float other[2];
            EXPECT_FALSE(format->ReadAttribute(bytes.data(), &m_Owner, 3, other));

            // Skin: the joints' weights, palette slots times 3.
            if (l.weights >= 0)
            {
                EXPECT_EQ(Word(bytes, size_t(l.weights), true), v.weights);
                // Slots 1, 2 and 3 become 3, 6 and 9, each within its own byte.
                EXPECT_EQ(Word(bytes, size_t(l.weights) + 4, true), 0x00090603u);
            }
            if (l.warp >= 0)
            {
                EXPECT_EQ(Word(bytes, size_t(l.warp), l.warpExchangedWithSecondSet && second),
                          v.vertexColour);
            }
            if (l.id == 10 || l.id == 11 || l.id == 15 || l.id == 19)
            {
                // Formats 10, 11, 15 and 19 have a word between normal and weights that holds 0x80
                // in each byte.
                EXPECT_EQ(Word(bytes, 16, true), 0x80808080u);
            }
            // Facing: z, y, x as trunc(c / 2 x 128 + 128), then 0x80.
            if (l.facing >= 0)
            {
                // From the low byte up: z = 1.0 gives 192, y = -0.25 gives 112 and x = 0.5 gives
                // 160. This word is not exchanged.
                EXPECT_EQ(Word(bytes, size_t(l.facing), false), 0x80A070C0u);
            }
        }
    }
}

TEST_F(PackedFormats, RangesQuantiseToTheirEnds)
{
    // R = 10: -10, +10 and 0 go to 0, 65535 and 32768; 32768 comes back one
    // step above 0.
    EXPECT_EQ(PackBiased(-10.0f, 10.0f, 0.1f), 0);
    EXPECT_EQ(PackBiased(10.0f, 10.0f, 0.1f), 65535);
    // The third argument is the reciprocal of the range. Zero lands on 0.5 x 65535 + 0.5 = 32768,
    // as no step lies exactly at the middle of an even number of values.
    EXPECT_EQ(PackBiased(0.0f, 10.0f, 0.1f), 32768);
    EXPECT_NEAR(UnpackBiased(32768, 10.0f), 0.00015f, 0.000005f);
    EXPECT_NEAR(UnpackBiased(0, 10.0f), -10.0f, 0.0001f);
    EXPECT_NEAR(UnpackBiased(65535, 10.0f), 10.0f, 0.001f);
    // The same through a format, on an owner whose range is 10.
    m_Owner.SetPositionRange(10.0f);
    auto format = Format(16);
    struct Case
    {
        CVector3 p;
        uint16_t x, y, z;
    } cases[] = {{{-10.0f, 10.0f, 0.0f}, 0, 65535, 32768},
                 {{0.0f, -10.0f, 10.0f}, 32768, 0, 65535}};
    // Each axis gets a different end or the middle, so mixed-up components would show.
    for (const Case& c : cases)
    {
        m_Translator.m_Values.position = c.p;
        const std::vector<uint8_t> bytes = Write(*format);
        EXPECT_EQ(Half(bytes, 0, true), c.x);
        EXPECT_EQ(Half(bytes, 2, true), c.y);
        EXPECT_EQ(Half(bytes, 4, true), c.z);
    }

    // A range of 0 packs everything as 0 and reads it back as 0.
    m_Owner.SetPositionRange(0.0f);
    // The format was created while the range was 10, so this also shows that writing follows the
    // owner's current range.
    m_Translator.m_Values.position = {3.0f, -4.0f, 1e30f};
    const std::vector<uint8_t> flat = Write(*format);
    for (size_t at : {0, 2, 4})
        EXPECT_EQ(Half(flat, at, true), 0) << at;
    CVector3 back;
    format->ReadPosition(flat.data(), &m_Owner, back);
    EXPECT_TRUE(back.x == 0.0f && back.y == 0.0f && back.z == 0.0f);

    // Values that are no numbers or far outside the range keep the low 16
    // bits of a defined result instead of an undefined conversion.
    EXPECT_EQ(PackBiased(std::nanf(""), 1.0f, 1.0f), 0);
    EXPECT_EQ(Truncate(1e20f), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int and so cannot simply be
    // negated.
    EXPECT_EQ(Truncate(-1e20f), -2147483647 - 1);
    // Truncation goes toward zero; rounding down would give -3.
    EXPECT_EQ(Truncate(-2.7f), -2);

    // Second-set coordinates span 0 to 1.
    EXPECT_EQ(PackPlain(0.5f), 32768);
    EXPECT_EQ(PackPlain(1.0f), 65535);
}

TEST_F(PackedFormats, NormalsAndFacingVectorsBecomeBytes)
{
    // (0, 0, 1): 128, 128, 255 and 0x80, stored with bytes 0 and 2
    // exchanged so that a shader reading a colour sees them in this order.
    m_Translator.m_Values.normal = {0.0f, 0.0f, 1.0f};
    const std::vector<uint8_t> bytes = Write(*Format(16));
    EXPECT_EQ(Word(bytes, 12, true), 0x80FF8080u);
    // In memory z comes first and x third; the shader's view of the word puts them back in order.
    EXPECT_EQ(bytes[12], 255);
    EXPECT_EQ(bytes[14], 128);
    EXPECT_EQ(PackNormal(-1.0f), 0);
    EXPECT_EQ(PackNormal(1.0f), 255);
    EXPECT_EQ(PackNormal(0.0f), 128);

    // Facing components are clamped to the byte; without a range they sit
    // at the middle.
    EXPECT_EQ(PackFacing(5.0f, 0.5f), 255);
    // With the factor 0.5, 5 gives 2.5 x 128 + 128 = 448 and -5 gives -192, so without the clamp
    // both would wrap within the byte.
    EXPECT_EQ(PackFacing(-5.0f, 0.5f), 0);
    EXPECT_EQ(PackFacing(5.0f, 0.0f), 128);
}

TEST_F(PackedFormats, SignedLayoutWithoutTheColourFlag)
{
    // Without the colour flag the 32-byte format stores signed values and
    // exchanges nothing.
    auto format = Format(10, 0);
    // x = -2 lies at the end of the range: -1 x 32767 + 0.5 = -32766.5, cut to -32766. y = 1 gives
    // 16383.5 + 0.5 = 16384.
    m_Translator.m_Values.position = {-2.0f, 1.0f, 0.5f};
    const std::vector<uint8_t> bytes = Write(*format);
    EXPECT_EQ(int16_t(Half(bytes, 0, false)), -32766); // -32767 + 0.5 toward zero
    EXPECT_EQ(int16_t(Half(bytes, 2, false)), 16384);
    EXPECT_EQ(int16_t(Half(bytes, 8, false)), int16_t(PackSigned(0.3f, 1.0f)));
    EXPECT_EQ(Word(bytes, 12, false), 0x803340CCu);
    EXPECT_EQ(Word(bytes, 24, false), 0x00030201u) << "slots are not tripled";
    CVector3 back;
    format->ReadPosition(bytes.data(), &m_Owner, back);
    // The stored -32766 is one step of 2 / 32767, about 0.00006, short of the end, so the read
    // cannot be exact.
    EXPECT_NEAR(back.x, -2.0f, 0.0002f);
    EXPECT_NEAR(back.y, 1.0f, 0.0002f);
    EXPECT_NEAR(back.z, 0.5f, 0.0002f);
    float uv[2];
    ASSERT_TRUE(format->ReadAttribute(bytes.data(), &m_Owner, 0, uv));
    EXPECT_NEAR(uv[0], 0.3f, 0.0001f);
    EXPECT_NEAR(uv[1], -0.7f, 0.0001f);
}

TEST_F(PackedFormats, SkinWordsOfBothSkinnedFormats)
{
    struct Case
    {
        const char* what;
        bool skeleton;
        uint8_t flag;
        uint32_t weights, slots;
        // Tripling wraps within the byte: 0x55 becomes 0xFF, but 0x5A is 90 x 3 = 270 and leaves
        // 14, or 0x0E. When the weights are all zero or there is no skeleton, the full weight of
        // 255 goes to slot 0 and the given slots are dropped.
        uint32_t packedWeights, packedSlots;
    } cases[] = {
        // Three constant registers per bone: slots times 3, kept in the byte.
        {"tripled", true, 1, 0x40404040u, 0x55030201u, 0x40404040u, 0xFF090603u},
        {"wrapped", true, 1, 0x000000FFu, 0x0000005Au, 0x000000FFu, 0x0000000Eu},
        {"not tripled without the flag", true, 0, 0x000000FFu, 0x00000055u, 0x000000FFu,
         0x00000055u},
        {"no weights: all on the first slot", true, 1, 0u, 0x00000302u, 0x000000FFu, 0u},
        {"no skeleton", false, 1, 0x12345678u, 0x01010101u, 0x000000FFu, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.skeleton)
        {
            // Nothing puts the skeleton back, so the case without one has to stay last. Clearing
            // the pointer keeps the owner from holding a freed object.
            delete m_Owner.m_pSkeleton;
            m_Owner.m_pSkeleton = nullptr;
        }
        m_Translator.m_Values.weights = c.weights;
        m_Translator.m_Values.slots = c.slots;
        for (int32_t id : {10, 18})
        {
            const int at = id == 10 ? 20 : 16;
            auto format = Format(id, c.flag);
            const int reads = m_Translator.m_SkinReads;
            const std::vector<uint8_t> bytes = Write(*format);
            // With a skeleton the skin data is fetched exactly once per vertex; without one it is
            // not asked for.
            EXPECT_EQ(m_Translator.m_SkinReads - reads, c.skeleton ? 1 : 0);
            // Format 18 exchanges these words whatever the flag says, format 10 only when it is
            // set.
            const bool exchanged = c.flag != 0 || id == 18;
            EXPECT_EQ(Word(bytes, size_t(at), exchanged), c.packedWeights) << id;
            EXPECT_EQ(Word(bytes, size_t(at) + 4, exchanged), c.packedSlots) << id;
        }
    }
}

TEST_F(PackedFormats, TheSecondSetWordHoldsCoordinatesAColourOrWhite)
{
    struct Case
    {
        const char* what;
        bool colours, second;
        // The cases show the precedence: second coordinates win even when colours exist, then the
        // colour, then white.
        uint32_t word;
    } cases[] = {
        {"second coordinates (0.5, 1)", true, true, 0xFFFF8000u},
        {"the colour, halved for the light multiplier", true, false, 0x80201008u},
        {"neither", false, false, 0xFFFFFFFFu},
    };
    // The warp word is there only with a warp block.
    m_Owner.m_pParams = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pSets->m_Colours = c.colours;
        m_pSets->m_Second = c.second;
        for (int32_t id : {12, 14, 20, 21})
        {
            // Formats 12 and 21 place the word at 16 and always exchange it; 14 and 20 place it at
            // 20 and exchange it only for coordinates.
            const int at = id == 12 || id == 21 ? 16 : 20;
            auto format = Format(id);
            const std::vector<uint8_t> bytes = Write(*format);
            EXPECT_EQ(Word(bytes, size_t(at), id == 12 || id == 21 || c.second), c.word) << id;
            if (id != 20)
            {
                // Format 20 is skipped because it has no warp word. For the others the field
                // remains in the stride and is zeroed, although the translator still offers a
                // vertex colour.
                EXPECT_EQ(Word(bytes, id == 14 ? 28 : 20, false), 0u) << id;
            }
        }
    }
}

// The formats filled by their own drawing code hold no decodable position:
// a reader (face centres of a sorted section) gets the origin, never what
// its variable held before.
TEST_F(PackedFormats, CodeFilledFormatsReadTheOrigin)
{
    const std::vector<uint8_t> bytes(64, 0xCD);
    for (int32_t id : {0, 1, 8, 9})
    {
        auto format = Format(id);
        ASSERT_NE(format, nullptr) << id;
        // Nonzero start values reveal a reader that returns without setting the position.
        CVector3 position = {7.0f, -7.0f, 7.0f};
        format->ReadPosition(bytes.data(), &m_Owner, position);
        EXPECT_EQ(position.x, 0.0f) << id;
        EXPECT_EQ(position.y, 0.0f) << id;
        EXPECT_EQ(position.z, 0.0f) << id;
        float uv[2] = {-9.0f, -9.0f};
        EXPECT_FALSE(format->ReadAttribute(bytes.data(), &m_Owner, 0, uv)) << id;
        // A refused attribute leaves the caller's value alone, unlike the position, which is
        // overwritten with the origin.
        EXPECT_EQ(uv[0], -9.0f) << id;
    }
}

TEST_F(PackedFormats, ShaderInputDeclarations)
{
    struct Case
    {
        std::vector<int32_t> ids;
        const char* text;
    } cases[] = {
        {{2, 3}, "dcl_position0 v0\r\ndcl_normal0 v3\r\ndcl_texcoord0 v2\r\n"},
        {{4, 5, 6, 7}, ""},
        {{10, 11, 15, 19},
         "dcl_position0 v0\r\ndcl_position1 v1\r\ndcl_texcoord0 v2\r\ndcl_tangent0 v3\r\n"
         "dcl_binormal0 v4\r\ndcl_blendweight0 v11\r\ndcl_blendindices0 v12\r\n"
         "dcl_blendweight1 v15\r\n"},
        {{12, 13, 21},
         "dcl_position0 v0\r\ndcl_position1 v1\r\ndcl_normal0 v3\r\ndcl_texcoord0 v2\r\n"
         "dcl_texcoord1 v14\r\ndcl_blendweight0 v15\r\n"},
        {{14},
         "dcl_position0 v0\r\ndcl_normal0 v3\r\ndcl_texcoord0 v2\r\ndcl_color0 v14\r\n"
         "dcl_position1 v5\r\ndcl_blendweight0 v15\r\n"},
        {{16, 17},
         "dcl_position0 v0\r\ndcl_position1 v1\r\ndcl_texcoord0 v2\r\ndcl_normal0 v3\r\n"},
        {{18},
         "dcl_position0 v0\r\ndcl_position1 v1\r\ndcl_texcoord0 v2\r\ndcl_normal0 v3\r\n"
         "dcl_blendweight0 v11\r\ndcl_blendindices0 v12\r\n"},
        {{20}, "dcl_position0 v0\r\ndcl_normal0 v3\r\ndcl_texcoord0 v2\r\ndcl_texcoord1 v14\r\n"},
        {{22, 23}, "dcl_position0 v0\r\ndcl_texcoord0 v2\r\n"},
    };
    for (const Case& c : cases)
    {
        for (int32_t id : c.ids)
        {
            // Starting from a version line shows that declarations are appended and existing text
            // is kept. Formats 4 to 7 must add nothing.
            std::string text = "vs.1.1\r\n";
            Format(id)->AppendShaderDeclarations(text);
            EXPECT_EQ(text, std::string("vs.1.1\r\n") + c.text) << id;
        }
    }
    // The packed factory covers ids 10 to 23; the ids just outside give null, including 9, which
    // belongs to the other factory.
    EXPECT_EQ(CreatePackedBuffer(9), nullptr);
    EXPECT_EQ(CreatePackedBuffer(24), nullptr);
}
