#pragma once

// The check the parameter targets end with: a value's written text reads
// back as the same type and writes out as the same text again.

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

namespace fuzz_support
{

// The text form has no escapes, so a text value holding a double quote or a
// line end cannot be written back; nor can one with unbalanced braces, which
// count for a block's extent even inside quotes. Such texts are not compared.
inline void ExpectTextReadsBack(CParamManager& manager, CParamDef* def, const std::string& text)
{
    if (!QuotesPaired(text) || !QuotedBracesBalanced(text))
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
