/*
 * Stores a block's runs in packed form and checks their structure while reading, without expanding
 * them. Serialize handles the version, the two dimensions and, when neither is zero, a byte length
 * with the runs. The buffer is kept between reads and grows only when a longer block arrives, so
 * length and capacity can differ.
 */
#include "ui/MovieCompanionBlock.h"

#include "core/IOStream.h"
#include "core/Serialize.h"

#include <cstdlib>
#include <cstring>

CMovieCompanionBlock::~CMovieCompanionBlock()
{
    Clear();
}

void CMovieCompanionBlock::Clear()
{
    std::free(m_pData);
    m_pData = nullptr;
    m_Length = 0;
    m_Capacity = 0;
}

void CMovieCompanionBlock::Set(int32_t first, int32_t second, const uint8_t* packed,
                               uint32_t length)
{
    // Clearing first means packed must not point into this block's own buffer. The dimensions are
    // kept even if no data follows or the allocation fails.
    Clear();
    m_FirstDimension = first;
    m_SecondDimension = second;
    if (!packed || length == 0)
        return;
    m_pData = static_cast<uint8_t*>(std::malloc(length));
    if (!m_pData)
        return;
    std::memcpy(m_pData, packed, length);
    m_Length = m_Capacity = length;
}

bool CMovieCompanionBlock::Serialize(CIOStream& stream, bool write)
{
    uint8_t version = 0;
    if (!SerializeByteBlock(&version, 1, stream, write) || version != 0)
        return false;
    if (!SerializeInt32(&m_FirstDimension, stream, write) ||
        !SerializeInt32(&m_SecondDimension, stream, write))
        return false;
    // Such a block takes exactly 9 bytes: 1 for the version and 4 for each dimension. A read keeps
    // the old buffer for later use.
    if (m_FirstDimension == 0 || m_SecondDimension == 0)
    {
        // No length field and no runs.
        if (!write)
            m_Length = 0;
        return true;
    }
    if (write)
    {
        int32_t length = int32_t(m_Length);
        // With both dimensions nonzero, a block without runs cannot be written, matching the
        // reader, which refuses length 0.
        return m_Length > 0 && SerializeInt32(&length, stream, true) &&
               SerializeByteBlock(m_pData, length, stream, true);
    }

    int32_t length = 0;
    m_Length = 0;
    // The runs must fit what the stream still holds before a buffer is
    // made for them.
    const int64_t remaining = stream.RemainingBytes();
    // The remaining count was taken before the length field was read, so that field's 4 bytes are
    // subtracted: with 50 bytes left, the length may be at most 46.
    if (!SerializeInt32(&length, stream, false) || length <= 0 || remaining < 4 ||
        int64_t(length) > remaining - 4)
        return false;
    if (m_Capacity < uint32_t(length))
    {
        std::free(m_pData);
        // Zeroed with the old buffer gone, so a failed allocation does not leave a capacity
        // without memory.
        m_Capacity = 0;
        m_pData = static_cast<uint8_t*>(std::malloc(size_t(length)));
        if (!m_pData)
            return false;
        m_Capacity = uint32_t(length);
    }
    // The length counts codes and payloads together. Length 7 can be 0xFFFE with 2 bytes, leaving
    // 3, then 0x0005 with 1 byte, leaving 0.
    int32_t left = length;
    while (left > 0)
    {
        if (left < 2)
            return false;
        uint16_t code = 0;
        if (!SerializeUInt16(&code, stream, false))
            return false;
        // Copied bytewise because the position can be odd: a code with a single payload byte takes
        // 3 bytes.
        std::memcpy(m_pData + m_Length, &code, 2);
        m_Length += 2;
        left -= 2;
        if (code & 0x8000)
        {
            // A literal run of -code bytes; 0x8000 has no length that fits.
            const int32_t count = -int32_t(int16_t(code));
            if (count > left)
                return false;
            if (!SerializeByteBlock(m_pData + m_Length, count, stream, false))
                return false;
            m_Length += uint32_t(count);
            left -= count;
        }
        else
        {
            // A code without the top bit has one payload byte, whatever its value, so one more
            // byte must be left.
            if (left == 0)
                return false;
            if (!SerializeByteBlock(m_pData + m_Length, 1, stream, false))
                return false;
            m_Length += 1;
            left -= 1;
        }
    }
    return true;
}
