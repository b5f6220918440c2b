/*
 * Bakes a level's static light into files in up to three steps: the patch terrain's lightmap file,
 * the first terrain mesh, then the meshes with light-mapped instances in the hierarchy. For a
 * mesh, a fresh copy is loaded from its file, placed and lit like the level's own instance, and
 * baked; the light map manager then holds the results until they are taken over as archive
 * entries. Archive entries and mesh bytes are complete in memory before either file is written. A
 * failed step turns the result false but does not stop the steps after it.
 */
#include "level/LightDataGeneration.h"

#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "core/math/BoundedObject.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "lighting/ObjectLighting.h"
#include "lighting/lightmaps/LightmapAccumulator.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "render/EnvironmentContext.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <utility>

namespace
{
// The node flag a bake's copy carries while it is built and baked.
constexpr uint32_t kBakeCopyFlag = 8;

// An empty folder becomes null, which GetLightmapArchiveReference gets when the level has no
// auxiliary folder. The pointer belongs to the string, so it is valid only while that string lives
// unchanged.
const char* FolderOrNull(const std::string& folder)
{
    return folder.empty() ? nullptr : folder.c_str();
}

// A fresh copy of a mesh file without lightmap coordinates, with its own
// instance: loaded with lightmaps switched off (so nothing of the old
// archive is read) and rebuilt for baking.
struct CBakeCopy
{
    // The order matters: the extra lights are unhooked while the instance's lighting still exists,
    // the instance goes before the mesh it was initialised with, and the light map manager is told
    // to release the mesh while its pointer is still valid. The mesh itself is freed last, with
    // the members.
    ~CBakeCopy()
    {
        if (extraLights && instance && instance->m_pLighting)
            instance->m_pLighting->RemoveExtraManager(extraLights);
        instance.reset();
        if (CLightMapManager* manager = CLightMapManager::Get())
            manager->ReleaseMesh(mesh.get());
    }
    // Returns false when the file does not load, and then leaves the instance null. The instance
    // refers to the mesh by plain pointer, so both live and die together in this struct.
    bool Load(const char* file, const CXForm* placement)
    {
        CRenderOptions* options = CSettings::GetRenderOptions();
        const uint32_t saved = options ? options->m_RenderFlags : 0;
        // The render options are shared with the rest of the program, so the bit is cleared for
        // the load only; the saved word goes back below whether or not the load worked.
        if (options)
            options->m_RenderFlags &= ~1u;
        mesh = std::make_unique<CShadedMesh>();
        bool loaded = mesh->LoadFromFile(file, true);
        if (loaded)
        {
            mesh->SetFlagsTree(kBakeCopyFlag, true, true);
            mesh->RemoveUVSet(2, true);
            mesh->ProcessGeometryTree(true, -1.0f, 12, -1);
            instance = std::make_unique<CMeshInstance>();
            instance->Init(mesh.get(), placement, nullptr);
        }
        if (options)
            options->m_RenderFlags = saved;
        return loaded;
    }
    // The level's lights light the copy even when the level is not the
    // current environment (whose lights the copy sees anyway).
    void UseLights(CLightManager* lights)
    {
        if (!lights || !instance || !instance->m_pLighting)
            return;
        CRenderContext* context = GetCurrentRenderContext();
        CEnvironmentContext* environment = context ? context->GetEnvironmentContext() : nullptr;
        if (environment && environment->m_LightManager == lights)
            return;
        instance->m_pLighting->AddExtraManager(lights);
        // Remembered only when the manager was really added, so that the destructor removes just
        // what was added here.
        extraLights = lights;
    }
    std::unique_ptr<CShadedMesh> mesh;
    std::unique_ptr<CMeshInstance> instance;
    CLightManager* extraLights = nullptr;
};

// The archive entries a bake leaves: by (index, kind), a later save of the
// same entry replacing an earlier one.
using ArchiveEntries = std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>>;

// Moves what the manager has pending into the entries, numbering the streams upward from the
// reference's index: with index 4 and three streams the keys are 4, 5 and 6, all of the
// reference's kind. The pending state is cleared only once the streams are built, so the next
// placement starts afresh; on false the entries are unchanged.
bool TakePendingEntries(CLightMapManager& manager, const CMobReference& reference,
                        ArchiveEntries& entries)
{
    manager.WriteDebugTargas();
    std::vector<std::vector<uint8_t>> streams;
    if (!manager.BuildArchiveEntries(streams))
        return false;
    manager.ClearPendingSave();
    for (size_t i = 0; i < streams.size(); ++i)
        entries[{reference.GetIndex() + int32_t(i), reference.GetKind()}] = std::move(streams[i]);
    return true;
}

// The archive holding exactly the entries, replacing the old one whole.
bool WriteArchive(const std::string& path, const ArchiveEntries& entries)
{
    std::vector<CMobfileRecord> records;
    std::vector<const uint8_t*> data;
    // The map runs by index and then kind, so the records come out sorted, and record i always
    // describes data pointer i.
    for (const auto& [key, bytes] : entries)
    {
        CMobfileRecord record;
        record.index = key.first;
        record.kind = key.second;
        record.size = uint32_t(bytes.size());
        records.push_back(record);
        // Only the address is kept, so the entries must stay untouched until WriteMobfile has run.
        data.push_back(bytes.data());
    }
    CMemoryIOStream stream;
    // The archive is put together in memory first; when that fails, SaveFile is not reached and
    // the old file is not touched.
    if (!WriteMobfile(stream, records, data) ||
        !SaveFile(path.c_str(), stream.GetMemory(), uint32_t(stream.GetSize())))
    {
        DebugPrintf("CGameLevel: cannot write the lightmap archive %s; the mesh is left as it "
                    "was\n",
                    path.c_str());
        return false;
    }
    return true;
}

bool WriteMesh(const char* path, const std::vector<uint8_t>& bytes)
{
    if (!SaveFile(path, bytes.data(), uint32_t(bytes.size())))
    {
        DebugPrintf("CGameLevel: cannot write the baked mesh %s\n", path);
        return false;
    }
    return true;
}

// The copy's mesh file as it is saved: without the bake flag.
bool EncodeBakedMesh(CShadedMesh& mesh, std::vector<uint8_t>& out)
{
    mesh.SetFlagsTree(kBakeCopyFlag, false, true);
    return mesh.EncodeFile(out);
}

// Turns the level's own lights in place, not copies of them, so a caller has to complete the
// circle to get the original lighting back.
void TurnLights(CLightManager* lights, float angle)
{
    if (!lights)
        return;
    CXForm turn;
    turn.SetIdentity();
    turn.RotateAboutZ(-angle);
    for (CLight* light : lights->GetLights())
    {
        CXForm turned;
        turned.SetComposed(turn, light->GetLocalMatrix());
        light->SetTransform(turned);
    }
}

// Bakes a copy standing at the instance's world placement, with one GenerateLightmaps call for
// each pass. Without a light map manager or a source file name it returns false before anything is
// loaded.
bool BakeTerrainMesh(const CLightDataSources& level, CMeshInstance& first,
                     const CLightmapBakeSettings& settings, int32_t passes)
{
    CLightMapManager* manager = CLightMapManager::Get();
    const char* file = first.m_pSourceMesh ? first.m_pSourceMesh->GetSourceFileName() : nullptr;
    if (!manager || !file)
        return false;
    DebugPrintf("CGameWorld: Generating Light Data: %s\n", file);
    CMobReference reference;
    // The reference comes from the level's instance, so the new archive takes the name and index
    // under which that instance looks for its lightmaps.
    first.GetLightmapArchiveReference(FolderOrNull(level.m_AuxiliaryFolder), reference);

    CBakeCopy copy;
    if (!copy.Load(file, &first.GetWorldXForm()))
    {
        DebugPrintf("CGameLevel: %s cannot be loaded for baking; its files are left as they "
                    "were\n",
                    file);
        return false;
    }
    copy.UseLights(level.m_pLights);
    // The lights are turned after each pass, the last one included: 4 passes give quarter turns,
    // and the fourth brings the lights back to where they started, apart from rounding.
    const float step = 2.0f * std::numbers::pi_v<float> / float(passes);
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        // The settings go in with pass 0 only; later passes get null and a true second argument,
        // which marks them as further passes over the same copy.
        copy.instance->GenerateLightmaps(pass == 0 ? &settings : nullptr, pass > 0, &first);
        if (passes > 1)
            TurnLights(level.m_pLights, step);
    }
    ArchiveEntries entries;
    std::vector<uint8_t> meshBytes;
    if (!TakePendingEntries(*manager, reference, entries) ||
        !EncodeBakedMesh(*copy.mesh, meshBytes))
    {
        DebugPrintf("CGameLevel: the bake of %s cannot be written; its files are left as they "
                    "were\n",
                    file);
        return false;
    }
    return WriteArchive(reference.GetFileName(), entries) && WriteMesh(file, meshBytes);
}

