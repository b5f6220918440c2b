#include "assets/VectorParamDef.h"

#include "core/Crc32.h"
#include "core/IOStream.h"
#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace
{
std::string VectorTypeName(const CParamDef* elementDef)
{
    std::string name = elementDef ? elementDef->GetTypeName() : "";
    name += "Vector";
    return name;
}

// qsort_r's comparison: the element definition travels with the call, so
// sorts on several threads never share a "current" definition.
int CompareElements(const void* a, const void* b, void* context)
{
    const CParamDef* def = static_cast<const CParamDef*>(context);
    return def->Compare(a, b, def);
}

// Parses an element key "Elem<n>" (letter case ignored) as the writer spells
// it: decimal digits without leading zeros.
bool ParseElementKey(const char* token, uint32_t& index)
{
    if (strncasecmp(token, "Elem", 4) != 0)
        return false;
    const char* digits = token + 4;
    const size_t length = std::strlen(digits);
    if (length == 0 || length > 10 || (digits[0] == '0' && length > 1))
        return false;
    uint64_t value = 0;
    for (const char* c = digits; *c; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + uint64_t(*c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    index = static_cast<uint32_t>(value);
    return true;
}

// Elements are read into an array that grows with the data actually present,
// so a corrupt count cannot make the reader allocate more than about twice
// what the stream holds.
constexpr uint32_t kFirstReadChunk = 256;
// The most elements a vector of data-less elements may claim in binary data.
constexpr uint32_t kMaxEmptyElements = 65536;
} // namespace

CVectorParamDef::CVectorParamDef(CParamDef* elementDef)
    : CParamDef(kTypeVector, VectorTypeName(elementDef).c_str()), m_pElementDef(elementDef)
{
}

uint32_t CVectorParamDef::GetNumMembers(const void* value) const
{
    return GetCount(value);
}

CParamDef* CVectorParamDef::GetMemberDef(const void*, uint32_t) const
{
    return m_pElementDef;
}

void* CVectorParamDef::GetElement(const void* value, uint32_t index) const
{
    return ParamOffset(GetArray(value), size_t(index) * m_pElementDef->GetDataSize());
}

void* CVectorParamDef::GetMemberData(void* value, uint32_t index) const
{
    return GetElement(value, index);
}

uint32_t CVectorParamDef::GetDataSize() const
{
    return kDataSize;
}

void CVectorParamDef::InitValue(void* value) const
{
    SetCount(value, 0);
    SetArray(value, nullptr);
}

void CVectorParamDef::DestroyValue(void* value) const
{
    Clear(value);
}

void CVectorParamDef::Clear(void* value) const
{
    const uint32_t count = GetCount(value);
    void* array = GetArray(value);
    if (array)
    {
        const size_t size = m_pElementDef->GetDataSize();
        for (uint32_t i = 0; i < count; ++i)
            m_pElementDef->DestroyValue(ParamOffset(array, i * size));
        ParamFree(array);
    }
    SetCount(value, 0);
    SetArray(value, nullptr);
}

void CVectorParamDef::InsertElement(void* value, uint32_t position) const
{
    const uint32_t count = GetCount(value);
    if (count == UINT32_MAX)
        return;
    position = std::min(position, count);
    const size_t size = m_pElementDef->GetDataSize();
    void* old = GetArray(value);
    void* array = ParamAlloc((size_t(count) + 1) * size);
    if (old)
    {
        std::memcpy(array, old, position * size);
        std::memcpy(ParamOffset(array, (position + 1) * size), ParamOffset(old, position * size),
                    (count - position) * size);
    }
    m_pElementDef->InitValue(ParamOffset(array, position * size));
    ParamFree(old);
    SetArray(value, array);
    SetCount(value, count + 1);
}

void CVectorParamDef::RemoveElement(void* value, uint32_t position) const
{
    const uint32_t count = GetCount(value);
    if (position >= count)
        return;
    const size_t size = m_pElementDef->GetDataSize();
    void* old = GetArray(value);
    m_pElementDef->DestroyValue(ParamOffset(old, position * size));
    void* array = nullptr;
    if (count > 1)
    {
        array = ParamAlloc((size_t(count) - 1) * size);
        std::memcpy(array, old, position * size);
        std::memcpy(ParamOffset(array, position * size), ParamOffset(old, (position + 1) * size),
                    (count - position - 1) * size);
    }
    ParamFree(old);
    SetArray(value, array);
    SetCount(value, count - 1);
}

void CVectorParamDef::Sort(void* value) const
{
    const uint32_t count = GetCount(value);
    const size_t size = m_pElementDef->GetDataSize();
    if (count < 2 || size == 0)
        return;
    qsort_r(GetArray(value), count, size, CompareElements, m_pElementDef);
}

bool CVectorParamDef::FindSortedBounds(const void* value, const void* key, int32_t& below,
                                       int32_t& above) const
{
    const uint32_t count = GetCount(value);
    below = above = -1;
    if (count == 0)
        return false;
    uint32_t lower = 0;
    uint32_t upper = count;
    for (;;)
    {
        const uint32_t probe = lower + (upper - lower) / 2;
        const int order = m_pElementDef->Compare(GetElement(value, probe), key, m_pElementDef);
        if (order == 0)
        {
            below = above = static_cast<int32_t>(probe);
            return true;
        }
        if (probe == lower)
        {
            // Only the first element can compare greater here: the lower
            // bound moves only onto elements that compare less.
            if (order < 0)
            {
                below = static_cast<int32_t>(probe);
                above = probe + 1 < count ? static_cast<int32_t>(probe + 1) : -1;
            }
            else
            {
                below = -1;
                above = static_cast<int32_t>(probe);
            }
            return true;
        }
        if (order < 0)
            lower = probe;
        else
            upper = probe;
    }
}

int32_t CVectorParamDef::FindSorted(const void* value, const void* key) const
{
    int32_t below = -1, above = -1;
    if (!FindSortedBounds(value, key, below, above) || below != above)
        return -1;
    return below;
}

void CVectorParamDef::WriteValueText(void* value, std::string& text, int level) const
{
    if (m_bSorted)
        Sort(value);
    const uint32_t count = GetCount(value);
    text += "{\r\n";
    AppendParamTabs(text, level + 1);
    AppendParamFormat(text, "NumElements = %u\r\n", count);
    for (uint32_t i = 0; i < count; ++i)
    {
        AppendParamTabs(text, level + 1);
        AppendParamFormat(text, "Elem%u = ", i);
        m_pElementDef->WriteValueText(GetElement(value, i), text, level + 1);
        text += "\r\n";
    }
    AppendParamTabs(text, level);
    text += '}';
}

void CVectorParamDef::ReadValueText(void* value, const char* text) const
{
    DestroyValue(value);
    if (!text)
        return;
    const CParamNestingLevel level;
    if (level.TooDeep())
    {
        DebugPrintf("CVectorParamDef: %s text nests deeper than %d levels; reading no elements\n",
                    GetTypeName(), kMaxParamNesting);
        return;
    }
    const float number = ReadPropertyFloat(text, "NumElements", 0.0f);
    // A negative or unreadable count means no elements. Every element the
    // writer lays out takes more than one character, so a count beyond the
    // text's length is corrupt rather than a vector of defaults.
    const size_t length = std::strlen(text);
    uint32_t count = 0;
    if (number >= 1.0f)
    {
        if (double(number) > double(length))
        {
            DebugPrintf("CVectorParamDef: NumElements %.0f of %s is more than the text holds, "
                        "reading no elements\n",
                        double(number), GetTypeName());
            return;
        }
        count = static_cast<uint32_t>(number);
    }
    if (count == 0)
        return;

    const size_t size = m_pElementDef->GetDataSize();
    void* array = ParamAlloc(count * size);
    for (uint32_t i = 0; i < count; ++i)
        m_pElementDef->InitValue(ParamOffset(array, i * size));
    SetArray(value, array);
    SetCount(value, count);

    // Where each element's key stands, in text order: one pass over the
    // text instead of a search per element.
    std::vector<std::pair<uint32_t, const char*>> keys;
    ScanPropertyKeys(text,
                     [&](const char* token, const char* position)
                     {
                         uint32_t index = 0;
                         if (ParseElementKey(token, index) && index < count)
                             keys.emplace_back(index, position);
                         return true;
                     });
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const char* from = text;
    std::string elementText;
    uint32_t missing = 0;
    uint32_t firstMissing = 0;
    char key[24];
    auto next = keys.begin();
    for (uint32_t i = 0; i < count; ++i)
    {
        while (next != keys.end() && next->first < i)
            ++next;
        // Elements usually follow one another: the first key on from the
        // previous element's, else the first from the start.
        const char* position = nullptr;
        for (auto k = next; k != keys.end() && k->first == i; ++k)
            if (!position && k->second >= from)
                position = k->second;
        if (!position && next != keys.end() && next->first == i)
            position = next->second;
        std::snprintf(key, sizeof(key), "Elem%u", i);
        if (position && FindParamValueText(position, key, elementText))
        {
            m_pElementDef->ReadValueText(ParamOffset(array, i * size), elementText.c_str());
            from = position;
        }
        else if (missing++ == 0)
            firstMissing = i;
    }
    if (missing > 0)
        DebugPrintf("CVectorParamDef: %u Array Element(s) Missing, starting with %u\n", missing,
                    firstMissing);
    if (m_bSorted)
        Sort(value);
}

void CVectorParamDef::AppendMemberLabel(const void*, uint32_t index, std::string& text) const
{
    AppendParamFormat(text, "E%u = ", index);
}

void CVectorParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    AppendParamFormat(text, "%s Vector, Count = %u", m_pElementDef->GetTypeName(), GetCount(value));
}

const char* CVectorParamDef::GetEditorPanelName() const
{
    return "VectorEdit";
}

void CVectorParamDef::HashDefinition(uint32_t& crc) const
{
    m_pElementDef->HashDefinition(crc);
    const std::string name = GetClassNameText();
    crc = UpdateCrc32(crc, name.data(), static_cast<int>(name.size()));
}

bool CVectorParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    if (write)
    {
        uint32_t count = GetCount(value);
        if (!SerializeUInt32(&count, stream, true))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!m_pElementDef->SerializeBinary(GetElement(value, i), stream, true))
                return false;
        return true;
    }

    // Reading replaces whatever the value held (nothing, for the zero-filled
    // values the binary reader starts from).
    Clear(value);
    const CParamNestingLevel level;
    if (level.TooDeep())
    {
        DebugPrintf("CVectorParamDef: %s data nests deeper than %d levels; refusing it\n",
                    GetTypeName(), kMaxParamNesting);
        return false;
    }
    uint32_t count = 0;
    if (!SerializeUInt32(&count, stream, false))
        return false;
    if (count == 0)
        return true;
    const size_t size = m_pElementDef->GetDataSize();
    if (size == 0)
    {
        // Elements without data (records without members) read nothing, so
        // the data cannot vouch for their count; every later walk over the
        // elements (writing, copying) costs a step each.
        if (count > kMaxEmptyElements)
        {
            DebugPrintf("CVectorParamDef: %s claims %u elements without data (at most %u); "
                        "refusing it\n",
                        GetTypeName(), count, kMaxEmptyElements);
            return false;
        }
        SetCount(value, count);
        return true;
    }

    uint32_t capacity = 0;
    void* array = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i == capacity)
        {
            // The value always holds `capacity` destroyable elements: those
            // not read yet are zero bytes.
            const uint32_t grown =
                capacity == 0
                    ? std::min(count, kFirstReadChunk)
                    : static_cast<uint32_t>(std::min<uint64_t>(count, uint64_t(capacity) * 2));
            void* larger = std::realloc(array, grown * size);
            if (!larger)
                std::abort();
            std::memset(ParamOffset(larger, capacity * size), 0, (grown - capacity) * size);
            array = larger;
            capacity = grown;
            SetArray(value, array);
            SetCount(value, capacity);
        }
        if (!m_pElementDef->SerializeBinary(ParamOffset(array, i * size), stream, false))
        {
            DebugPrintf("CVectorParamDef: %s data ends or breaks at element %u of %u\n",
                        GetTypeName(), i, count);
            return false;
        }
    }
    return true;
}
