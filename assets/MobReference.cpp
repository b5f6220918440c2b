/*
 * Finds where a piece of file data lies, then opens, loads or replaces it. Setting a target only
 * notes it; the reading calls run Resolve first, which works out offset and size once and keeps
 * them while m_bResolved is set. A failed lookup clears m_bTarget, so later calls fail at once
 * until a setter or WriteData marks the target again.
 */
#include "assets/MobReference.h"

#include "assets/MobFile.h"
#include "core/FileIOStream.h"
#include "core/Files.h"

#include <vector>

void CMobReference::SetEntry(const char* name, int32_t index, int32_t kind)
{
    m_FileName = name ? name : "";
    m_Index = index;
    m_Kind = kind;
    m_Offset = 0;
    m_Size = 0;
    m_bTarget = true;
    m_bResolved = false;
}

// A range counts as resolved from the start: its offset and size are taken as given, and the file
// is not looked at until it is opened or loaded.
void CMobReference::SetFileRange(const char* name, uint32_t offset, uint32_t size)
{
    m_FileName = name ? name : "";
    m_Index = -1;
    m_Kind = -1;
    m_Offset = offset;
    m_Size = size;
    m_bTarget = true;
    m_bResolved = true;
}

bool CMobReference::Resolve()
{
    if (!m_bTarget)
    {
        m_bResolved = false;
        return false;
    }
    if (m_bResolved)
        return true;
    bool found = false;
    if (m_Size != 0)
        found = uint64_t(GetFileSizeByName(m_FileName.c_str())) >= uint64_t(m_Offset) + m_Size;
    else if (m_Index == -1)
    {
        m_Offset = 0;
        m_Size = GetFileSizeByName(m_FileName.c_str());
        // A size of 0 counts as not found, so an empty file does not resolve.
        found = m_Size != 0;
    }
    else
    {
        int32_t counter = 0;
        found = FindMobfileRecord(m_FileName.c_str(), m_Index, m_Kind, m_Offset, m_Size, counter);
    }
    m_bResolved = found;
    if (!found)
        m_bTarget = false;
    return found;
}

uint32_t CMobReference::GetOffset()
{
    return Resolve() ? m_Offset : 0xFFFFFFFFu;
}

bool CMobReference::OpenStream(CFileIOStream& stream)
{
    if (!Resolve())
        return false;
    if (!stream.OpenFile(m_FileName.c_str(), false))
        return false;
    if (m_Offset != 0 && m_Offset != 0xFFFFFFFFu &&
        !stream.Seek(int(m_Offset), CIOStream::kSeekStart))
    {
        stream.CloseFile();
        return false;
    }
    return true;
}

uint8_t* CMobReference::LoadData(uint32_t* size)
{
    if (!Resolve())
        return nullptr;
    return LoadFileShared(m_FileName.c_str(), size, m_Offset, int(m_Size));
}

bool CMobReference::WriteData(const void* bytes, uint32_t count)
{
    bool ok;
    if (m_Index == -1)
        ok = SaveFile(m_FileName.c_str(), bytes, count, 0, true, true);
    else
    {
        const std::vector<int32_t> kinds{m_Kind};
        ok = UpdateMobfile(m_FileName.c_str(), {static_cast<const uint8_t*>(bytes)}, {count},
                           {m_Index}, nullptr, &kinds);
    }
    // The entry's offset and size (and a whole file's size) change with the
    // data: a size kept from before would be checked against the new file
    // and give the old range, or disable the reference when the file shrank.
    m_bResolved = false;
    m_bTarget = true;
    m_Size = 0;
    m_Offset = 0;
    // Looks the data up again even after a failed write, so the reference describes what the file
    // now holds.
    Resolve();
    return ok;
}
