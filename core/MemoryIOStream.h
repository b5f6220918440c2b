#pragma once

#include "core/IOStream.h"

#include <cstdint>
#include <vector>

// A stream over bytes in memory: an owned, growable array that is written
// and read back, or a caller's block read in place. Constructed empty and
// open for writing.
class CMemoryIOStream : public CIOStream
{
public:
    CMemoryIOStream();

    bool FillBuffer() override;
    bool FlushBuffer() override;
    int GetSize() override;
    bool OpenFile(const char* name, bool write) override;
    bool CloseFile() override;
    int ReadFromStream(void* dest, int elementSize, int count) override;
    bool WriteToStream(const void* src, int elementSize, int count) override;
    bool Seek(int offset, int origin) override;
    int Tell() override { return static_cast<int>(Position()); }
    int64_t GetRemainingBytes() override;

    // Switches to reading the given bytes from their start: copied into the
    // owned array (copy set) or read in place (the caller keeps them alive).
    // Null bytes leave the stream empty.
    void SetMemory(const void* bytes, int count, bool copy);
    const uint8_t* GetMemory() const;

private:
    // The byte offset of the next transfer (header block included). While
    // reading, the unread bytes are lent to CIOStream::ReadElements, so the
    // lent cursor holds the offset then.
    uint32_t Position() const;
    // Moves to an offset and lends the bytes from there when reading.
    void SetPosition(uint32_t position);

    std::vector<uint8_t> m_Bytes;
    const uint8_t* m_pExternal = nullptr;
    int m_ExternalSize = 0;
    uint32_t m_MemoryPosition = 0;
};
