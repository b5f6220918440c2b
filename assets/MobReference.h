#pragma once

#include <cstdint>
#include <string>

class CFileIOStream;

// A reference to a whole file, a byte range of a file, or one entry of a mob
// archive (by entry index and kind). Resolving finds the offset and size of
// what it points at; a target found missing is not looked up again.
class CMobReference
{
public:
    CMobReference() = default;
    CMobReference(const char* name, int32_t index, int32_t kind) { Set(name, index, kind); }

    void Set(const char* name, int32_t index, int32_t kind) { SetEntry(name, index, kind); }
    void SetEntry(const char* name, int32_t index, int32_t kind);
    void SetFileRange(const char* name, uint32_t offset, uint32_t size);

    bool Resolve();
    // The resolved offset, or 0xFFFFFFFF when unresolved.
    uint32_t GetOffset();
    // Opens the file for reading at the data; false when unresolved or the
    // file does not open or seek.
    bool OpenStream(CFileIOStream& stream);
    // The data in a block of LoadFileShared (release with FreeFileBuffer), or
    // null when unresolved.
    uint8_t* LoadData(uint32_t* size);
    // Replaces the whole file (index -1) or the entry in its archive.
    bool WriteData(const void* bytes, uint32_t count);

    const std::string& GetFileName() const { return m_FileName; }
    int32_t GetIndex() const { return m_Index; }
    int32_t GetKind() const { return m_Kind; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetRawOffset() const { return m_Offset; }
    bool HasTarget() const { return m_bTarget; }
    bool IsResolved() const { return m_bResolved; }

private:
    std::string m_FileName;
    int32_t m_Index = -1;
    int32_t m_Kind = -1;
    uint32_t m_Offset = 0;
    uint32_t m_Size = 0;
    bool m_bTarget = false;
    bool m_bResolved = false;
};
