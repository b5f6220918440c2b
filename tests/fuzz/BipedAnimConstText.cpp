// "BipedAnimConst" parameter text, as a creature mesh's "animation" file
// gives it: what reads unpacks into the controller's constants and writes
// out as text that reads back to the same text, and the constants build a
// controller on the animated skinned strip that runs for a few ticks.

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/BipedAnimController.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParamRoundTrip.h"
#include "tools/meshtool/MeshTool.h"

#include <memory>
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

// Walks, idles and plays every custom entry by index and name on a fresh
// instance of the strip.
void Animate(const BipedAnimConst& constants)
{
    static const std::unique_ptr<CShadedMesh> strip =
        mesh_tool::BuildAnimatedStrip({mesh_tool::BipedStripSequences()});
    // Stacks grow with the levels and cycles; the text bound keeps them
    // short enough for an input a second.
    size_t cycles = 0;
    for (const MixLevelConst& level : constants.MixLevels)
        cycles += level.WalkCylces.size();
    if (constants.MixLevels.size() > 16 || cycles > 64 || constants.TorsoNodes.size() > 16)
        return;
    CMeshInstance instance;
    instance.Init(strip.get(), nullptr, nullptr);
    CBipedAnimController controller(&instance, &constants);
    const float speeds[] = {0.0f, 1.5f, -0.5f, 0.0f};
    const auto customs = int32_t(constants.CustomSequences.size());
    for (int tick = 0; tick < 12; ++tick)
    {
        controller.SetTargetSpeed(speeds[tick % 4]);
        controller.SetMixLevel(tick % 3);
        controller.SetSpineTwist(0.3f * float(tick % 3) - 0.3f);
        controller.SetSpineTilt(0.2f);
        if (tick < customs && tick < 6)
            controller.PlayCustomSequence(tick);
        if (tick == 7 && customs > 0)
            controller.PlayCustomSequenceByName(
                constants.CustomSequences[size_t(customs - 1)].SequenceName.c_str());
        instance.TickControlOps(0.1f, false);
        controller.Update(0.1f);
        controller.GetCurrentSequence();
        for (int32_t j = 0; j < instance.GetJointCount(); ++j)
        {
            CMatrix4 bone;
            instance.GetBoneWorldMatrix(j, bone);
        }
    }
}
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
    Animate(constants);
    std::string written;
    WriteParameterText(def, value, written);
    def->DeleteValue(value);
    fuzz_support::ExpectTextReadsBack(schema.manager, def, written);
    return 0;
}
