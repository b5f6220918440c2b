/*
 * Runs one particle effect from a definition in the world data set. The start calls find the
 * definition; Init copies its settings, sizes the pool and sorts the modules into lists; Update
 * then ages and moves the particles before it runs the modules, and Render hands over to the
 * render modules. Particles are records of m_StateSize bytes in one buffer, threaded by index
 * through m_Next into a live list or a free list, and that size decides which optional fields
 * exist. Tagged particles are also chained into lists whose heads belong to the caller. Init
 * begins with Shutdown, so a system can be started again.
 */
#include "effects/ParticleSystem.h"

#include "ai/Cameras.h"
#include "assets/SourceDataSet.h"
#include "core/GameClock.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/math/ScalarMath.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystemParamDef.h"
#include "lighting/LightManager.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/XFormNode.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <unistd.h>

namespace
{
// One switch for all systems. While it is off, Update neither ages particles nor advances the
// time, so effects go on from where they stood once it is on again.
bool g_bParticlesEnabled = true;

// Beyond this many slots a tag-render link array counts as one that cannot
// be allocated: a definition's two unlimited counts must not size memory.
constexpr uint64_t kMaxParticleLinkNodes = uint64_t(1) << 24;

using PSD = CParticleSystemParamDef;

CXForm IdentityXForm()
{
    CXForm xform;
    xform.SetIdentity();
    return xform;
}
} // namespace

void CParticleSystem::SetParticlesEnabled(bool enabled)
{
    g_bParticlesEnabled = enabled;
}

bool CParticleSystem::AreParticlesEnabled()
{
    return g_bParticlesEnabled;
}

CParticleSystem::CParticleSystem() : m_EmitterXform(IdentityXForm()) {}

CParticleSystem::~CParticleSystem()
{
    Shutdown();
}

// Tries the name as given, then in the folder of baseName: with base "fx/fire/smoke" and name
// "spark" the second try is "fx/fire/spark". A base without a slash has no folder, so the bare
// name is looked up again. Returns -1 for an empty name or without a data set.
int32_t FindAssetIndexRelativeTo(const char* baseName, const char* name)
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    if (!dataSet || !name || !*name)
        return -1;
    const int32_t slot = dataSet->GetObjectIndexByName(name);
    if (slot >= 0 || !baseName)
        return slot;
    std::string path = baseName;
    const size_t cut = path.find_last_of("/\\");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    path += name;
    return dataSet->GetObjectIndexByName(path.c_str());
}

// Fails before touching a running effect when the name is unknown. It also returns false when the
// definition was found but its record size was rejected, so a caller should test the result before
// using the system.
bool CParticleSystem::StartByName(const char* name, CXFormNode* node, const CXForm& emitterXform,
                                  float emitRateScale, bool registerSystem)
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    const int32_t slot = dataSet && name ? dataSet->GetObjectIndexByName(name) : -1;
    if (slot < 0)
    {
        char directory[1024] = "";
        if (!getcwd(directory, sizeof(directory)))
            directory[0] = '\0';
        DebugPrintf("Particle System '%s' not found! -- Current Directory: %s\n", name ? name : "",
                    directory);
        return false;
    }
    StartByIndex(slot, node, emitterXform, emitRateScale, registerSystem);
    return m_pDefinition && m_StateSize != 0;
}

void CParticleSystem::StartByIndex(int32_t slot, CXFormNode* node, const CXForm& emitterXform,
                                   float emitRateScale, bool registerSystem)
{
    // Set before Init, which needs it: LoadTexture looks for the bitmap beside this slot's source,
    // and a spawner module compares it to recognise its own definition.
    m_DefinitionSlot = slot;
    CParticleManager* manager = GetParticleManager();
    CSourceDataSet* dataSet = GetWorldDataSet();
    const PSD* def = manager ? manager->GetSystemDef() : nullptr;
    void* definition = def && dataSet ? dataSet->GetParameterDataByIndex(slot, def) : nullptr;
    if (definition)
        Init(definition, node, emitterXform, emitRateScale, registerSystem);
}

// Null without a level, or when the active camera is not a CGenericCam; the visibility tests then
// hide nothing.
const CCameraView* GetLevelCameraView()
{
    IGameLevel* level = GetCurrentLevel();
    auto* camera = level ? dynamic_cast<CGenericCam*>(level->GetActiveCamera()) : nullptr;
    return camera ? &camera->GetView() : nullptr;
}

