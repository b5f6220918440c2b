#pragma once

#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/XForm.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleModule.h"

#include <cstdint>
#include <string>
#include <vector>

class CCameraView;
class CMaterial;
class CMeshInstance;
class CParticleSystemParamDef;
class CRenderContext;
class CXFormNode;

// The particles of tag-rendering systems that belong to one owner: the
// owner stamps them when it is drawn. Passed to spawns as their tag.
struct ParticleTagList
{
    int32_t m_Head = -1; // slot of the first particle, -1 for none
};

// The view of the loaded level's active camera; null while no level is
// loaded or the level has no camera.
const CCameraView* GetLevelCameraView();

// One running particle effect: the particles of one "ParticleSystem"
// definition in a packed array of ParticleStateSize-byte records, spawned
// by its generator modules, aged, moved and killed every update, changed by
// its update modules and drawn by its renderers. Dead slots are reused
// through a free list; live particles are walked through the live list.
// Owners create, start, move (emitter transform, emit rate scale), tick,
// draw and delete it. Main thread only.
class CParticleSystem
{
public:
    // A slot's place in a tag's list of particles (TagRender).
    struct LinkNode
    {
        int32_t m_Next = -1;
        int32_t m_Previous = -1;
        int32_t m_RenderStamp = -1; // -1 while unlinked
        ParticleTagList* m_pList = nullptr;
    };

    CParticleSystem();
    ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    // Starts from the data set's "ParticleSystem" asset of that name; false
    // (and a log line) when there is none or it gives no particles.
    bool StartByName(const char* name, CXFormNode* node, const CXForm& emitterXform,
                     float emitRateScale, bool registerSystem);
    void StartByIndex(int32_t slot, CXFormNode* node, const CXForm& emitterXform,
                      float emitRateScale, bool registerSystem);
    void Init(void* definition, CXFormNode* node, const CXForm& emitterXform, float emitRateScale,
              bool registerSystem);
    void Shutdown();

    void Update(float dt);
    void Render(CRenderContext& context);
    // Index of the new particle, or -1 when refused (no definition, emit
    // scalar below the minimum, no room). A tag is a ParticleTagList.
    int32_t SpawnParticle(const CXForm& emitterXform, const CVector3& velocity, float emitScalar,
                          void* tag, CColor emitterColor);

    // Empties the system and sizes it for a detail level (0 high, 1 low).
    void SetDetail(float level);
    void ClearParticles();

    CXForm GetEmitterWorldXform();
    const CBox& GetBounds();
    // Null outside the array. Valid until the next spawn into this system.
    // Inline: the modules address every live particle through it each update.
    ParticleState* GetParticle(int32_t index)
    {
        // A whole record must lie in the array; a state size of 0 holds none.
        const size_t at = size_t(uint32_t(index)) * m_StateSize;
        if (index < 0 || m_StateSize == 0 || at + m_StateSize > m_Particles.size())
            return nullptr;
        return reinterpret_cast<ParticleState*>(m_Particles.data() + at);
    }

    // Global switch: while off no system updates or draws.
    static void SetParticlesEnabled(bool enabled);
    static bool AreParticlesEnabled();

