/*
 * Describes records built from other definitions and carries the operations on a record value over
 * to its members. AddMember fills m_Members; GetLayout turns that list into byte offsets and word
 * counts, and InitValue, DestroyValue and the readers find the members through it. Text is read by
 * key, so entry order is free, while the binary form depends on member order. Add the members
 * before making values, since one more member changes the size that existing values were built
 * with.
 */
#include "assets/MultiParamDef.h"

#include "assets/ParamTextReader.h"
#include "core/Crc32.h"
#include "core/PropertyText.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>
#include <typeinfo>

CMultiParamDef::CMultiParamDef(const char* typeName) : CParamDef(kTypeRecord, typeName) {}

// The first check needs no lock. If it fails, the check is repeated under the lock, as another
// thread may have built the layout meanwhile. A nested record's GetDataSize takes that record's
// own lock, so a record must not contain itself.
const CMultiParamDef::Layout& CMultiParamDef::GetLayout() const
{
    const uint64_t version = s_LayoutVersion.load(std::memory_order_acquire);
    const Layout* layout = m_pLayout.load(std::memory_order_acquire);
    if (layout && layout->version == version)
        return *layout;
    std::lock_guard<std::mutex> lock(m_LayoutLock);
    layout = m_pLayout.load(std::memory_order_acquire);
    if (layout && layout->version == version)
        return *layout;
    auto made = std::make_unique<Layout>();
    // Stamped with the version read before the members were walked: if a record grows during the
    // walk, the stamp is already out of date and the next call builds again.
    made->version = version;
    const size_t count = m_Members.size();
    made->offsets.resize(count + 1);
    made->memberWords.resize(count);
    uint32_t offset = 0;
    // Only a plain, non-empty CMultiParamDef starts at 0; a derived record starts at -1 and the
    // sum below keeps it there. One member that is not a run of words has the same effect.
    int64_t words = count > 0 && typeid(*this) == typeid(CMultiParamDef) ? 0 : -1;
    for (size_t i = 0; i < count; ++i)
    {
        const CParamDef* def = m_Members[i].m_pDef;
        made->offsets[i] = offset;
        offset += def->GetDataSize();
        const int32_t memberWords = def->GetBinaryWordCount();
        made->memberWords[i] = memberWords;
        // Values that are just words own nothing.
        if (memberWords <= 0)
            made->owning.push_back(static_cast<uint32_t>(i));
        words = memberWords > 0 && words >= 0 ? words + memberWords : -1;
    }
    // A Number followed by an Orientation gives offsets 0 and 4, then 52 as this closing entry,
    // with 1 + 12 = 13 words.
    made->offsets[count] = offset;
    made->dataSize = offset;
    made->words = words > 0 && words <= INT32_MAX ? static_cast<int32_t>(words) : -1;
    layout = made.get();
    m_Layouts.push_back(std::move(made));
    // Published last and with release order, so a thread that loads the pointer without the lock
    // sees the finished layout.
    m_pLayout.store(layout, std::memory_order_release);
    return *layout;
}

