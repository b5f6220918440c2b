#pragma once

#include "core/math/Vector3.h"
#include "terrain/BitmapLayers.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchChangeSet.h"

#include <cstdint>
#include <vector>

class CMaterial;
class CPatchSquare;

// The patch terrain's heights as a bitmap with one pixel per control point:
// n patches along an axis take 3n + 1 pixels. A pixel's red, green and blue
// hold its height as a 24-bit fraction of the height range
// (EncodeFractionAsOpaqueColor).
class CTerrainBitmapLayerDescriptor : public CBitmapLayerDescriptor
{
public:
    // Reads "PatchDimensions", "PatchSize" and "PatchOrigin" of the level.
    explicit CTerrainBitmapLayerDescriptor(ITerrainLayerContext* context);

    // Zero dimensions become 1; a patch count of 0 or less makes both 1.
    void UpdateTransforms();

    // The height map of the current terrain into holder (a new material
    // when it holds none); exact false keeps a range of at least 3000 with
    // 500 of headroom below. False when the terrain is not a lattice grid.
    bool BuildHeightMapFromTerrain(CMaterial*& holder, float patchCount[2], CVector3& dimensions,
                                   CVector3& origin, bool exact);
    // The height fraction at (u, v) across a map of width x height pixels
    // (the bitmap's own size for 0 or less).
    static float SampleHeight(CMaterial* texture, float u, float v, int32_t width, int32_t height,
                              bool bilinear);
    static void HeightAndNormalAt(CMaterial* texture, float u, float v, float stepU, float stepV,
                                  const CVector3& scale, int32_t width, int32_t height,
                                  float& outHeight, CVector3& outNormal);

    // The surface heights as text, (a + 1) x (b + 1) sample intervals per
    // patch (b negative: as a). False, writing nothing, for a terrain with
    // a hole or when the file cannot be written.
    bool ExportHeightsAsText(const char* path, int32_t a, int32_t b);

    bool Save(const char* path) override;
    void BeginStroke() override;
    void EndStroke() override;
    // Every control point under the rectangle takes the painted height.
    void ApplyRect(const CLayerRect& rect) override;
    void LoadIntoEditor(IBitmapLayerEditor& editor) override;

    const CVector3& GetPatchDimensions() const { return m_PatchDimensions; }
    const CVector3& GetPatchOrigin() const { return m_PatchOrigin; }
    const float* GetPatchSize() const { return m_PatchSize; }
    void SetPatchFrame(const CVector3& dimensions, float nx, float ny, const CVector3& origin);

    bool m_bBilinear = false;
    bool m_bSkipRebuild = false;

private:
    void ReadLevelFrame();
    CGridStructureBase* LatticeGrid() const;

    // The squares an edit changed since the stroke began, each once, with
    // its box before the edit: what the stroke's end grounds and relights.
    PatchChangeSet m_Changes;
    CVector3 m_PatchDimensions = {0.0f, 0.0f, 0.0f};
    float m_PatchSize[2] = {0.0f, 0.0f};
    CVector3 m_PatchOrigin = {0.0f, 0.0f, 0.0f};
};

// A height map as the source of a terrain built from it.
class CHeightMapSource : public ITerrainHeightSource
{
public:
    CHeightMapSource(CMaterial* texture, const CVector3& scale)
        : m_pTexture(texture), m_Scale(scale)
    {
    }
    void SampleHeightAndNormal(float u, float v, float stepU, float stepV, float& height,
                               CVector3& normal) override;

private:
    CMaterial* m_pTexture;
    CVector3 m_Scale;
};
