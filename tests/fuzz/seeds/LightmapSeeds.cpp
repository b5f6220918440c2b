// Seeds for the lightmap-archive target: archives of the quad baked by the
// engine (one set, and two sets from two passes), and a cut one.

#include "assets/MobFile.h"
#include "core/MemoryIOStream.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "lighting/ObjectLighting.h"
#include "lighting/lightmaps/LightmapAccumulator.h"
#include "mesh/MeshInstance.h"
#include "tests/fuzz/LightmapQuad.h"
#include "tests/fuzz/seeds/SeedWriter.h"

namespace
{
// Bakes the quad the given number of times and returns the archive's bytes. The manager is not
// handed to the bake, yet the entries are read from it afterwards, so it has to exist before
// baking starts.
std::vector<uint8_t> BakedQuadArchive(int passes)
{
    CLightMapManager manager;
    auto mesh = lightmap_fuzz::MakeQuad("quad.mesh", false);
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh.get(), nullptr, nullptr);
    CLightManager lights;
    lights.AddLight(new CAmbientLight({0.7f, 0.5f, 0.3f}, {{-10, -10, -10}, {10, 10, 10}},
                                      CLight::kFlagEnabled, 0.0f));
    instance->m_pLighting->AddExtraManager(&lights);
    CLightmapBakeSettings settings;
    settings.m_TextureSize = 32;
    settings.m_MetersPerPixel = 0.25f;
    // Compression is on for a single pass and off for more, so the two archives differ in that as
    // well.
    settings.m_bCompress = passes == 1;
    // The first pass brings the settings; later ones pass null and set the second argument to
    // true.
    for (int pass = 0; pass < passes; ++pass)
        instance->GenerateLightmaps(pass == 0 ? &settings : nullptr, pass > 0, nullptr);
    // The lights are declared after the instance and would be destroyed before it, so they are
    // detached here first.
    instance->m_pLighting->RemoveExtraManager(&lights);
    std::vector<std::vector<uint8_t>> entries;
    manager.BuildArchiveEntries(entries);
    manager.ClearPendingSave();
    std::vector<CMobfileRecord> records(entries.size());
    // Holds pointers into entries, which must stay unchanged until WriteMobfile has returned.
    // Records and pointers run in the same order.
    std::vector<const uint8_t*> data;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        records[i].index = int32_t(i);
        records[i].kind = 0;
        records[i].size = uint32_t(entries[i].size());
        data.push_back(entries[i].data());
    }
    CMemoryIOStream stream;
    WriteMobfile(stream, records, data);
    instance.reset();
    return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}
} // namespace

FUZZ_SEEDS(LightmapArchive)
{
    const std::vector<uint8_t> one = BakedQuadArchive(1);
    seeds.push_back({"baked-quad", one});
    seeds.push_back({"baked-quad-two-sets", BakedQuadArchive(2)});
    // Keeps the first half of the archive already baked above, so the cut needs no further bake.
    seeds.push_back(
        {"baked-quad-cut",
         std::vector<uint8_t>(one.begin(), one.begin() + std::ptrdiff_t(one.size() / 2))});
}
