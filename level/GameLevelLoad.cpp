/*
 * Builds a running level out of its property text. Init reads the text, clears what the earlier
 * screens made and then creates the parts in a fixed order, since later steps use the results of
 * earlier ones. InitTerrain holds the tightest chain: terrain meshes and patch grid give the world
 * bounds, the bounds size the octree and the physics world, and after that collision, bodies and
 * lights go in. The attach points of the terrain meshes are walked in separate passes for bodies,
 * attachments and spawned objects. The octree's arrangement and the patch terrain are kept in
 * cache files, which are matched by digest against the meshes they were made from. The steps share
 * m_LevelText, m_pOctree, m_pPatchGrid and m_TerrainMeshes.
 */
#include "level/GameLevel.h"

#include "ai/3DPath.h"
#include "ai/AIMan.h"
#include "ai/Cameras.h"
#include "ai/CutScene.h"
#include "assets/ContactMaterials.h"
#include "assets/EnumParamDef.h"
#include "assets/MobReference.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/CompressIOStream.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/IOByteStream.h"
#include "core/MemoryIOStream.h"
#include "core/PoolMemoryManager.h"
#include "core/Profiler.h"
#include "core/PropertyText.h"
#include "core/Settings.h"
#include "core/StringUtil.h"
#include "core/math/BezierSpline.h"
#include "core/math/ByteSpanStream.h"
#include "core/math/RayInfo.h"
#include "effects/GlowEmitter.h"
#include "effects/ParticleManager.h"
#include "effects/StaticTerrainAttachment.h"
#include "effects/TriggeredTextConstants.h"
#include "level/visibility/Octree.h"
#include "level/visibility/OctreeSkeleton.h"
#include "level/visibility/VisibilityNetwork.h"
#include "lighting/DynamicShadow.h"
#include "lighting/ImposterSet.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightModulation.h"
#include "lighting/ObjectLighting.h"
#include "lighting/ReflectionManager.h"
#include "lighting/ShadowManager.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceTree.h"
#include "mesh/MeshSection.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "physics/ShadowReceivers.h"
#include "physics/objects/Body.h"
#include "physics/shapes/CollisionShape.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/WeatherEventDef.h"
#include "render/WeatherManager.h"
#include "terrain/GroundDetail.h"
#include "terrain/GroundDetailDefs.h"
#include "terrain/PatchTextureSet.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainDecoration.h"
#include "terrain/TerrainHeightLayer.h"
#include "terrain/TerrainTypeGrid.h"
#include "ui/ArtSetStore.h"
#include "ui/TextureFontManager.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr const char* kWindController = "data/objects/wind/wind.mesh";
// This name and the two cache names below are appended to m_AuxillaryFolder without a separator;
// Init makes sure that a folder that is set ends in a slash. kGroundMappings is passed on as it
// stands.
constexpr const char* kAssetDatabase = "AssetDatabase.omb";
constexpr const char* kGroundMappings = "Data/Terrain/GroundMappings.ini";
constexpr const char* kImposterCache = "CachedImposters.bin";
constexpr const char* kEnvironmentMapCache = "CachedEnvironmentMaps.mob";
// How far the world's box reaches above the patch terrain.
constexpr float kHeadroomOverPatchTerrain = 100.0f;

// A key's value as a string of its own: the property readers answer a
// buffer the next read reuses.
std::string ReadString(const char* text, const char* key)
{
    // A missing key becomes an empty string, so callers cannot tell it from a key with no value;
    // they treat both as the feature being off.
    const char* value = GetPropertyString(text, key, false, true, nullptr);
    return value ? value : "";
}

// Used as the z component of the world's gravity: z points up here, as it does for the headroom
// over the patch terrain.
constexpr float kGravity = -9.8f;

// The memory contexts the load charges its steps to: the pages of the
// performance overlay's memory view.
constexpr int kMemoryTerrain = 1;
constexpr int kMemoryPatch = 2;
constexpr int kMemoryTerrainPhysics = 3;
constexpr int kMemoryGraphics = 4;
constexpr int kMemoryBackground = 5;
constexpr int kMemoryCharacters = 7;
constexpr int kMemoryStructures = 8;
constexpr int kMemoryUI = 13;
constexpr int kMemoryAI = 16;
constexpr int kMemoryMisc = CPoolMemoryManager::kContextMisc;

// What follows is charged to the context, in place of the one on top.
void SwitchMemoryContext(int context)
{
    // Replaces the top context rather than pushing one, so the steps of a load switch from one to
    // the next without undoing anything. Scopes that must end again use CMemoryContextScope.
    if (CPoolMemoryManager* memory = CPoolMemoryManager::Get())
        memory->SwitchContext(context);
}

CShadedMesh* FindMesh(const char* name)
{
    // A missing data set, an empty name, an unknown name and an object that is no mesh all give
    // null, so callers need one test. ResolveXRefFile's empty result can be passed straight in.
    CSourceDataSet* dataSet = GetWorldDataSet();
    if (!dataSet || !name || !*name)
        return nullptr;
    return dynamic_cast<CShadedMesh*>(dataSet->GetObjectByName(name));
}

// The default observer camera's view: 65 degrees across, 4:3.
constexpr float kObserverFieldOfView = 1.1344640f;
constexpr float kObserverAspect = 4.0f / 3.0f;
constexpr float kObserverDamping = 0.975f;

// The current level's ground types, as the grass record's mapping labels
// name them: -1 (plain labels) while no level has a patch terrain loaded.
const CTerrainTypeGrid* CurrentGroundTypes()
{
    // The lookup functions built on this take no level argument, so the level is looked up on each
    // call. The answer follows the current level instead of holding on to the grid of the one that
    // registered them.
    IGameLevel* level = GetCurrentLevel();
    CRenderablePatchGrid* grid = level ? level->GetPatchGrid() : nullptr;
    return grid ? grid->GetTypeGrid() : nullptr;
}

int32_t CurrentGroundTypeCount()
{
    const CTerrainTypeGrid* types = CurrentGroundTypes();
    return types ? types->GetTextureSetCount() : -1;
}

const char* CurrentGroundTypeName(int32_t type)
{
    // Null stands both for no patch terrain and for a type without a set. The pointer leads into
    // the set's own string and is good only while the set keeps its name.
    const CTerrainTypeGrid* types = CurrentGroundTypes();
    const CPatchTextureSet* set = types ? types->GetTextureSet(type) : nullptr;
    return set ? set->m_Name.c_str() : nullptr;
}

// What the patch terrain's lightmap bake casts its rays down at: the
// level's static collision, the nearest surface of the terrain meshes' and
// the patch terrain's bodies. Bodies that move (a crate, a creature) are not
// ground; what stands over the ground shades it through the lights' own
// shadow rays instead.
class CStaticCollisionSegmentTest : public CSegmentTest
{
public:
    explicit CStaticCollisionSegmentTest(std::vector<CCollisionObject*> objects)
        : m_Objects(std::move(objects))
    {
    }

    // Asks each object with the same segment and keeps the smallest fraction: hits at 0.7, 0.4 and
    // 0.5 leave the point and alpha of the one at 0.4. The hit is written only when a nearer one
    // turns up, so on false the caller's values are untouched.
    bool TestSegment(const CVector3& from, const CVector3& to, uint32_t collisionClass,
                     uint32_t queryFlags, CSegmentHit& hit) override
    {
        float nearest = FLT_MAX;
        for (CCollisionObject* object : m_Objects)
        {
            // A new ray for each object, so that no hit of the object before is carried into this
            // test.
            RayInfo ray;
            ray.m_Start = from;
            ray.m_End = to;
            // Added to the flags the ray starts with, not put in their place. Details are
            // requested whatever the caller passes, since the point and the colour's alpha are
            // read from the hit below.
            ray.m_Flags |= queryFlags | kQueryDetails;
            ray.Setup();
            SetQueryClass(ray, collisionClass);
            // The negated less-than also passes over a fraction that is not a number. On a tie the
            // earlier object keeps the hit.
            if (!object->TestIntersection(ray) || !(ray.m_Hit.m_Fraction < nearest))
                continue;
            nearest = ray.m_Hit.m_Fraction;
            hit.m_Point = ray.m_Hit.m_Point;
            hit.m_Alpha = ray.m_Hit.m_Color.a;
        }
        // FLT_MAX doubles as the mark for no hit, as an accepted fraction must be below it.
        return nearest < FLT_MAX;
    }

private:
    // Borrowed pointers: the test does not delete them, so the collision objects have to outlive
    // it.
    std::vector<CCollisionObject*> m_Objects;
};
} // namespace

