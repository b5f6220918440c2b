/*
 * Computes an MD5 digest piece by piece, holding back at most 63 bytes between updates. Update
 * counts the message length in bits and gathers input in m_Block, handing each full block to
 * Transform, which mixes it into m_Words. Finish adds the padding and the length and runs the last
 * one or two transforms. It resets neither the words nor the length, so Restart must come before
 * the next message.
 */
#include "core/RunningMD5Sum.h"

#include <algorithm>
#include <cstring>

namespace
{
// bits must be 1 to 31, as a shift by 32 is undefined; kShifts stays within 4 to 23. 0x80000001
// rotated by 4 gives 0x00000018.
inline uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
} // namespace

void CRunningMD5Sum::Restart()
{
    Init();
    m_BitLength[0] = m_BitLength[1] = 0;
    std::memset(m_Block, 0, sizeof(m_Block));
    m_BlockCount = 0;
}

void CRunningMD5Sum::Update(const void* bytes, int count)
{
    if (!bytes)
        return;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Only -1 measures the text; 0 and other negative counts add nothing.
    size_t remaining = count == -1 ? std::strlen(static_cast<const char*>(bytes))
                       : count > 0 ? static_cast<size_t>(count)
                                   : 0;
    const uint64_t bits =
        ((uint64_t(m_BitLength[1]) << 32) | m_BitLength[0]) + uint64_t(remaining) * 8u;
    m_BitLength[0] = static_cast<uint32_t>(bits);
    m_BitLength[1] = static_cast<uint32_t>(bits >> 32);

    while (remaining > 0)
    {
        // With 60 bytes pending and 70 arriving, this takes 4, then 64, and leaves 2 in the block.
        const size_t take = std::min<size_t>(remaining, 64 - m_BlockCount);
        std::memcpy(m_Block + m_BlockCount, data, take);
        m_BlockCount += static_cast<uint32_t>(take);
        data += take;
        remaining -= take;
        if (m_BlockCount == 64)
        {
            Transform(m_Block);
            m_BlockCount = 0;
        }
    }
}

void CRunningMD5Sum::Finish()
{
    const uint32_t lengthLow = m_BitLength[0];
    const uint32_t lengthHigh = m_BitLength[1];
    m_Block[m_BlockCount++] = 0x80;
    // The length needs the block's last 8 bytes. With 55 bytes pending the 0x80 makes 56 and one
    // block is enough; with 56 it makes 57, so this block is zero-filled and the length goes into
    // another.
    if (m_BlockCount > 56)
    {
        std::memset(m_Block + m_BlockCount, 0, 64 - m_BlockCount);
        Transform(m_Block);
        m_BlockCount = 0;
    }
    std::memset(m_Block + m_BlockCount, 0, 56 - m_BlockCount);
    // Low byte first: a 3-byte message has 24 bits, so byte 56 becomes 0x18 and the other seven 0.
    for (int i = 0; i < 4; ++i)
    {
        m_Block[56 + i] = static_cast<uint8_t>(lengthLow >> (8 * i));
        m_Block[60 + i] = static_cast<uint8_t>(lengthHigh >> (8 * i));
    }
    Transform(m_Block);
    std::memset(m_Block, 0, sizeof(m_Block));
    m_BlockCount = 0;
}

void CRunningMD5Sum::Transform(const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
               uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;

    uint32_t a = m_Words[0], b = m_Words[1], c = m_Words[2], d = m_Words[3];
    // Each round reads the 16 words in its own order: steps 16 and 17 take words 1 and 6, steps 32
    // and 33 words 5 and 8.
    for (int i = 0; i < 64; ++i)
    {
        uint32_t f;
        int g;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t rotated = b + RotateLeft(a + f + kSines[i] + x[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    // Adding to the old words chains this block to those before it; the sums wrap modulo 2^32.
    m_Words[0] += a;
    m_Words[1] += b;
    m_Words[2] += c;
    m_Words[3] += d;
}
