/*
 * Builds or reads one message in m_Message, with the payload starting at m_HeaderSize. When
 * writing, bytes go straight into the message or, with a compressor, gather in m_Pending and pass
 * through CompressBlock. EndCompression settles the final form of the payload, and CloseFile calls
 * it before hashing. When reading, OpenFile comes first because it clears the message;
 * AttachMessage then adds the bytes and picks plain or bzip2 decoding for ReadFromStream. The
 * header size has to be set before either, as both place the payload by it.
 */
#include "core/NetworkSerialize.h"

#include "core/BZ2Compressor.h"
#include "core/GenericHashFunction.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
constexpr uint8_t kBzip2Signature[3] = {0x42, 0x5A, 0x68}; // "BZh"

bool StartsWithSignature(const uint8_t* bytes, size_t count)
{
    return count >= 3 && std::memcmp(bytes, kBzip2Signature, 3) == 0;
}
} // namespace

CNetworkSerialize::CNetworkSerialize(bool compress) : m_bCompress(compress) {}

CNetworkSerialize::~CNetworkSerialize()
{
    m_pBzip2.reset();
}

bool CNetworkSerialize::OpenFile(const char* name, bool write)
{
    // Finishes a message still open while its settings are intact; the failure flag is cleared
    // only afterwards, since finishing may set it.
    CloseFile();
    CIOStream::OpenFile(name, write);
    m_bOpen = true;
    m_bFailed = false;
    m_ReadPosition = m_HeaderSize;
    m_PendingCount = 0;
    if (m_bCompress && write)
    {
        m_pBzip2 = std::make_unique<CBZ2Compressor>();
        if (!m_pBzip2->Initialize(true))
            m_pBzip2.reset(); // the payload then goes out raw
    }
    if (write)
        m_Message.assign(static_cast<size_t>(m_HeaderSize), 0);
    else
        m_Message.clear();
    return true;
}

void CNetworkSerialize::AttachMessage(const void* message)
{
    if (!message)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    // The size is little-endian: bytes 0x34 0x12 mean 0x1234, or 4660 bytes. The caller must
    // supply a record at least that long.
    const size_t size = size_t(bytes[0]) | size_t(bytes[1]) << 8;
    m_Message.insert(m_Message.end(), bytes, bytes + size);
    m_ReadPosition = m_HeaderSize;
    const size_t header = static_cast<size_t>(m_HeaderSize);
    // A decompressor exists only when the payload opens with the signature; without one, reads go
    // to ReadPlain.
    if (m_Message.size() > header &&
        StartsWithSignature(m_Message.data() + header, m_Message.size() - header))
    {
        m_pBzip2 = std::make_unique<CBZ2Compressor>();
        if (!m_pBzip2->Initialize(false))
            m_pBzip2.reset();
    }
}

bool CNetworkSerialize::CompressBlock(const uint8_t* bytes, uint32_t count, bool finish)
{
    // Records that output has left the pending area, so EndCompression knows the raw payload may
    // no longer be there in full.
    m_bFlushed = true;
    const uint8_t* nextIn = bytes;
    uint32_t availIn = count;
    int result;
    // Each pass appends at most kPendingSize bytes of output. A plain block is done once its input
    // is consumed; a finishing one must go on until the stream end, because the compressor may
    // still hold output after the last input byte.
    do
    {
        uint8_t output[kPendingSize];
        uint8_t* nextOut = output;
        uint32_t availOut = kPendingSize;
        result = m_pBzip2->Compress(nextIn, availIn, nextOut, availOut, finish);
        m_Message.insert(m_Message.end(), output, output + (kPendingSize - availOut));
    } while (result >= 0 && (finish ? result != CCompressBase::kStreamEnd : availIn > 0));
    if (result < 0)
        m_bFailed = true;
    return result >= 0;
}

bool CNetworkSerialize::WriteToStream(const void* src, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (!m_bOpen || !m_bWrite || bytes < 0 || (bytes > 0 && !src))
        return false;
    const uint8_t* source = static_cast<const uint8_t*>(src);
    const uint32_t n = static_cast<uint32_t>(bytes);
    if (m_pBzip2)
    {
        bool ok = true;
        // At most 1023 bytes wait here. With 1000 pending, a write of 30 first compresses the 1000
        // and then leaves 30 waiting; a write of 2000 skips the pending area, but only after the
        // older bytes have gone, which keeps the order.
        if (n + static_cast<uint32_t>(m_PendingCount) > kPendingSize - 1)
        {
            if (m_PendingCount > 0)
                ok = CompressBlock(m_Pending, static_cast<uint32_t>(m_PendingCount), false);
            m_PendingCount = 0;
            if (n > kPendingSize - 1)
            {
                ok = CompressBlock(source, n, false) && ok;
                m_Position += static_cast<int>(n);
                return ok;
            }
        }
        if (n > 0)
            std::memcpy(m_Pending + m_PendingCount, source, n);
        m_PendingCount += static_cast<int>(n);
        m_Position += static_cast<int>(n);
        return ok;
    }
    if (m_Message.size() + n > size_t(INT_MAX))
        return false;
    // Without a compressor, m_PendingCount is the payload length so far: header 7, 10 bytes
    // written and 5 new ones give a size of 22, with the copy going to offset 17.
    m_Message.resize(size_t(m_HeaderSize) + size_t(m_PendingCount) + n);
    if (n > 0)
        std::memcpy(m_Message.data() + m_HeaderSize + m_PendingCount, source, n);
    m_PendingCount += static_cast<int>(n);
    m_Position += static_cast<int>(n);
    return true;
}