bool CParticleSystem::IsTooSmallToSee(const CVector3& position, float size)
{
    // Without a level nothing is seen through a camera: every particle is made.
    const CCameraView* camera = GetLevelCameraView();
    const CRenderContext* context = GetCurrentRenderContext();
    if (!camera || !context)
        return false;
    constexpr float kMinPixels = 1.5f;
    // An orthographic view draws a particle at the same size at any depth, so the distance plays
    // no part.
    if (camera->IsOrthographic())
        return size * context->GetPixelsPerUnit() < kMinPixels;
    // Farther than this a particle covers less than about a pixel and a half.
    const float depth =
        Vec3Dot(position - camera->m_XForm.position, camera->m_XForm.orientation.row[0]);
    // The size on screen is size * focal length / depth, and 0.66 is about 1 / 1.5. With size 0.1
    // and focal length 1000 the limit is a depth of 66. Positions behind the camera have a
    // negative depth and pass this test.
    return depth > size * context->GetFocalLength() * 0.66f;
}

bool CParticleSystem::IsHiddenFromCamera(const CVector3& position, float size) const
{
    IGameLevel* level = GetCurrentLevel();
    if (!level || !GetLevelCameraView())
        return false;
    // The extra range widens the sphere, so particles just outside the view are still made and can
    // drift into it.
    if (!level->IsSphereVisible(position, m_Settings.m_VisCheckExtraRange + size))
        return true;
    return IsTooSmallToSee(position, size);
}

float CParticleSystem::GetDistanceRateScale()
{
    IGameLevel* level = GetCurrentLevel();
    // A full-rate size of zero or less turns the distance fade off.
    if (!level || !(m_Settings.m_FullRatePixels > 0.0f))
        return 1.0f;
    const float pixels = level->GetScreenSize(GetEmitterWorldXform().position, m_Settings.m_Size);
    // The scale rises linearly between the two pixel sizes: with a zero rate at 10 pixels, full
    // rate at 50 and a stored inverse of 0.025, an emitter 30 pixels large gets (30 - 10) * 0.025
    // = 0.5.
    return std::clamp((pixels - m_Settings.m_ZeroRatePixels) * m_Settings.m_OneOverDeltaPixels,
                      0.0f, 1.0f);
}

