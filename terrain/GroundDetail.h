#pragma once

#include "core/math/BoundedBase.h"
#include "core/math/Color.h"
#include "core/math/Vector3.h"
#include "mesh/GeometryBuffer.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "terrain/GroundDetailDefs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMaterial;
class CMultiParamDef;
class CPatchGroup;
class CRasterizerInterface;
class CRenderContext;
class CTerrainTypeGrid;

// Whether the frame's visibility query accepts a box; the level answers it
// with its visibility query tree.
class IBoxVisibility
{
public:
    virtual ~IBoxVisibility() = default;
    virtual bool AcceptsBox(CBoundedBase& bounds) = 0;
    // A walk of nested boxes: between EnterBox and the LeaveBox given its
    // answer, boxes inside `bounds` may take what holds for the whole of it
    // instead of being tested again; their answers stay the same. False
    // when the visibility cannot do so (then nothing was entered).
    virtual bool EnterBox(CBoundedBase& /*bounds*/, size_t& /*token*/) { return false; }
    virtual void LeaveBox(size_t /*token*/) {}
};

// One square section of the grass window: its quads' ground points (kept)
// and quad records (dropped once sent to the renderer).
struct CGroundDetailSection
{
    struct Quad
    {
        uint32_t m_Object = 0;
        float m_Size = 0.0f;
        CColor m_Color{255, 255, 255, 255};
        CVector3 m_Normal{0.0f, 0.0f, 1.0f};
    };

    CBoundedBase m_Bounds;
    uint32_t m_QuadCount = 0;
    std::vector<CVector3> m_GroundPoints;
    std::vector<Quad> m_Quads;
    bool m_bVisible = false;
    bool m_bNeedsFill = true;
    int32_t m_WrapX = 0, m_WrapY = 0;
    int32_t m_HomeX = 0, m_HomeY = 0;
};

// Grass: n x n square sections of seeded, camera-facing, swaying quads in a
// window that follows the camera, drawn as one object with one packed art
// atlas. Only sections whose cell changed are refilled and sent again.
class CGroundDetail : public CRenderableSource, public CRenderableInstance, public CGeometryBuffer
{
public:
    // Source flags of the generated vertex program: turn each quad's corner
    // offset towards the camera and bend its top with the wind.
    static constexpr uint32_t kSourceFlagsBillboard = 0x1140;
    static constexpr uint32_t kSourceFlagFade = 0x400;

    struct AtlasEntry
    {
        float m_U0 = 0.0f, m_V0 = 0.0f, m_U1 = 0.0f, m_V1 = 0.0f;
        float m_Left = 0.0f, m_Bottom = 0.0f, m_Right = 0.0f, m_Top = 0.0f;
        float m_SlopeFactor = 0.0f;
    };

    // Takes the configuration value (deleted through def); the record name
    // names the atlas cache beside it ("<name>_PACKED.tga").
    CGroundDetail(CMultiParamDef& def, void* configuration, CRasterizerInterface* rasterizer,
                  const char* recordName);
    ~CGroundDetail() override;

    // The per-frame update: moves the window after the camera, refills the
    // sections that changed cell, sends them to the renderer and updates
    // visibility.
    void PrepareForRender(CRenderContext* context, const CVector3& camera, IBoxVisibility* query,
                          CPatchGroup& terrain, const CTerrainTypeGrid* types);
    void UpdateVisibility(const CVector3& camera, IBoxVisibility* query);
    void FillSection(uint32_t index, CPatchGroup& terrain, const CTerrainTypeGrid* types);
    void DebugDrawSections(CRenderContext& context);

    // CRenderableSource
    int32_t GetMaterialCount() override { return m_pAtlas ? 1 : 0; }
    CMaterial* GetMaterial(int32_t) override { return m_pAtlas; }

    // CRenderableInstance
    int32_t GetBatchCount() override { return int32_t(m_SectionCount); }
    int32_t GetBatch(int32_t index) override;
    bool IsBatchVisible(int32_t batch, int32_t frame) override;
    CMaterial* GetBatchMaterial(int32_t) override { return m_pAtlas; }
    CMaterial* GetSectionMaterial(int32_t) override { return m_pAtlas; }
    bool GetAlphaFadeRange(float& nearDistance, float& farDistance) override;

