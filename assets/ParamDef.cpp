/*
 * Supplies the base behaviour of parameter definitions and the memory, text and binary helpers
 * that concrete definitions build on. A definition describes values held elsewhere: callers pass a
 * value pointer, and the base versions act as a leaf with no members, no text and nothing to
 * release. Editor calls go by type code to a handler in g_EditHandlers and fall back to a neutral
 * result when none is installed. Text numbers are parsed without regard to locale, and binary
 * texts are stored as a length that counts the NUL, followed by the bytes.
 */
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
#include <array>
#include <atomic>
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

namespace
{
// Installed on the main thread while loader threads may destroy definitions,
// so every slot is atomic.
constinit std::array<std::atomic<CParamEditHandler*>, CParamDef::kNumTypeCodes> g_EditHandlers{};
} // namespace

// Runs after the derived parts are gone, so the handler may use the definition's address and type
// code but reaches only the base versions of its virtual methods.
CParamDef::~CParamDef()
{
    if (CParamEditHandler* handler = GetEditHandler(m_TypeCode))
        handler->ForgetDefinition(*this);
}

void CParamDef::SetEditHandler(int32_t typeCode, CParamEditHandler* handler)
{
    if (typeCode >= 0 && typeCode < kNumTypeCodes)
        g_EditHandlers[size_t(typeCode)] = handler;
}

CParamEditHandler* CParamDef::GetEditHandler(int32_t typeCode)
{
    return typeCode >= 0 && typeCode < kNumTypeCodes ? g_EditHandlers[size_t(typeCode)].load()
                                                     : nullptr;
}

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

// Lets a definition that reads from plain text override ReadValueText alone: the text is taken
// from the reader and handed on.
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

void CParamDef::CreateEditor(void* value)
{
    if (CParamEditHandler* handler = GetEditHandler(m_TypeCode))
        handler->CreateEditor(*this, value);
}

bool CParamDef::UpdateEditor(void* value, float seconds)
{
    // Loaded once and kept: a second look at the slot could find that the handler had been changed
    // between the test and the call.
    CParamEditHandler* handler = GetEditHandler(m_TypeCode);
    return handler && handler->UpdateEditor(*this, value, seconds);
}

bool CParamDef::RefreshAfterEdit(void* value)
{
    CParamEditHandler* handler = GetEditHandler(m_TypeCode);
    return handler && handler->RefreshAfterEdit(*this, value);
}

bool CParamDef::HandleEditorEvent(void* value, CInputEvent* event)
{
    CParamEditHandler* handler = GetEditHandler(m_TypeCode);
    return handler && handler->HandleEditorEvent(*this, value, event);
}

void CParamDef::CloseEditor(void* value)
{
    if (CParamEditHandler* handler = GetEditHandler(m_TypeCode))
        handler->CloseEditor(*this, value);
}

// Without a handler the answer is yes, the same as the handler base class gives, so a type with no
// editor of its own does not block the camera.
bool CParamDef::AllowsCameraControl() const
{
    CParamEditHandler* handler = GetEditHandler(m_TypeCode);
    return !handler || handler->AllowsCameraControl(*this);
}

bool CParamDef::ShowsMouseCursor() const
{
    CParamEditHandler* handler = GetEditHandler(m_TypeCode);
    return !handler || handler->ShowsMouseCursor(*this);
}

void CParamDef::DrawEditorPanel(CRenderContext* renderContext, void* value)
{
    if (CParamEditHandler* handler = GetEditHandler(m_TypeCode))
        handler->DrawEditorPanel(*this, renderContext, value);
}

// A type without a handler passes the call on to its members, which come back here with their own
// type codes; in this way a handler deep in nested records is still reached.
void CParamDef::DrawEditGizmo(CRenderContext* renderContext, void* value)
{
    if (CParamEditHandler* handler = GetEditHandler(m_TypeCode))
        handler->DrawEditGizmo(*this, renderContext, value);
    else
        DrawMemberEditGizmos(renderContext, value);
}

void CParamDef::DrawMemberEditGizmos(CRenderContext* renderContext, void* value)
{
    const uint32_t count = GetNumMembers(value);
    for (uint32_t i = 0; i < count; ++i)
        if (CParamDef* member = GetMemberDef(value, i))
            member->DrawEditGizmo(renderContext, GetMemberData(value, i));
}

CParamEditHandler::~CParamEditHandler() = default;

void CParamEditHandler::CreateEditor(CParamDef&, void*) {}

bool CParamEditHandler::UpdateEditor(CParamDef&, void*, float)
{
    return false;
}

bool CParamEditHandler::RefreshAfterEdit(CParamDef&, void*)
{
    return false;
}

bool CParamEditHandler::HandleEditorEvent(CParamDef&, void*, CInputEvent*)
{
    return false;
}

