/*
 * Checks the basic building blocks for storing values in a stream: numbers, arrays, colours,
 * strings and vectors, each handled by one function for both directions with a flag choosing read
 * or write. Values are written to a memory stream, the bytes compared with the expected layout,
 * and then read back through a second stream. The reader has to use the same order of calls and
 * the same byte-swap setting as the writer. The remaining tests feed short or damaged bytes and
 * check both the failure result and what the target holds afterwards.
 */
#include "core/Serialize.h"
#include "core/MemoryIOStream.h"
#include "core/math/Color.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Returns a copy, so the bytes stay usable whatever happens to the stream later.
std::vector<uint8_t> Bytes(CMemoryIOStream& stream)
{
    return {stream.GetMemory(), stream.GetMemory() + stream.GetSize()};
}

// Some callers pass a brace list, whose temporary vector is gone once this returns, so the stream
// must not rely on `bytes` staying alive.
void StartReading(CMemoryIOStream& stream, const std::vector<uint8_t>& bytes, bool swap = false)
{
    stream.SetMemory(bytes.data(), static_cast<int>(bytes.size()), true);
    stream.SetByteSwap(swap);
}
} // namespace

TEST(Serialize, ValuesRoundTripLittleEndianAndSwapped)
{
    for (const bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "plain");
        CMemoryIOStream out;
        out.SetByteSwap(swap);
        // Four different bytes, so that a wrong order is visible in the output.
        int32_t i = 0x11223344;
        float f = 1.5f;
        uint16_t s = 0xA1B2;
        double d = -2.25;
        uint32_t array[3] = {1, 0x01020304, 3};
        int32_t four[4] = {-1, 2, -3, 4};
        CColor color = {10, 20, 30, 40};
        ASSERT_TRUE(SerializeInt32(&i, out, true));
        // The float goes through the 32-bit function as its raw bits, which is why the value read
        // back can be compared exactly.
        ASSERT_TRUE(SerializeInt32(&f, out, true));
        ASSERT_TRUE(SerializeUInt16(&s, out, true));
        ASSERT_TRUE(SerializeDouble(&d, out, true));
        ASSERT_TRUE(SerializeUInt32Array(array, 3, out, true));
        ASSERT_TRUE(SerializeFourInts(four, out, true));
        ASSERT_TRUE(SerializeColorBytes(&color, out, true));
        EXPECT_EQ(i, 0x11223344) << "writing never changes the caller's value";
        EXPECT_EQ(array[1], 0x01020304u);

        const std::vector<uint8_t> bytes = Bytes(out);
        ASSERT_EQ(bytes.size(), 4u + 4 + 2 + 8 + 12 + 16 + 4);
        const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + 4);
        // Only the order inside a value changes with swapping; the size of 50 bytes and the order
        // of the values are the same in both rounds.
        EXPECT_EQ(first, swap ? std::vector<uint8_t>({0x11, 0x22, 0x33, 0x44})
                              : std::vector<uint8_t>({0x44, 0x33, 0x22, 0x11}));
        EXPECT_EQ(bytes[bytes.size() - 4], 10) << "colour bytes are never swapped";

        CMemoryIOStream in;
        // The reader needs the writer's swap setting, or each number would come back with its
        // bytes reversed.
        StartReading(in, bytes, swap);
        int32_t i2 = 0;
        float f2 = 0;
        uint16_t s2 = 0;
        double d2 = 0;
        uint32_t array2[3] = {};
        int32_t four2[4] = {};
        CColor color2 = {};
        ASSERT_TRUE(SerializeInt32(&i2, in, false));
        ASSERT_TRUE(SerializeInt32(&f2, in, false));
        ASSERT_TRUE(SerializeUInt16(&s2, in, false));
        ASSERT_TRUE(SerializeDouble(&d2, in, false));
        ASSERT_TRUE(SerializeUInt32Array(array2, 3, in, false));
        ASSERT_TRUE(SerializeFourInts(four2, in, false));
        ASSERT_TRUE(SerializeColorBytes(&color2, in, false));
        EXPECT_EQ(i2, i);
        EXPECT_EQ(f2, f);
        EXPECT_EQ(s2, s);
        EXPECT_EQ(d2, d);
        EXPECT_EQ(array2[1], array[1]);
        EXPECT_EQ(four2[2], -3);
        EXPECT_EQ(color2.a, 40);
        // The reads above used up all 50 bytes, so one more has to fail.
        EXPECT_FALSE(SerializeInt32(&i2, in, false)) << "nothing left";
    }
}

TEST(Serialize, ShortSwappedArrayReadStaysUnswapped)
{
    CMemoryIOStream in;
    // Six bytes hold one whole element and half of the second. Swapping happens only after a
    // complete read: a swapped first element would be 0x01000000 instead of 1.
    StartReading(in, {1, 0, 0, 0, 2, 0}, true);
    uint32_t values[2] = {};
    EXPECT_FALSE(SerializeUInt32Array(values, 2, in, false));
    EXPECT_EQ(values[0], 1u) << "the element read stays as stored, unswapped";

    CMemoryIOStream in16;
    // Three bytes for two 16-bit values fail in the same way; here only the result is checked.
    StartReading(in16, {1, 2, 3}, true);
    uint16_t halves[2] = {};
    EXPECT_FALSE(SerializeUInt16Array(halves, 2, in16, false));
}