    // CGeometryBuffer
    void GetPosition(int32_t vertex, CVector3& out) override { GetVertex(vertex, out); }
    void GetNormal(int32_t normal, CVector3& out) override;
    int32_t GetFaceCount() override { return int32_t(m_TriangleCount); }
    int32_t GetVertexCount() override { return int32_t(m_VertexCount); }
    int32_t GetFaceVertex(int32_t face, int32_t corner) override;
    void GetVertexAuxVector(int32_t vertex, CVector3& out) override;
    uint32_t GetVertexColour(int32_t vertex) override;
    int32_t GetNormalCount() override { return int32_t(m_VertexCount); }
    int32_t GetFaceNormal(int32_t face, int32_t corner) override
    {
        return GetFaceVertex(face, corner);
    }
    void ListUVSets(std::vector<int32_t>& out) override { out.push_back(0); }
    // Set 1 carries each quad's colour, lit by the terrain, to the renderer.
    bool HasUVSet(int32_t set) override { return set == 0 || set == 1; }
    int32_t GetUVCount(int32_t) override { return int32_t(m_VertexCount); }
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t) override
    {
        return GetFaceVertex(face, corner);
    }
    bool GetUV(int32_t element, float* uv, int32_t set) override;
    int32_t GetSectionCount() override { return int32_t(m_SectionCount); }
    int32_t GetSectionFaceCount(int32_t section) override;
    int32_t GetSectionFirstFace(int32_t section) override;
    int32_t GetFaceSection(int32_t face) override;
    int32_t GetSectionUVPage(int32_t, int32_t set) override { return set == 0 ? 0 : -1; }
    int32_t GetSectionVertexCount(int32_t section) override;
    int32_t GetSectionFirstVertex(int32_t section) override;
    void GetFaceVertices(int32_t face, uint16_t out[3]) override;
    void GetSectionFaceCentre(int32_t section, int32_t faceInSection, CVector3& out) override;

    // Fills the scratch vertex for vertex v and answers its ground point.
    void GetVertex(int32_t vertex, CVector3& out);

    // State, for the level, the editors and tests.
    bool IsInert() const { return m_SectionsPerSide == 0; }
    uint32_t GetSectionsPerSide() const { return m_SectionsPerSide; }
    uint32_t GetQuadsPerSection() const { return m_QuadsPerSection; }
    float GetGridSize() const { return m_GridSize; }
    const CGroundDetailSection& GetSection(uint32_t i) const { return m_Sections[i]; }
    const std::vector<uint32_t>& GetDrawOrder() const { return m_DrawOrder; }
    const std::vector<float>& GetAcceptance() const { return m_Acceptance; }
    const std::vector<AtlasEntry>& GetAtlasEntries() const { return m_AtlasEntries; }
    const GroundDetailConst& GetConfiguration() const { return m_Config; }
    CMaterial* GetAtlas() const { return m_pAtlas; }
    const float* GetWindRecord() const { return m_bHasWind ? m_Wind : nullptr; }
    int32_t GetOriginCellX() const { return m_OriginCellX; }
    int32_t GetOriginCellY() const { return m_OriginCellY; }
    // The sections the last prepare refilled and sent.
    const std::vector<int32_t>& GetRefilledSections() const { return m_Refilled; }

private:
    void BuildAtlas(CRasterizerInterface* rasterizer, const char* recordName);
    void MakeInert(const char* why);
    // Section, quad and corner of a vertex; false outside the geometry.
    bool LocateVertex(int32_t vertex, uint32_t& section, uint32_t& quad, uint32_t& corner) const;

    CMultiParamDef* m_pDef;
    void* m_pConfiguration;
    GroundDetailConst m_Config;
    uint32_t m_TriangleCount = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_SectionsPerSide = 0;
    uint32_t m_QuadsPerSection = 0;
    uint32_t m_SectionCount = 0;
    std::vector<CGroundDetailSection> m_Sections;
    float m_GridSize = 0.0f;
    float m_OriginX = 0.0f, m_OriginY = 0.0f;
    int32_t m_OriginCellX = 0, m_OriginCellY = 0;
    CVector3 m_CameraCentre{0.0f, 0.0f, 0.0f};
    bool m_bWindowPlaced = false;
    bool m_bQuadsAwaitBatches = false;
    bool m_bAtlasCreated = false;
    CMaterial* m_pAtlas = nullptr;
    std::vector<AtlasEntry> m_AtlasEntries;
    std::vector<float> m_Acceptance;
    std::vector<uint32_t> m_DrawOrder;
    float m_Wind[19] = {};
    bool m_bHasWind = false;
    float m_FadeStart = 0.0f, m_FadeEnd = 0.0f;
    std::vector<int32_t> m_Refilled;
    CRasterizerInterface* m_pRasterizer = nullptr;

    struct ScratchVertex
    {
        int32_t m_Index = -1;
        CVector3 m_Normal{0.0f, 0.0f, 1.0f};
        CVector3 m_CornerOffset{0.0f, 0.0f, 0.0f};
        float m_U = 0.0f, m_V = 0.0f;
        CColor m_Color{255, 255, 255, 255};
        CColor m_Bend{0, 0, 0, 0};
    } m_Scratch;
};
