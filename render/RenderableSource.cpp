/*
 * Looks after the data that a drawable's instances share. The geometry and skeleton are owned
 * here, and reciprocals and quantisation steps are kept beside the values they come from, so those
 * values must be changed through the setters. FindLOD picks the batch data for a projected size,
 * and the destructor hands the batches back before it frees the geometry.
 */
#include "render/RenderableSource.h"

#include "mesh/GeometryBuffer.h"
#include "mesh/SkeletonData.h"
#include "render/RasterizerInterface.h"

namespace
{
float Reciprocal(float value)
{
    return value > 0.0f ? 1.0f / value : 0.0f;
}

// 257, not 256: the packed formats keep both ends of the range.
float Step(float range)
{
    return range * 2.0f / 257.0f;
}
} // namespace

CRenderableSource::CRenderableSource()
{
    m_BoundingBox.FromCentreAndRadius(m_Centre, 0.0f);
}

CRenderableSource::~CRenderableSource()
{
    // At shutdown the rasterizer may already be gone; its batches went with
    // it.
    if (m_pGeometry && m_pGeometry->m_VertexBufferHandle != -2)
    {
        if (CRasterizerInterface* rasterizer = GetRasterizer())
            rasterizer->ReleaseMeshBatches(this);
    }
    delete m_pGeometry;
    m_pGeometry = nullptr;
    if (m_pSkeleton)
        m_pSkeleton->Clear();
    delete m_pSkeleton;
    m_pSkeleton = nullptr;
}

void CRenderableSource::SetGeometryBuffer(CGeometryBuffer* geometry, bool deleteOld)
{
    // Setting the buffer already held must stop here, or deleteOld would free it and leave
    // m_pGeometry dangling.
    if (geometry == m_pGeometry)
        return;
    if (deleteOld)
        delete m_pGeometry;
    m_pGeometry = geometry;
}

void CRenderableSource::SetBoundingRadius(float radius)
{
    m_BoundingRadius = radius;
    m_InvBoundingRadius = Reciprocal(radius);
}

void CRenderableSource::SetPositionRange(float range)
{
    m_PositionRange = range;
    m_PositionStep = Step(range);
    m_InvPositionRange = Reciprocal(range);
}

void CRenderableSource::SetAttributeRange(float range)
{
    m_AttributeRange = range;
    m_AttributeStep = Step(range);
    m_InvAttributeRange = Reciprocal(range);
}

void CRenderableSource::SetExtraRange(float value)
{
    m_ExtraRange = value;
    m_InvExtraRange = Reciprocal(value);
}

void* CRenderableSource::FindLOD(float size, int32_t groupKey) const
{
    // Relies on a group's levels running from the largest m_MaxSize to the smallest. With 400, 100
    // and 30, a size of 50 passes the first two and stops at 30, so the level of 100 is returned.
    void* found = nullptr;
    for (const CRenderableLOD& level : m_LODList)
    {
        if (level.m_GroupKey != groupKey)
            continue;
        if (level.m_MaxSize < size)
            break;
        found = level.m_pBatchData;
    }
    return found;
}
