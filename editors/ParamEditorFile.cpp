#include "editors/ParamEditorFile.h"

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/ParamTextReader.h"
#include "core/MemoryIOStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace param_edit
{
namespace
{
std::vector<uint8_t> BinaryForm(CParamDef* def, void* value)
{
    CMemoryIOStream stream;
    def->SerializeBinary(value, stream, true);
    const uint8_t* bytes = stream.GetMemory();
    return bytes ? std::vector<uint8_t>(bytes, bytes + stream.GetSize()) : std::vector<uint8_t>();
}

// Whether the value, written as a save writes it, reads back as itself. The
// text forms keep a number to so many decimals (eight, two in a vector), so
// a finer one read from a file would come back changed. A value the text
// cannot hold at all is left to the save, which refuses it with its reason.
bool ReadsBackAsItself(CParamManager& params, CParamDef* def, void* value)
{
    std::string text;
    if (!WriteParameterText(def, value, text))
        return true;
    void* again = params.ParseParameterText(def, text.c_str(), false);
    if (!again)
        return false;
    const bool same = BinaryForm(def, value) == BinaryForm(def, again);
    def->DeleteValue(again);
    return same;
}

// Why a text read as the definition's entry would not be written back
// whole; empty when it would. The value is read from the text.
std::string WhyNotWhole(CParamManager& params, CParamDef* def, void* value, const char* text,
                        size_t size)
{
    ParamTextLeftOver left;
    if (!params.ReadParameterTextWhole(def, value, text, left))
        return std::string("holds no ") + def->GetTypeName() + " entry";
    if (!left.IsWhole())
        return "line " + std::to_string(left.line) + " did not read: " + left.Describe();
    // Bytes after a NUL are invisible to the text reader.
    const size_t length = std::strlen(text);
    if (length < size)
        return "is no text: line " + std::to_string(1 + std::count(text, text + length, '\n')) +
               " holds a NUL byte";
    if (!ReadsBackAsItself(params, def, value))
        return "holds a number finer than a save keeps (eight decimals, two in a vector)";
    return {};
}
} // namespace

COpenedFile OpenParameterText(CParamManager& params, const std::string& typeName, const char* text,
                              size_t size)
{
    COpenedFile opened;
    const char* body = text ? text : "";
    if (!typeName.empty())
    {
        opened.def = params.FindParamDef(typeName.c_str());
        if (!opened.def)
            return opened;
        opened.value = params.ParseParameterText(opened.def, body, false);
        if (!opened.value)
        {
            opened.value = opened.def->CreateValue();
            opened.readOnly = "holds no " + typeName + " entry";
            return opened;
        }
    }
    else
    {
        opened.def = params.ParseAnyParameterText(body, opened.value);
        if (!opened.def || !opened.value)
        {
            opened.readOnly = "holds no parameter entry";
            return opened;
        }
    }
    opened.readOnly = WhyNotWhole(params, opened.def, opened.value, body, size);
    return opened;
}

std::string WhyNotWriteOver(CParamManager& params, CParamDef* def, const char* text, size_t size)
{
    if (!def)
        return "holds no value to save";
    const char* body = text ? text : "";
    void* value = nullptr;
    CParamDef* held = params.ParseAnyParameterText(body, value);
    if (held && value)
        held->DeleteValue(value);
    if (held != def)
        return held ? std::string("holds the type ") + held->GetTypeName() + ", not " +
                          def->GetTypeName()
                    : std::string("is no parameter text");
    void* scratch = def->CreateValue();
    std::string why = WhyNotWhole(params, def, scratch, body, size);
    def->DeleteValue(scratch);
    return why;
}

bool StaysBelowFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace param_edit
