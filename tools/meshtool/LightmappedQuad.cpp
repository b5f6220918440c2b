/*
 * Bakes lightmaps for the textured quad and saves the mesh together with its lightmap archive. The
 * bake lights an instance of the quad with one ambient light, lets the instance generate its
 * lightmaps, then collects the encoded entries from the lightmap manager into an archive in
 * memory. Writing comes second: both files are written only after the bake has succeeded.
 */
#include "tools/meshtool/MeshTool.h"

#include "assets/MobFile.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "lighting/ObjectLighting.h"
#include "lighting/lightmaps/LightmapAccumulator.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

namespace mesh_tool
{
// Success is judged by archive alone, so the caller passes it in empty. The mesh is handed back
// even when the bake fails.
bool BakeLightmappedQuad(const char* path, std::unique_ptr<CShadedMesh>& mesh,
                         std::vector<uint8_t>& archive, std::string* error)
{
    mesh = BuildShape(EShape::kTexturedQuad);
    mesh->AddName(path);
    // The program's manager when there is one, else one for the bake.
    std::unique_ptr<CLightMapManager> ownManager;
    CLightMapManager* manager = CLightMapManager::Get();
    if (!manager)
    {
        ownManager = std::make_unique<CLightMapManager>();
        manager = ownManager.get();
    }
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh.get(), nullptr, nullptr);
    CLightManager lights;
    lights.AddLight(new CAmbientLight({0.8f, 0.6f, 0.4f}, {{-10, -10, -10}, {10, 10, 10}},
                                      CLight::kFlagEnabled, 0.0f));
    // The instance only borrows this local light manager, so it is taken out again right after the
    // bake.
    if (instance->m_pLighting)
        instance->m_pLighting->AddExtraManager(&lights);
    CLightmapBakeSettings settings;
    settings.m_TextureSize = 64;
    settings.m_MetersPerPixel = 0.125f;
    instance->GenerateLightmaps(&settings, false, nullptr);
    if (instance->m_pLighting)
        instance->m_pLighting->RemoveExtraManager(&lights);

    std::vector<std::vector<uint8_t>> entries;
    const bool built = !instance->m_LightmapMaterials.empty() &&
                       manager->BuildArchiveEntries(entries) && !entries.empty();
    // Done on failure too, so that a manager shared with the program does not keep this bake
    // pending.
    manager->ClearPendingSave();
    if (built)
    {
        std::vector<CMobfileRecord> records(entries.size());
        // These pointers lead into entries, which must stay unchanged until WriteMobfile returns.
        std::vector<const uint8_t*> data;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            records[i].index = int32_t(i);
            records[i].kind = 0;
            records[i].size = uint32_t(entries[i].size());
            data.push_back(entries[i].data());
        }
        CMemoryIOStream stream;
        if (WriteMobfile(stream, records, data))
            archive.assign(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    }
    // The instance gives its baked lightmaps back before the manager goes.
    instance.reset();
    if (archive.empty())
    {
        if (error)
            *error = "the bake made no lightmaps";
        return false;
    }
    return true;
}

bool WriteLightmappedQuad(const char* path, std::string* error)
{
    std::unique_ptr<CShadedMesh> mesh;
    std::vector<uint8_t> archive;
    if (!BakeLightmappedQuad(path, mesh, archive, error))
        return false;
    // The archive an instance of the mesh at the identity looks for.
    std::string archivePath = path;
    // A dot counts as an extension only when no slash follows it: "out/quad.mesh" gives
    // "out/quad_LtMap.mob", while "out.v1/quad" keeps its dot and gives "out.v1/quad_LtMap.mob".
    const size_t dot = archivePath.find_last_of('.');
    if (dot != std::string::npos && archivePath.find_first_of("/\\", dot) == std::string::npos)
        archivePath.erase(dot);
    archivePath += "_LtMap.mob";
    // The mesh goes first, and a failure there skips the archive.
    if (!mesh->SaveToFile(path, true) ||
        !SaveFile(archivePath.c_str(), archive.data(), uint32_t(archive.size())))
    {
        if (error)
            *error = "the mesh, its materials or its lightmaps could not be written";
        return false;
    }
    return true;
}
} // namespace mesh_tool
