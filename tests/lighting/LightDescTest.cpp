#include "lighting/LightDesc.h"

#include "core/MemoryIOStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// A spot light description with a distinct value in every field.
CLightDesc MakeSpotDesc()
{
    CLightDesc desc;
    desc.Init();
    desc.m_Type = CLightDesc::kSpot;
    desc.m_Flags = 0x80 | 0x20 | 0x1;
    desc.m_Color = {0.25f, 0.5f, 2.0f};
    desc.m_Spare = 6.0f;
    desc.m_Range = 30.0f;
    desc.m_Box.min = {-1.0f, -2.0f, -3.0f};
    desc.m_Box.max = {4.0f, 5.0f, 6.0f};
    desc.m_FalloffMode = 3;
    desc.m_InnerRange = 12.0f;
    desc.m_ConeAngle = 60.0f;
    desc.m_InnerConeAngle = 20.0f;
    desc.m_Priority = 7.0f;
    return desc;
}

std::vector<uint8_t> Written(CLightDesc desc, bool swap)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    EXPECT_TRUE(desc.Serialize(out, true));
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

bool ReadInto(CLightDesc& desc, const std::vector<uint8_t>& bytes, size_t count, bool swap)
{
    CMemoryIOStream in;
    in.SetMemory(bytes.data(), int(count), false);
    in.SetByteSwap(swap);
    return desc.Serialize(in, false);
}

uint32_t WordAt(const void* record, int word)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + word * 4, 4);
    return value;
}

bool IsIdentity(const CXForm& xform)
{
    return xform.IsIdentity(0.0f);
}
} // namespace

TEST(LightDescTest, InitGivesTheStoredDefaults)
{
    CLightDesc desc;
    std::memset(&desc, 0x7F, sizeof(desc));
    desc.Init();
    EXPECT_EQ(desc.m_Type, 0);
    EXPECT_EQ(desc.m_Flags, 0u);
    EXPECT_TRUE(IsIdentity(desc.m_Transform));
    EXPECT_EQ(desc.m_Range, 100000.0f);
    EXPECT_EQ(desc.m_Box.min.x, -100000.0f);
    EXPECT_EQ(desc.m_Box.max.z, 100000.0f);
    EXPECT_EQ(desc.m_FalloffMode, 2);
    EXPECT_EQ(desc.m_InnerRange, 100000.0f);
    EXPECT_EQ(desc.m_ConeAngle, 100000.0f);
    EXPECT_EQ(desc.m_InnerConeAngle, 100000.0f);
    EXPECT_EQ(desc.m_Priority, 1.0f);
}

// 120 bytes in either byte order; the transform is always stored and read
// as the identity, every other field comes back as written.
TEST(LightDescTest, RoundTripInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        CLightDesc desc = MakeSpotDesc();
        desc.m_Transform.position = {9.0f, 9.0f, 9.0f};
        desc.m_Transform.orientation.row[0] = {0.0f, 1.0f, 0.0f};
        const std::vector<uint8_t> bytes = Written(desc, swap);
        ASSERT_EQ(bytes.size(), 120u);
        // The type word in the stream's byte order.
        EXPECT_EQ(bytes[swap ? 3 : 0], CLightDesc::kSpot);
        EXPECT_EQ(bytes[swap ? 0 : 3], 0);

        CLightDesc back;
        back.Init();
        ASSERT_TRUE(ReadInto(back, bytes, bytes.size(), swap));
        CLightDesc expected = MakeSpotDesc();
        EXPECT_TRUE(IsIdentity(back.m_Transform));
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0) << swap;
    }
}

// A stored record cut short at any length is refused; the fields read
// before the cut keep their values and the rest keep the defaults.
TEST(LightDescTest, ShortRecordsAreRefusedAndKeepTheDefaultsOfUnreadFields)
{
    const CLightDesc written = MakeSpotDesc();
    CLightDesc defaults;
    defaults.Init();
    for (bool swap : {false, true})
    {
        const std::vector<uint8_t> bytes = Written(written, swap);
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            CLightDesc desc;
            desc.Init();
            EXPECT_FALSE(ReadInto(desc, bytes, length, swap)) << length;
            for (int word = 0; word < CLightDesc::kStoredSize / 4; ++word)
            {
                const bool read = size_t(word + 1) * 4 <= length;
                EXPECT_EQ(WordAt(&desc, word), WordAt(read ? &written : &defaults, word))
                    << "length " << length << " word " << word << " swap " << swap;
            }
        }
    }
}

// A stream that cannot take the record reports it.
TEST(LightDescTest, AFailedWriteIsReported)
{
    CLightDesc desc = MakeSpotDesc();
    const uint8_t bytes[4] = {};
    CMemoryIOStream reading;
    reading.SetMemory(bytes, 4, false);
    EXPECT_FALSE(desc.Serialize(reading, true));
}
