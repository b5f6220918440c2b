/*
 * Tests small engine helpers: variable-length integers, debug output, floating-point traps, random
 * bytes and blending. The integer tests run SerializeVarUInt32 in both directions over an
 * in-memory stream and compare it with DecodeVarUInt32 on the same bytes. The debug output test
 * swaps in a sink that collects text in a global string, then puts the previous sink back. The
 * floating-point test changes the thread's control state and checks it through the C library and,
 * on x86, through the SSE register.
 */
#include "core/EngineHelpers.h"
#include "core/SerializeVarUInt32.h"
#include "platform/DebugPrint.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace
{
// A byte stream with the engine stream's transfer calls and an optional
// capacity, so a test can make writes fail.
class ByteStream
{
public:
    explicit ByteStream(size_t capacity = SIZE_MAX) : m_Capacity(capacity) {}
    // Writes all of the bytes or none: a write that would pass the capacity returns false and
    // leaves the stream as it was.
    bool WriteToStream(const void* src, int elementSize, int count)
    {
        const size_t size = static_cast<size_t>(elementSize) * static_cast<size_t>(count);
        if (m_Bytes.size() + size > m_Capacity)
            return false;
        const auto* bytes = static_cast<const uint8_t*>(src);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return true;
    }
    // Returns the number of whole elements read, which may be less than asked. With 6 bytes left,
    // a request for two 4-byte elements copies one, returns 1 and leaves 2 bytes unread.
    int ReadFromStream(void* dest, int elementSize, int count)
    {
        int read = 0;
        auto* bytes = static_cast<uint8_t*>(dest);
        while (read < count && m_Read + static_cast<size_t>(elementSize) <= m_Bytes.size())
        {
            std::memcpy(bytes + read * elementSize, &m_Bytes[m_Read], elementSize);
            m_Read += static_cast<size_t>(elementSize);
            ++read;
        }
        return read;
    }
    // Public so that tests can load input directly and compare output.
    std::vector<uint8_t> m_Bytes;
    // Read position, separate from the end where writes append, so written data can be read back
    // without rewinding.
    size_t m_Read = 0;

private:
    size_t m_Capacity;
};

std::string g_Captured;
void Capture(const char* text)
{
    // Appends, so the text must be cleared before each message that is checked.
    g_Captured += text;
}
} // namespace

TEST(VarUInt32, EncodesGroupsLeastSignificantFirstAndRoundTrips)
{
    // Each byte carries 7 bits, and its high bit says that another follows. For 300 the low group
    // is 44 (0x2C), stored as 0xAC, and 300 >> 7 leaves 2. The values sit on both sides of several
    // length limits; 0xFFFFFFFF needs a fifth byte for its top 4 bits.
    const struct
    {
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ByteStream stream;
        uint32_t value = c.value;
        // The last argument picks the direction: true writes the value, false reads into it.
        ASSERT_TRUE(SerializeVarUInt32(value, stream, true));
        EXPECT_EQ(stream.m_Bytes, c.bytes);
        stream.m_Bytes.push_back(0x55); // a following byte stays unread

        // A start value that is not in the table, so a read that stores nothing is noticed.
        uint32_t read = 12345;
        ASSERT_TRUE(SerializeVarUInt32(read, stream, false));
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(stream.m_Read, c.bytes.size());

        uint32_t decoded = 0;
        // Returns the number of bytes used, so the extra 0x55 does not count.
        EXPECT_EQ(DecodeVarUInt32(stream.m_Bytes.data(), stream.m_Bytes.size(), decoded),
                  c.bytes.size());
        EXPECT_EQ(decoded, c.value);
    }
}

