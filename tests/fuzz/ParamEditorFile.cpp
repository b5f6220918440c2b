// A parameter file as the editor's navigator opens, shows and saves it. The
// first byte picks one of the navigator's kinds (its type name, or none for
// the generic kind, whose type the text's first word names); the rest is the
// file. What opens is shown as the editor shows it (every row's label, help
// and panel), and a save follows the editor's rules: a file that did not
// read whole opens read-only, and the same test refuses writing over it;
// whatever the writer accepts opens again to be saved (it reads whole and may
// be written over), and from the second save on a save writes back the text
// it opened. A name typed for "Save to" (the file's first line) that the
// editor accepts never leads out of its folder.

#include "editors/ParamEditorFile.h"
#include "ai/AIMan.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "mesh/BipedAnimConst.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "terrain/GroundDetailDefs.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParticleSchema.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace
{
// The navigator's kinds that have a definition without a sound manager, in
// its order, then the generic kind.
constexpr const char* kKinds[] = {"Script",
                                  "ParticleSystem",
                                  "CreatureConstants",
                                  "VehicleConstants",
                                  "GroundDetailConst",
                                  "BipedAnimConst",
                                  ""};
constexpr size_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

struct EditorSchema
{
    CParamManager& manager;
    CAIMan* ai = nullptr;
    EditorSchema() : manager(fuzz_particles::GetSchema().manager)
    {
        SetParamManager(&manager);
        ai = new CAIMan;
        SetCurrentAIManager(ai);
        GetVehicleConstantsDef();
        RegisterCreatureConstantsDef();
        GetGroundDetailConstDef();
        GetBipedAnimConstDef();
    }
};

// Every row the editor's tree shows for the value: the member's label in
// its parent and the value's own, the help and the panel name.
void ShowRows(CParamDef* def, void* value, CParamDef* parentDef, void* parentValue, uint32_t index,
              size_t& rows)
{
    if (++rows > 100000)
        return;
    std::string label;
    const char* help = nullptr;
    if (parentDef)
    {
        parentDef->AppendMemberLabel(parentValue, index, label);
        help = parentDef->GetMemberHelp(parentValue, index);
    }
    def->AppendDisplayText(value, label);
    if (!help)
        help = def->GetDescription(value);
    if (help)
        label += help;
    if (const char* panel = def->GetEditorPanelName())
        label += panel;
    const uint32_t count = def->GetNumMembers(value);
    for (uint32_t i = 0; i < count; ++i)
    {
        CParamDef* memberDef = def->GetMemberDef(value, i);
        if (def->GetMemberFlags(value, i) == 0 && memberDef)
            ShowRows(memberDef, def->GetMemberData(value, i), def, value, i, rows);
    }
}

// A "Save to" name the editor takes stays below its folder.
void CheckTypedName(const std::string& text)
{
    std::string name = text.substr(0, text.find_first_of("\r\n"));
    if (name.size() > 200 || !param_edit::StaysBelowFolder(name))
        return;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const std::string path =
        std::filesystem::path("data/particles/" + name).lexically_normal().generic_string();
    if (path.rfind("data/particles/", 0) != 0)
        fuzz_support::Fail("a name the editor takes leads out of its folder");
}
// What a save writes for the file a save wrote, once it opened to be saved
// again.
std::string SaveAgain(const std::string& kind, const std::string& written)
{
    CParamManager& manager = *GetParamManager();
    param_edit::COpenedFile again =
        param_edit::OpenParameterText(manager, kind, written.c_str(), written.size());
    if (!again.def || !again.value)
        fuzz_support::Fail("written text does not open");
    if (!again.readOnly.empty())
        fuzz_support::Fail(("written text opens read-only: " + again.readOnly).c_str());
    if (!param_edit::WhyNotWriteOver(manager, again.def, written.c_str(), written.size()).empty())
        fuzz_support::Fail("a save may not write over what it wrote");
    std::string text;
    const bool writes = WriteParameterText(again.def, again.value, text);
    again.def->DeleteValue(again.value);
    if (!writes)
        fuzz_support::Fail("a value read from written text cannot be written");
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    static EditorSchema schema;
    SetParamManager(&schema.manager);
    SetCurrentAIManager(schema.ai);
    const std::string kind = kKinds[uint8_t(data[0] - '0') % kKindCount];
    const std::string text = fuzz_support::Text(data + 1, size - 1);
    CheckTypedName(text);

    param_edit::COpenedFile opened =
        param_edit::OpenParameterText(schema.manager, kind, text.c_str(), text.size());
    if (!opened.def || !opened.value)
    {
        if (opened.def && kind.empty())
            fuzz_support::Fail("the generic kind opened a type without its value");
        return 0;
    }
    size_t rows = 0;
    ShowRows(opened.def, opened.value, nullptr, nullptr, 0, rows);

    // The navigator's read-only rule and the save's own test agree.
    const std::string why =
        param_edit::WhyNotWriteOver(schema.manager, opened.def, text.c_str(), text.size());
    if (why.empty() != opened.readOnly.empty())
        fuzz_support::Fail("opening and saving disagree on whether the file may be written");

    std::string written;
    const bool writes = WriteParameterText(opened.def, opened.value, written);
    opened.def->DeleteValue(opened.value);
    if (!writes)
        return 0;
    // Opened again, what a save wrote may be saved over; from the second
    // save on, a save writes the text it opened (the first may still settle
    // what reading derives, as a fog's layer distance without layers).
    const std::string second = SaveAgain(kind, written);
    if (SaveAgain(kind, second) != second)
        fuzz_support::Fail("a saved file saved again is not the same");
    return 0;
}