// Copies the definition's fields into m_Settings, so the per-particle code works without looking
// them up. Later changes to the definition have no effect on these copies until they are read
// again.
void CParticleSystem::ReadSettings()
{
    const void* d = m_pDefinition;
    const PSD& def = *m_pDef;
    Settings& s = m_Settings;
    // Two bits are kept because LoadTexture shifts the mode into a two-bit field of the material
    // flags; a larger value would spill into other flags.
    s.m_BlendMode = uint32_t(LoadParticleInt(def.MaterialField(d, PSD::kTextureBlendMode), 0)) & 3u;
    s.m_bInterpolateColors =
        LoadParticleInt(def.MaterialField(d, PSD::kInterpolateColorsLinear), 0);
    s.m_bLightOnCreation = LoadParticleInt(def.MaterialField(d, PSD::kLightOnCreation), 0);
    s.m_bSortAsCluster = LoadParticleInt(def.MaterialField(d, PSD::kSortAsCluster), 0);
    s.m_bSortWithinCluster =
        !LoadParticleInt(def.MaterialField(d, PSD::kDisableSortWithinCluster), 0);
    s.m_Color1 = ParamLoad<CColor>(def.MaterialField(d, PSD::kColorRange1));
    s.m_Color2 = ParamLoad<CColor>(def.MaterialField(d, PSD::kColorRange2));
    s.m_Size = LoadParticleFloat(def.SpawnField(d, PSD::kParticleSize), 0);
    s.m_SizeVariance = LoadParticleFloat(def.SpawnField(d, PSD::kSizeVariance), 0);
    s.m_LifeSpan = LoadParticleFloat(def.SpawnField(d, PSD::kLifeSpan), 0);
    s.m_LifeVariance = LoadParticleFloat(def.SpawnField(d, PSD::kLifeVariance), 0);
    s.m_MaxHigh = LoadParticleInt(def.SpawnField(d, PSD::kMaxParticlesHighDetail), 0);
    s.m_MaxLow = LoadParticleInt(def.SpawnField(d, PSD::kMaxParticlesLowDetail), 0);
    s.m_bKeepPrimed = LoadParticleInt(def.SpawnField(d, PSD::kKeepEmitterPrimed), 0);
    s.m_Range = LoadParticleFloat(def.RangeField(d, PSD::kRange), 0);
    s.m_bClip = LoadParticleInt(def.RangeField(d, PSD::kClipParticlesWithinRange), 0);
    s.m_bWrap = LoadParticleInt(def.RangeField(d, PSD::kWrapParticlesWithinRange), 0);
    s.m_bTagRender = LoadParticleInt(def.EmitterField(d, PSD::kTagRender), 0);
    s.m_bScaleSizeByEmitter =
        LoadParticleInt(def.EmitterField(d, PSD::kScaleInitialSizeByEmitter), 0);
    s.m_bAddEmitterVelocity = LoadParticleInt(def.EmitterField(d, PSD::kAddEmitterVelocity), 0);
    s.m_MinEmitScalar = LoadParticleFloat(def.EmitterField(d, PSD::kMinEmitScalar), 0);
    s.m_MaxEmitScalar = LoadParticleFloat(def.EmitterField(d, PSD::kMaxEmitScalar), 0);
    s.m_bVisCheck = LoadParticleInt(def.RangeField(d, PSD::kVisCheckOnCreation), 0);
    s.m_VisCheckExtraRange = LoadParticleFloat(def.RangeField(d, PSD::kVisCheckExtraRange), 0);
    ReadDistanceDetail();
    const int32_t stateSize = def.GetStateSize(d);
    // A record size must hold the common fields and stay whole 32-bit words.
    m_StateSize = stateSize >= int32_t(kStateBase) && stateSize <= int32_t(kStateWith3DRotation)
                      ? uint32_t(stateSize) & ~3u
                      : 0u;
}

// Kept apart from ReadSettings and guarded against a stopped system, so these three values can be
// refreshed while particles live; nothing in the pool depends on them.
void CParticleSystem::ReadDistanceDetail()
{
    if (!m_pDefinition || !m_pDef)
        return;
    const void* d = m_pDefinition;
    const PSD& def = *m_pDef;
    Settings& s = m_Settings;
    s.m_ZeroRatePixels = LoadParticleFloat(def.SpawnField(d, PSD::kZeroGenerateRatePixelSize), 0);
    s.m_FullRatePixels = LoadParticleFloat(def.SpawnField(d, PSD::kFullGenerateRatePixelSize), 0);
    s.m_OneOverDeltaPixels = LoadParticleFloat(def.SpawnField(d, PSD::kOneOverDeltaPixels), 0);
}

bool CParticleSystem::TicksGeneratorsSeparately() const
{
    // Read each time: a spawning module may set it on a shared definition.
    return LoadParticleInt(m_pDef->EmitterField(m_pDefinition, PSD::kTickGeneratorsSeparate), 0);
}

// Writes into the definition's data, not into this system, so other systems running from the same
// data stop ticking their generators in Update too.
void CParticleSystem::SetTicksGeneratorsSeparately()
{
    if (m_pDefinition)
        ParamStore(m_pDef->EmitterField(m_pDefinition, PSD::kTickGeneratorsSeparate), int32_t(1));
}

const char* CParticleSystem::GetDefinitionName() const
{
    return m_pDefinition ? m_pDef->GetName(m_pDefinition) : "";
}

bool CParticleSystem::IsGlobal() const
{
    return m_pDefinition && LoadParticleInt(m_pDef->EmitterField(m_pDefinition, PSD::kIsGlobal), 0);
}

// Only the position is transformed, which spares Update the full composition done by
// GetEmitterWorldXform.
CVector3 CParticleSystem::ComputeEmitterWorldPosition()
{
    if (!m_pEmitterNode)
        return m_EmitterXform.position;
    return m_pEmitterNode->GetWorldXForm().TransformPoint(m_EmitterXform.position);
}

CXForm CParticleSystem::GetEmitterWorldXform()
{
    if (!m_pEmitterNode)
        return m_EmitterXform;
    CXForm world;
    ComposeXForms(m_pEmitterNode->GetWorldXForm(), m_EmitterXform, world);
    return world;
}

