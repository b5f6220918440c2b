#include "render/RenderableSource.h"

#include "mesh/GeometryBuffer.h"

CRenderableSource::~CRenderableSource()
{
    delete m_pGeometry;
}

void CRenderableSource::SetGeometryBuffer(CGeometryBuffer* geometry, bool deleteOld)
{
    if (geometry == m_pGeometry)
        return;
    if (deleteOld)
        delete m_pGeometry;
    m_pGeometry = geometry;
}