// Groups the light-mapped renderables by source mesh, then bakes one copy for each mesh, moved
// from placement to placement, with the entries of all placements gathered in one archive. Without
// a hierarchy or a manager there is nothing to do, which counts as success.
bool BakeCrossReferences(const CLightDataSources& level, const CLightmapBakeSettings& settings)
{
    CLightMapManager* manager = CLightMapManager::Get();
    if (!level.m_pHierarchy || !manager)
        return true;
    CSpacialHeirarchy::ObjectList objects;
    level.m_pHierarchy->CollectAll(&objects, kBoundedRenderable, false);
    std::set<CShadedMesh*> unlit;
    std::vector<std::pair<CShadedMesh*, std::vector<CMeshInstance*>>> groups;
    for (CBoundedObject* object : objects)
    {
        CMeshInstance* instance = object ? object->GetOwner() : nullptr;
        if (!instance || !instance->m_pSourceMesh)
            continue;
        CShadedMesh* mesh = instance->m_pSourceMesh;
        // One instance without light mapping rules out its whole mesh: the instances share the
        // mesh file, and writing new coordinates into it would change the unlit ones too.
        if (!(object->GetFlags() & kBoundedLightMapped))
        {
            unlit.insert(mesh);
            continue;
        }
        // The linear search keeps the groups in the order their meshes are first met; a map keyed
        // by pointer would order them by address, which can differ from run to run.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == mesh; });
        if (group == groups.end())
            groups.push_back({mesh, {instance}});
        else
            group->second.push_back(instance);
    }

    bool ok = true;
    for (const auto& [mesh, instances] : groups)
    {
        const char* file = mesh->GetSourceFileName();
        if (!file)
            continue;
        if (unlit.count(mesh))
        {
            DebugPrintf("Disabling LM generation on Mesh %s because non-light-mapped instances "
                        "exist!\n",
                        file);
            continue;
        }
        DebugPrintf("CGameWorld: Generating XRef Light Data: %s for %d objects\n", file,
                    int(instances.size()));
        CBakeCopy copy;
        if (!copy.Load(file, nullptr))
        {
            DebugPrintf("CGameLevel: %s cannot be loaded for baking; its files are left as they "
                        "were\n",
                        file);
            ok = false;
            continue;
        }
        copy.UseLights(level.m_pLights);
        CMobReference archive;
        // The archive's file name is asked of the copy, once for the mesh, while the index for
        // each placement's entries comes from that placement's own reference.
        copy.instance->GetLightmapArchiveReference(FolderOrNull(level.m_AuxiliaryFolder), archive);
        ArchiveEntries entries;
        std::vector<uint8_t> meshBytes;
        bool written = true;
        for (size_t j = 0; j < instances.size() && written; ++j)
        {
            CMeshInstance* placed = instances[j];
            CMobReference reference;
            placed->GetLightmapArchiveReference(FolderOrNull(level.m_AuxiliaryFolder), reference);
            // The copy is moved, not reloaded. Its world matrix has to be brought up to date
            // before the lightmaps are generated, or the light would be worked out for the
            // previous placement.
            copy.instance->SetLocalMatrix(placed->GetWorldXForm());
            copy.instance->UpdateWorldMatrix();
            copy.instance->GenerateLightmaps(j == 0 ? &settings : nullptr, false, placed);
            // One mesh file serves all placements, so it is encoded once, after the bake that was
            // given the settings.
            if (j == 0)
                written = EncodeBakedMesh(*copy.mesh, meshBytes);
            written = written && TakePendingEntries(*manager, reference, entries);
        }
        if (!written)
        {
            DebugPrintf("CGameLevel: the bake of %s cannot be written; its files are left as they "
                        "were\n",
                        file);
            ok = false;
            continue;
        }
        // The earlier result stands last in the chain, so a failure of one mesh does not keep the
        // next one's files from being written.
        ok = WriteArchive(archive.GetFileName(), entries) && WriteMesh(file, meshBytes) && ok;
    }
    return ok;
}
} // namespace