// Returns false only when InitTerrain fails, which happens when a named terrain mesh is not found;
// other missing pieces leave their part out and the load goes on. m_pOctree has to exist before
// the call, as InitTerrain rebuilds it.
bool CGameLevel::Init(const char* levelText, int)
{
    m_LevelText = levelText ? levelText : "";
    // Points into m_LevelText, which must not be changed while Init runs. The steps called from
    // here read the member themselves.
    const char* text = m_LevelText.c_str();
    CRenderOptions* options = CSettings::GetRenderOptions();
    m_Detail = CLevelDetail::FromRenderOptions(options);
    if (CParticleManager* particles = GetParticleManager())
        particles->SetDetailLevel(m_Detail.m_Geometry);
    InitContactMaterials();
    // What the screens before made goes: the message lines first, which
    // draw with the stores' fonts, then the stores and every texture.
    if (MessageListClearer clearMessages = GetMessageListClearer())
        clearMessages();
    if (CArtSetStore* artSets = GetCurrentArtSetStore())
        artSets->Clear();
    if (CTextureFontManager* fonts = GetCurrentFontManager())
        fonts->Clear();
    CRenderContext* context = GetCurrentRenderContext();
    if (CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr)
        rasterizer->DestroyAllTextures();

    SwitchMemoryContext(kMemoryUI);
    SetLightMultiplier(ReadLightModulateMode(text));
    InitRenderQuality();
    ShowLoadingScreen();

    SwitchMemoryContext(kMemoryAI);
    // These flags are static, so they would carry over from the level before: CreatePatchTerrain
    // returns without setting them when the level has no height map.
    s_bGroundCacheCurrent = false;
    s_bPatchTerrainFromCache = false;
    SwitchMemoryContext(kMemoryMisc);
    if (m_ShadowManager)
        m_ShadowManager->Reset(context, m_pOctree);
    if (context)
        context->SetEnvironmentContext(this);

    // The key is spelled this way in the level text, so correcting the spelling here would lose
    // the folder of existing levels. The value is copied at once because the next property read
    // reuses the buffer.
    const char* folder = GetPropertyString(text, "AuxillaryFolder", false, true, nullptr);
    if (folder)
    {
        m_AuxillaryFolder = folder;
        // The file names are appended directly, so a separator is added where there is none:
        // "levels/a" becomes "levels/a/", while "levels/a\" stays as it is. An empty folder stays
        // empty instead of turning into the root.
        if (!m_AuxillaryFolder.empty() && m_AuxillaryFolder.back() != '/' &&
            m_AuxillaryFolder.back() != '\\')
            m_AuxillaryFolder += '/';
    }
    SwitchMemoryContext(kMemoryGraphics);
    // Has to come before the terrain, the sky and the ground map, which are looked up by name in
    // this same world data set. A level without a database file goes on without a message.
    if (ReadPropertyBool(text, "EnableDatabaseLoad", true))
    {
        const std::string database = GetObjectSetFileName();
        CSourceDataSet* dataSet = GetWorldDataSet();
        if (dataSet && FileExists(database.c_str()))
            dataSet->LoadObjectSet(database.c_str(), nullptr, false);
    }
    if (m_WeatherManager)
        m_WeatherManager->LoadWindController(kWindController);
    SetLoadingStage(0);

    if (options)
        options->m_bForceHardAlpha = ReadPropertyBool(text, "ForceHardAlpha", false) ? 1 : 0;
    // The key disables and the field enables, hence the swapped values: a level that says nothing
    // gets 1, sorted faces.
    if (context)
        context->m_bSortAlphaFaces =
            ReadPropertyBool(text, "DisableMeshFaceAlphaSort", false) ? 0 : 1;
    g_GlobalLightMultiplier = ReadLightMultiplier(text);
    // Must be settled before InitTerrain, whose CreateTerrainBodies already tests s_bLoadXRefs;
    // CreateObjectForAttachPoint tests it again later in the load.
    s_bLoadXRefs = ReadCrossReferenceFlag(text, s_bLoadXRefs);
    m_bSkyFirst = ReadPropertyBool(text, "RenderSkydomeFirst", false) ? 1 : 0;
    // Maps the geometry detail onto 0.25 to 1, so the scale does not reach zero: detail 1 gives 1,
    // 0.5 gives 0.625 and 0 gives 0.25.
    if (context)
        context->m_DetailScale = 0.25f + 0.75f * m_Detail.m_Geometry;
    if (m_ReflectionManager)
        m_ReflectionManager->SetReflectionFactors(
            ReadPropertyFloat(text, "DefaultReflectionSkyFactor", 0.25f),
            ReadPropertyFloat(text, "DefaultReflectionLightFactor", 1.0f));

    SwitchMemoryContext(kMemoryGraphics);
    InitWeather();
    SwitchMemoryContext(kMemoryStructures);
    CreateImposters();
    SwitchMemoryContext(kMemoryTerrain);
    SetLoadingStage(1);
    // The one step whose failure ends the load. The memory context is put back to misc first, as
    // it is at the normal end, so that what follows is not charged to the terrain.
    if (!InitTerrain())
    {
        SwitchMemoryContext(kMemoryMisc);
        return false;
    }
    SetLoadingStage(2);
    SwitchMemoryContext(kMemoryStructures);
    // Follows InitTerrain because it needs the patch grid, and comes before
    // UpdatePatchLightingAndCache so that the foliage is in place when the ground cache is
    // written.
    LoadFoliage();
    SwitchMemoryContext(kMemoryCharacters);
    PreInitTerrain();
    SwitchMemoryContext(kMemoryUI);
    CreateCutScenes();
    SwitchMemoryContext(kMemoryBackground);
    CreateSky();
    SwitchMemoryContext(kMemoryGraphics);
    // Needs m_WorldBounds, which InitTerrain sets: the camera is placed at their middle.
    CreateDefaultObserverCamera();
    SwitchMemoryContext(kMemoryAI);
    // Comes after CreateSky because the sky instance's attach points are walked along with the
    // terrain's.
    CreateTerrainAttachments();
    SetLoadingStage(3);
    LoadLogicScript();
    SetLoadingStage(4);
    SwitchMemoryContext(kMemoryPatch);
    // The lights and the terrain's collision must be in place by now, as the ground's light is
    // computed from them when it is out of date.
    UpdatePatchLightingAndCache();
    // The foliage is in place: the far trees go to the imposters, which
    // build their tree or read it from their cache.
    if (m_pImposterSet)
    {
        SwitchMemoryContext(kMemoryStructures);
        if (m_pPatchGrid)
            m_pPatchGrid->AddDecorationsToImposters();
        m_pImposterSet->SetupImposters();
    }
    SwitchMemoryContext(kMemoryGraphics);
    // Stays after InitTerrain: the shadow receivers are built on its physics world and on its two
    // static collision objects.
    InitShadowsAndEnvironmentMaps();
    SwitchMemoryContext(kMemoryMisc);
    return true;
}

void CGameLevel::InitRenderQuality()
{
    CRenderContext* context = GetCurrentRenderContext();
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    // Only the D3D rasterizer is asked for this cache. With another rasterizer, or none, the cast
    // gives null and the settings are left as they are.
    auto* device = dynamic_cast<CD3DRasterizer*>(rasterizer);
    CFixedTextureCache* cache = device ? device->GetTextureCache() : nullptr;
    if (!cache)
        return;
    // A level draws many more textures than the screens: more slots, and
    // the large classes' share follows the texture detail.
    std::vector<float> ratios = {0, 0, 110, 120, 140, 130, 110, 100};
    // The detail is compared exactly, so a value in between such as 0.75 falls to the last branch.
    // The eight shares above then get one more, nine in all, where the first two branches add two
    // and make ten.
    if (m_Detail.m_Texture == 1.0f)
        ratios.insert(ratios.end(), {100, 30});
    else if (m_Detail.m_Texture == 0.5f)
        ratios.insert(ratios.end(), {100, 50});
    else
        ratios.push_back(50);
    cache->ChangeMaximumCacheSize(500, 800, ratios);
    // The rasterizer needs no test of its own here: the cache was reached through it, so it cannot
    // be null.
    cache->SetReservedMemory(rasterizer->HasHardwareTransform() ? 4000000u : 0u);
}

