/*
 * Codes bytes by the byte before them and turns the result back. Compression first counts the
 * whole input to fix a successor table for each context, writes those tables and the first byte
 * raw, then one symbol per byte or run. Decompression reads back just the tables, since their
 * order already carries the ranks, and then follows the same context changes. The stream has no
 * end mark, so the bit count returned by one side must be kept and handed to the other.
 */
#include "assets/bitmap/IndexCompressor.h"

#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

constexpr int kMaxTableBits = 4;
// The longest run PutRun can express: 18 plus the largest 8-bit value, 255. A longer repeat is
// split into several symbol and run pairs.
constexpr int kMaxRun = 273;

class CBitWriter
{
public:
    explicit CBitWriter(uint8_t* out) : m_pOut(out) {}

    // Only ever sets bits, so the buffer must be zero beforehand. Writing 5 in 3 bits at position
    // 6 sets bit 6 of the first byte and bit 0 of the next.
    void Put(uint32_t value, int bits)
    {
        for (int t = 0; t < bits; ++t, ++m_Pos)
        {
            if ((value >> t) & 1u)
            {
                m_pOut[m_Pos >> 3] |= uint8_t(1u << (m_Pos & 7));
            }
        }
    }
    uint32_t Position() const { return m_Pos; }

private:
    uint8_t* m_pOut;
    uint32_t m_Pos = 0;
};

class CBitReader
{
public:
    CBitReader(const uint8_t* stream, uint32_t bitCount) : m_pStream(stream), m_End(bitCount) {}

    bool Get(int bits, uint32_t& value)
    {
        // m_Pos never passes m_End, so the unsigned difference cannot wrap.
        if (m_End - m_Pos < uint32_t(bits))
        {
            return false;
        }
        // A field of up to 8 bits lies within two consecutive bytes.
        uint32_t window = m_pStream[m_Pos >> 3];
        // The second byte is touched only when the field crosses into it, which keeps the last
        // read inside the stream. At bit 6, a 4-bit field needs it; a 2-bit field does not.
        if ((m_Pos & 7) + uint32_t(bits) > 8)
        {
            window |= uint32_t(m_pStream[(m_Pos >> 3) + 1]) << 8;
        }
        value = (window >> (m_Pos & 7)) & ((1u << bits) - 1u);
        m_Pos += uint32_t(bits);
        return true;
    }
    bool AtEnd() const { return m_Pos >= m_End; }

private:
    const uint8_t* m_pStream;
    uint32_t m_End;
    uint32_t m_Pos = 0;
};

// The diagonal of count holds how often a value is entered from another one, not its raw pair
// count.
struct CContextModel
{
    uint32_t count[256][256];
    uint8_t table[256][256]; // successor values in rank order
    uint8_t rank[256][256];  // position of each value in its table
    int k[256];
};

void BuildModel(const uint8_t* d, size_t length, CContextModel& m)
{
    std::memset(m.count, 0, sizeof(m.count));
    uint32_t runs[256] = {};
    for (size_t i = 1; i < length; ++i)
    {
        ++m.count[d[i - 1]][d[i]];
        if (d[i] != d[i - 1])
        {
            ++runs[d[i]];
        }
    }
    for (int c = 0; c < 256; ++c)
    {
        // A run is coded as one repeat symbol however long it is, so the raw pair count would
        // overrate repeats. For 7 7 7 9 7 7 the pair 7,7 occurs three times, but 7 is entered once
        // after the start, so the entry becomes 1.
        m.count[c][c] = runs[c];
        uint8_t* order = m.table[c];
        for (int v = 0; v < 256; ++v)
        {
            order[v] = uint8_t(v);
        }
        const uint32_t* cnt = m.count[c];
        // Stability keeps equal counts in ascending value order, so the same input gives the same
        // tables and stream.
        std::stable_sort(order, order + 256,
                         [cnt](uint8_t a, uint8_t b) { return cnt[a] > cnt[b]; });
        for (int j = 0; j < 256; ++j)
        {
            m.rank[c][order[j]] = uint8_t(j);
        }
        uint64_t best = 0;
        for (int k = 0; k <= kMaxTableBits; ++k)
        {
            // One code of the k bits is kept for the escape, so k = 2 leaves three entries and k =
            // 0 leaves none.
            const int entries = (1 << k) - 1;
            uint64_t inTable = 0, escaped = 0;
            for (int j = 0; j < 256; ++j)
            {
                (j < entries ? inTable : escaped) += cnt[order[j]];
            }
            const uint64_t cost = uint64_t(k) * inTable + 8 * escaped + 8 * (uint64_t(1) << k);
            // Strictly less, so a tie keeps the smaller table. A context that never occurs costs 8
            // at k = 0 and 16 at k = 1, and so stores no table.
            if (k == 0 || cost < best)
            {
                best = cost;
                m.k[c] = k;
            }
        }
    }
}

// With k = 0 the escape is zero bits wide and each value goes out as its plain 8 bits.
void PutSymbol(CBitWriter& w, const CContextModel& m, uint8_t p, uint8_t v)
{
    const int k = m.k[p];
    const int escape = (1 << k) - 1;
    const int j = m.rank[p][v];
    if (j < escape)
    {
        w.Put(uint32_t(j), k);
        return;
    }
    w.Put(uint32_t(escape), k);
    w.Put(v, 8);
}

// Takes 1 to kMaxRun. Zero in a field means that the next, wider field follows: 3 is written as 3
// in 2 bits, 10 as 0 then 7, and 100 as 0, 0 then 82.
void PutRun(CBitWriter& w, int h)
{
    if (h <= 3)
    {
        w.Put(uint32_t(h), 2);
    }
    else if (h <= 18)
    {
        w.Put(0, 2);
        w.Put(uint32_t(h - 3), 4);
    }
    else
    {
        w.Put(0, 2);
        w.Put(0, 4);
        w.Put(uint32_t(h - 18), 8);
    }
}

