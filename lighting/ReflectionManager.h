#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBoundedObject;
class CMaterial;
class CMeshInstance;
class CObjectLighting;
class CRenderContext;
class CSpacialHeirarchy;

// The cube maps reflective materials sample and the texture refractive ones
// sample: one default map rendered at the level's centre (sky and the flares
// of the lights around it), a fixed number of custom maps handed out to
// reflection regions (box attach points of level meshes, each rendered from
// its own eye), and one refraction texture redrawn every frame. Maps are
// rendered only when missing, invalid or marked for update, and can be kept
// between runs in an archive ("CachedEnvironmentMaps.mob"). Main thread only.
class CReflectionManager
{
public:
    // Region types and the environment-pass flags they render with.
    enum ERegionType : int32_t
    {
        kSky = 0,
        kBox = 1,
        kFull = 2,
        kCustom = 3,
    };
    static constexpr uint32_t kDrawScene = 0x08;     // objects and terrain
    static constexpr uint32_t kDrawImposters = 0x10; // objects, imposters choose for the eye
    static constexpr uint32_t kDrawSky = 0x40;
    static constexpr uint32_t kUpdateLightFlares = 0x2;
    // A cube map's size and the refraction texture's.
    static constexpr uint32_t kMapSize = 128;
    static constexpr uint32_t kRefractionSize = 512;
    // The archive's header: version, map count, the 16-byte digest.
    static constexpr int32_t kCacheVersion = 4;
    static constexpr size_t kCacheHeaderBytes = 24;

    struct ReflectionRegion
    {
        CMeshInstance* m_pMesh = nullptr; // null after release
        int32_t m_AttachIndex = -1;
        bool m_bDefaultOverride = false;
        bool m_bMaskCarrier = true;
        int32_t m_Type = kSky;
        uint32_t m_UpdateFlags = 0;
        float m_BGBrightness = 1.0f;
        float m_LightBrightness = 1.0f;
        CVector3 m_Eye = {0.0f, 0.0f, 0.0f};
        CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        int32_t m_MapSlot = -1;
        bool m_bUpdate = true;
        std::unique_ptr<CObjectLighting> m_pLighting;
    };

    struct ReflectionMapSlot
    {
        int32_t m_Region = -1; // -1 when free
        int32_t m_Texture = -1;
        int32_t m_RenderCounter = 0;
    };

    enum ERefractionType : int32_t
    {
        kLocal = 0,
        kStatic = 1,
        kWorld = 2,
    };
    struct RefractionBox
    {
        CMeshInstance* m_pMesh = nullptr;
        int32_t m_AttachIndex = -1;
        CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        int32_t m_Type = kLocal;
        float m_EdgeFactor = 0.1f;
        float m_EyeFactor = 0.7f;
        std::vector<CBoundedObject*> m_Objects; // filled once
    };

    CReflectionManager();
    ~CReflectionManager();
    CReflectionManager(const CReflectionManager&) = delete;
    CReflectionManager& operator=(const CReflectionManager&) = delete;

    void Initialize(CRenderContext* renderContext, CSpacialHeirarchy* hierarchy,
                    CMaterial* glowMaterial, float skyFactor, float lightFactor);
    void SetReflectionFactors(float skyFactor, float lightFactor);
    // count -1: one slot per region. digest may be null (all zeros), and
    // cachePath null for no cache. Answers the count used.
    int32_t AllocateCustomMaps(int32_t count, const uint8_t* digest, const char* cachePath);
    // For a string box attach point (type 50003) of the mesh.
    int32_t AddReflectionRegion(CMeshInstance* mesh, int32_t attachIndex);
    int32_t AddRefractionBox(CMeshInstance* mesh, int32_t attachIndex);
    // A mesh instance going away: its region forgets it and frees its map
    // slot; its refraction box forgets it.
    void ReleaseRegionMesh(int32_t regionIndex, CMeshInstance* mesh);
    void ReleaseRefractionMesh(int32_t boxIndex, CMeshInstance* mesh);
    // The custom texture of the cube map the object reflects.
    int32_t GetMapForObject(CMeshInstance* mesh);
    // Null outside the boxes.
    const RefractionBox* GetRefractionBox(int32_t index) const;
    // Brings every map up to date; once per frame.
    void PrepareReflections(bool visibleOnly);

    // ---- the render passes
    void RenderIntoMap(int32_t texture, const CVector3& eye, CMeshInstance* maskMesh,
                       uint32_t flags, float brightness);
    void UpdateLightFlares(int32_t texture, const CVector3& eye, CObjectLighting* lighting,
                           bool clearColour, float factor);
    void RenderRefractionTexture();

    // Whether an archive's header entry is current for the count and digest.
    static bool IsCacheHeaderCurrent(const uint8_t* bytes, size_t size, int32_t count,
                                     const uint8_t digest[16]);

    // How the debug keys are read (null: the keyboard); tests replace it.
    bool (*m_KeyQuery)(int virtualKey) = nullptr;

    CRenderContext* GetRenderContext() const { return m_pRenderContext; }
    CSpacialHeirarchy* GetSpatialHierarchy() const { return m_pHierarchy; }
    CMaterial* GetGlowMaterial() const { return m_pGlowMaterial; }
    float GetSkyFactor() const { return m_SkyFactor; }
    float GetLightFactor() const { return m_LightFactor; }
    int32_t GetDefaultMap() const { return m_DefaultMap; }
    CMaterial* GetRefractionMaterial() const { return m_pRefractionMaterial.get(); }
    CObjectLighting* GetLighting() const { return m_pLighting.get(); }
    const std::string& GetCachePath() const { return m_CachePath; }
    std::vector<ReflectionRegion>& GetRegions() { return m_Regions; }
    const std::vector<ReflectionMapSlot>& GetMapSlots() const { return m_MapSlots; }
    std::vector<RefractionBox>& GetRefractionBoxes() { return m_RefractionBoxes; }
    // What the last PrepareReflections did: maps rendered and maps loaded.
    int32_t GetRenderedMapCount() const { return m_Rendered; }
    int32_t GetLoadedMapCount() const { return m_Loaded; }

private:
    bool KeyDown(int key) const;
    // The attach point's eye and box, when it is a box attachment.
    void RefreshFromAttachPoint(CMeshInstance* mesh, int32_t attachIndex, CVector3& eye, CBox& box);
    void ReleaseTextures();

    CRenderContext* m_pRenderContext = nullptr;
    CSpacialHeirarchy* m_pHierarchy = nullptr;
    CMaterial* m_pGlowMaterial = nullptr; // not owned
    int32_t m_DefaultMap = -1;
    float m_SkyFactor = 0.0f;
    float m_LightFactor = 1.0f;
    bool m_bUpdateRequested = false;
    std::string m_CachePath;
    // The archive's header was current or has just been written: only then
    // are maps loaded from it.
    bool m_bCacheTrusted = false;
    std::vector<ReflectionRegion> m_Regions;
    std::vector<ReflectionMapSlot> m_MapSlots;
    std::unique_ptr<CObjectLighting> m_pLighting;
    std::vector<RefractionBox> m_RefractionBoxes;
    std::unique_ptr<CMaterial> m_pRefractionMaterial;
    int32_t m_Rendered = 0;
    int32_t m_Loaded = 0;
};
