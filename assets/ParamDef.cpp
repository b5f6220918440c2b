#include "assets/ParamDef.h"

#include "assets/ParamManager.h"
#include "assets/ParamTextReader.h"
#include "core/Crc32.h"
#include "core/IOStream.h"
#include "core/PropertyText.h"
#include "core/PropertyTokenizer.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

CParamDef::CParamDef(int32_t typeCode, const char* typeName)
    : m_TypeCode(typeCode), m_TypeName(typeName ? typeName : "")
{
}

CParamDef::~CParamDef() = default;

uint32_t CParamDef::GetNumMembers(const void*) const
{
    return 0;
}

CParamDef* CParamDef::GetMemberDef(const void*, uint32_t) const
{
    return nullptr;
}

void* CParamDef::GetMemberData(void*, uint32_t) const
{
    return nullptr;
}

uint8_t CParamDef::GetMemberFlags(const void*, uint32_t) const
{
    return 0;
}

void CParamDef::InitValue(void*) const {}

void CParamDef::DestroyValue(void*) const {}

const char* CParamDef::GetDescription(const void*) const
{
    return nullptr;
}

const char* CParamDef::GetMemberHelp(const void*, uint32_t) const
{
    return nullptr;
}

void CParamDef::WriteValueText(void*, std::string&, int) const {}

void CParamDef::ReadValueText(void*, const char*) const {}

void CParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    ReadValueText(value, reader.TakeText());
}

void CParamDef::AppendMemberLabel(const void*, uint32_t, std::string&) const {}

void CParamDef::AppendDisplayText(const void*, std::string&) const {}

const char* CParamDef::GetEditorPanelName() const
{
    return nullptr;
}

void CParamDef::CreateEditor(void*) {}

bool CParamDef::UpdateEditor(void*, float)
{
    return false;
}

bool CParamDef::RefreshAfterEdit(void*)
{
    return false;
}

bool CParamDef::HandleEditorEvent(void*, CInputEvent*)
{
    return false;
}

void CParamDef::CloseEditor(void*) {}

bool CParamDef::AllowsCameraControl() const
{
    return true;
}

bool CParamDef::ShowsMouseCursor() const
{
    return true;
}

void CParamDef::DrawEditorPanel(CRenderContext*, void*) {}

void CParamDef::DrawEditGizmo(CRenderContext* renderContext, void* value)
{
    const uint32_t count = GetNumMembers(value);
    for (uint32_t i = 0; i < count; ++i)
        if (CParamDef* member = GetMemberDef(value, i))
            member->DrawEditGizmo(renderContext, GetMemberData(value, i));
}

int CParamDef::Compare(const void*, const void*, const CParamDef*) const
{
    return 0;
}

void CParamDef::HashDefinition(uint32_t& crc) const
{
    const std::string name = GetClassNameText();
    crc = UpdateCrc32(crc, name.data(), static_cast<int>(name.size()));
}

std::string CParamDef::GetClassNameText() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string text = "class ";
    text += (status == 0 && plain) ? plain : mangled;
    std::free(plain);
    return text;
}

void* CParamDef::CreateValue() const
{
    void* value = ParamAlloc(GetDataSize());
    InitValue(value);
    return value;
}

void CParamDef::DeleteValue(void*& value) const
{
    if (!value)
        return;
    DestroyValue(value);
    ParamFree(value);
    value = nullptr;
}

void CParamDef::CollectValuesOfDef(void* value, const CParamDef* sought,
                                   std::vector<void*>& found) const
{
    if (this == sought)
        found.push_back(value);
    const uint32_t count = GetNumMembers(value);
    for (uint32_t i = 0; i < count; ++i)
        if (const CParamDef* member = GetMemberDef(value, i))
            member->CollectValuesOfDef(GetMemberData(value, i), sought, found);
}

uint32_t CParamDef::GetCheckValue() const
{
    return m_pManager ? m_pManager->GetCheckValue(this) : 0;
}

void* ParamAlloc(size_t bytes)
{
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        std::abort();
    return block;
}

void* ParamAllocZeroed(size_t bytes)
{
    void* block = std::calloc(bytes ? bytes : 1, 1);
    if (!block)
        std::abort();
    return block;
}

void ParamFree(void* block)
{
    std::free(block);
}

