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
    int Tell() override { return static_cast<int>(m_MemoryPosition); }
    int64_t GetRemainingBytes() override;

    // Switches to reading the given bytes from their start: copied into the
    // owned array (copy set) or read in place (the caller keeps them alive).
    // Null bytes leave the stream empty.
    void SetMemory(const void* bytes, int count, bool copy);
    const uint8_t* GetMemory() const;

private:
    std::vector<uint8_t> m_Bytes;
    const uint8_t* m_pExternal = nullptr;
    int m_ExternalSize = 0;
    uint32_t m_MemoryPosition = 0;
};