void CParamEditHandler::CloseEditor(CParamDef&, void*) {}

bool CParamEditHandler::AllowsCameraControl(const CParamDef&) const
{
    return true;
}

bool CParamEditHandler::ShowsMouseCursor(const CParamDef&) const
{
    return true;
}

void CParamEditHandler::DrawEditorPanel(CParamDef&, CRenderContext*, void*) {}

void CParamEditHandler::DrawEditGizmo(CParamDef& def, CRenderContext* renderContext, void* value)
{
    def.DrawMemberEditGizmos(renderContext, value);
}

void CParamEditHandler::ForgetDefinition(const CParamDef&) {}

int CParamDef::Compare(const void*, const void*, const CParamDef*) const
{
    return 0;
}

void CParamDef::HashDefinition(uint32_t& crc) const
{
    // Uses the class name, not the type name given to the constructor, so renaming a definition
    // class changes the hash of a record that holds it.
    const std::string name = GetClassNameText();
    crc = UpdateCrc32(crc, name.data(), static_cast<int>(name.size()));
}

// typeid looks at the object's actual class, so a derived definition gets its own name:
// "15CNumberParamDef" is turned into "class CNumberParamDef". If demangling fails, the mangled
// form is used instead. The demangled text comes from malloc, hence free, which also accepts null.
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

// -1 means the binary form is not a plain run of words. A definition returning a positive count
// promises that its data is that many 4-byte words in place and that its values own nothing:
// CMultiParamDef then reads it in bulk and skips its DestroyValue.
int32_t CParamDef::GetBinaryWordCount() const
{
    return -1;
}

// ParamAlloc does not clear the block, so InitValue has to set whatever is read later. The value
// is to be released with DeleteValue, which undoes both steps.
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
    // Owned data goes first, while the value can still be read; clearing the caller's pointer
    // makes a second call do nothing.
    DestroyValue(value);
    ParamFree(value);
    value = nullptr;
}

// Walks depth first, so a value comes before those inside it, and goes on below a match. The
// pointers found lead into the given value's data and hold only as long as that data stays in
// place.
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
    // malloc(0) may return null, so at least one byte is asked for; null then means a real
    // shortage. Since that aborts, callers need no check of their own.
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
    // Copied before the old block is freed, so text may point into the text being replaced.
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
    // This pass uses up args, so the copy taken above serves a second one. A result of 255
    // characters still fits the buffer with its NUL; 256 goes to the longer path.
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

