#pragma once

#include <cstdint>
#include <cstring>
#include <string>

class CGenericHashFunction;

// The engine's binary stream. One object serves reading or writing, chosen
// when it is opened; transfers in the other direction are refused. Counts of
// payload bytes transferred are kept in the position; an attached hash
// function sees every byte that passes. Failures are return values: a
// transfer answers the elements moved (reading) or false (writing), and
// closing a written stream answers whether everything reached its target.
class CIOStream
{
public:
    // Seek origins.
    static constexpr int kSeekCurrent = 0;
    static constexpr int kSeekStart = 1; // the first payload byte, after the header block
    static constexpr int kSeekEnd = 2;

    CIOStream() = default;
    CIOStream(const CIOStream&) = delete;
    CIOStream& operator=(const CIOStream&) = delete;

    // Loads the header block from the start of the data (reading).
    virtual bool FillBuffer() { return false; }
    // Writes the header block back over the start of the data (writing).
    virtual bool FlushBuffer() { return false; }
    virtual ~CIOStream();
    virtual bool SetBufferSize(int size);
    virtual bool SetBufferData(const void* bytes, int count);
    virtual uint8_t* GetBuffer() { return m_pHeaderBlock; }
    virtual int GetSize() { return 0; }
    virtual bool OpenFile(const char* name, bool write);
    // Closes the stream; false when data written through it may not have
    // reached its target (a failed flush, compressor or write).
    virtual bool CloseFile() = 0;
    // Completes a compressing stream; false when that failed.
    virtual bool EndCompression() { return true; }
    virtual int ReadFromStream(void* dest, int elementSize, int count);
    virtual bool WriteToStream(const void* src, int elementSize, int count);
    virtual bool Seek(int offset, int origin);
    virtual int Tell() { return m_Position; }
    // Payload bytes left to read, or -1 when the stream cannot tell (data
    // that is decompressed as it is read, a stream open for writing).
    virtual int64_t GetRemainingBytes() { return -1; }

    // Reads as ReadFromStream does. A stream that lends its unread bytes
    // (a memory stream being read) serves a request it holds whole right
    // here, without a virtual call: binary readers take a few bytes at a time.
    int ReadElements(void* dest, int elementSize, int count)
    {
        if (elementSize > 0 && count > 0 && dest && !m_pHashFunction)
        {
            const uint64_t bytes = uint64_t(elementSize) * uint64_t(count);
            if (bytes <= uint64_t(m_pLentEnd - m_pLentAt))
            {
                std::memcpy(dest, m_pLentAt, static_cast<size_t>(bytes));
                m_pLentAt += bytes;
                m_Position += static_cast<int>(bytes);
                return count;
            }
        }
        return ReadFromStream(dest, elementSize, count);
    }
    // As GetRemainingBytes, answered inline while bytes are lent.
    int64_t RemainingBytes()
    {
        return m_pLentAt ? int64_t(m_pLentEnd - m_pLentAt) : GetRemainingBytes();
    }

    void SetHashFunction(CGenericHashFunction* hash);
    CGenericHashFunction* GetHashFunction() const { return m_pHashFunction; }

    const std::string& GetName() const { return m_Name; }
    bool IsOpen() const { return m_bOpen; }
    bool IsWriting() const { return m_bWrite; }
    bool IsByteSwapped() const { return m_bByteSwap; }
    void SetByteSwap(bool swap) { m_bByteSwap = swap; }
    int GetBufferSize() const { return m_HeaderBlockSize; }

protected:
    // The bookkeeping after a transfer: the hash sees the bytes that really
    // moved, the position advances by the bytes the caller asked for.
    void RecordTransfer(const void* bytes, int64_t movedBytes, int64_t advanceBytes);
    // Byte count of elementSize x count, or -1 when either is negative or the
    // product does not fit the stream's 32-bit positions.
    static int64_t ByteCount(int elementSize, int count);

    std::string m_Name;
    CGenericHashFunction* m_pHashFunction = nullptr;
    uint8_t* m_pHeaderBlock = nullptr;
    int m_HeaderBlockSize = 0;
    int m_Position = 0;
    // The unread bytes a reading stream lends to ReadElements (both null when
    // it lends none). Reads through the window advance m_pLentAt and the
    // position; the stream takes its own position back from m_pLentAt.
    const uint8_t* m_pLentAt = nullptr;
    const uint8_t* m_pLentEnd = nullptr;
    bool m_bHeaderBlockFlag = false;
    bool m_bOpen = false;
    bool m_bWrite = false;
    bool m_bByteSwap = false;
};
