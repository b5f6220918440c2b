// "Script" and "Predicate" values in parameter text, over the AI manager's
// registry: what is read writes out as text that, once read and written
// again, reads back to the same text, and runs as an action tree (started with no host, updated a
// few times, deleted) or evaluates as a predicate without harm.

#include "ai/AIMan.h"
#include "ai/AIScript.h"
#include "assets/ParamManager.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

namespace
{
struct ScriptWorld
{
    CParamManager manager;
    CAIMan* ai = nullptr;
    ScriptWorld()
    {
        manager.RegisterBasicTypes();
        SetParamManager(&manager);
        ai = new CAIMan;
        SetCurrentAIManager(ai);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptWorld world;
    SetParamManager(&world.manager);
    SetCurrentAIManager(world.ai);
    const std::string text = fuzz_support::Text(data, size);
    void* value = nullptr;
    CParamDef* def = world.manager.ParseAnyParameterText(text.c_str(), value);
    if (!def)
        return 0;
    const bool script = def == world.manager.FindParamDef("Script");
    const bool predicate = def == world.manager.FindParamDef("Predicate");
    if (script)
    {
        if (CAIActionScript* action = world.ai->CreateAction(value))
        {
            action->Start(nullptr);
            for (int i = 0; i < 3; ++i)
                action->Update(0.5f);
            delete action;
        }
    }
    else if (predicate)
    {
        world.ai->EvaluatePredicate(value, nullptr);
    }
    std::string written;
    const bool writable = WriteParameterText(def, value, written);
    def->DeleteValue(value);
    world.ai->Clear();
    // The writer refuses a value whose texts the text form cannot hold.
    if ((!script && !predicate) || !writable)
        return 0;
    // Text values that the text form cannot hold (a line end inside one, a
    // stray quote; see ParamText) change on the first reading of what was
    // written; from then on the text must read back the same.
    auto rewrite = [&](const std::string& from, std::string& to)
    {
        void* back = nullptr;
        if (world.manager.ParseAnyParameterText(from.c_str(), back) != def)
            fuzz_support::Fail("written text names another type");
        to.clear();
        const bool written = WriteParameterText(def, back, to);
        def->DeleteValue(back);
        return written;
    };
    // Nor can text values with unbalanced braces: braces count for a block's
    // extent even inside quotes.
    auto comparable = [](const std::string& candidate) {
        return fuzz_support::QuotesPaired(candidate) &&
               fuzz_support::QuotedBracesBalanced(candidate);
    };
    if (!comparable(written))
        return 0;
    std::string once, twice;
    if (!rewrite(written, once) || !comparable(once))
        return 0;
    if (!rewrite(once, twice))
        fuzz_support::Fail("text written once is refused the second time");
    if (twice != once)
        fuzz_support::Fail("written text does not read back the same");
    return 0;
}
