#include "assets/bitmap/IndexCompressor.h"

#include "core/Random.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, uint32_t& bits)
{
    // Exactly the bound, so an overrun shows under the address sanitizer.
    std::vector<uint8_t> out(CompressedIndexBound(data.size()));
    bits = CompressIndexData(data.data(), data.size(), out.data());
    out.resize((bits + 7) / 8);
    return out;
}

// Reads the stream back field by field, independently of the decoder: the
// first byte, then each symbol's value with its run length (0 for none).
struct CEvent
{
    int value;
    int run;
    bool operator==(const CEvent&) const = default;
};

std::vector<CEvent> Events(const std::vector<uint8_t>& s, uint32_t bits)
{
    uint32_t pos = 0;
    auto get = [&](int n)
    {
        int v = 0;
        for (int t = 0; t < n; ++t, ++pos)
        {
            v |= ((s[pos / 8] >> (pos % 8)) & 1) << t;
        }
        return v;
    };
    int k[256];
    std::vector<int> table[256];
    for (int c = 0; c < 256; ++c)
    {
        k[c] = get(3);
        for (int j = 0; j < (1 << k[c]) - 1; ++j)
        {
            table[c].push_back(get(8));
        }
    }
    std::vector<CEvent> events{{get(8), 0}};
    int p = events[0].value;
    while (pos < bits)
    {
        const int symbol = get(k[p]);
        const int v = symbol == (1 << k[p]) - 1 ? get(8) : table[p][size_t(symbol)];
        int run = 0;
        if (v == p)
        {
            run = get(2);
            if (run == 0)
            {
                run = get(4);
                run = run != 0 ? run + 3 : get(8) + 18;
            }
        }
        events.push_back({v, run});
        p = v;
    }
    return events;
}

std::vector<uint8_t> Noise(size_t n, int range)
{
    EngineSrand(7);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
    {
        b = uint8_t(EngineRand() % range);
    }
    return v;
}

TEST(IndexCompressorTest, RoundTripsAnySequence)
{
    std::vector<uint8_t> ascending(256);
    for (int i = 0; i < 256; ++i)
    {
        ascending[size_t(i)] = uint8_t(i);
    }
    std::vector<uint8_t> runToEnd = {1, 2, 2, 2, 2};
    std::vector<uint8_t> longRuns(1000, 9);
    longRuns[0] = 3;
    longRuns[600] = 4;
    const struct
    {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"one byte", {42}},
        {"two equal", {5, 5}},
        {"alternating", {1, 2, 1, 2, 1, 2, 1, 2, 1}},
        {"run to the last byte", runToEnd},
        {"runs longer than 273", longRuns},
        {"every value", ascending},
        {"few values", Noise(5000, 6)},
        {"all values", Noise(3000, 256)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t bits = 0;
        const std::vector<uint8_t> packed = Compress(c.data, bits);
        std::vector<uint8_t> back(c.data.size());
        size_t produced = 0;
        ASSERT_TRUE(DecompressIndexData(packed.data(), packed.size(), bits, back.data(),
                                        back.size(), &produced));
        EXPECT_EQ(produced, c.data.size());
        EXPECT_EQ(back, c.data);
    }
}

TEST(IndexCompressorTest, OneByteIsTheEmptyModelAndTheByte)
{
    uint32_t bits = 0;
    Compress({42}, bits);
    EXPECT_EQ(bits, 256u * 3 + 8);
}

TEST(IndexCompressorTest, LongRunIsSplitInto273AndTheRest)
{
    std::vector<uint8_t> data(301, 9);
    data[0] = 7;
    uint32_t bits = 0;
    const std::vector<uint8_t> packed = Compress(data, bits);
    const std::vector<CEvent> expected = {{7, 0}, {9, 0}, {9, 273}, {9, 26}};
    EXPECT_EQ(Events(packed, bits), expected);
}

// The model at the stream's start: each context's table size k and its
// 2^k - 1 entries.
struct CContextModel
{
    int k;
    std::vector<int> table;
    bool operator==(const CContextModel&) const = default;
};

std::vector<CContextModel> Model(const std::vector<uint8_t>& s)
{
    uint32_t pos = 0;
    auto get = [&](int n)
    {
        int v = 0;
        for (int t = 0; t < n; ++t, ++pos)
            v |= ((s[pos / 8] >> (pos % 8)) & 1) << t;
        return v;
    };
    std::vector<CContextModel> model(256);
    for (CContextModel& context : model)
    {
        context.k = get(3);
        for (int j = 0; j < (1 << context.k) - 1; ++j)
            context.table.push_back(get(8));
    }
    return model;
}