bool GenerateLightData(const CLightDataSources& level, float metersPerPixel, uint32_t textureSize,
                       bool fitToOneTexture, int32_t passes)
{
    if (passes < 1)
        return true;
    bool ok = true;
    if (level.m_pPatchTerrain && !level.m_PatchLightmapFile.empty())
    {
        const CBox box = level.m_pPatchTerrain->GetLightmapBounds();
        // The ground length one page covers: at 0.5 metres per pixel and 512 texels it is 256
        // metres, so a box 1000 metres wide needs ceil(3.9) = 4 pages. A span of zero or less
        // gives 0 pages.
        const double span = double(metersPerPixel) * double(textureSize);
        const double nx = span > 0.0 ? std::ceil(double(box.max.x - box.min.x) / span) : 0.0;
        const double ny = span > 0.0 ? std::ceil(double(box.max.y - box.min.y) / span) : 0.0;
        // A NaN fails these comparisons, and the upper bound keeps the casts to integer in range.
        // A count outside the range skips the patch terrain without making the result false.
        if (nx >= 1.0 && ny >= 1.0 && nx < 65536.0 && ny < 65536.0)
        {
            DebugPrintf("CGameLevel: Generating Light Data at %d/%d/%d for %s\n", int(nx), int(ny),
                        int(textureSize), level.m_PatchLightmapFile.c_str());
            ok = level.m_pPatchTerrain->BakeLightmaps(level.m_PatchLightmapFile.c_str(),
                                                      int32_t(nx), int32_t(ny), textureSize) &&
                 ok;
        }
    }

    CLightmapBakeSettings settings;
    settings.m_TextureSize = textureSize;
    settings.m_MetersPerPixel = metersPerPixel;
    settings.m_bFitToOneTexture = fitToOneTexture;
    settings.m_bSinglePass = passes == 1;
    // A texture smaller than 16 lowers the minimum with it, so the minimum never exceeds the
    // texture size: 8 gives 8, 512 gives 16.
    settings.m_MinimumSize = std::min(textureSize, 16u);
    settings.m_bCompress = passes == 1;

    if (!level.m_TerrainMeshes.empty() && level.m_TerrainMeshes[0])
        ok = BakeTerrainMesh(level, *level.m_TerrainMeshes[0], settings, passes) && ok;

    // The cross-referenced meshes keep the same sizes but get neither flag, even when the terrain
    // mesh was baked in a single pass.
    settings.m_bSinglePass = false;
    settings.m_bCompress = false;
    return BakeCrossReferences(level, settings) && ok;
}
