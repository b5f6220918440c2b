#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CGeometryBuffer;
class CMaterial;
class CShaderInterface;
class CSkeletonData;

// One entry of a source's shader list: the shader, the distance up to which
// it is used, and the kind of pass it serves.
struct CShaderListEntry
{
    CShaderInterface* m_pShader = nullptr;
    float m_Distance = 0.0f;
    int32_t m_PassKind = 0;
};

// One level of detail: the rasterizer's batch data for it, the largest
// projected size in pixels it serves, and the group it belongs to.
struct CRenderableLOD
{
    void* m_pBatchData = nullptr;
    float m_MaxSize = 0.0f;
    int32_t m_GroupKey = 0;
};

// The loaded, shared side of every drawable thing: the geometry, the levels
// of detail, bounds, radius and the quantisation ranges of the packed vertex
// formats. What the rasterizer reads of it besides: the shader list, the
// render flags (0x01 refraction allowed, 0x08 and 0x80 hardware-only, 0x10
// translucent, 0x20 opacity below 1 stays opaque, 0x40 default-pool buffers,
// 0x100, 0x400 alpha from distance, 0x800 alpha faces sorted batch by batch,
// 0x1000 unlit, 0x2000 and 0x4000 draw flags, 0x8000 attached items after
// the sorted list), the skeleton, the wave-warp and refraction parameters
// and the ramp material.
class CRenderableSource
{
public:
    static constexpr uint32_t kFlagTranslucent = 0x10;
    static constexpr uint32_t kFlagOpaqueBelowFullOpacity = 0x20;
    static constexpr uint32_t kFlagSortAlphaByBatch = 0x800;
    static constexpr uint32_t kFlagAttachedAfterSorted = 0x8000;
    // Opacity rounding of instances' animated opacity.
    static constexpr int32_t kRoundNone = 0;
    static constexpr int32_t kRoundNearest = 1;
    static constexpr int32_t kRoundDown = 2;
    static constexpr int32_t kRoundUp = 3;

    CRenderableSource();
    // Asks the rasterizer to release the source's batches when any were
    // built and a rasterizer is still there, then frees what it owns.
    virtual ~CRenderableSource();
    CRenderableSource(const CRenderableSource&) = delete;
    CRenderableSource& operator=(const CRenderableSource&) = delete;

    // The first entry's shader; null for an empty list.
    CShaderInterface* GetShader() const
    {
        return m_ShaderList.empty() ? nullptr : m_ShaderList.front().m_pShader;
    }
    // The shader an instance drawing this pass kind uses: kind 0 the
    // source's shader, another kind the first entry listed for it (null when
    // the list has none: the source cannot draw that pass).
    CShaderInterface* GetShaderForPass(int32_t passKind) const
    {
        if (passKind == 0)
            return GetShader();
        for (const CShaderListEntry& entry : m_ShaderList)
            if (entry.m_PassKind == passKind)
                return entry.m_pShader;
        return nullptr;
    }

    virtual int32_t GetMaterialCount() { return 0; }
    // May be null.
    virtual CMaterial* GetMaterial(int32_t /*index*/) { return nullptr; }
    // Replaces the geometry, deleting the old one when asked.
    void SetGeometryBuffer(CGeometryBuffer* geometry, bool deleteOld);
    // Each stores the value and its derived step (range x 2 / 257) and
    // reciprocal (0 for a value that is not positive).
    void SetBoundingRadius(float radius);
    void SetPositionRange(float range);
    void SetAttributeRange(float range);
    void SetExtraRange(float value);
    // The first level's batch data, null without levels.
    void* GetFirstLOD() const
    {
        return m_LODList.empty() ? nullptr : m_LODList.front().m_pBatchData;
    }
    // The coarsest level of the group whose largest size still covers the
    // projected size; null when the first level of the group is already
    // below it.
    void* FindLOD(float size, int32_t groupKey) const;

    std::vector<CRenderableLOD> m_LODList;
    std::vector<CShaderListEntry> m_ShaderList;
    CGeometryBuffer* m_pGeometry = nullptr; // owned
    CSkeletonData* m_pSkeleton = nullptr;   // owned
    float* m_pParams = nullptr;             // wave-warp and refraction values, or null; not owned
    // The wind the sway of billboards follows (19 values laid out as the
    // wave-warp values, whose phases advance as it is drawn), or null; not
    // owned.
    float* m_pWindRecord = nullptr;
    // The largest billboard the geometry holds, and 1 / (size + 0.001).
    float m_LargestBillboardSize = 0.0f;
    float m_InvLargestBillboardSize = 0.0f;
    uint32_t m_RenderFlags = 0;
    int32_t m_OpacityRounding = kRoundNone;
    int32_t m_Reserved = 0;
    CBox m_BoundingBox = {};
    CVector3 m_Centre = {0.0f, 0.0f, 0.0f};
    float m_BoundingRadius = 0.0f;
    float m_InvBoundingRadius = 0.0f;
    float m_PositionStep = 0.0f;
    float m_PositionRange = 0.0f;
    float m_AttributeStep = 0.0f;
    float m_AttributeRange = 0.0f;
    float m_ExtraRange = 0.0f;
    float m_InvExtraRange = 0.0f;
    float m_InvPositionRange = 0.0f;
    float m_InvAttributeRange = 0.0f;
    CMaterial* m_pRampMaterial = nullptr;
};