// Counts, costs and choices worked out by hand from the model's rules:
// count[c][v] over the pairs (previous, next), count[c][c] replaced by the
// number of runs of c; tables by count, equal counts in ascending value
// order; cost(k) = k x (counts of entries 0 .. 2^k - 2) + 8 x (the rest's
// counts) + 8 x 2^k; the smallest cost wins, the smaller k on equal costs.
TEST(IndexCompressorTest, ModelChoosesTableSizesAndOrdersByTheCosts)
{
    std::vector<uint8_t> data = {60, 61, 60, 61, 60, 62};
    for (int i = 0; i < 5; ++i)
        data.insert(data.end(), {30, 33, 30, 32, 30, 31});
    data.insert(data.end(), {50, 51});
    for (int i = 0; i < 3; ++i)
    {
        data.insert(data.end(), 10, 95);
        data.push_back(91);
    }
    uint32_t bits = 0;
    const std::vector<CContextModel> model = Model(Compress(data, bits));
    const struct
    {
        int context;
        CContextModel expected;
        const char* why;
    } cases[] = {
        // Counts 60: 2 (the run at position 0 is not counted), 61: 2, 62: 1;
        // costs 48, 42, 42, 79, 148: k 1 and 2 tie, and the smaller wins.
        {60, {1, {60}}, "equal costs take the smaller table"},
        // 30: 15 runs, 31, 32, 33: 5 each (33 seen first); costs 248, 151,
        // 122, 154, 248.
        {30, {2, {30, 31, 32}}, "equal counts rank by value"},
        // 95 is followed by itself 27 times in 3 runs, and by 91 3 times:
        // counts 91: 3, 95: 3; costs 56, 43, 44, 82, 152.
        {95, {1, {91}}, "a repeat counts once per run"},
        // 31: 5 runs, 30: 4, 50: 1; costs 88, 61, 52, 94, 168.
        {31, {2, {31, 30, 50}}, "ranked by count"},
        // 50: 1, 51: 1; costs 24, 25, 36, 70, 136.
        {50, {0, {}}, "rare successors take no table"},
        {0, {0, {}}, "a context never seen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model[size_t(c.context)], c.expected) << c.why;
    // Model: 256 x 3 bits and 16 table entries of 8 bits (896); the first
    // byte (8); the symbols and run lengths after it (219).
    EXPECT_EQ(bits, 1123u);
}

TEST(IndexCompressorTest, OutputCapacityIsRespected)
{
    const std::vector<uint8_t> data = Noise(400, 4);
    uint32_t bits = 0;
    const std::vector<uint8_t> packed = Compress(data, bits);
    size_t produced = 0;

    // One byte past the data is what stored streams may carry: dropped.
    std::vector<uint8_t> shorter(data.size() - 1);
    ASSERT_TRUE(DecompressIndexData(packed.data(), packed.size(), bits, shorter.data(),
                                    shorter.size(), &produced));
    EXPECT_EQ(produced, shorter.size());
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), data.begin()));

    testing_support::LogCapture log;
    std::vector<uint8_t> tooSmall(data.size() - 2);
    EXPECT_FALSE(DecompressIndexData(packed.data(), packed.size(), bits, tooSmall.data(),
                                     tooSmall.size(), &produced));
    EXPECT_TRUE(log.Contains("IndexCompressor:"));
}

TEST(IndexCompressorTest, BrokenStreamsAreRefused)
{
    const std::vector<uint8_t> data = Noise(300, 8);
    uint32_t bits = 0;
    const std::vector<uint8_t> good = Compress(data, bits);
    std::vector<uint8_t> badTable = good;
    badTable[0] |= 0x07; // the first context's table size becomes 7
    const struct
    {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t bits;
    } cases[] = {
        {"more bits than bytes", good, uint32_t(good.size() * 8 + 1)},
        {"cut inside the model", good, 100},
        {"cut inside the last field", good, bits - 1},
        {"impossible table size", badTable, bits},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        std::vector<uint8_t> out(data.size());
        size_t produced = 0;
        EXPECT_FALSE(DecompressIndexData(c.stream.data(), c.stream.size(), c.bits, out.data(),
                                         out.size(), &produced));
        EXPECT_TRUE(log.Contains("IndexCompressor:"));
    }
}

} // namespace