void CParticleSystem::Init(void* definition, CXFormNode* node, const CXForm& emitterXform,
                           float emitRateScale, bool registerSystem)
{
    Shutdown();
    CParticleManager* manager = GetParticleManager();
    m_pDef = manager ? manager->GetSystemDef() : nullptr;
    if (!definition || !m_pDef)
        return;
    // Set before the modules start, because a module's StartForSystem may ask for the definition
    // name, which is empty without it.
    m_pDefinition = definition;
    if (registerSystem)
    {
        m_RegisteredAt = manager->RegisterSystem(this);
        m_bRegistered = true;
    }
    m_EmitterXform = emitterXform;
    m_EmitterVelocity = {0.0f, 0.0f, 0.0f};
    // Null when the node is not a mesh instance; m_pEmitterNode below keeps the node in either
    // case.
    m_pEmitterMesh = dynamic_cast<CMeshInstance*>(node);
    m_EmitRateScale = emitRateScale;
    m_EmitScalar = 1.0f;
    m_EmitterColor = kColorOpaqueWhite;
    m_pTag = nullptr;
    m_pEmitterNode = node;
    // Recorded after the node and transform are set, so the first Update measures the emitter's
    // velocity from its real starting place.
    m_EmitterWorldPosition = ComputeEmitterWorldPosition();
    ReadSettings();
    // Must follow ReadSettings, whose particle counts and tag switch size the pool here.
    SetDetail(manager->GetDetailLevel());
    m_TotalTime = 0.0f;

    const uint32_t count = m_pDef->GetModuleCount(definition);
    for (uint32_t i = 0; i < count; ++i)
    {
        CParticleModule* prototype = manager->GetModuleType(m_pDef->GetModuleType(definition, i));
        if (!prototype)
            continue;
        const void* constants = m_pDef->GetModuleConstants(definition, i);
        // A module that reads constants never runs without them.
        if (prototype->GetRegisteredConstants() && !constants)
            continue;
        // The entry refers to the manager's shared prototype unless the module asks for a private
        // copy. A module with state of its own per system therefore needs that flag.
        ModuleEntry entry = {prototype, constants, false};
        const uint32_t flags = prototype->GetFlags();
        if (flags & CParticleModule::kFlagPrivateCopy)
        {
            entry.m_pModule = prototype->CreateInstance();
            if (!entry.m_pModule)
                continue;
            entry.m_bOwned = true;
            entry.m_pModule->StartForSystem(constants, *this);
        }
        // The lists hold positions in m_Modules rather than pointers to entries, which would break
        // when the vector grows. One module can be in several lists, and each list keeps the
        // definition's order.
        const uint32_t at = uint32_t(m_Modules.size());
        m_Modules.push_back(entry);
        if (flags & CParticleModule::kFlagSpawn)
            m_SpawnList.push_back(at);
        if (flags & CParticleModule::kFlagUpdate)
            m_UpdateList.push_back(at);
        if (flags & CParticleModule::kFlagRender)
            m_RenderList.push_back(at);
        if (flags & CParticleModule::kFlagGenerator)
            m_GeneratorList.push_back(at);
    }

    LoadTexture();
    // A system without a usable bitmap still gets one material entry, a null one.
    if (m_Materials.empty())
        m_Materials.push_back(nullptr);
    // Runs last, since Update needs the module lists. Twenty steps of a twentieth of LifeSpan
    // cover one whole life: with a LifeSpan of 4 they are 0.2 each, so the effect appears already
    // under way.
    if (m_Settings.m_bKeepPrimed)
        for (int i = 0; i < 20; ++i)
            Update(m_Settings.m_LifeSpan * 0.05f);
}