TEST(Serialize, Strings)
{
    CMemoryIOStream out;
    std::string empty;
    // The explicit length 5 is needed, since building from the literal alone would stop at the
    // inner zero. Both string formats store just the part before that zero.
    std::string embedded("ab\0cd", 5);
    std::string text = "Tessaro";
    ASSERT_TRUE(SerializeString(&empty, out, true));
    ASSERT_TRUE(SerializeZString(&empty, out, true));
    ASSERT_TRUE(SerializeString(&embedded, out, true));
    ASSERT_TRUE(SerializeZString(&embedded, out, true));
    ASSERT_TRUE(SerializeString(&text, out, true));
    const std::vector<uint8_t> bytes = Bytes(out);
    // Four zero bytes are the length of the empty string and the fifth is the lone terminator.
    // Then come length 2 with "ab", and "ab" with its terminator, 14 bytes in all.
    const std::vector<uint8_t> expectedStart = {0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 'a', 'b', 0};
    ASSERT_GE(bytes.size(), expectedStart.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14), expectedStart);

    CMemoryIOStream in;
    StartReading(in, bytes);
    // The first two start as "x", so reading an empty string must clear the target and not just
    // leave it alone.
    std::string a = "x", b = "x", c, d, e;
    ASSERT_TRUE(SerializeString(&a, in, false));
    ASSERT_TRUE(SerializeZString(&b, in, false));
    ASSERT_TRUE(SerializeString(&c, in, false));
    ASSERT_TRUE(SerializeZString(&d, in, false));
    ASSERT_TRUE(SerializeString(&e, in, false));
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "");
    EXPECT_EQ(c, "ab");
    EXPECT_EQ(d, "ab");
    EXPECT_EQ(e, "Tessaro");

    // A zero-terminated string cut off keeps what was read.
    CMemoryIOStream cut;
    StartReading(cut, {'x', 'y'});
    EXPECT_FALSE(SerializeZString(&a, cut, false));
    EXPECT_EQ(a, "xy");
}

TEST(Serialize, DamagedStringLengthFailsWithoutHugeAllocation)
{
    // A length of 4 GB - 1 with three characters behind it.
    CMemoryIOStream in;
    StartReading(in, {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'});
    std::string text = "kept";
    EXPECT_FALSE(SerializeString(&text, in, false));
    // A length that cannot be met leaves the target as it was, unlike the cut zero-terminated
    // string above, which keeps the part it read.
    EXPECT_EQ(text, "kept");
}

TEST(Serialize, ByteAndStringVectorsRoundTripAndAppendOrReplace)
{
    CMemoryIOStream out;
    std::vector<uint8_t> teams = {0, 3, 255};
    std::vector<uint8_t> none;
    std::vector<std::string> names = {"Ana", "", "Bo"};
    ASSERT_TRUE(SerializeByteVector(&teams, out, true, false));
    ASSERT_TRUE(SerializeByteVector(&none, out, true, false));
    ASSERT_TRUE(SerializeStringVector(&names, out, true, false));
    const std::vector<uint8_t> bytes = Bytes(out);
    // Count 3 with its bytes, count 0 for the empty vector, then count 3 for the names. The names
    // add 4 + 3, 4 and 4 + 2 bytes, since each has its own length, which makes 32 in total.
    const std::vector<uint8_t> expectedStart = {3, 0, 0, 0, 0, 3, 255, 0, 0, 0, 0, 3, 0, 0, 0};
    ASSERT_EQ(bytes.size(), expectedStart.size() + 4 + 3 + 4 + 4 + 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15), expectedStart);

    for (const bool clearFirst : {false, true})
    {
        SCOPED_TRACE(clearFirst ? "cleared" : "appended");
        CMemoryIOStream in;
        StartReading(in, bytes);
        // Each target starts with one old entry. It has to stay in front of the new ones when
        // appending and disappear when clearing first.
        std::vector<uint8_t> readTeams = {9};
        std::vector<uint8_t> readNone = {9};
        std::vector<std::string> readNames = {"old"};
        ASSERT_TRUE(SerializeByteVector(&readTeams, in, false, clearFirst));
        ASSERT_TRUE(SerializeByteVector(&readNone, in, false, clearFirst));
        ASSERT_TRUE(SerializeStringVector(&readNames, in, false, clearFirst));
        std::vector<uint8_t> expectedTeams = teams;
        std::vector<std::string> expectedNames = names;
        if (!clearFirst)
        {
            expectedTeams.insert(expectedTeams.begin(), 9);
            expectedNames.insert(expectedNames.begin(), "old");
        }
        EXPECT_EQ(readTeams, expectedTeams);
        // Parentheses make this a count and a value: no element, or a single 9. Braces would list
        // both numbers as elements.
        EXPECT_EQ(readNone, std::vector<uint8_t>(clearFirst ? 0 : 1, 9));
        EXPECT_EQ(readNames, expectedNames);
    }
}

TEST(Serialize, DamagedVectorCountsFailWithoutHugeAllocation)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> keptBytes; // the byte vector after the failed read
    } cases[] = {
        // 2 G - 1 elements claimed, two there: what was read stays appended.
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, {'a', 'b'}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, {}},
        {"cut count", {1, 0}, {}},
    };
    // Each set of bytes is read twice, once as a byte vector and once as strings. A negative count
    // must stop before any element, even though a byte follows it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemoryIOStream in;
        StartReading(in, c.bytes);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(SerializeByteVector(&bytes, in, false, true));
        EXPECT_EQ(bytes, c.keptBytes);

        CMemoryIOStream inTexts;
        StartReading(inTexts, c.bytes);
        // No string can be completed from these bytes: after the huge count only two bytes remain,
        // fewer than the four of a string length. So nothing is added, and with clearFirst false
        // the old entry stays.
        std::vector<std::string> texts = {"kept"};
        EXPECT_FALSE(SerializeStringVector(&texts, inTexts, false, false));
        EXPECT_EQ(texts, std::vector<std::string>{"kept"});
    }
}