TEST(VarUInt32, FailsOnASixthByteShortDataOrAFailedWrite)
{
    // Five bytes ask for a continuation, and the sixth is refused even though it would end the
    // number. The second input stops while its last byte still promises more.
    const std::vector<uint8_t> tooLong = {0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
    const std::vector<uint8_t> cutShort = {0xFF, 0xFF};
    for (const auto& bytes : {tooLong, cutShort})
    {
        ByteStream stream;
        stream.m_Bytes = bytes;
        uint32_t value = 7;
        EXPECT_FALSE(SerializeVarUInt32(value, stream, false));
        // A failed read leaves the caller's value alone.
        EXPECT_EQ(value, 7u);
        // 0 bytes used means failure; a valid number takes at least one.
        EXPECT_EQ(DecodeVarUInt32(bytes.data(), bytes.size(), value), 0u);
    }
    // The value needs five bytes and the stream takes two, so the write error must reach the
    // caller.
    ByteStream full(2);
    uint32_t value = 0xFFFFFFFF;
    EXPECT_FALSE(SerializeVarUInt32(value, full, true));
}

TEST(DebugPrint, CutsLongMessagesToTheLineBufferAndKeepsTheLineEnd)
{
    const DebugPrintSink previous = SetDebugPrintSink(&Capture);
    // The longest text that fits whole, since one place in the buffer goes to the terminating
    // null.
    const std::string fits(kDebugPrintBufferSize - 1, 'a');
    const std::string tooLong(3 * kDebugPrintBufferSize, 'b');

    g_Captured.clear();
    DebugPrintf("Test: %d %s\n", 42, "done");
    EXPECT_EQ(g_Captured, "Test: 42 done\n");

    g_Captured.clear();
    DebugPrintf("%s", fits.c_str());
    EXPECT_EQ(g_Captured, fits);

    g_Captured.clear();
    DebugPrintf("%s\n", tooLong.c_str());
    // Checked first because back() needs a non-empty string. The cut line keeps
    // kDebugPrintBufferSize - 2 letters and gives its last place to the line end, so the next
    // message starts on a new line.
    ASSERT_EQ(g_Captured.size(), kDebugPrintBufferSize - 1);
    EXPECT_EQ(g_Captured.back(), '\n');
    EXPECT_EQ(g_Captured.substr(0, kDebugPrintBufferSize - 2),
              tooLong.substr(0, kDebugPrintBufferSize - 2));

    g_Captured.clear();
    DebugPrintf("%s", tooLong.c_str()); // not a whole line: cut, nothing added
    EXPECT_EQ(g_Captured, tooLong.substr(0, kDebugPrintBufferSize - 1));

    // Setting a sink returns the one it replaces, which also shows that Capture was still in
    // place.
    EXPECT_EQ(SetDebugPrintSink(previous), &Capture);
}

TEST(EngineHelpers, MaskFloatingPointExceptionsMasksEveryTrap)
{
    // Unmasks three traps, so the call below has something to mask; fegetexcept returns the set of
    // enabled traps, and 0 means none.
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    MaskFloatingPointExceptions();
    EXPECT_EQ(fegetexcept(), 0);
    // Masking must leave the rest of the control state alone, such as the rounding mode.
    const int rounding = std::fegetround();
    MaskFloatingPointExceptions();
    EXPECT_EQ(std::fegetround(), rounding);
#if defined(__x86_64__) || defined(__i386__)
    // A trap unmasked in SSE's control word alone is masked as well.
    _mm_setcsr(_mm_getcsr() & ~(unsigned(FE_DIVBYZERO) << 7));
    // In MXCSR the mask bits lie 7 places above the matching exception flags, and a cleared mask
    // bit lets the trap fire.
    MaskFloatingPointExceptions();
    EXPECT_EQ(_mm_getcsr() & (unsigned(FE_DIVBYZERO) << 7), unsigned(FE_DIVBYZERO) << 7);
#endif
}

TEST(EngineHelpers, FillRandomBytesFillsAnyLength)
{
    uint8_t first[20] = {}, second[20] = {};
    ASSERT_TRUE(FillRandomBytes(first, sizeof(first)));
    ASSERT_TRUE(FillRandomBytes(second, sizeof(second)));
    // Both buffers start zeroed, so a call that reports success without writing would leave them
    // equal. Two random 20-byte fills agree with a chance of 1 in 2^160.
    EXPECT_NE(std::memcmp(first, second, sizeof(first)), 0);
    // A null pointer is accepted when the length is 0.
    EXPECT_TRUE(FillRandomBytes(nullptr, 0));
}

TEST(EngineHelpers, LerpBlendsInSinglePrecision)
{
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.0f), 2.0f);
    // The factor is not clamped to 1: 2 + (6 - 2) * 1.5 = 8 lies beyond the second value.
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 1.5f), 8.0f);
}
