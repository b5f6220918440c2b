#pragma once

// What the parameter targets write a value to and read it back from: its
// binary form, and its text, which reads back as the same type and writes
// out as the same text again.

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_support
{

// The value's binary form, bytes swapped or not; a value that was read
// always writes.
inline std::vector<uint8_t> WrittenBinary(CParamManager& manager, CParamDef* def, void* value,
                                          bool swap)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    if (!manager.SerializeParameter(out, true, def, value))
        Fail("a value that was read could not be written");
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// The text form has no escapes, so a text value holding a double quote or a
// line end cannot be written back; nor can one with unbalanced braces, which
// count for a block's extent even inside quotes. The writer refuses such a
// value and writes nothing (an empty text here); texts that still show such
// a value are not compared either.
inline void ExpectTextReadsBack(CParamManager& manager, CParamDef* def, const std::string& text)
{
    if (text.empty() || !QuotesPaired(text) || !QuotedBracesBalanced(text))
        return;
    void* back = nullptr;
    if (manager.ParseAnyParameterText(text.c_str(), back) != def)
        Fail("written text names another type");
    std::string again;
    WriteParameterText(def, back, again);
    def->DeleteValue(back);
    if (again != text)
        Fail("written text does not read back the same");
}

} // namespace fuzz_support