void CParticleSystem::LoadTexture()
{
    m_Materials.clear();
    CSourceDataSet* dataSet = GetWorldDataSet();
    if (!dataSet)
        return;
    const char* bitmap = ParamTextOf(m_pDef->MaterialField(m_pDefinition, PSD::kSourceBitmap));
    if (!*bitmap)
        return;
    const char* base =
        m_DefinitionSlot >= 0 ? dataSet->GetObjectSourceNameByIndex(m_DefinitionSlot) : nullptr;
    // The definition's own source name serves as the base, so a bitmap can be named relative to
    // the definition's folder.
    const int32_t slot = FindAssetIndexRelativeTo(base, bitmap);
    auto* material =
        slot >= 0 ? dynamic_cast<CMaterial*>(dataSet->GetObjectByIndex(slot)) : nullptr;
    if (!material)
        return;
    material->SetBlendState(0x300, 0, 0, true);
    m_Materials.push_back(material);
    if (CRenderContext* context = GetCurrentRenderContext())
        if (CRasterizerInterface* rasterizer = context->GetRasterizer())
            rasterizer->MakeMaterialResident(material);
    // The definition's blend mode goes into the material's blend bits; every
    // particle material is marked as one.
    material->m_MaterialFlags &= ~(0x1u | 0x300000u);
    material->UpdateDerivedFlags();
    // The field was cleared above, so mode 2 gives exactly 0x200000 and does not mix with the bits
    // of an earlier mode.
    material->m_MaterialFlags |= m_Settings.m_BlendMode << 20;
    material->UpdateDerivedFlags();
    material->m_MaterialFlags |= 0x1000u;
    material->UpdateDerivedFlags();
}

// Undoes Init and can be called repeatedly, as the destructor does after an explicit call.
void CParticleSystem::Shutdown()
{
    // Comes first, while the link nodes still exist, because unlinking them repairs the callers'
    // tag lists.
    ClearParticles();
    m_LinkNodes.clear();
    m_LinkNodes.shrink_to_fit();
    // Only private copies are deleted; the other entries point to prototypes that the manager
    // hands out to all systems.
    for (ModuleEntry& entry : m_Modules)
        if (entry.m_bOwned)
            delete entry.m_pModule;
    m_Modules.clear();
    m_SpawnList.clear();
    m_UpdateList.clear();
    m_RenderList.clear();
    m_GeneratorList.clear();
    m_Materials.clear();
    if (m_bRegistered)
    {
        if (CParticleManager* manager = GetParticleManager())
            manager->UnregisterSystem(m_RegisteredAt);
        m_bRegistered = false;
    }
    // Without a definition Update, Render and SpawnParticle return at once, so a stopped system
    // can still be called.
    m_pDefinition = nullptr;
    m_Capacity = 0;
    m_StateSize = 0;
}

void CParticleSystem::ClearParticles()
{
    // The tag lists live outside this system. Without unlinking, their heads would go on naming
    // slots that no longer exist.
    for (size_t i = 0; i < m_LinkNodes.size(); ++i)
        UnlinkNode(int32_t(i));
    m_Particles.clear();
    m_LiveCount = 0;
    m_FreeHead = -1;
    m_LiveHead = -1;
}

// Sets the pool size between the two counts and drops all live particles. Level 0 gives
// MaxParticlesHighDetail and level 1 the low count: with 200 and 50, a level of 0.5 gives 125.
void CParticleSystem::SetDetail(float level)
{
    ClearParticles();
    if (!m_pDefinition)
        return;
    // The two counts are unlimited integers: a negative result is no room
    // at all, never a huge unsigned one.
    const double wanted =
        double(m_Settings.m_MaxHigh) +
        (double(m_Settings.m_MaxLow) - double(m_Settings.m_MaxHigh)) * double(level);
    // NaN and negative give none; the count stays an int32 particle index.
    const double truncated = wanted > 0.0 ? std::trunc(std::min(wanted, double(INT32_MAX))) : 0.0;
    m_Capacity = uint32_t(truncated);
    m_LinkNodes.clear();
    if (m_Settings.m_bTagRender)
    {
        bool allocated = m_Capacity <= kMaxParticleLinkNodes;
        if (allocated)
        {
            try
            {
                // One node per possible slot is made up front, so a particle's slot index is also
                // its node index and the array does not move while particles are spawned.
                m_LinkNodes.assign(m_Capacity, LinkNode());
            }
            catch (const std::bad_alloc&)
            {
                allocated = false;
            }
        }
        if (!allocated)
        {
            DebugPrintf("CParticleSystem: no room for %u particle links of '%s'; none are made\n",
                        m_Capacity, GetDefinitionName());
            // A capacity of 0 makes SpawnParticle return -1, so no particle lives without the link
            // its tag needs.
            m_LinkNodes.clear();
            m_Capacity = 0;
        }
    }
    const float meanLife = m_Settings.m_LifeSpan * (m_Settings.m_LifeVariance * 0.5f + 1.0f);
    // The rate that keeps the pool about full: a capacity of 100, a LifeSpan of 2 and a variance
    // of 0.5 give a mean life of 2.5 and a rate of 40. A mean life of zero gives no rate instead
    // of a division by zero.
    m_EmitRate = meanLife > 0.0f ? float(m_Capacity) / meanLife : 0.0f;
}