    bool HasDefinition() const { return m_pDefinition != nullptr; }
    void* GetDefinition() const { return m_pDefinition; }
    int32_t GetDefinitionSlot() const { return m_DefinitionSlot; }
    const char* GetDefinitionName() const;
    bool IsGlobal() const;
    uint32_t GetStateSize() const { return m_StateSize; }
    uint32_t GetLiveCount() const { return m_LiveCount; }
    uint32_t GetCapacity() const { return m_Capacity; }
    int32_t GetLiveHead() const { return m_LiveHead; }
    int32_t GetFreeHead() const { return m_FreeHead; }
    float GetEmitRate() const { return m_EmitRate; }
    // The distance level of detail: the share of the generators' rate a
    // particle of ParticleSize earns by its size on screen at the emitter,
    // as the loaded level reports it; 1 without a level or when the
    // definition asks for no such detail.
    float GetDistanceRateScale();
    // Reads the definition's three distance level-of-detail values again
    // (a carrier that changed them after the system started).
    void ReadDistanceDetail();
    // The definition's ParticleSize, the size of a particle before variance.
    float GetParticleSizeSetting() const { return m_Settings.m_Size; }
    // Stops the definition's own generators for every system started from
    // it (the record is the data set's shared one): a spawning module feeds
    // such a system instead.
    void SetTicksGeneratorsSeparately();
    float GetTotalTime() const { return m_TotalTime; }
    void SetTotalTime(float seconds) { m_TotalTime = seconds; }
    float GetEmitRateScale() const { return m_EmitRateScale; }
    void SetEmitRateScale(float scale) { m_EmitRateScale = scale; }
    float GetEmitScalar() const { return m_EmitScalar; }
    void SetEmitScalar(float scalar) { m_EmitScalar = scalar; }
    CColor GetEmitterColor() const { return m_EmitterColor; }
    void SetEmitterColor(CColor color) { m_EmitterColor = color; }
    void* GetTag() const { return m_pTag; }
    const CXForm& GetEmitterXform() const { return m_EmitterXform; }
    void SetEmitterXform(const CXForm& xform) { m_EmitterXform = xform; }
    const CVector3& GetEmitterWorldPosition() const { return m_EmitterWorldPosition; }
    const CVector3& GetEmitterVelocity() const { return m_EmitterVelocity; }
    CMeshInstance* GetEmitterMesh() const { return m_pEmitterMesh; }
    CXFormNode* GetEmitterNode() const { return m_pEmitterNode; }
    CMaterial* GetMaterial() const { return m_Materials.empty() ? nullptr : m_Materials[0]; }
    // Whether a renderer draws the particle of that slot in the frame: always
    // without link nodes, else only when its owner stamped it for the frame.
    bool IsStampedFor(int32_t index, int32_t frame) const
    {
        if (m_LinkNodes.empty())
            return true;
        return index >= 0 && size_t(index) < m_LinkNodes.size() &&
               m_LinkNodes[size_t(index)].m_RenderStamp == frame;
    }
    // The live particles a renderer draws in the frame (see IsStampedFor), in
    // the live list's order: FirstDrawn, then NextDrawn of each until -1.
    int32_t FirstDrawn(int32_t frame) { return SkipUndrawn(m_LiveHead, frame); }
    int32_t NextDrawn(int32_t slot, int32_t frame)
    {
        return SkipUndrawn(GetParticle(slot)->m_Next, frame);
    }
    LinkNode* GetLinkNodes() { return m_LinkNodes.empty() ? nullptr : m_LinkNodes.data(); }
    size_t GetLinkNodeCount() const { return m_LinkNodes.size(); }
    size_t GetModuleCount() const { return m_Modules.size(); }
    // The running modules in definition order (private copies included).
    CParticleModule* GetModule(size_t index) const
    {
        return index < m_Modules.size() ? m_Modules[index].m_pModule : nullptr;
    }
    bool IsRegistered() const { return m_bRegistered; }
    // The manager going first leaves the system unregistered.
    void ForgetRegistration() { m_bRegistered = false; }

private:
    int32_t SkipUndrawn(int32_t index, int32_t frame)
    {
        while (index >= 0 && !IsStampedFor(index, frame))
            index = GetParticle(index)->m_Next;
        return index;
    }
    struct ModuleEntry
    {
        CParticleModule* m_pModule;
        const void* m_pConstants;
        bool m_bOwned; // a private copy
    };
    // The settings read from the definition at start.
    struct Settings
    {
        uint32_t m_BlendMode = 0;
        bool m_bInterpolateColors = false;
        bool m_bLightOnCreation = false;
        bool m_bSortAsCluster = true;
        bool m_bSortWithinCluster = true;
        CColor m_Color1 = kColorOpaqueWhite;
        CColor m_Color2 = kColorOpaqueWhite;
        float m_Size = 0.25f;
        float m_SizeVariance = 0.0f;
        float m_LifeSpan = 1.0f;
        float m_LifeVariance = 0.0f;
        int32_t m_MaxHigh = 100;
        int32_t m_MaxLow = 100;
        bool m_bKeepPrimed = false;
        float m_Range = 25.0f;
        bool m_bClip = false;
        bool m_bWrap = false;
        bool m_bTagRender = false;
        bool m_bScaleSizeByEmitter = false;
        bool m_bAddEmitterVelocity = false;
        float m_MinEmitScalar = 0.0f;
        float m_MaxEmitScalar = 1.0f;
        bool m_bVisCheck = false;
        float m_VisCheckExtraRange = 5.0f;
        float m_ZeroRatePixels = 1.0f;
        float m_FullRatePixels = 4.0f;
        float m_OneOverDeltaPixels = 1.0f / 3.0f;
    };