bool CNetworkSerialize::EndCompression()
{
    if (!m_pBzip2)
        return !m_bFailed;
    bool ok = !m_bFailed;
    if (m_bWrite)
    {
        // Read before CompressBlock, which sets the flag itself.
        const bool firstFlush = !m_bFlushed;
        const uint32_t payload = static_cast<uint32_t>(m_PendingCount);
        ok = CompressBlock(m_Pending, payload, true) && ok;
        m_pBzip2.reset();
        // The whole payload is still in the pending area: keep whichever
        // form is smaller, unless raw bytes would look compressed.
        if (firstFlush && ok)
        {
            const size_t rawSize = size_t(m_HeaderSize) + payload;
            // A 20-byte payload behind a 7-byte header is 27 bytes raw; if compressing made the
            // message 50 bytes, it is cut back to the header and the raw bytes follow. A tie also
            // goes raw.
            if (m_Message.size() >= rawSize && !StartsWithSignature(m_Pending, payload))
            {
                m_Message.resize(static_cast<size_t>(m_HeaderSize));
                m_Message.insert(m_Message.end(), m_Pending, m_Pending + payload);
            }
        }
        m_PendingCount = 0;
    }
    // With the compressor gone, a second call, such as the one from CloseFile, only reports
    // whether anything failed.
    m_pBzip2.reset();
    return ok;
}

bool CNetworkSerialize::CloseFile()
{
    const bool ok = EndCompression();
    // The hash covers the payload in its final form, without the header. The m_bOpen test keeps a
    // repeated close from feeding it twice.
    if (m_bOpen && m_pHashFunction && m_Message.size() > size_t(m_HeaderSize))
        m_pHashFunction->Update(m_Message.data() + m_HeaderSize,
                                static_cast<int>(m_Message.size() - size_t(m_HeaderSize)));
    m_bOpen = false;
    return ok;
}

int CNetworkSerialize::ReadPlain(void* dest, int elementSize, int count)
{
    const int64_t size = static_cast<int64_t>(m_Message.size());
    const int64_t left = m_ReadPosition < size ? size - m_ReadPosition : 0;
    // Only whole elements are read: 10 bytes left and elements of 4 give 2, and the last 2 bytes
    // stay.
    if (elementSize > 0 && int64_t(elementSize) * count > left)
        count = static_cast<int>(left / elementSize);
    const int64_t bytes = int64_t(elementSize) * count;
    if (bytes > 0)
        std::memcpy(dest, m_Message.data() + m_ReadPosition, static_cast<size_t>(bytes));
    m_ReadPosition += static_cast<int>(bytes);
    m_Position += static_cast<int>(bytes);
    return count;
}

int CNetworkSerialize::ReadFromStream(void* dest, int elementSize, int count)
{
    const int64_t bytes = ByteCount(elementSize, count);
    if (!m_bOpen || m_bWrite || bytes < 0 || (bytes > 0 && !dest))
        return 0;
    if (!m_pBzip2)
        return ReadPlain(dest, elementSize, count);
    if (bytes == 0)
        return count;

    uint8_t* nextOut = static_cast<uint8_t*>(dest);
    uint32_t availOut = static_cast<uint32_t>(bytes);
    while (availOut > 0)
    {
        const size_t size = m_Message.size();
        const size_t position = std::min(size, static_cast<size_t>(m_ReadPosition));
        const uint8_t* nextIn = m_Message.data() + position;
        uint32_t availIn = static_cast<uint32_t>(size - position);
        const uint32_t inBefore = availIn;
        const uint32_t outBefore = availOut;
        const int result = m_pBzip2->Decompress(nextIn, availIn, nextOut, availOut);
        // The decompressor may leave input unused; counting only what it took lets the next call
        // resume at the right byte.
        m_ReadPosition = static_cast<int>(position + (inBefore - availIn));
        if (result == CCompressBase::kWrongFormat)
        {
            // The payload carried the signature but is not a bzip2 stream, so it is read again as
            // raw bytes from its start.
            m_pBzip2.reset();
            m_ReadPosition = m_HeaderSize;
            return ReadPlain(dest, elementSize, count);
        }
        if (result < 0)
        {
            DebugPrintf("CNetworkSerialize: the compressed payload is damaged\n");
            return 0;
        }
        if (availOut == 0)
            break;
        // The stream ended, or the input is used up and nothing more came out:
        // what was decoded is still the caller's, in whole elements.
        if (result == CCompressBase::kStreamEnd || (availIn == inBefore && availOut == outBefore))
            break;
    }
    const int64_t decoded = bytes - availOut;
    m_Position += static_cast<int>(decoded);
    // A partial element is not counted, though m_Position includes its bytes: 10 bytes decoded for
    // 4-byte elements return 2. elementSize cannot be 0 here, since empty requests returned
    // earlier.
    return static_cast<int>(decoded / elementSize);
}