void CParticleSystem::UnlinkNode(int32_t index)
{
    LinkNode& node = m_LinkNodes[size_t(index)];
    if (!node.m_pList)
        return;
    // A node without a predecessor is the first of its tag list, so the list's head moves on
    // instead.
    if (node.m_Previous >= 0)
        m_LinkNodes[size_t(node.m_Previous)].m_Next = node.m_Next;
    else
        node.m_pList->m_Head = node.m_Next;
    if (node.m_Next >= 0)
        m_LinkNodes[size_t(node.m_Next)].m_Previous = node.m_Previous;
    // Back to the unlinked state, so a second call does nothing and the slot starts untagged when
    // it is reused.
    node = LinkNode();
}

// The live list is singly linked, so the caller passes the live neighbour in front of index, or a
// negative value when index is the head. The slot goes onto the free list through the same m_Next
// field, so a walking caller must read m_Next before the call.
void CParticleSystem::KillParticle(int32_t index, int32_t previous)
{
    ParticleState* particle = GetParticle(index);
    if (previous < 0)
        m_LiveHead = particle->m_Next;
    else
        GetParticle(previous)->m_Next = particle->m_Next;
    --m_LiveCount;
    if (size_t(index) < m_LinkNodes.size())
        UnlinkNode(index);
    particle->m_Next = m_FreeHead;
    m_FreeHead = index;
}

void CParticleSystem::RunModules(const std::vector<uint32_t>& list, float dt)
{
    for (uint32_t at : list)
        m_Modules[at].m_pModule->Update(*this, m_Modules[at].m_pConstants, dt);
}

void CParticleSystem::Update(float dt)
{
    // Marks the bounds as out of date; they are worked out again only when GetBounds is next
    // asked.
    ++m_BoundsDirty;
    if (!g_bParticlesEnabled || !m_pDefinition || m_StateSize == 0)
        return;
    if (m_EmitRateScale > 0.0f || m_LiveCount > 0)
    {
        const CVector3 position = ComputeEmitterWorldPosition();
        // The emitter moves once per world tick, whatever step this system
        // is updated by.
        m_EmitterVelocity = (position - m_EmitterWorldPosition) * GetCurrentTickRate();
        // Stored only after the velocity was taken from the old position; the other order would
        // make it zero.
        m_EmitterWorldPosition = position;
    }
    m_TotalTime += dt;

    const bool moving = m_StateSize >= kStateWithVelocity;
    // Advances only past survivors, so after a kill it still names the live particle in front of
    // the next one, as KillParticle needs.
    int32_t previous = -1;
    for (int32_t index = m_LiveHead; index >= 0;)
    {
        ParticleState* particle = GetParticle(index);
        const int32_t next = particle->m_Next;
        // Life runs from 1 down to 0 whatever the life span: a particle made to last 4 seconds has
        // a rate of 0.25 and loses 0.025 in a step of 0.1.
        particle->m_Life -= dt * particle->m_LifeRate;
        if (particle->m_Life > 0.0f)
        {
            if (moving)
                particle->m_Position = particle->m_Position + particle->m_Velocity * dt;
            previous = index;
        }
        else
            KillParticle(index, previous);
        index = next;
    }

    // Generators run after the deaths, so slots freed in this step can be filled at once, and
    // before the update modules, which therefore treat the newborn particles in the same step.
    if (m_EmitRateScale > 0.0f && !TicksGeneratorsSeparately())
        RunModules(m_GeneratorList, dt);
    if (m_LiveCount == 0)
        return;
    RunModules(m_UpdateList, dt);
    if (!m_Settings.m_bClip && !m_Settings.m_bWrap)
        return;
    const CVector3 half = {m_Settings.m_Range, m_Settings.m_Range, m_Settings.m_Range};
    const CBox box = {m_EmitterWorldPosition - half, m_EmitterWorldPosition + half};
    for (int32_t index = m_LiveHead; index >= 0;)
    {
        ParticleState* particle = GetParticle(index);
        const CVector3& p = particle->m_Position;
        const bool outside = p.x < box.min.x || p.y < box.min.y || p.z < box.min.z ||
                             p.x > box.max.x || p.y > box.max.y || p.z > box.max.z;
        if (outside)
        {
            if (m_Settings.m_bClip)
            {
                // The particle is not unlinked here, because this walk does not track a
                // predecessor. The tiny life lets the ageing loop of the next Update kill it in
                // the usual way, given a step of at least 0.0001. Clipping wins when both switches
                // are on.
                particle->m_Life = 0.0001f;
                particle->m_LifeRate = 1.0f;
            }
            else
                particle->m_Position = box.WrapPoint(p);
        }
        index = particle->m_Next;
    }
}

