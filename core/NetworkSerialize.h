#pragma once

#include "core/IOStream.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBZ2Compressor;

// A stream over one session message: a reserved header gap (the object
// message header, filled in by the session) followed by the payload, which
// may be bzip2-compressed. A small payload that compression does not shrink
// is sent raw, and a raw payload never starts with the bzip2 signature, so
// the reader tells the two apart by that signature.
class CNetworkSerialize : public CIOStream
{
public:
    explicit CNetworkSerialize(bool compress);
    ~CNetworkSerialize() override;

    void SetHeaderSize(int size) { m_HeaderSize = size < 0 ? 0 : size; }
    int GetHeaderSize() const { return m_HeaderSize; }

    bool OpenFile(const char* name, bool write) override;
    bool CloseFile() override;
    bool EndCompression() override;
    int ReadFromStream(void* dest, int elementSize, int count) override;
    bool WriteToStream(const void* src, int elementSize, int count) override;
    int GetSize() override { return static_cast<int>(m_Message.size()); }

    // Reading: appends a received message, a record whose first field is its
    // u16 total size (header included). Null does nothing.
    void AttachMessage(const void* message);
    // The message: header gap, then the payload.
    const std::vector<uint8_t>& GetMessageBytes() const { return m_Message; }

private:
    static constexpr int kPendingSize = 1024;

    bool CompressBlock(const uint8_t* bytes, uint32_t count, bool finish);
    int ReadPlain(void* dest, int elementSize, int count);

    std::unique_ptr<CBZ2Compressor> m_pBzip2;
    bool m_bCompress;
    bool m_bFlushed = false;
    uint8_t m_Pending[kPendingSize];
    int m_PendingCount = 0;
    std::vector<uint8_t> m_Message;
    int m_ReadPosition = 0;
    int m_HeaderSize = 7;
    bool m_bFailed = false;
};