// Reads the level's weather block into an event, queues it and sets the fog from the same event.
// Without a weather manager or a block, neither the queue nor the fog is touched.
void CGameLevel::InitWeather()
{
    std::string block;
    if (!m_WeatherManager || !ReadPropertyBlock(m_LevelText.c_str(), "weather", block, 0))
        return;
    auto* def = dynamic_cast<CMultiParamDef*>(RegisterWeatherParamDefs());
    CWeatherEvent event;
    if (def)
    {
        // The definition makes the raw value and has to delete it again. The event is filled from
        // it in between. If there is no definition, the event is still queued with the values it
        // was constructed with.
        void* value = def->CreateValue();
        def->ReadValueText(value, block.c_str());
        event.ReadValue(def, value);
        def->DeleteValue(value);
    }
    m_WeatherManager->QueueWeatherEvent(event, true);
    if (m_FogState)
        ApplyWeatherFogParams(event, *m_FogState, m_pSkyFogState);
}

void CGameLevel::CreateImposters()
{
    const CImposterSettings settings = ReadImposterSettings(m_LevelText.c_str(), m_Detail);
    // No nodes means no imposters: m_pImposterSet is not created, and Init skips the imposter step
    // near its end.
    if (settings.m_NumNodes <= 0)
        return;
    const std::string cache = m_AuxillaryFolder + kImposterCache;
    // The counts are raised to at least 1 while still signed, as a cast of -1 to uint32_t would
    // ask for 4294967295 quads. Only the set is created here; Init fills it once the foliage is
    // loaded.
    m_pImposterSet =
        new CImposterSet(uint32_t(settings.m_NumNodes), uint32_t(std::max(settings.m_NumQuads, 1)),
                         uint32_t(std::max(settings.m_TextureSize, 1)), settings.m_MinDistance,
                         settings.m_AngleThreshold, cache.c_str());
}

// ---------------------------------------------------------------------------
// Terrain

bool CGameLevel::LoadTerrainMeshes()
{
    const char* text = m_LevelText.c_str();
    // Read as a float and cut down to a whole number: 2.0 gives the keys TerrainMesh0 and
    // TerrainMesh1. With zero or less the loop does not run and the call succeeds, which is how a
    // level with only patch terrain loads.
    const auto count = static_cast<int32_t>(ReadPropertyFloat(text, "NumTerrainMeshes", 0.0f));
    for (int32_t i = 0; i < count; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "TerrainMesh%d", i);
        const char* value = GetPropertyString(text, key, false, true, nullptr);
        const std::string name = value ? value : "";
        CShadedMesh* mesh = FindMesh(name.c_str());
        // A named mesh that is missing stops the whole load. Instances made for earlier keys stay
        // in m_TerrainMeshes. If the key has no value, the message gives the key itself, such as
        // TerrainMesh1.
        if (!mesh)
        {
            char message[512];
            std::snprintf(message, sizeof(message), "Environment not found - %s\n",
                          name.empty() ? key : name.c_str());
            // Printed through a format of its own, so that a percent sign in a mesh name is not
            // taken for a conversion.
            DebugPrintf("%s", message);
            platform::ShowMessageBox("Error", message);
            return false;
        }
        mesh->SetFlagsTree(0x100u | 0x4000u, true, true);
        auto* instance = new CMeshInstance();
        instance->Init(mesh, nullptr, nullptr);
        instance->MarkTree();
        instance->SetLightingBand(1e6f, 1e6f, true);
        instance->PlayAnimationByName("Idle", true, 1.0f, 0.0f, 0.0f);
        // The ground takes its lights at once, without fading them in.
        ForEachInstanceInTree(instance,
                              [](CMeshInstance& node)
                              {
                                  if (node.m_pLighting)
                                      node.m_pLighting->m_FadeRate = 0.0f;
                                  return true;
                              });
        m_TerrainMeshes.push_back(instance);
    }
    return true;
}

