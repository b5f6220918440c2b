#include "assets/VectorParamDef.h"

#include "assets/ParamTextReader.h"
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
bool ParseElementKey(const char* token, size_t length, uint32_t& index)
{
    if (length < 5 || !CParamTextReader::SameKey(token, 4, "Elem", 4))
        return false;
    const char* digits = token + 4;
    const size_t count = length - 4;
    if (count > 10 || (digits[0] == '0' && count > 1))
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + uint64_t(digits[i] - '0');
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
        // Elements that are just words own nothing.
        const size_t size = m_pElementDef->GetDataSize();
        if (m_pElementDef->GetBinaryWordCount() <= 0)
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
    CParamTextReader reader(text);
    reader.ReadWhole(*this, value);
}

void CVectorParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    DestroyValue(value);
    const CParamNestingLevel level;
    if (level.TooDeep())
    {
        DebugPrintf("CVectorParamDef: %s text nests deeper than %d levels; reading no elements\n",
                    GetTypeName(), kMaxParamNesting);
        reader.SkipValue();
        return;
    }

    // Elements are read where their entries stand, in text order, into an
    // array that grows with the elements actually present; the count is
    // checked against the text once its end is known.
    const size_t size = m_pElementDef->GetDataSize();
    bool haveCount = false;
    float number = 0.0f;
    uint32_t count = 0;
    void* read = nullptr; // elements read, in arrival order
    uint32_t numRead = 0;
    uint32_t capacity = 0;
    std::vector<uint32_t> indices; // of the elements read, once not in order
    bool inOrder = true;
    reader.ReadEntries(
        [&](const char* key, size_t length)
        {
            if (!haveCount && CParamTextReader::SameKey(key, length, "NumElements", 11))
            {
                haveCount = true;
                number = static_cast<float>(std::atof(reader.ReadValueAsText("NumElements")));
                // Elements beyond the count are passed over unread.
                count = !(number >= 1.0f)         ? 0
                        : number >= 4294967295.0f ? UINT32_MAX
                                                  : static_cast<uint32_t>(number);
                return true;
            }
            uint32_t index = 0;
            if (!ParseElementKey(key, length, index) || (haveCount && index >= count))
                return false;
            if (numRead == capacity)
            {
                // Every entry takes a few characters: what is left of the
                // text bounds how many more can follow.
                uint64_t grown = capacity == 0 ? kFirstReadChunk : uint64_t(capacity) * 2;
                if (haveCount && capacity == 0)
                    grown = std::min<uint64_t>(count, reader.GetRemainingLength() / 6 + 1);
                grown = std::max<uint64_t>(grown, numRead + 1);
                void* larger = std::realloc(read, grown * std::max<size_t>(size, 1));
                if (!larger)
                    std::abort();
                read = larger;
                capacity = static_cast<uint32_t>(grown);
            }
            void* element = ParamOffset(read, size_t(numRead) * size);
            m_pElementDef->InitValue(element);
            reader.ReadValue(*m_pElementDef, element, "Elem", index);
            if (inOrder && index != numRead)
            {
                inOrder = false;
                indices.resize(numRead);
                for (uint32_t i = 0; i < numRead; ++i)
                    indices[i] = i;
            }
            if (!inOrder)
                indices.push_back(index);
            ++numRead;
            return true;
        });

    // A negative or unreadable count means no elements. Every element the
    // writer lays out takes more than one character, so a count beyond the
    // text's length is corrupt rather than a vector of defaults.
    const size_t textLength = reader.GetValueLength();
    if (number >= 1.0f && double(number) > double(textLength))
    {
        DebugPrintf("CVectorParamDef: NumElements %.0f of %s is more than the text holds, "
                    "reading no elements\n",
                    double(number), GetTypeName());
        count = 0;
    }
    if (count == 0)
    {
        for (uint32_t i = 0; i < numRead; ++i)
            m_pElementDef->DestroyValue(ParamOffset(read, size_t(i) * size));
        std::free(read);
        return;
    }

    uint32_t missing = 0;
    uint32_t firstMissing = 0;
    void* array = nullptr;
    if (inOrder)
    {
        // Elements 0 to numRead - 1 stand in place; the rest take defaults.
        const uint32_t kept = std::min(numRead, count);
        for (uint32_t i = kept; i < numRead; ++i)
            m_pElementDef->DestroyValue(ParamOffset(read, size_t(i) * size));
        array = std::realloc(read, size_t(count) * std::max<size_t>(size, 1));
        if (!array)
            std::abort();
        for (uint32_t i = kept; i < count; ++i)
            m_pElementDef->InitValue(ParamOffset(array, size_t(i) * size));
        missing = count - kept;
        firstMissing = kept;
    }
    else
    {
        // The first entry of each index counts.
        array = ParamAlloc(size_t(count) * size);
        std::vector<bool> placed(count, false);
        for (uint32_t i = 0; i < numRead; ++i)
        {
            void* element = ParamOffset(read, size_t(i) * size);
            const uint32_t index = indices[i];
            if (index < count && !placed[index])
            {
                placed[index] = true;
                std::memcpy(ParamOffset(array, size_t(index) * size), element, size);
            }
            else
                m_pElementDef->DestroyValue(element);
        }
        std::free(read);
        for (uint32_t i = 0; i < count; ++i)
            if (!placed[i])
            {
                m_pElementDef->InitValue(ParamOffset(array, size_t(i) * size));
                if (missing++ == 0)
                    firstMissing = i;
            }
    }
    SetArray(value, array);
    SetCount(value, count);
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
    uint32_t count = 0;
    if (!SerializeUInt32(&count, stream, false))
        return false;
    if (count == 0)
        return true;
    // An empty vector past the limit nests nothing, as in the text form.
    if (level.TooDeep())
    {
        DebugPrintf("CVectorParamDef: %s data nests deeper than %d levels; refusing it\n",
                    GetTypeName(), kMaxParamNesting);
        return false;
    }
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

    // Elements whose binary form is a run of words are read a chunk at a
    // time; the chunks (and the array) grow with the data that arrives.
    const int32_t words = m_pElementDef->GetBinaryWordCount();
    // Every element with data takes at least a word of the stream, so when
    // the stream tells what it holds, that bounds the array at once.
    uint32_t firstChunk = std::min(count, kFirstReadChunk);
    const int64_t remaining = stream.RemainingBytes();
    if (remaining >= 0 && uint64_t(count) <= uint64_t(remaining) / 4)
        firstChunk = count;
    uint32_t capacity = 0;
    void* array = nullptr;
    for (uint32_t i = 0; i < count;)
    {
        if (i == capacity)
        {
            // The value always holds `capacity` destroyable elements: those
            // not read yet are zero bytes.
            const uint32_t grown =
                capacity == 0
                    ? firstChunk
                    : static_cast<uint32_t>(std::min<uint64_t>(count, uint64_t(capacity) * 2));
            void* larger =
                capacity == 0 ? std::calloc(grown, size) : std::realloc(array, grown * size);
            if (!larger)
                std::abort();
            if (capacity > 0)
                std::memset(ParamOffset(larger, capacity * size), 0, (grown - capacity) * size);
            array = larger;
            capacity = grown;
            SetArray(value, array);
            SetCount(value, capacity);
        }
        if (words > 0)
        {
            const uint32_t chunk = capacity - i;
            const uint64_t chunkWords = uint64_t(chunk) * uint32_t(words);
            if (chunkWords <= uint64_t(INT32_MAX / 4))
            {
                void* first = ParamOffset(array, size_t(i) * size);
                const uint32_t got = ReadParamWords(first, uint32_t(chunkWords), stream);
                if (got < chunkWords)
                {
                    // Elements read whole keep their data, the rest stay zero.
                    const uint32_t whole = got / uint32_t(words);
                    std::memset(ParamOffset(first, size_t(whole) * size), 0,
                                size_t(chunk - whole) * size);
                    DebugPrintf("CVectorParamDef: %s data ends or breaks at element %u of %u\n",
                                GetTypeName(), i + whole, count);
                    return false;
                }
                i += chunk;
                continue;
            }
        }
        if (!m_pElementDef->SerializeBinary(ParamOffset(array, i * size), stream, false))
        {
            DebugPrintf("CVectorParamDef: %s data ends or breaks at element %u of %u\n",
                        GetTypeName(), i, count);
            return false;
        }
        ++i;
    }
    return true;
}