    void ReadSettings();
    // Whether a particle of that size at the position would cover less than
    // about 1.5 pixels through the level's active camera.
    static bool IsTooSmallToSee(const CVector3& position, float size);
    // The creation check: whether a particle of that size at the position is
    // out of the level camera's sight, its sphere (widened by the
    // definition's extra range) in no visible part of the level or too small
    // to see. False without a level camera.
    bool IsHiddenFromCamera(const CVector3& position, float size) const;
    void LoadTexture();
    CVector3 ComputeEmitterWorldPosition();
    bool TicksGeneratorsSeparately() const;
    void RunModules(const std::vector<uint32_t>& list, float dt);
    // Scales a new particle's colour by the level's light at its position.
    void LightAtCreation(ParticleState& particle);
    void KillParticle(int32_t index, int32_t previous);
    void UnlinkNode(int32_t index);

    void* m_pDefinition = nullptr;
    CParticleSystemParamDef* m_pDef = nullptr;
    int32_t m_DefinitionSlot = -1;
    std::vector<CMaterial*> m_Materials;
    bool m_bRegistered = false;
    CParticleManager::SystemList::iterator m_RegisteredAt;
    CXForm m_EmitterXform;
    CVector3 m_EmitterVelocity = {0.0f, 0.0f, 0.0f};
    CVector3 m_EmitterWorldPosition = {0.0f, 0.0f, 0.0f};
    CMeshInstance* m_pEmitterMesh = nullptr;
    CXFormNode* m_pEmitterNode = nullptr;
    float m_EmitRateScale = 1.0f;
    float m_EmitScalar = 1.0f;
    CColor m_EmitterColor = kColorOpaqueWhite;
    void* m_pTag = nullptr;
    CBox m_Bounds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    int32_t m_BoundsStamp = 0;
    std::vector<uint8_t> m_Particles;
    std::vector<LinkNode> m_LinkNodes;
    int32_t m_BoundsDirty = 0;
    int32_t m_FreeHead = -1;
    int32_t m_LiveHead = -1;
    uint32_t m_LiveCount = 0;
    uint32_t m_Capacity = 0;
    uint32_t m_StateSize = 0;
    float m_EmitRate = 0.0f;
    float m_TotalTime = 0.0f;
    Settings m_Settings;
    std::vector<ModuleEntry> m_Modules;
    std::vector<uint32_t> m_SpawnList;
    std::vector<uint32_t> m_UpdateList;
    std::vector<uint32_t> m_RenderList;
    std::vector<uint32_t> m_GeneratorList;
};

// The data-set slot of the asset called name; failing that, of name in the
// folder of baseName (up to its last slash or backslash); -1 for neither.
int32_t FindAssetIndexRelativeTo(const char* baseName, const char* name);