// Joins the world boxes of the nodes in the terrain trees, each widened by the first box attach
// point on that node whose text contains "worldbounds". With WorldBoundsExclusive the first such
// box found is the answer by itself, and the mesh boxes do not count.
CBox CGameLevel::ComputeWorldBounds() const
{
    const bool exclusive = ReadPropertyBool(m_LevelText.c_str(), "WorldBoundsExclusive", false);
    bool any = false;
    bool done = false;
    CBox result = {};
    for (CMeshInstance* instance : m_TerrainMeshes)
    {
        if (done)
            break;
        ForEachInstanceInTree(
            instance,
            [&](CMeshInstance& node)
            {
                // The matrix is brought up to date before it is read, because both the mesh's box
                // and the attach point's box are carried into world space with it.
                node.UpdateWorldMatrix();
                const CShadedMesh* source = node.m_pSourceMesh;
                if (!source)
                    return true;
                const CXForm& world = node.GetWorldXForm();
                CBox box;
                source->m_BoundingBox.TransformToWorld(world, box);
                for (int32_t i = 0; i < source->GetAttachPointCount(); ++i)
                {
                    const CAttachPoint* point = source->GetAttachPoint(i);
                    const auto* bounds = dynamic_cast<const CBoxAttachment*>(point);
                    if (!bounds || point->m_AttachType != AttachTypes::kBox ||
                        !FindSubstringNoCase(bounds->m_Text.c_str(), "worldbounds"))
                        continue;
                    CXForm frame;
                    // The attach point's matrix is relative to its node, so it is combined with
                    // the node's world matrix before the box is transformed.
                    frame.SetComposed(world, point->m_Matrix);
                    CBox pointBox;
                    bounds->m_Box.TransformToWorld(frame, pointBox);
                    // Returning false ends the walk through this tree, and done ends the loop over
                    // the remaining meshes. This box is returned exactly as placed, without the
                    // margin added further down.
                    if (exclusive)
                    {
                        result = pointBox;
                        done = true;
                        return false;
                    }
                    box.AddBox(pointBox);
                    break;
                }
                // The first box replaces the starting value instead of being joined to it.
                // Otherwise that start would count as part of the world and could stretch the
                // bounds far beyond the meshes.
                if (any)
                    result.AddBox(box);
                else
                    result = box;
                any = true;
                return true;
            });
    }
    if (done)
        return result;
    // With no mesh at all the answer is a cube two units wide around the origin, so the bounds are
    // not empty. InitTerrain replaces it when there is a patch terrain.
    if (!any)
        return {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    // One unit of margin on each side keeps geometry that lies flat on the edge inside: x from 0
    // to 50 becomes -1 to 51.
    result.min = {result.min.x - 1.0f, result.min.y - 1.0f, result.min.z - 1.0f};
    result.max = {result.max.x + 1.0f, result.max.y + 1.0f, result.max.z + 1.0f};
    return result;
}

// Builds the ground and what stands on it, and fails only when LoadTerrainMeshes does. The bounds
// need both kinds of terrain, the octree and physics world need the bounds, and the collision,
// bodies and lights need all of these, so the blocks cannot change places freely.
bool CGameLevel::InitTerrain()
{
    const char* text = m_LevelText.c_str();
    DebugPrintf("Init: Loading Terrain Mesh...\n");
    // The terrain's parts are charged to their own contexts, on a context
    // of the terrain's own that goes once they are built.
    std::optional<CMemoryContextScope> terrainMemory;
    terrainMemory.emplace(kMemoryTerrain);
    if (!LoadTerrainMeshes())
        return false;
    DebugPrintf("Init: Loading Patch Terrain Mesh...\n");
    SwitchMemoryContext(kMemoryPatch);
    CreatePatchTerrain();
    // Ground detail rides on the patch terrain; without one there is none.
    if (m_pPatchGrid)
    {
        // Set before the ground detail record is read, whose mapping labels use these names, and
        // after CreatePatchTerrain, which creates the grid the names come from.
        CMappingVectorParamDef::SetLookupFunctions(CurrentGroundTypeCount, CurrentGroundTypeName);
        const std::string detail = ReadString(text, "GroundDetail");
        if (!detail.empty())
        {
            DebugPrintf("Init: Creating Ground Detail...\n");
            CreateGroundDetail(detail.c_str());
        }
    }

    SwitchMemoryContext(kMemoryTerrainPhysics);
    CBox bounds = ComputeWorldBounds();
    if (m_pPatchGrid && m_pPatchGrid->GetRoot())
    {
        // A copy, so the headroom does not change the grid's own box: a patch from z 0 to 40
        // counts as 0 to 140 here. Without terrain meshes the bounds are just the placeholder
        // cube, which is replaced rather than joined, as the origin may lie far from the patch.
        CBox patch = m_pPatchGrid->GetRoot()->GetBox();
        patch.max.z += kHeadroomOverPatchTerrain;
        if (m_TerrainMeshes.empty())
            bounds = patch;
        else
            bounds.AddBox(patch);
    }
    m_WorldBounds = MakeWorldCube(bounds);
    // Has to come before anything is inserted: mesh sections, glows, paths and splines go into the
    // octree later, and the tree is laid out for these bounds.
    m_pOctree->Rebuild(m_WorldBounds);

    uint8_t digest[16] = {};
    bool skeletonLoaded = false;
    bool saveSkeleton = false;
    // The skeleton is tied to the first terrain mesh by its digest. A level with only patch
    // terrain has no such mesh, so it neither loads nor saves a skeleton.
    if (!m_TerrainMeshes.empty() && m_TerrainMeshes.front()->m_pSourceMesh)
    {
        m_TerrainMeshes.front()->m_pSourceMesh->GetGUID(digest);
        skeletonLoaded = LoadSkeletonCache(digest);
        saveSkeleton = !skeletonLoaded;
    }

    const bool physics = ReadTerrainPhysicsFlag(text);
    // With the flag off no physics world is created. InitCollision is still called, as it also
    // puts the mesh sections into the octree.
    CreatePhysicsWorld(physics);
    SwitchMemoryContext(kMemoryTerrain);
    InitCollision(physics);
    CreateTerrainBodies();
    // Runs after CreateTerrainBodies, which adds the lights of the cross-referenced meshes. They
    // already count when AddLights decides whether default lights are needed.
    AddLights();

    SwitchMemoryContext(kMemoryGraphics);
    m_pVisibilityNetwork = new CVisibilityNetwork();
    const std::vector<CMeshInstance*> none;
    // Switching the network off builds it over an empty list instead of leaving it out, so
    // m_pVisibilityNetwork is set either way.
    m_pVisibilityNetwork->Build(
        m_pOctree, ReadPropertyBool(text, "EnableVisNetwork", true) ? m_TerrainMeshes : none);
    terrainMemory.reset();
    // A loaded skeleton already brings the arrangement, so the optimizing step runs only without
    // one. The save comes after it, so that the file holds the optimized tree and the next load
    // can skip this work.
    if (!skeletonLoaded)
        m_pOctree->OptimizeStaticObjects();
    if (saveSkeleton)
        SaveSkeletonCache(digest);
    return true;
}

// With enable false m_pPhysicsWorld is left as it is and no segment test is set for the lights.
// The code that uses the world tests the pointer.
void CGameLevel::CreatePhysicsWorld(bool enable)
{
    if (!enable)
        return;
    PhysicsWorldSetup setup;
    setup.m_WorldBox = m_WorldBounds;
    setup.m_Gravity = {0.0f, 0.0f, kGravity};
    setup.m_pHierarchy = m_pOctree;
    // The leading colons call the free function; without them the member of the same name would be
    // found and hide it.
    m_pPhysicsWorld = ::CreatePhysicsWorld(setup);
    // The lights' shadow rays (object lighting, the terrain's light, the
    // bakes) are cast through the level's collision.
    SetLightingSegmentTest(m_pPhysicsWorld);
}

// Creates m_pPatchGrid and fills it either from the ground cache or from the height map, then adds
// lightmaps, ground types and mappings. It leaves the pointer unset when the level names no height
// source, names a mesh, or its height map does not load; callers test for that.
void CGameLevel::CreatePatchTerrain()
{
    const char* text = m_LevelText.c_str();
    const std::string source = ReadString(text, "ProceduralTerrain");
    const EHeightSource kind = ClassifyHeightSource(source.c_str());
    if (kind == EHeightSource::None)
        return;
    if (kind == EHeightSource::Mesh)
    {
        // The grid builds from height maps only.
        DebugPrintf("CGameLevel: a mesh as height source is not supported: %s\n", source.c_str());
        return;
    }
    // Loaded even when the cache will supply the terrain, so a level whose height map is missing
    // gets no patch terrain, cache or not. The map is freed when this function returns.
    std::unique_ptr<CMaterial> heights(static_cast<CMaterial*>(
        CMaterial::LoadTargaAsset(CMobReference(source.c_str(), -1, -1), 256)));
    if (!heights)
    {
        DebugPrintf("CGameLevel: no height map %s; no patch terrain\n", source.c_str());
        return;
    }

    const CPatchGridSettings settings = ReadPatchGridSettings(text, m_Detail);
    const auto makeGrid = [&settings]
    {
        return new CRenderablePatchGrid(
            uint32_t(settings.m_NumSections), uint32_t(settings.m_NumHDSections),
            uint32_t(settings.m_MaxFacesPerSection), uint32_t(settings.m_MaxVertsPerSection),
            uint32_t(settings.m_TextureSize), uint32_t(settings.m_HDTextureSize),
            settings.m_Specular, uint32_t(settings.m_TextureDivisor));
    };
    m_pPatchGrid = makeGrid();

    const bool keepCurrent = ReadPropertyBool(text, "KeepGroundCacheCurrent", true);
    const std::string cacheName = ReadString(text, "ProceduralGroundCache");
    CTerrainDigest cachedDigest = {};
    bool fromCache = false;
    if (!cacheName.empty())
    {
        bool headerRead = false;
        bool current = false;
        std::unique_ptr<CIOStream> stream =
            OpenGroundCacheFile(cacheName.c_str(), m_TerrainMeshes, text, keepCurrent, headerRead,
                                current, cachedDigest);
        if (stream)
        {
            DebugPrintf("CRenderablePatchGrid: Loading cache: %s\n", cacheName.c_str());
            // With KeepGroundCacheCurrent on, a readable but outdated cache is passed over and the
            // terrain is built anew. With it off, a readable header is enough to try the cache.
            if (headerRead && (!keepCurrent || current))
            {
                DebugPrintf("CRenderablePatchGrid: Serialize - Loading from cached map.\n");
                // The reader is attached before the grid is read, and LoadFoliage later takes its
                // presence to mean that the foliage came with the cache. If reading fails, the
                // replacement grid has no reader and LoadFoliage does its work as usual.
                m_pPatchGrid->SetDecorationReader(new CTerrainDecorationReader());
                fromCache = m_pPatchGrid->Serialize(*stream, false);
                if (!fromCache)
                {
                    DebugPrintf("CRenderablePatchGrid: Error durring Patch Terrain serialize, "
                                "nuking terrain.\n");
                    // A grid a failed read left behind does not build again:
                    // the terrain starts over on a fresh one.
                    delete m_pPatchGrid;
                    m_pPatchGrid = makeGrid();
                }
            }
            // Tells UpdatePatchLightingAndCache whether the file on disk still fits the level. An
            // outdated cache that was loaded anyway counts as not current.
            s_bGroundCacheCurrent = headerRead && current;
        }
        // The digest stands for a grid that really came from the cache. For a grid built here it
        // is cleared before the comparison with the meshes at the end.
        if (!fromCache)
            cachedDigest = {};
    }
    s_bPatchTerrainFromCache = fromCache;

    if (!fromCache)
    {
        // These values shape only a newly built grid; one read from the cache keeps its own layout
        // and the three keys are not read. The patch size is cut down to whole numbers.
        const CVector3 dimensions = ReadPropertyVector3(text, "PatchDimensions");
        const CVector2 size = ReadPropertyVector2(text, "PatchSize");
        const CVector3 origin = ReadPropertyVector3(text, "PatchOrigin");
        // Works on the loaded height map through a plain pointer, so heights must stay alive until
        // the grid is built.
        CHeightMapSource heightSource(heights.get(), dimensions);
        m_pPatchGrid->BuildFromHeightMap(heightSource, dimensions.x, dimensions.y, int32_t(size.x),
                                         int32_t(size.y), origin);
        m_pPatchGrid->SizeTerrainTypeGrid(ReadPropertyBool(text, "TT2x2Mapping", false),
                                          ReadPropertyBool(text, "TTSpatialMapping", false),
                                          ReadPropertyFloat(text, "TTSpatialSize", -1.0f));
    }
    m_pPatchGrid->RefreshFromSource();

    const std::string lightmap = ReadString(text, "PatchLightmapFile");
    if (!lightmap.empty())
        m_pPatchGrid->LoadLightmaps(lightmap.c_str(), -1, -1, -1, false);
    const std::string groundInfo = ReadString(text, "ProceduralGroundInfo");
    CTerrainTypeGrid* types = m_pPatchGrid->GetTypeGrid();
    // Every set is read: the ground map's colours are matched against all
    // of them below, before the grid holds any type but the first.
    if (types && !groundInfo.empty())
        types->LoadTextureSets(groundInfo.c_str(), true, false);
    // Types are assigned only to a newly built grid; one from the cache is left with the types it
    // was read with.
    if (types && !fromCache)
    {
        const std::string mapName = ReadString(text, "ProceduralGroundMap");
        CSourceDataSet* dataSet = GetWorldDataSet();
        CSourceAsset* map =
            dataSet && !mapName.empty() ? dataSet->GetObjectByName(mapName.c_str()) : nullptr;
        // The argument is null when the level names no ground map, when the name is not found, or
        // when the object is no material.
        types->AssignTypesFromGroundMap(dynamic_cast<CMaterial*>(map));
    }
    if (!groundInfo.empty())
        m_pPatchGrid->ReadGroundMappings(kGroundMappings);

    // Meshes other than those the cache was built over light the ground
    // differently.
    if (!(ComputeTerrainDigestSum(m_TerrainMeshes) == cachedDigest))
        m_pPatchGrid->SetLightingCurrent(false);
}

// Does nothing below a grass detail of 0.75, so 0.5 means no ground detail while 0.75 and 1 build
// it. A record that cannot be loaded is logged, and the level goes on without detail.
void CGameLevel::CreateGroundDetail(const char* recordName)
{
    if (m_Detail.m_Grass < 0.75f || !recordName)
        return;
    delete m_pGroundDetail;
    // Cleared right after the delete because the function can still return below; otherwise the
    // member would point at the deleted detail.
    m_pGroundDetail = nullptr;
    // The record is a parameter file; its name also places the packed art
    // beside it.
    CParamManager* manager = GetParamManager();
    CMultiParamDef* def = manager ? GetGroundDetailConstDef(*manager) : nullptr;
    void* value = def ? manager->LoadParameterFile(def, recordName, false) : nullptr;
    if (!value)
    {
        DebugPrintf("CGameLevel: no GroundDetailConst record in %s; no ground detail\n",
                    recordName);
        return;
    }
    m_pGroundDetail = new CGroundDetail(*def, value, GetRasterizer(), recordName);
}

// Swaps the ground detail for the one in the named file. A null or empty name just removes it,
// which is why the delete is done here too: CreateGroundDetail is not called in that case. Below
// the grass threshold nothing is touched.
void CGameLevel::RebuildGroundDetail(const char* fileName)
{
    if (m_Detail.m_Grass < 0.75f)
        return;
    delete m_pGroundDetail;
    m_pGroundDetail = nullptr;
    if (fileName && *fileName)
        CreateGroundDetail(fileName);
}

void CGameLevel::InitCollision(bool enable)
{
    // A mesh not yet batched for the device draws only the faces of the
    // sections found visible each frame.
    for (CMeshInstance* instance : m_TerrainMeshes)
    {
        if (CRasterizerInterface::IsSourceReadyForRender(instance->m_pSourceMesh))
            instance->EnablePartialRender(true);
        // Done whatever the physics flag says, because the sections are what the octree knows of
        // the terrain meshes. Only the bodies further down depend on the physics world.
        CMeshSection::CreateMeshSections(instance, 0, m_pOctree);
    }
    // Holds until the function returns, so the bodies of both terrains are charged to terrain
    // physics while the mesh sections above are not.
    const CMemoryContextScope collisionMemory(kMemoryTerrainPhysics);
    if (!enable || !m_pPhysicsWorld)
        return;
    const float pad = ReadPropertyFloat(m_LevelText.c_str(), "DefaultCollisionPad", 0.0f);
    m_pPhysicsWorld->m_DefaultCollisionPad = pad;
    // One static body over every collidable face of the terrain meshes.
    if (OMCollisionShape* shape =
            m_pPhysicsWorld->CreateMeshCollisionShape(m_TerrainMeshes, pad, nullptr))
    {
        CRigidBodyDescription description;
        description.m_MotionType = kMotionStatic;
        description.m_pShape = shape;
        m_pTerrainCollision = new CCollisionObject();
        m_pTerrainCollision->SetCollisionBody(m_pPhysicsWorld->CreateRigidBody(description));
    }
    CreatePatchCollision();

    std::vector<CCollisionObject*> statics;
    // Both pointers are looked at because either terrain may be absent, and an object without a
    // collision body has nothing for a ray to hit.
    for (CCollisionObject* object : {m_pTerrainCollision, m_pPatchCollision})
        if (object && object->GetCollisionBody())
            statics.push_back(object);
    // The test serves only the patch terrain's lightmap bake, so it is made only when there is a
    // grid to bake and at least one body to cast at.
    if (m_pPatchGrid && !statics.empty())
    {
        m_pBakeSegmentTest = new CStaticCollisionSegmentTest(std::move(statics));
        m_pPatchGrid->SetBakeSegmentTest(m_pBakeSegmentTest);
    }
}

// Needs both the finished grid and the physics world. Without a shape m_pPatchCollision is not
// set, and the loops over the two collision objects pass over it.
void CGameLevel::CreatePatchCollision()
{
    if (!m_pPatchGrid || !m_pPhysicsWorld)
        return;
    OMCollisionShape* shape = m_pPhysicsWorld->CreatePatchGridShape(m_pPatchGrid, 0);
    if (!shape)
        return;
    CRigidBodyDescription description;
    description.m_MotionType = kMotionStatic;
    description.m_pShape = shape;
    m_pPatchCollision = new CCollisionObject();
    m_pPatchCollision->SetCollisionBody(m_pPhysicsWorld->CreateRigidBody(description));
}

// Creates the lights attached to each terrain mesh and falls back on default lights only when
// there is no other source: neither a node with a light manager of its own nor a light in the
// level's manager.
void CGameLevel::AddLights()
{
    DebugPrintf("Init: Adding Lights...\n");
    if (!m_LightManager)
        return;
    bool ownLights = false;
    for (CMeshInstance* instance : m_TerrainMeshes)
    {
        instance->CreateAttachedLights(*m_LightManager, true);
        // A terrain that brings lights of its own is lit by them.
        ForEachInstanceInTree(instance,
                              [&ownLights](CMeshInstance& node)
                              {
                                  // Once true the flag stays true across the remaining nodes and
                                  // meshes, and returning false then cuts the walk short.
                                  // CreateAttachedLights above still runs for each mesh.
                                  ownLights =
                                      ownLights || (node.m_pLighting &&
                                                    node.m_pLighting->GetLocalLightManager());
                                  return !ownLights;
                              });
    }
    if (!ownLights && m_LightManager->GetLights().empty())
    {
        DebugPrintf("Init: Adding Default Lights...\n");
        m_LightManager->AddDefaultLights();
    }
}

void CGameLevel::LoadFoliage()
{
    // Foliage that came with the ground cache is in place already.
    if (!m_pPatchGrid || m_pPatchGrid->GetDecorationReader())
        return;
    const std::string map = ReadString(m_LevelText.c_str(), "ProceduralFoliageMap");
    const std::string ini = ReadString(m_LevelText.c_str(), "ProceduralFoliageIni");
    // Both files are needed, the map and the ini that goes with it. The reader is attached only
    // after this test, so a level without foliage is left with none.
    if (map.empty() || ini.empty())
        return;
    m_pPatchGrid->SetDecorationReader(new CTerrainDecorationReader());
    m_pPatchGrid->SetDecorationMap(map.c_str(), ini.c_str());
}

void CGameLevel::CreateCutScenes()
{
    for (const CCutSceneEntry& entry : ReadCutScenes(m_LevelText.c_str()))
    {
        DebugPrintf("Adding cut scene \"%s\"\n", entry.m_Name.c_str());
        auto* scene = new CCutScene(entry.m_Name.c_str(), entry.m_Value, entry.m_Flag, true, false);
        // The level ticks its cut scenes: they wait for their trigger.
        scene->CGameObject::m_Flags |= kFlagUpdated;
        AddLevelObject(scene);
    }
}

void CGameLevel::CreateSky()
{
    const char* name = GetPropertyString(m_LevelText.c_str(), "SkyMesh", false, true, nullptr);
    // The name points into the property reader's shared buffer, so it is used before another
    // property is read.
    CShadedMesh* mesh = FindMesh(name);
    if (!mesh)
        return;
    mesh->SetFlagsTree(0x200u, true, true);
    auto* instance = new CMeshInstance();
    instance->Init(mesh, nullptr, nullptr);
    instance->SetLightingBand(1e7f, 1e7f, true);
    instance->PlayAnimationByName("Idle", true, 1.0f, 0.0f, 0.0f);
    // The level's lights do not shade the sky, unless it brings its own.
    if (!instance->m_pLighting || !instance->m_pLighting->GetLocalLightManager())
    {
        for (int32_t i = 0; i < mesh->GetMaterialCount(); ++i)
            if (CMaterial* material = mesh->GetMaterial(i))
            {
                // This changes the materials of the mesh itself, not of the instance, so other
                // instances of the same mesh become unlit as well. The derived flags are worked
                // out again after the change because they follow from m_MaterialFlags.
                material->m_MaterialFlags |= CMaterial::kUnlit;
                material->UpdateDerivedFlags();
            }
    }
    SetSkyInstance(instance);
}

// The level owns the sky instance: setting a new one deletes the old, and null just removes it.
// Passing the present instance again must not delete it, hence the comparison.
void CGameLevel::SetSkyInstance(CMeshInstance* instance)
{
    if (instance != m_pSkyInstance)
        delete m_pSkyInstance;
    m_pSkyInstance = instance;
}

void CGameLevel::CreateDefaultObserverCamera()
{
    if (!ReadPropertyBool(m_LevelText.c_str(), "AddDefaultObserverCamera", false))
        return;
    CXForm placement;
    placement.SetIdentity();
    // The middle of the world on each axis: x from -100 to 300 puts the camera at 100.
    placement.position = {(m_WorldBounds.min.x + m_WorldBounds.max.x) * 0.5f,
                          (m_WorldBounds.min.y + m_WorldBounds.max.y) * 0.5f,
                          (m_WorldBounds.min.z + m_WorldBounds.max.z) * 0.5f};
    auto* camera = new CObserverCam();
    camera->Init(placement, 0, kObserverDamping);
    camera->GetView().SetAspectRatio(kObserverAspect);
    camera->GetView().SetFieldOfView(kObserverFieldOfView);
    AddCamera(camera);
}

void CGameLevel::LoadLogicScript()
{
    CAIMan* ai = GetCurrentAIManager();
    if (ai)
    {
        // A cut scene still playing is ended before the manager is cleared.
        if (CCutScene* playing = CCutScene::GetPlaying())
            playing->End();
        ai->Clear();
        // Read after the clear, so that a level without a script still drops what the last one
        // left in the manager.
        const std::string script = ReadString(m_LevelText.c_str(), "LogicScript");
        if (!script.empty())
        {
            ai->SetLogicScriptName(script.c_str());
            CProfiler& profiler = CProfiler::Get();
            profiler.BeginSection("LoadLevelScript", kProfileLoading);
            ai->StartLogicScript();
            profiler.EndSection("LoadLevelScript", kProfileLoading);
            CRenderContext* context = GetCurrentRenderContext();
            ai->PreloadLogicScript(context ? context->GetRasterizer() : nullptr);
        }
    }
    // Outside the test for the manager: the terrain's objects are created without one too. With
    // one, they come after the manager is cleared and the script is started.
    CreateTerrainObjects();
}

void CGameLevel::UpdatePatchLightingAndCache()
{
    if (!m_pPatchGrid)
        return;
    bool relit = false;
    // CreatePatchTerrain clears this state when the terrain meshes do not match the digest in the
    // cache. The light is computed before the save below, so the written cache holds it.
    if (!m_pPatchGrid->IsLightingCurrent())
    {
        DebugPrintf("CPatchGrid: Update Lighting ...\n");
        m_pPatchGrid->ComputeTerrainLighting();
        m_pPatchGrid->SetLightingCurrent(true);
        DebugPrintf("CPatchGrid: Update Lighting Done!\n");
        relit = true;
    }
    const char* text = m_LevelText.c_str();
    const std::string cache = ReadString(text, "ProceduralGroundCache");
    const bool keepCurrent = ReadPropertyBool(text, "KeepGroundCacheCurrent", true);
    // New light is worth a save even with KeepGroundCacheCurrent off. Without new light the file
    // is written only if it is to be kept current and is not: a cache that still fits is left
    // alone. A failed save is just logged, as the level itself is complete.
    if (!cache.empty() && (relit || (keepCurrent && !s_bGroundCacheCurrent)) &&
        !SavePatchTerrainCache(cache.c_str()))
        DebugPrintf("CGameLevel: the ground cache %s was not written\n", cache.c_str());
}

void CGameLevel::InitShadowsAndEnvironmentMaps()
{
    const char* text = m_LevelText.c_str();
    const CShadowBudget budget = ReadShadowBudget(text, m_Detail, m_pPatchGrid != nullptr);
    if (m_ShadowManager)
    {
        if (budget.m_HasIntensity)
            SetShadowIntensity(budget.m_Intensity);
        std::vector<uint32_t> counts;
        // Negative counts become 0 before the cast, since -1 would turn into 4294967295 shadows.
        for (int32_t count : budget.m_Counts)
            counts.push_back(uint32_t(std::max(count, 0)));
        m_ShadowManager->CreateShadowPool(counts, budget.m_CheckFactor);
        // The processor layers are cut from the collision's triangles; the
        // terrain's layers go into the hierarchy.
        if (m_pPhysicsWorld && !m_pShadowReceivers)
        {
            std::vector<CCollisionObject*> terrain;
            for (CCollisionObject* object : {m_pTerrainCollision, m_pPatchCollision})
                if (object)
                    terrain.push_back(object);
            m_pShadowReceivers = new CPhysicsShadowReceivers(*m_pPhysicsWorld, std::move(terrain));
            m_ShadowManager->m_pReceiverSource = m_pShadowReceivers;
        }
    }
    const int32_t maps = ReadActiveEnvironmentMaps(text);
    CRenderContext* context = GetCurrentRenderContext();
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    if (m_ReflectionManager && m_Detail.m_EnvironmentMaps && rasterizer &&
        rasterizer->GetCapability(1))
    {
        uint8_t digest[16] = {};
        if (!m_TerrainMeshes.empty() && m_TerrainMeshes.front()->m_pSourceMesh)
            m_TerrainMeshes.front()->m_pSourceMesh->GetGUID(digest);
        const std::string cache = m_AuxillaryFolder + kEnvironmentMapCache;
        // Without an auxiliary folder null is passed instead of the bare file name, which would
        // point into the working directory.
        m_ReflectionManager->AllocateCustomMaps(
            maps, digest, m_AuxillaryFolder.empty() ? nullptr : cache.c_str());
    }
}

// ---------------------------------------------------------------------------
// Objects from the terrain's attach points

void CGameLevel::CreateTerrainBodies()
{
    // Called while the terrain is built, after the physics world exists and before AddLights,
    // which counts the lights added here.
    for (CMeshInstance* instance : m_TerrainMeshes)
        CreateBodiesForMesh(instance);
}

void CGameLevel::CreateTerrainAttachments()
{
    for (CMeshInstance* instance : m_TerrainMeshes)
        CreateAttachmentsForMesh(instance);
    if (m_pSkyInstance)
        CreateAttachmentsForMesh(m_pSkyInstance);
}

void CGameLevel::CreateTerrainObjects()
{
    // A client in a network session spawns no objects from the terrain. The bodies and attachments
    // of the other two passes are created there as well.
    if (GetCurrentSessionMode() == kSessionModeClient)
        return;
    for (CMeshInstance* instance : m_TerrainMeshes)
        CreateObjectsForMesh(instance);
}

void CGameLevel::CreateBodiesForMesh(CMeshInstance* instance)
{
    // Covers a null child too, so the loop below does not test. A node without a mesh ends the
    // walk at that point, and its children are not reached.
    if (!instance || !instance->m_pSourceMesh)
        return;
    for (int32_t i = 0; i < instance->m_pSourceMesh->GetAttachPointCount(); ++i)
        CreateBodyForAttachPoint(instance, i);
    // The walk reaches the children itself: each glow point gets one emitter.
    CreateGlows(instance, false);
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
        CreateBodiesForMesh(child.m_pInstance);
}

void CGameLevel::CreateAttachmentsForMesh(CMeshInstance* instance)
{
    // The same stop as in the body pass: a node without a mesh is skipped together with its
    // children.
    if (!instance || !instance->m_pSourceMesh)
        return;
    for (int32_t i = 0; i < instance->m_pSourceMesh->GetAttachPointCount(); ++i)
        CreateAttachmentForAttachPoint(instance, i);
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
        CreateAttachmentsForMesh(child.m_pInstance);
}

// The last of the three walks, taking just the cross-references that IsObjectAttachPoint accepts;
// the body pass has already handled the others.
void CGameLevel::CreateObjectsForMesh(CMeshInstance* instance)
{
    if (!instance || !instance->m_pSourceMesh)
        return;
    for (int32_t i = 0; i < instance->m_pSourceMesh->GetAttachPointCount(); ++i)
        CreateObjectForAttachPoint(instance, i);
    for (const CMeshInstance::ChildEntry& child : instance->m_Children)
        CreateObjectsForMesh(child.m_pInstance);
}

namespace
{
// The file a cross-reference names, found as the mesh code finds it: as
// written, else beside the file of the mesh that holds the reference. Empty
// when it names nothing there is.
std::string ResolveXRefFile(const CMeshInstance& instance, const CXRefObjectParams& point)
{
    const CShadedMesh* source = instance.m_pSourceMesh;
    // The file name is taken from the root mesh when there is one, as the mesh holding the
    // reference may be a child inside that file.
    const CShadedMesh* root = source && source->GetRoot() ? source->GetRoot() : source;
    CStringAttach named;
    named.m_Text = point.m_FileName;
    std::string path;
    // The path is cleared on failure so that a partly filled one is not handed on. FindMesh
    // answers null for the empty string.
    if (point.m_FileName.empty() ||
        !named.ResolveFilePath(root ? root->GetSourceFileName() : nullptr, path))
        path.clear();
    return path;
}
} // namespace

// Divides the cross-references between CreateBodyForAttachPoint and CreateObjectForAttachPoint,
// which test it in opposite senses, so that one reference is not created twice. An alias decides
// at once; otherwise the mesh must contain a body node. Callers make sure that the instance has a
// source mesh.
bool CGameLevel::IsObjectAttachPoint(CMeshInstance* instance, int32_t index)
{
    const auto* point =
        dynamic_cast<const CXRefObjectParams*>(instance->m_pSourceMesh->GetAttachPoint(index));
    if (!point)
        return false;
    const char* alias = GetPropertyString(point->m_Keywords.c_str(), "Alias", false, true, nullptr);
    if (alias && *alias)
        return true;
    // A cross-referenced mesh that names a body node of its own.
    CShadedMesh* mesh = FindMesh(ResolveXRefFile(*instance, *point).c_str());
    if (!mesh)
        return false;
    // A temporary instance, needed only because the search for a body node works on instances. It
    // goes away on return.
    CMeshInstance probe;
    probe.Init(mesh, nullptr, nullptr);
    return OMPhysicsWorld::MeshHasBodyNode(&probe);
}

void CGameLevel::CreateBodyForAttachPoint(CMeshInstance* instance, int32_t index)
{
    const CAttachPoint* point = instance->m_pSourceMesh->GetAttachPoint(index);
    if (point->m_AttachType != AttachTypes::kXRefObject || !s_bLoadXRefs ||
        IsObjectAttachPoint(instance, index))
        return;
    CMeshInstance* xref = instance->CreateXRefInstance(index);
    if (!xref)
        return;
    // A point that is not of this type gives empty keywords, and the body is made without physics,
    // the default.
    const auto* params = dynamic_cast<const CXRefObjectParams*>(point);
    const std::string keywords = params ? params->m_Keywords : std::string();
    const bool usePhysics = ReadPropertyBool(keywords.c_str(), "UsePhysics", false);
    auto* body = new CBody();
    body->SetMeshInstance(xref, keywords.c_str(), usePhysics);
    if (m_LightManager)
        xref->CreateAttachedLights(*m_LightManager, true);
    // A body moves with its physics: the level ticks it.
    body->CGameObject::m_Flags |= kFlagUpdated;
    AddLevelObject(body);
    // Walks the whole tree of the new instance, because CreateBodiesForMesh visits only the
    // terrain's own nodes and would miss the glows in here.
    CreateGlows(xref, true);
}

void CGameLevel::CreateObjectForAttachPoint(CMeshInstance* instance, int32_t index)
{
    const CAttachPoint* point = instance->m_pSourceMesh->GetAttachPoint(index);
    if (point->m_AttachType != AttachTypes::kXRefObject || !s_bLoadXRefs ||
        !IsObjectAttachPoint(instance, index))
        return;
    const auto* params = dynamic_cast<const CXRefObjectParams*>(point);
    if (!params)
        return;
    const char* keywords = params->m_Keywords.c_str();
    // Copied because the reads of the class and the behavior that follow reuse the reader's
    // buffer.
    const std::string alias = ReadString(keywords, "Alias");
    const auto* classes = dynamic_cast<const CEnumParamDef*>(FindParamDefByName("Class"));
    const std::string className = GetPropertyString(keywords, "class", false, true, "body");
    // A reference without a class counts as "body". A class name the definition does not know
    // gives a negative kind, and nothing is spawned.
    const int32_t kind = classes ? classes->FindValue(className.c_str()) : -1;
    if (kind < 0)
        return;

    CSpawnRecord record;
    record.m_Kind = kind;
    CXForm placement;
    placement.SetIdentity();
    const std::string file = ResolveXRefFile(*instance, *params);
    // The record holds plain pointers to the mesh name, the alias and the behavior, so these live
    // outside the block below and last until SpawnGameObject has returned.
    std::string meshName;
    void* behavior = nullptr;
    const CParamDef* script = nullptr;
    if (FindMesh(file.c_str()))
    {
        meshName = file;
        record.m_MeshName = meshName.c_str();
        record.m_Alias = alias.c_str();
        instance->GetAttachPointWorldMatrix(index, placement);
        std::string block;
        script = FindParamDefByName("Script");
        if (script && ReadPropertyBlock(keywords, "Behavior", block, 0) && !block.empty())
        {
            behavior = script->CreateValue();
            script->ReadValueText(behavior, block.c_str());
            record.m_pBehavior = behavior;
        }
    }
    // Twelve numbers: the rotation row by row in 0 to 8, then the position in 9 to 11. Row 1,
    // column 2 lands at 1 * 3 + 2 = 5.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            record.m_Placement[row * 3 + column] = placement.orientation.row[row][column];
    record.m_Placement[9] = placement.position.x;
    record.m_Placement[10] = placement.position.y;
    record.m_Placement[11] = placement.position.z;
    if (SpawnGameObject(record) == 0)
        DebugPrintf("CGameLevel: nothing spawned for %s (%s)\n", params->m_FileName.c_str(),
                    className.c_str());
    // Deleted only after the spawn, which reads it through the record, and by the definition that
    // created it. The script pointer is set whenever there is a behavior.
    if (behavior)
        script->DeleteValue(behavior);
}

// Turns effect, path and spline attach points into level objects. Other kinds fall through to the
// default on purpose: cross-references and glow strings belong to the body and object passes, and
// boxes to the world bounds.
void CGameLevel::CreateAttachmentForAttachPoint(CMeshInstance* instance, int32_t index)
{
    const CAttachPoint* point = instance->m_pSourceMesh->GetAttachPoint(index);
    switch (point->m_AttachType)
    {
    case AttachTypes::kEffect:
    {
        auto* attachment = new CStaticTerrainAttachment();
        attachment->SpawnEffects(instance, index);
        // An attach point that spawned nothing leaves no empty object behind in the level.
        if (attachment->GetAttachedObjects().empty())
        {
            delete attachment;
            return;
        }
        attachment->UpdateBounds();
        AddLevelObject(attachment);
        return;
    }
    case AttachTypes::kPath:
    {
        const auto* data = dynamic_cast<const CPathAttachment*>(point);
        if (!m_pOctree || !data)
            return;
        // Held by the smart pointer until it has been read, so that a failed read frees it;
        // release then hands the path to the octree.
        auto path = std::make_unique<C3DPath>();
        if (!path->ReadAttachment(*data))
        {
            DebugPrintf("CGameLevel: path attach point %d of %s does not read\n", index,
                        instance->m_pSourceMesh->GetName());
            return;
        }
        // A path takes just the attach point's position. A spline further down takes its whole
        // matrix, rotation included.
        path->Translate(point->m_Matrix.position);
        m_pOctree->Insert(path.release(), false);
        return;
    }
    case AttachTypes::kSpline:
    {
        const auto* data = dynamic_cast<const CSplineAttachment*>(point);
        if (!m_pOctree || !data)
            return;
        auto spline = std::make_unique<CBezierSpline>();
        // The stream reads the attachment's bytes in place, without a copy, so it is used only
        // while the mesh holding them exists.
        CByteSpanStream stream{std::span<const uint8_t>(data->m_Data)};
        if (!spline->Read(stream))
        {
            DebugPrintf("CGameLevel: spline attach point %d of %s does not read\n", index,
                        instance->m_pSourceMesh->GetName());
            return;
        }
        spline->Transform(point->m_Matrix);
        m_pOctree->Insert(spline.release(), false);
        return;
    }
    default:
        return;
    }
}

// Objects go through the game object host when there is one and straight into the level otherwise,
// so callers need not know which way the game runs.
void CGameLevel::AddLevelObject(CGameObject* object)
{
    if (GetGameObjectHost())
        AddGameObject(object, static_cast<uint32_t>(-1));
    else
        AddObject(object, static_cast<uint32_t>(-1));
}

// Makes an emitter for each string attach point whose text contains "glow=" in upper or lower
// case. The caller chooses with recursive whether the children are walked here or by its own loop;
// doing both would give a child's glow two emitters.
void CGameLevel::CreateGlows(CMeshInstance* instance, bool recursive)
{
    if (!instance || !instance->m_pSourceMesh)
        return;
    const CShadedMesh* source = instance->m_pSourceMesh;
    for (int32_t i = 0; i < source->GetAttachPointCount(); ++i)
    {
        const auto* point = dynamic_cast<const CStringAttach*>(source->GetAttachPoint(i));
        if (!point || point->m_AttachType != AttachTypes::kString ||
            !FindSubstringNoCase(point->m_Text.c_str(), "glow="))
            continue;
        auto* glow = new CGlowEmitter();
        // An emitter that cannot read its text is dropped and the remaining points are still
        // tried.
        if (!glow->Init(0, instance, i, point->m_Text.c_str()))
        {
            delete glow;
            continue;
        }
        // The level's object space owns it from now on.
        if (m_pOctree)
            m_pOctree->Insert(glow, false);
        else
            delete glow;
    }
    if (recursive)
        for (const CMeshInstance::ChildEntry& child : instance->m_Children)
            CreateGlows(child.m_pInstance, true);
}

// ---------------------------------------------------------------------------
// Caches

bool CGameLevel::LoadSkeletonCache(const uint8_t digest[16])
{
    const char* folder =
        GetPropertyString(m_LevelText.c_str(), "AuxillaryFolder", false, true, nullptr);
    if (!folder || !*folder || !m_pOctree)
        return false;
    // SaveSkeletonCache puts the path together in the same way from the same key; a change to one
    // has to be made in both.
    const std::string path = std::string(folder) + "/skeleton.bin";
    // A level loaded for the first time has no skeleton yet: that is no
    // error, so the file is opened here rather than through the loader
    // that reports missing files.
    std::FILE* file = OpenResolvedFile(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    // Reads in blocks without knowing the size: 10000 bytes arrive as 4096, 4096 and 1808, and the
    // next read gives 0 and ends the loop.
    for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    // A read error also ends the loop with 0, so only this test tells a complete file from a
    // broken one. It has to come before the file is closed.
    const bool readAll = !std::ferror(file);
    std::fclose(file);
    // The memory stream takes its size as an int, so anything beyond the largest int is refused
    // before the cast.
    if (!readAll || bytes.size() > 0x7FFFFFFFu)
        return false;
    CMemoryIOStream memory;
    memory.SetMemory(bytes.data(), static_cast<int>(bytes.size()), false);
    CIOByteStream stream(memory);
    COctreeSkeleton record;
    const bool read = COctree::Serialize(record, stream, false);
    // A file that reads well but was made from another terrain mesh carries another digest and is
    // turned down.
    if (!read || std::memcmp(record.m_Digest, digest, 16) != 0)
        return false;
    m_pOctree->BuildFromSkeleton(record);
    return true;
}

void CGameLevel::SaveSkeletonCache(const uint8_t digest[16])
{
    const char* folder =
        GetPropertyString(m_LevelText.c_str(), "AuxillaryFolder", false, true, nullptr);
    if (!folder || !*folder || !m_pOctree)
        return;
    // The digest is stored with the tree so that LoadSkeletonCache can compare it on the next
    // load.
    std::unique_ptr<COctreeSkeleton> record = m_pOctree->MakeSkeleton(digest);
    if (!record)
        return;
    CMemoryIOStream memory;
    memory.OpenFile(nullptr, true);
    CIOByteStream stream(memory);
    // Written to memory first, so a record that fails to serialize does not touch the file on
    // disk.
    if (!COctree::Serialize(*record, stream, true))
        return;
    const std::string path = std::string(folder) + "/skeleton.bin";
    // Like a missing skeleton, one that cannot be written is no error: the
    // next load arranges the octree again.
    SaveFileQuietly(path.c_str(), memory.GetMemory(), static_cast<uint32_t>(memory.GetSize()));
}

bool CGameLevel::SavePatchTerrainCache(const char* fileName)
{
    // The patch terrain writes itself after the header; without one there
    // is nothing to save.
    std::function<bool(CIOStream&)> grid = PatchTerrainWriter();
    // An empty function tests false, which is how PatchTerrainWriter reports that there is no
    // grid.
    if (!grid)
        return false;
    return WriteGroundCacheFile(fileName, m_TerrainMeshes, m_LevelText.c_str(), grid);
}

std::string CGameLevel::GetObjectSetFileName() const
{
    return m_AuxillaryFolder + kAssetDatabase;
}

std::function<bool(CIOStream&)> CGameLevel::PatchTerrainWriter()
{
    if (!m_pPatchGrid)
        return {};
    // The function returned holds the grid's pointer, not the level, so it must be called before
    // the grid is deleted or replaced.
    CRenderablePatchGrid* grid = m_pPatchGrid;
    return [grid](CIOStream& stream) { return grid->Serialize(stream, true); };
}