namespace
{
// The number at the start of [text, end); end null: up to the text's NUL.
float ParseParamNumberIn(const char* text, const char* end)
{
    auto more = [end](const char* c) { return c != end && *c; };
    while (more(text) && IsParamBlank(*text))
        ++text;
    // Only the decimal form counts: no hexadecimal, infinity or NaN words.
    const char* c = text;
    bool negative = false;
    if (more(c) && (*c == '+' || *c == '-'))
        negative = *c++ == '-';
    const char* digits = c;
    int mantissaDigits = 0;
    // Short decimals (as the writer puts them) are exact integers over a
    // power of ten, which one division rounds correctly.
    uint64_t mantissa = 0;
    int fractionDigits = 0;
    while (more(c) && IsDigit(*c))
    {
        // May wrap for long inputs; the fast path below accepts at most 19 digits, and 19 nines
        // still fit 64 bits.
        mantissa = mantissa * 10 + uint64_t(*c++ - '0');
        ++mantissaDigits;
    }
    if (more(c) && *c == '.')
    {
        ++c;
        while (more(c) && IsDigit(*c))
        {
            mantissa = mantissa * 10 + uint64_t(*c++ - '0');
            ++mantissaDigits;
            ++fractionDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0.0f;
    bool exponentNegative = false;
    bool exponent = false;
    if (more(c) && (*c == 'e' || *c == 'E'))
    {
        // The exponent is taken only when a digit follows: "2e" and "2e+" leave c at the e and
        // read as 2.
        const char* e = c + 1;
        if (more(e) && (*e == '+' || *e == '-'))
            exponentNegative = *e++ == '-';
        if (more(e) && IsDigit(*e))
        {
            while (more(e) && IsDigit(*e))
                ++e;
            c = e;
            exponent = true;
        }
    }
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double magnitude = 0.0;
    // "3.25" gives mantissa 325 and two fraction digits: 325 / 100. Up to 2^53 and 1e22 both
    // operands are exact doubles, so only the division rounds.
    if (!exponent && mantissaDigits <= 19 && mantissa <= (uint64_t(1) << 53) &&
        fractionDigits <= 22)
        magnitude = double(mantissa) / kPowersOfTen[fractionDigits];
    else
    {
        const auto result = std::from_chars(digits, c, magnitude);
        // from_chars leaves magnitude alone when out of range, so the exponent's sign decides:
        // 1e999 becomes infinity and is capped below, 1e-999 becomes 0.
        if (result.ec == std::errc::result_out_of_range)
            magnitude = exponentNegative ? 0.0 : HUGE_VAL;
        else if (result.ec != std::errc())
            return 0.0f;
    }
    // Beyond the float range the number is the largest float: an infinity
    // could not be written back as a number that reads the same.
    const float value = magnitude > double(FLT_MAX) ? FLT_MAX : static_cast<float>(magnitude);
    return negative ? -value : value;
}
} // namespace

float ParseParamNumber(const char* text)
{
    return text ? ParseParamNumberIn(text, nullptr) : 0.0f;
}

// printf would write NaN and infinity as words, which the parser reads as 0. Infinity becomes the
// largest float instead, the same cap the parser applies.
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
        // Held at 2147483648, one above INT32_MAX: the next step cannot overflow 64 bits, and a
        // minus sign still reaches INT32_MIN. So "99999999999" reads as 2147483647, and with a
        // minus as -2147483648.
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

namespace
{
// Character classes of the vector readers' tokens.
enum : uint8_t
{
    kGroupBlank = 1,
    kGroupLineEnd = 2,
    kGroupDelimiter = 4,
    kGroupStop = 8, // ends a word or needs a look: NUL, blanks, delimiters, '/', '"'
};
// Indexed by the character as unsigned char; letters, digits, signs and points stay 0 and so make
// up words.
struct GroupClasses
{
    uint8_t table[256] = {};
    GroupClasses()
    {
        for (unsigned char c : {' ', '\t', '\v', '\f'})
            table[c] = kGroupBlank | kGroupStop;
        for (unsigned char c : {'\r', '\n'})
            table[c] = kGroupBlank | kGroupLineEnd | kGroupStop;
        for (unsigned char c : {'(', ',', ')'})
            table[c] = kGroupDelimiter | kGroupStop;
        for (unsigned char c : {'\0', '/', '"'})
            table[c] = kGroupStop;
    }
};
const GroupClasses kGroupClasses;
} // namespace

void ReadParamFloatGroups(const char* text, float* out, int groups, int perGroup)
{
    const int count = groups * perGroup;
    for (int i = 0; i < count; ++i)
        out[i] = 0.0f;
    if (!text)
        return;
    // Each group is "(" a "," b ... ")" and groups are joined by ",": the
    // k-th number of group g is token g * (2 * perGroup + 2) + 1 + 2k. The
    // separators themselves are not checked. Tokens are those of a property
    // tokenizer with the delimiters "(,)" (words of at most 255 characters,
    // "//" comments outside quotes, quotes ending with their line), split
    // here directly: vectors are the bulk of parameter text.
    constexpr int kWordLength = 255;
    const uint8_t* classes = kGroupClasses.table;
    auto classOf = [classes](char c) { return classes[static_cast<unsigned char>(c)]; };
    // For four groups of three, a group takes 8 tokens and the last number is token 3 * 8 + 5 =
    // 29.
    const int groupTokens = 2 * perGroup + 2;
    const int lastToken = (groups - 1) * groupTokens + 2 * perGroup - 1;
    const char* c = text;
    bool inQuotes = false;
    for (int position = 0; position <= lastToken; ++position)
    {
        for (;;)
        {
            while (classOf(*c) & kGroupBlank)
            {
                if (classOf(*c) & kGroupLineEnd)
                    inQuotes = false;
                ++c;
            }
            if (inQuotes || c[0] != '/' || c[1] != '/')
                break;
            while (*c && *c != '\n')
                ++c;
        }
        if (!*c)
            return;
        if (classOf(*c) & kGroupDelimiter)
        {
            ++c;
            continue;
        }
        const char* start = c;
        int length = 0;
        // Quotes stay part of the word and toggle inQuotes; a lone slash also belongs to the word,
        // while a double slash outside quotes ends it. Blanks and delimiters end it even inside
        // quotes.
        while (length < kWordLength)
        {
            const char ch = start[length];
            if (classOf(ch) & kGroupStop)
            {
                if (ch == '"')
                    inQuotes = !inQuotes;
                else if (ch != '/' || (!inQuotes && length > 0 && start[length + 1] == '/'))
                    break;
            }
            ++length;
        }
        c = start + length;
        const int inGroup = position % groupTokens;
        // Odd places below 2 * perGroup hold numbers. In groups of three, token 13 is place 5 of
        // group 1 and goes to out[1 * 3 + 2], the sixth float.
        if (inGroup % 2 == 1 && inGroup < 2 * perGroup)
            out[(position / groupTokens) * perGroup + inGroup / 2] =
                ParseParamNumberIn(start, start + length);
    }
}

// Works on a local copy of at most 16 words, so the value needs no alignment and a failed read
// leaves it unchanged. Larger counts are refused.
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

// Unlike SerializeParamWords, this reads straight into the value and returns how many words
// arrived, so after a short read the caller has to deal with partial data. The count limit keeps
// the byte total within an int.
uint32_t ReadParamWords(void* value, uint32_t count, CIOStream& stream)
{
    if (count == 0)
        return 0;
    if (count > uint32_t(INT32_MAX / 4))
        return 0;
    const int read = stream.ReadElements(value, 4, static_cast<int>(count));
    const uint32_t got = read > 0 ? std::min(static_cast<uint32_t>(read), count) : 0;
    if (stream.IsByteSwapped())
        for (uint32_t i = 0; i < got; ++i)
        {
            // Reverses the bytes in place: 11 22 33 44 becomes 44 33 22 11. Going byte by byte
            // asks no alignment of the value.
            uint8_t* word = static_cast<uint8_t*>(value) + size_t(i) * 4;
            std::swap(word[0], word[3]);
            std::swap(word[1], word[2]);
        }
    return got;
}

bool WriteParamBinaryText(const char* text, CIOStream& stream)
{
    if (!text)
        text = "";
    // The length counts the NUL: "abc" is stored as 4 and four bytes, and empty or null text as 1
    // and a single NUL.
    const size_t length = std::strlen(text) + 1;
    if (length > size_t(INT32_MAX))
        return false;
    uint32_t stored = static_cast<uint32_t>(length);
    return SerializeUInt32(&stored, stream, true) &&
           stream.WriteToStream(text, 1, static_cast<int>(length));
}

namespace
{
bool ReadBinaryTextLength(CIOStream& stream, uint32_t& length, const char* owner)
{
    if (!SerializeUInt32(&length, stream, false))
        return false;
    // Zero cannot come from the writer, which counts the NUL, and anything above INT32_MAX would
    // not fit the int counts given to the stream.
    if (length == 0 || length > uint32_t(INT32_MAX))
    {
        DebugPrintf("%s: Text length %u in binary data is not valid\n", owner ? owner : "", length);
        return false;
    }
    return true;
}

bool ReadBinaryTextBody(CIOStream& stream, uint32_t length, std::string& out, const char* owner)
{
    // Read in pieces: the length comes from the data and the stream may hold
    // far less, so nothing beyond what arrives is allocated.
    constexpr uint32_t kPiece = 64 * 1024;
    uint32_t done = 0;
    while (done < length)
    {
        const uint32_t piece = std::min(kPiece, length - done);
        out.resize(done + piece);
        const int read = stream.ReadElements(&out[done], 1, static_cast<int>(piece));
        done += read > 0 ? static_cast<uint32_t>(read) : 0;
        if (read != static_cast<int>(piece))
        {
            // Keeps the part that arrived, up to its first NUL, though the call reports failure.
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
} // namespace

bool ReadParamBinaryText(CIOStream& stream, std::string& out, bool* haveLength, const char* owner)
{
    out.clear();
    if (haveLength)
        *haveLength = false;
    uint32_t length = 0;
    if (!SerializeUInt32(&length, stream, false))
        return false;
    // Set before the length is judged: it tells the caller that the length field was read, even
    // when its value is then refused.
    if (haveLength)
        *haveLength = true;
    if (length == 0 || length > uint32_t(INT32_MAX))
    {
        DebugPrintf("%s: Text length %u in binary data is not valid\n", owner ? owner : "", length);
        return false;
    }
    return ReadBinaryTextBody(stream, length, out, owner);
}

// Returns a block of its own on failure too, holding an empty or shortened text, so the caller can
// store and later free it in either case; ok tells them apart.
char* ReadParamBinaryTextCopy(CIOStream& stream, bool& ok, const char* owner)
{
    uint32_t length = 0;
    ok = ReadBinaryTextLength(stream, length, owner);
    if (!ok)
        return ParamDuplicateText("");
    // A stream that holds the whole text is read straight into the copy.
    const int64_t remaining = stream.RemainingBytes();
    if (remaining >= 0 && uint64_t(length) <= uint64_t(remaining))
    {
        // One byte more than stored, so the NUL below fits even when the data brings none.
        char* text = static_cast<char*>(ParamAlloc(size_t(length) + 1));
        const int read = stream.ReadElements(text, 1, static_cast<int>(length));
        const uint32_t done = read > 0 ? static_cast<uint32_t>(read) : 0;
        // The text ends at its first NUL; the stored one should be the last.
        text[std::min(done, length)] = '\0';
        if (done != length)
        {
            DebugPrintf("%s: Text of %u bytes cut short after %u\n", owner ? owner : "", length,
                        done);
            ok = false;
        }
        return text;
    }
    std::string out;
    ok = ReadBinaryTextBody(stream, length, out, owner);
    return ParamDuplicateText(out.c_str());
}