void CMultiParamDef::AddMember(CParamDef* def, const char* name, const char* help, uint8_t flags)
{
    if (!def)
    {
        // A misspelt type name in a record's constructor: leaving the member
        // out keeps every record operation safe.
        DebugPrintf("CMultiParamDef: Member %s of %s has no definition!\n", name ? name : "",
                    GetTypeName());
        return;
    }
    // File (14) and StringTableID (20) texts have codes of their own.
    if (m_Members.empty() && def->GetTypeCode() == kTypeString)
        m_DisplayMember = 0;
    m_Members.push_back({def, name ? name : "", help ? help : "", flags});
    // Follows the push_back: raised earlier, a layout could be stamped with the new version while
    // still lacking the member.
    s_LayoutVersion.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t CMultiParamDef::GetNumMembers(const void*) const
{
    return static_cast<uint32_t>(m_Members.size());
}

CParamDef* CMultiParamDef::GetMemberDef(const void*, uint32_t index) const
{
    return m_Members[index].m_pDef;
}

uint32_t CMultiParamDef::GetMemberOffset(uint32_t index) const
{
    const Layout& layout = GetLayout();
    return layout.offsets[std::min<size_t>(index, m_Members.size())];
}

void* CMultiParamDef::GetMemberData(void* value, uint32_t index) const
{
    return ParamOffset(value, GetMemberOffset(index));
}

uint8_t CMultiParamDef::GetMemberFlags(const void*, uint32_t index) const
{
    return m_Members[index].m_Flags;
}

uint32_t CMultiParamDef::GetDataSize() const
{
    return GetLayout().dataSize;
}

void CMultiParamDef::InitValue(void* value) const
{
    const Layout& layout = GetLayout();
    for (size_t i = 0; i < m_Members.size(); ++i)
        m_Members[i].m_pDef->InitValue(ParamOffset(value, layout.offsets[i]));
}

// Visits just the members listed as owning. A member with a positive word count is passed over, so
// such a definition must not need its DestroyValue called.
void CMultiParamDef::DestroyValue(void* value) const
{
    const Layout& layout = GetLayout();
    for (const uint32_t i : layout.owning)
        m_Members[i].m_pDef->DestroyValue(ParamOffset(value, layout.offsets[i]));
}

const char* CMultiParamDef::GetMemberHelp(const void*, uint32_t index) const
{
    return m_Members[index].m_Help.c_str();
}

// The opening brace gets no tabs because a nested record's brace follows its key on the same line.
// At level 0, a Number member Scale holding 1.5 gives one line between the braces: a tab and
// "Scale = 1.50000000".
void CMultiParamDef::WriteValueText(void* value, std::string& text, int level) const
{
    text += "{\r\n";
    uint32_t offset = 0;
    for (const Member& member : m_Members)
    {
        AppendParamTabs(text, level + 1);
        text += member.m_Name;
        text += " = ";
        member.m_pDef->WriteValueText(ParamOffset(value, offset), text, level + 1);
        text += "\r\n";
        offset += member.m_pDef->GetDataSize();
    }
    AppendParamTabs(text, level);
    text += '}';
}

void CMultiParamDef::ReadValueText(void* value, const char* text) const
{
    CParamTextReader reader(text);
    reader.ReadWhole(*this, value);
}

void CMultiParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    // The definition's own InitValue, so a derived record's defaults apply.
    if (!reader.IsFresh())
    {
        // Destroying comes first so that owned data is released before InitValue overwrites the
        // pointers to it. Starting from defaults means a member absent from the text does not keep
        // its old value.
        DestroyValue(value);
        InitValue(value);
    }
    const size_t count = m_Members.size();
    if (count == 0)
        return;

    // Each member's key is its first entry, so the order in the text is free
    // and keys naming no member are passed over. Written records hold the
    // members in order: the next member is tried first.
    const uint32_t* offsets = GetLayout().offsets.data();
    constexpr size_t kInline = 64;
    bool inlineRead[kInline] = {};
    std::vector<uint8_t> heapRead;
    bool* read = inlineRead;
    if (count > kInline)
    {
        heapRead.resize(count);
        read = reinterpret_cast<bool*>(heapRead.data());
    }

    size_t next = 0;
    auto named = [&](size_t i, const char* key, size_t length)
    {
        const std::string& name = m_Members[i].m_Name;
        return CParamTextReader::SameKey(key, length, name.data(), name.size());
    };
    reader.ReadEntries(
        [&](const char* key, size_t length)
        {
            // With members Name, Size, Kind and keys Name, Kind, Size: Name matches at once, Kind
            // misses Size and is found by the scan, which moves next to 3, so Size needs a scan as
            // well.
            size_t i = next;
            if (i >= count || !named(i, key, length))
                for (i = 0; i < count && !named(i, key, length); ++i)
                {
                }
            if (i >= count || read[i])
                return false;
            read[i] = true;
            next = i + 1;
            const Member& member = m_Members[i];
            reader.ReadValue(*member.m_pDef, ParamOffset(value, offsets[i]), member.m_Name.c_str());
            return true;
        });
}