// Returns the slot of the new particle, or -1 when none was made. A new slot can move the buffer,
// so pointers from GetParticle must not be kept across this call.
int32_t CParticleSystem::SpawnParticle(const CXForm& emitterXform, const CVector3& velocity,
                                       float emitScalar, void* tag, CColor emitterColor)
{
    if (!m_pDefinition || m_StateSize == 0 || emitScalar < m_Settings.m_MinEmitScalar)
        return -1;
    emitScalar = std::min(emitScalar, m_Settings.m_MaxEmitScalar);
    float size = m_Settings.m_Size;
    if (m_Settings.m_bScaleSizeByEmitter)
        size *= emitScalar;
    // Variance only scales the size: size 2 with variance 0.5 and a random value of 0.4 gives 2 *
    // 1.2 = 2.4.
    size *= m_Settings.m_SizeVariance * ParticleRandom() + 1.0f;
    // Tested before a slot is taken, so there is nothing to give back when the particle is
    // rejected.
    if (m_Settings.m_bVisCheck && IsHiddenFromCamera(emitterXform.position, size))
        return -1;

    int32_t index;
    if (m_FreeHead >= 0)
    {
        index = m_FreeHead;
        // The free link must be read before the record is cleared. The clearing keeps optional
        // fields from carrying over values of the dead particle.
        m_FreeHead = GetParticle(index)->m_Next;
        std::memset(GetParticle(index), 0, m_StateSize);
    }
    else
    {
        // With an empty free list every slot in the buffer is live, so the live count is also the
        // number of slots in use.
        if (m_LiveCount >= m_Capacity)
            return -1;
        index = int32_t(m_Particles.size() / m_StateSize);
        m_Particles.resize(m_Particles.size() + m_StateSize, 0);
    }
    ParticleState* particle = GetParticle(index);
    // These optional fields need a neutral 1 rather than the zero the record starts with, in case
    // no module sets them.
    if (m_StateSize >= kStateWithMass)
        particle->m_InverseMass = 1.0f;
    if (m_StateSize >= kStateWithStretch)
        particle->m_Stretch = 1.0f;

    particle->m_Life = 1.0f;
    const float lifeSpan =
        m_Settings.m_LifeSpan * (m_Settings.m_LifeVariance * ParticleRandom() + 1.0f);
    // A life span of zero or less gives a rate of 0, so ageing never ends such a particle.
    particle->m_LifeRate = lifeSpan > 0.0f ? 1.0f / lifeSpan : 0.0f;
    particle->m_Position = emitterXform.position;
    particle->m_Size = size;

    const CColor& a = m_Settings.m_Color1;
    const CColor& b = m_Settings.m_Color2;
    // One random value for the whole colour keeps it on the line between the two colours, so black
    // to white gives greys. The other branch draws a value per channel and can give tints in
    // between.
    if (m_Settings.m_bInterpolateColors)
    {
        CColor color = a;
        color.Lerp(b, ParticleRandom());
        color.ScaleChannels(emitterColor.r / 255.0f, emitterColor.g / 255.0f,
                            emitterColor.b / 255.0f, emitterColor.a / 255.0f);
        particle->m_Color = color;
    }
    else
    {
        // The difference is taken as a signed int so that a falling range works: from 200 to 100
        // with a random value of 0.25 gives 175.
        const auto channel = [](uint8_t from, uint8_t to)
        { return uint8_t(int(float(from) + float(int(to) - int(from)) * ParticleRandom())); };
        CColor color;
        color.a = channel(a.a, b.a);
        color.b = channel(a.b, b.b);
        color.g = channel(a.g, b.g);
        color.r = channel(a.r, b.r);
        particle->m_Color = color;
    }
    // Needs the position and colour set above, since the light is gathered at the position and
    // scales the colour.
    if (m_Settings.m_bLightOnCreation)
        LightAtCreation(*particle);
    if (m_StateSize >= kStateWithVelocity)
        particle->m_Velocity =
            m_Settings.m_bAddEmitterVelocity ? velocity + m_EmitterVelocity : velocity;

    // New particles go in at the head, so a walk that is already under way does not meet them.
    particle->m_Next = m_LiveHead;
    m_LiveHead = index;
    ++m_LiveCount;
    // Joins the front of the caller's tag list, so that list runs from newest to oldest. Without
    // link nodes the tag is only passed on to the modules.
    if (tag && size_t(index) < m_LinkNodes.size())
    {
        auto* list = static_cast<ParticleTagList*>(tag);
        LinkNode& node = m_LinkNodes[size_t(index)];
        node.m_pList = list;
        node.m_Previous = -1;
        node.m_Next = list->m_Head;
        node.m_RenderStamp = 0;
        if (list->m_Head >= 0 && size_t(list->m_Head) < m_LinkNodes.size())
            m_LinkNodes[size_t(list->m_Head)].m_Previous = index;
        list->m_Head = index;
    }
    for (uint32_t at : m_SpawnList)
    {
        // Fetched again for each module, because an earlier one may have spawned into this system
        // and moved the buffer. The modules run last so that they can overwrite the values set
        // above.
        ParticleState* current = GetParticle(index);
        m_Modules[at].m_pModule->InitParticle(*this, m_Modules[at].m_pConstants, *current, index,
                                              emitterXform, velocity, tag);
    }
    return index;
}