// Mirror of PutRun; the offsets 3 and 18 must match there. False means the stream ended within the
// length.
bool GetRun(CBitReader& r, uint32_t& h)
{
    if (!r.Get(2, h))
    {
        return false;
    }
    if (h != 0)
    {
        return true;
    }
    if (!r.Get(4, h))
    {
        return false;
    }
    if (h != 0)
    {
        h += 3;
        return true;
    }
    if (!r.Get(8, h))
    {
        return false;
    }
    h += 18;
    return true;
}

} // namespace

size_t CompressedIndexBound(size_t length)
{
    const size_t modelBits = 256 * (3 + 15 * 8);
    return (modelBits + 8 + 14 * length) / 8 + 2;
}

uint32_t CompressIndexData(const uint8_t* data, size_t length, uint8_t* out)
{
    // Clears the full bound, not just the part used later, so out must have that size even for
    // empty input.
    std::memset(out, 0, CompressedIndexBound(length));
    if (length == 0)
    {
        return 0;
    }
    // The model takes several hundred kilobytes, so it lives on the heap.
    auto model = std::make_unique<CContextModel>();
    BuildModel(data, length, *model);
    CBitWriter w(out);
    for (int c = 0; c < 256; ++c)
    {
        w.Put(uint32_t(model->k[c]), 3);
        for (int j = 0; j < (1 << model->k[c]) - 1; ++j)
        {
            w.Put(model->table[c][j], 8);
        }
    }
    w.Put(data[0], 8);
    for (size_t i = 1; i < length; ++i)
    {
        const uint8_t p = data[i - 1];
        const uint8_t v = data[i];
        PutSymbol(w, *model, p, v);
        // The run length includes the repeat just coded but not the byte that began the run: 5 5 5
        // is a 5, then one repeat symbol with length 2.
        if (v == p)
        {
            int h = 1;
            // The inner loop moves i past the bytes it absorbs. p still holds the right context
            // afterwards, because they all equal it.
            while (h < kMaxRun && i + 1 < length && data[i + 1] == p)
            {
                ++i;
                ++h;
            }
            PutRun(w, h);
        }
    }
    return w.Position();
}

bool DecompressIndexData(const uint8_t* stream, size_t streamBytes, uint32_t bitCount, uint8_t* out,
                         size_t capacity, size_t* produced)
{
    *produced = 0;
    // Compared in 64 bits so the product cannot overflow. Every later read relies on this check,
    // as the reader tests only against bitCount.
    if (uint64_t(bitCount) > uint64_t(streamBytes) * 8)
    {
        DebugPrintf("IndexCompressor: %u bits claimed in %zu bytes\n", bitCount, streamBytes);
        return false;
    }
    if (bitCount == 0)
    {
        return true;
    }
    CBitReader r(stream, bitCount);
    // Left unfilled past each context's own entries; a symbol below the escape code is always less
    // than the number of entries read.
    uint8_t table[256][15];
    int k[256];
    for (int c = 0; c < 256; ++c)
    {
        uint32_t value = 0;
        if (!r.Get(3, value) || value > uint32_t(kMaxTableBits))
        {
            DebugPrintf("IndexCompressor: bad table for context %d\n", c);
            return false;
        }
        k[c] = int(value);
        for (int j = 0; j < (1 << k[c]) - 1; ++j)
        {
            if (!r.Get(8, value))
            {
                DebugPrintf("IndexCompressor: stream ends in the model\n");
                return false;
            }
            table[c][j] = uint8_t(value);
        }
    }
    uint32_t first = 0;
    if (!r.Get(8, first))
    {
        DebugPrintf("IndexCompressor: stream ends before the first byte\n");
        return false;
    }
    size_t n = 0;
    // Counts bytes past capacity; one is allowed and dropped.
    auto emit = [&](uint8_t v, size_t times)
    {
        // n may stand one past capacity, so the subtraction is guarded against wrapping.
        const size_t room = n < capacity ? capacity - n : 0;
        const size_t kept = std::min(room, times);
        if (kept > 0)
        {
            std::memset(out + n, v, kept);
        }
        n += times;
        return n <= capacity + 1;
    };
    if (!emit(uint8_t(first), 1))
    {
        DebugPrintf("IndexCompressor: output larger than %zu bytes\n", capacity);
        return false;
    }
    uint8_t p = uint8_t(first);
    while (!r.AtEnd())
    {
        uint32_t symbol = 0;
        if (!r.Get(k[p], symbol))
        {
            DebugPrintf("IndexCompressor: stream ends inside a symbol\n");
            return false;
        }
        uint32_t v = 0;
        // At k = 0 the symbol reads as 0 and equals the escape code, so the literal byte always
        // follows.
        if (symbol == (1u << k[p]) - 1u)
        {
            if (!r.Get(8, v))
            {
                DebugPrintf("IndexCompressor: stream ends inside an escape\n");
                return false;
            }
        }
        else
        {
            v = table[p][symbol];
        }
        size_t times = 1;
        // Applies to a repeat from the table and to an escaped one alike, as the compressor adds a
        // length after both.
        if (v == p)
        {
            uint32_t h = 0;
            if (!GetRun(r, h))
            {
                DebugPrintf("IndexCompressor: stream ends inside a run\n");
                return false;
            }
            times = h;
        }
        if (!emit(uint8_t(v), times))
        {
            DebugPrintf("IndexCompressor: output larger than %zu bytes\n", capacity);
            return false;
        }
        p = uint8_t(v);
    }
    *produced = std::min(n, capacity);
    return true;
}