void CMultiParamDef::AppendMemberLabel(const void*, uint32_t index, std::string& text) const
{
    text += m_Members[index].m_Name;
    text += ": ";
}

void CMultiParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const size_t before = text.size();
    if (m_DisplayMember >= 0 && static_cast<size_t>(m_DisplayMember) < m_Members.size())
    {
        const uint32_t index = static_cast<uint32_t>(m_DisplayMember);
        m_Members[index].m_pDef->AppendDisplayText(ParamOffset(value, GetMemberOffset(index)),
                                                   text);
    }
    // Covers both a record without a display member and one whose display text is empty.
    if (text.size() == before)
    {
        text += '<';
        text += GetTypeName();
        text += '>';
    }
}

const char* CMultiParamDef::GetEditorPanelName() const
{
    return nullptr;
}

int CMultiParamDef::Compare(const void* a, const void* b, const CParamDef* sortDefinition) const
{
    if (m_SortMember < 0 || static_cast<size_t>(m_SortMember) >= m_Members.size())
        return 0;
    const uint32_t index = static_cast<uint32_t>(m_SortMember);
    const uint32_t offset = GetMemberOffset(index);
    const CParamDef* def = m_Members[index].m_pDef;
    if (sortDefinition == this)
        return def->Compare(ParamOffset(a, offset), ParamOffset(b, offset), sortDefinition);
    // Otherwise b is a search key of the sort member's type.
    return def->Compare(ParamOffset(a, offset), b, sortDefinition);
}

void CMultiParamDef::HashDefinition(uint32_t& crc) const
{
    // Member types and names only: the record's own class and type names do
    // not take part, nor do help texts, flags or defaults.
    for (const Member& member : m_Members)
    {
        member.m_pDef->HashDefinition(crc);
        // The CRC runs on from one member to the next, so their order counts, and so does the
        // letter case of names even though text keys ignore it.
        crc = UpdateCrc32(crc, member.m_Name.data(), static_cast<int>(member.m_Name.size()));
    }
}

bool CMultiParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    const Layout& layout = GetLayout();
    const size_t count = m_Members.size();
    for (size_t i = 0; i < count;)
    {
        const CParamDef* def = m_Members[i].m_pDef;
        void* member = ParamOffset(value, layout.offsets[i]);
        if (write || layout.memberWords[i] <= 0)
        {
            if (!def->SerializeBinary(member, stream, write))
                return false;
            ++i;
            continue;
        }
        // Members that are runs of words lie one after another in the value
        // as in the data: read them with one transfer.
        size_t end = i + 1;
        while (end < count && layout.memberWords[end] > 0)
            ++end;
        // offsets has an entry past the last member, so end may equal count. Word counts 1, 12, -1
        // with offsets 0, 4, 52 give a first run of 52 / 4 = 13 words.
        const uint32_t runWords = (layout.offsets[end] - layout.offsets[i]) / 4;
        const uint32_t got = ReadParamWords(member, runWords, stream);
        if (got < runWords)
        {
            // As member by member: those read whole keep their data, the
            // rest stay as they were (zero).
            uint32_t whole = 0;
            // With counts 1 and 12 and 5 words received, whole ends at 1: the first member stays,
            // and the 12 words of the second are cleared, including the 4 that arrived.
            for (size_t m = i; m < end && whole + uint32_t(layout.memberWords[m]) <= got; ++m)
                whole += uint32_t(layout.memberWords[m]);
            std::memset(ParamOffset(member, size_t(whole) * 4), 0, size_t(runWords - whole) * 4);
            return false;
        }
        i = end;
    }
    return true;
}

int32_t CMultiParamDef::GetBinaryWordCount() const
{
    return GetLayout().words;
}

int32_t CMultiParamDef::FindMember(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_Members.size(); ++i)
        if (strcasecmp(m_Members[i].m_Name.c_str(), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}