void CParticleSystem::LightAtCreation(ParticleState& particle)
{
    // Lit as a surface facing the camera; without a render context, as
    // ground facing up.
    CVector3 normal = {0.0f, 0.0f, 1.0f};
    // The camera's first row is its viewing direction, so the negated row points back at the
    // viewer.
    if (const CRenderContext* context = GetCurrentRenderContext())
        normal = -context->GetCamera().m_XForm.orientation.row[0];
    CVector3 light;
    // Without a level's lights the particle keeps its own colour.
    if (GatherLevelLightColorAtPoint(particle.m_Position, normal, light))
        particle.m_Color.ScaleChannels(light.x, light.y, light.z, 1.0f);
}

// The box encloses particle centres only, not their sizes, and is kept until the next Update.
const CBox& CParticleSystem::GetBounds()
{
    if (m_BoundsDirty != m_BoundsStamp)
    {
        m_BoundsDirty = m_BoundsStamp;
        // With no live particles the box shrinks to the emitter's position.
        if (m_LiveHead < 0)
            m_Bounds = {m_EmitterWorldPosition, m_EmitterWorldPosition};
        else
        {
            // Grown in locals: a store to the member box could change a
            // particle for all the compiler knows, which would be read anew.
            const CVector3 first = GetParticle(m_LiveHead)->m_Position;
            CVector3 lo = first;
            CVector3 hi = first;
            for (int32_t index = m_LiveHead; index >= 0;)
            {
                const ParticleState* particle = GetParticle(index);
                const CVector3& p = particle->m_Position;
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                index = particle->m_Next;
            }
            m_Bounds = {lo, hi};
        }
    }
    return m_Bounds;
}

void CParticleSystem::Render(CRenderContext& context)
{
    if (!g_bParticlesEnabled || !m_pDefinition || m_LiveCount == 0)
        return;
    bool cluster = false;
    // The begin call can decline the cluster, and the end call is made only when it accepted, so
    // the two stay paired.
    if (m_Settings.m_bSortAsCluster)
        cluster = context.BeginSortCluster(GetBounds(), m_Settings.m_bSortWithinCluster);
    for (uint32_t at : m_RenderList)
        m_Modules[at].m_pModule->Render(*this, m_Modules[at].m_pConstants, context);
    if (cluster)
        context.EndSortCluster();
}
