// Seeds for "Script" and "Predicate" values in parameter text, written with
// the parameter system's own text writer over the AI manager's types.

#include "ai/AIMan.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "tests/fuzz/seeds/SeedWriter.h"

namespace
{
// Turns hand-written parameter text into seeds by reading it into a value of the named type and
// writing that value out again, so the seeds carry the writer's layout and not that of the
// literals. The definition found by name creates, reads and deletes the value, which lives only
// for one conversion. The seed function installs a parameter manager and then an AI manager as the
// current ones before the first conversion, and clears them in reverse order afterwards.
std::vector<uint8_t> Written(const char* type, const char* text)
{
    CParamDef* def = FindParamDefByName(type);
    void* value = def->CreateValue();
    def->ReadValueText(value, text);
    std::string written;
    WriteParameterText(def, value, written);
    def->DeleteValue(value);
    return fuzz_seeds::Bytes(written);
}
} // namespace

FUZZ_SEEDS(ScriptText)
{
    CParamManager manager;
    manager.RegisterBasicTypes();
    SetParamManager(&manager);
    {
        // The inner block ends the AI manager's life while the parameter manager is still
        // installed, so its destructor runs before SetParamManager(nullptr).
        CAIMan ai;
        SetCurrentAIManager(&ai);
        seeds.push_back(
            {"sequence",
             Written("Script",
                     "type = \"Action Sequence\"\r\ndata = { NumElements = 3\r\nElem0 = { type = "
                     "\"FocusCamera\" }\r\nElem1 = { type = \"Conditional\"\r\ndata = { Action = "
                     "{ type = \"SoundCue\" }\r\nStartCondition = { type = \"Timer\" "
                     "}\r\nMaxTimesExecute = 2\r\n} }\r\nElem2 = { type = \"Diceroll Action\" "
                     "\r\ndata = { NumElements = 1\r\nElem0 = { Action = { type = \"Spawn\" "
                     "}\r\nWeight = 1\r\n} } }\r\n}")});
        seeds.push_back(
            {"state-machine",
             Written("Script",
                     "type = \"State Machine\"\r\ndata = { NumElements = 1\r\nElem0 = { Name = "
                     "\"Idle\"\r\nAction = { type = \"Prioritized Actions\"\r\ndata = { "
                     "NumElements = 2\r\nElem0 = { Priority = 1 }\r\nElem1 = { Priority = 4 "
                     "}\r\n} }\r\nTransitions = { NumElements = 1\r\nElem0 = { TargetState = "
                     "-1\r\nCondition = { type = \"Always\" }\r\n} }\r\n} }")});
        // Any, Not, Range and All are nested here, and the last element is an All whose list has
        // no elements.
        seeds.push_back(
            {"predicates",
             Written("Predicate",
                     "type = \"Any\"\r\ndata = { NumElements = 3\r\nElem0 = { type = \"Not\" "
                     "\r\ndata = { type = \"Constant\"\r\ndata = -1\r\n} }\r\nElem1 = { type = "
                     "\"Range\"\r\ndata = { Value = { type = \"Health\" }\r\nMinRange = "
                     "0\r\nMaxRange = 2\r\nWrap = true\r\n} }\r\nElem2 = { type = \"All\" "
                     "\r\ndata = { NumElements = 0 } }\r\n}")});
        SetCurrentAIManager(nullptr);
    }
    SetParamManager(nullptr);
}