char* ParamDuplicateText(const char* text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(ParamAlloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

const char* ParamTextOf(const void* value)
{
    const char* text = ParamLoad<const char*>(value);
    return text ? text : "";
}

void ParamReplaceText(void* value, const char* text)
{
    char* copy = ParamDuplicateText(text);
    ParamFree(ParamLoad<char*>(value));
    ParamStore(value, copy);
}

void AppendParamFormat(std::string& text, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
    {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof(buffer))
        text.append(buffer, static_cast<size_t>(length));
    else
    {
        const size_t start = text.size();
        text.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[start], static_cast<size_t>(length) + 1, format, again);
        text.resize(start + static_cast<size_t>(length));
    }
    va_end(again);
}

void AppendParamTabs(std::string& text, int level)
{
    if (level > 0)
        text.append(static_cast<size_t>(level), '\t');
}

namespace
{
bool IsParamBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

float ParseParamNumber(const char* text)
{
    if (!text)
        return 0.0f;
    while (IsParamBlank(*text))
        ++text;
    // Only the decimal form counts: no hexadecimal, infinity or NaN words.
    const char* c = text;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    const char* digits = c;
    int mantissaDigits = 0;
    while (IsDigit(*c))
        ++c, ++mantissaDigits;
    if (*c == '.')
    {
        ++c;
        while (IsDigit(*c))
            ++c, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return 0.0f;
    bool exponentNegative = false;
    if (*c == 'e' || *c == 'E')
    {
        const char* e = c + 1;
        if (*e == '+' || *e == '-')
            exponentNegative = *e++ == '-';
        if (IsDigit(*e))
        {
            while (IsDigit(*e))
                ++e;
            c = e;
        }
    }
    double magnitude = 0.0;
    const auto result = std::from_chars(digits, c, magnitude);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = exponentNegative ? 0.0 : HUGE_VAL;
    else if (result.ec != std::errc())
        return 0.0f;
    // Beyond the float range the number is the largest float: an infinity
    // could not be written back as a number that reads the same.
    const float value = magnitude > double(FLT_MAX) ? FLT_MAX : static_cast<float>(magnitude);
    return negative ? -value : value;
}

double ParamTextNumber(float value)
{
    if (std::isnan(value))
        return 0.0;
    if (std::isinf(value))
        return value > 0.0f ? double(FLT_MAX) : -double(FLT_MAX);
    return double(value);
}

int32_t ParseParamInteger(const char* text)
{
    if (!text)
        return 0;
    while (IsParamBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    while (IsDigit(*text))
    {
        value = value * 10 + (*text++ - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

void AppendParamFloatGroup(std::string& text, const float* values, int count, const char* format)
{
    text += '(';
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text += ',';
        AppendParamFormat(text, format, ParamTextNumber(values[i]));
    }
    text += ')';
}

bool FindParamValueText(const char* text, const char* key, std::string& out)
{
    out.clear();
    if (!text || !key)
        return false;
    const char* position = nullptr;
    return ReadPropertyValue(text, key, out, position);
}

void ReadParamFloatGroups(const char* text, float* out, int groups, int perGroup)
{
    const int count = groups * perGroup;
    for (int i = 0; i < count; ++i)
        out[i] = 0.0f;
    if (!text)
        return;
    // Each group is "(" a "," b ... ")" and groups are joined by ",": the
    // k-th number of group g is token g * (2 * perGroup + 2) + 1 + 2k. The
    // separators themselves are not checked.
    const int groupTokens = 2 * perGroup + 2;
    const int lastToken = (groups - 1) * groupTokens + 2 * perGroup - 1;
    CPropertyTokenizer tokens(text, "(,)", "//", 256);
    for (int position = 0; position <= lastToken; ++position)
    {
        const char* token = tokens.NextToken();
        if (!*token)
            return;
        const int inGroup = position % groupTokens;
        if (inGroup % 2 == 1 && inGroup < 2 * perGroup)
            out[(position / groupTokens) * perGroup + inGroup / 2] = ParseParamNumber(token);
    }
}

bool SerializeParamWords(void* value, int count, CIOStream& stream, bool write)
{
    uint32_t words[16];
    if (count < 0 || count > 16)
        return false;
    std::memcpy(words, value, sizeof(uint32_t) * size_t(count));
    if (!SerializeUInt32Array(words, count, stream, write))
        return false;
    if (!write)
        std::memcpy(value, words, sizeof(uint32_t) * size_t(count));
    return true;
}

bool WriteParamBinaryText(const char* text, CIOStream& stream)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text) + 1;
    if (length > size_t(INT32_MAX))
        return false;
    uint32_t stored = static_cast<uint32_t>(length);
    return SerializeUInt32(&stored, stream, true) &&
           stream.WriteToStream(text, 1, static_cast<int>(length));
}

bool ReadParamBinaryText(CIOStream& stream, std::string& out, bool* haveLength, const char* owner)
{
    out.clear();
    if (haveLength)
        *haveLength = false;
    uint32_t length = 0;
    if (!SerializeUInt32(&length, stream, false))
        return false;
    if (haveLength)
        *haveLength = true;
    if (length == 0 || length > uint32_t(INT32_MAX))
    {
        DebugPrintf("%s: Text length %u in binary data is not valid\n", owner ? owner : "", length);
        return false;
    }
    // Read in pieces: the length comes from the data and the stream may hold
    // far less, so nothing beyond what arrives is allocated.
    constexpr uint32_t kPiece = 64 * 1024;
    uint32_t done = 0;
    while (done < length)
    {
        const uint32_t piece = std::min(kPiece, length - done);
        out.resize(done + piece);
        const int read = stream.ReadFromStream(&out[done], 1, static_cast<int>(piece));
        done += read > 0 ? static_cast<uint32_t>(read) : 0;
        if (read != static_cast<int>(piece))
        {
            out.resize(done);
            out.resize(std::strlen(out.c_str()));
            DebugPrintf("%s: Text of %u bytes cut short after %u\n", owner ? owner : "", length,
                        done);
            return false;
        }
    }
    // The text ends at its first NUL; the stored one should be the last byte.
    out.resize(std::strlen(out.c_str()));
    return true;
}
