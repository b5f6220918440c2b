// Seeds of the particle-definition and effect-property fuzz targets, written
// by the engine's own parameter writers.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/ParticleSchema.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>
#include <vector>

using fuzz_seeds::Bytes;

namespace
{
using PSD = CParticleSystemParamDef;

// Definitions: the default, and one with every module type (an entry of no
// type first), tag rendering, a wrap range and a primed emitter.
std::vector<void*> MakeDefinitions()
{
    // The values returned are raw pointers from CreateValue, and the caller must give each one
    // back through DeleteValue. Callers also rely on the order: index 0 is the default, index 1
    // the full definition.
    fuzz_particles::Schema& schema = fuzz_particles::GetSchema();
    PSD& def = *schema.def;
    std::vector<void*> values;
    values.push_back(def.CreateValue());
    void* all = def.CreateValue();
    def.AddModule(all, -1);
    // Adds the types from the highest number down to 0. The counter is signed so that the loop can
    // end below zero; with no types registered it does not run at all.
    for (int32_t type = GetParticleManager()->GetModuleTypeCount() - 1; type >= 0; --type)
        def.AddModule(all, type);
    ParamStore(def.EmitterField(all, PSD::kTagRender), 1);
    ParamStore(def.RangeField(all, PSD::kWrapParticlesWithinRange), 1);
    ParamStore(def.SpawnField(all, PSD::kKeepEmitterPrimed), 1);
    // The two limits differ, 50 and 10, so a reader that mixes up the detail levels gives a
    // visibly different result.
    ParamStore(def.SpawnField(all, PSD::kMaxParticlesHighDetail), 50);
    ParamStore(def.SpawnField(all, PSD::kMaxParticlesLowDetail), 10);
    // Text members are set with ParamReplaceText, unlike the numeric ones above, which are stored
    // directly.
    ParamReplaceText(ParamOffset(all, def.Offset(PSD::kName)), "sparks");
    ParamReplaceText(def.MaterialField(all, PSD::kSourceBitmap), "sparks.tga");
    values.push_back(all);
    return values;
}

// The value must have been created by the same shared definition that is used here to write it.
std::string DefinitionText(void* value)
{
    std::string text;
    WriteParameterText(fuzz_particles::GetSchema().def, value, text);
    return text;
}

// Puts one byte ahead of the serialized data: 1 for swapped byte order, 0 for plain. The swap has
// to be set on the stream before anything is written to it.
std::vector<uint8_t> DefinitionBinary(void* value, bool swap)
{
    fuzz_particles::Schema& schema = fuzz_particles::GetSchema();
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    CParamDef* def = schema.def;
    schema.manager.SerializeParameter(out, true, def, value);
    std::vector<uint8_t> bytes{uint8_t(swap ? 1 : 0)};
    bytes.insert(bytes.end(), out.GetMemory(), out.GetMemory() + out.GetSize());
    return bytes;
}
} // namespace

FUZZ_SEEDS(ParticleSystemText)
{
    std::vector<void*> values = MakeDefinitions();
    seeds.push_back({"default", Bytes(DefinitionText(values[0]))});
    seeds.push_back({"every-module", Bytes(DefinitionText(values[1]))});
    // The values are freed only after the seeds are made; the seeds hold text, not pointers into
    // the values.
    for (void* value : values)
        fuzz_particles::GetSchema().def->DeleteValue(value);
}

FUZZ_SEEDS(ParticleSystemBinary)
{
    std::vector<void*> values = MakeDefinitions();
    seeds.push_back({"default", DefinitionBinary(values[0], false)});
    seeds.push_back({"every-module", DefinitionBinary(values[1], false)});
    // The same value is written a second time, so this seed and the one before it differ in byte
    // order and lead byte but not in content.
    seeds.push_back({"every-module-swapped", DefinitionBinary(values[1], true)});
    for (void* value : values)
        fuzz_particles::GetSchema().def->DeleteValue(value);
}

// These texts are typed by hand, which allows forms such as a missing brace.
FUZZ_SEEDS(EffectProperties)
{
    seeds.push_back({"two-blocks", Bytes("attach = {\r\n\ttype = fuzzeffect\r\n\tlabel = first\r\n}"
                                         "\r\nattach = {\r\n\ttype = fuzzeffect\r\n"
                                         "\tlabel = second\r\n}\r\n")});
    // Puts braces two levels deep inside the block, and separates members with commas instead of
    // line ends.
    seeds.push_back({"nested", Bytes("attach = { type = fuzzeffect, label = x, more = { a = { b "
                                     "} } }\r\n")});
    seeds.push_back({"whole-text", Bytes("type = fuzzeffect\r\nlabel = \"a quoted label\"\r\n")});
    // The brace after attach is never closed, so the text ends inside the block.
    seeds.push_back({"unclosed", Bytes("type = fuzzeffect\r\nattach = { type = fuzzeffect\r\n")});
    // One block sits wholly behind a comment marker, and a second comment trails the live block,
    // whose type name is in mixed case.
    seeds.push_back({"comments", Bytes("// attach = { type = fuzzeffect }\r\nattach = { type = "
                                       "FuzzEffect, label = y } // trailing\r\n")});
}
