// Seeds of the editor's parameter-file target: the files the generator
// ships that the navigator lists (its particle systems, the sample level's
// script and grass), the default value of each other kind, and the
// generator's sparkle with a note added and cut off part way, which open
// read-only. Each begins with the byte that picks its kind.

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "mesh/BipedAnimConst.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParticleSchema.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "tools/datagen/DataGen.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using fuzz_seeds::Bytes;

namespace
{
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DefaultText(CParamDef* def)
{
    std::string text;
    if (!def)
        fuzz_support::Fail("a kind's type is not registered");
    void* value = def->CreateValue();
    WriteParameterText(def, value, text);
    def->DeleteValue(value);
    return text;
}
} // namespace

FUZZ_SEEDS(ParamEditorFile)
{
    // The particle types first: the generator writes with those it finds.
    CParamManager& manager = fuzz_particles::GetSchema().manager;
    SetParamManager(&manager);
    const std::filesystem::path folder = fuzz_support::TempFolder() / "editor-seeds";
    std::string error;
    for (const char* builder : {"Particles", "SampleLevel"})
        if (!datagen::GenerateOne(folder.string(), builder, error))
            fuzz_support::Fail(error.c_str());
    const auto generated = [&](char kind, const char* path)
    { return std::string(1, kind) + FileText(folder / path); };

    const std::string sparkle = generated('1', "data/particles/sparkle.psys");
    seeds.push_back({"sparkle.psys", Bytes(sparkle)});
    seeds.push_back({"rain.psys", Bytes(generated('1', "data/particles/rain.psys"))});
    seeds.push_back({"logic.script", Bytes(generated('0', "data/levels/sample/logic.script"))});
    seeds.push_back({"meadow.grass", Bytes(generated('4', "data/levels/sample/meadow.grass"))});
    seeds.push_back(
        {"meadow-generic.grass", Bytes(generated('6', "data/levels/sample/meadow.grass"))});

    RegisterCreatureConstantsDef();
    seeds.push_back(
        {"creature.cconst", Bytes("2" + DefaultText(manager.FindParamDef("CreatureConstants")))});
    seeds.push_back({"vehicle.vconst", Bytes("3" + DefaultText(GetVehicleConstantsDef()))});
    seeds.push_back({"biped.const", Bytes("5" + DefaultText(GetBipedAnimConstDef()))});

    const size_t spawn = sparkle.find("\tSpawnSettings");
    seeds.push_back(
        {"sparkle-noted.psys", Bytes(sparkle.substr(0, spawn) + "\t// twice as dense by night\r\n" +
                                     sparkle.substr(spawn))});
    seeds.push_back({"sparkle-cut.psys", Bytes(sparkle.substr(0, sparkle.size() / 2))});
}
