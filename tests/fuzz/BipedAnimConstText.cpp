// "BipedAnimConst" parameter text, as a creature mesh's "animation" file
// gives it: what reads unpacks into the controller's constants and writes
// out as text that reads back to the same text.

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "mesh/BipedAnimConst.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

namespace
{
struct Schema
{
    CParamManager manager;
    CParamDef* def = nullptr;

    Schema()
    {
        manager.RegisterBasicTypes();
        SetParamManager(&manager);
        def = GetBipedAnimConstDef();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static Schema schema;
    if (!schema.def)
        fuzz_support::Fail("BipedAnimConst is not registered");
    const std::string text = fuzz_support::Text(data, size);
    void* value = nullptr;
    CParamDef* def = schema.manager.ParseAnyParameterText(text.c_str(), value);
    if (!def)
        return 0;
    BipedAnimConst constants;
    const bool ours = ReadBipedAnimConst(def, value, constants);
    if (ours != (def == schema.def))
        fuzz_support::Fail("only BipedAnimConst values unpack");
    if (!ours)
    {
        def->DeleteValue(value);
        return 0;
    }
    for (const CustomSequenceConst& entry : constants.CustomSequences)
        if (entry.MultiSequenceMode < 0 || entry.MultiSequenceMode > 3)
            fuzz_support::Fail("a sequence mode outside the enumeration");
    std::string written;
    WriteParameterText(def, value, written);
    def->DeleteValue(value);
    if (!fuzz_support::QuotesPaired(written) || !fuzz_support::QuotedBracesBalanced(written))
        return 0;
    void* back = nullptr;
    if (schema.manager.ParseAnyParameterText(written.c_str(), back) != def)
        fuzz_support::Fail("a written record reads back as another type");
    std::string again;
    WriteParameterText(def, back, again);
    def->DeleteValue(back);
    if (again != written)
        fuzz_support::Fail("a written record does not read back the same");
    return 0;
}
