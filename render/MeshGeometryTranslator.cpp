/*
 * Answers queries about a section's render vertices from the mesh they were built from. Each query
 * first turns the section and render vertex into a face and corner. Positions, auxiliary vectors,
 * colours and skin weights then go through the mesh vertex at that corner, while normals and UVs
 * use the corner's own indices, so corners sharing a vertex can still differ in those.
 */
#include "render/MeshGeometryTranslator.h"

#include "mesh/GeometrySections.h"
#include "mesh/MeshGeometry.h"
#include "mesh/UVSet.h"

#include <algorithm>
#include <cstring>

CMeshGeometryTranslator::CMeshGeometryTranslator(CRenderableSource* owner, CMeshGeometry* geometry,
                                                 CGeometrySections* sections)
    : CVBTranslator(owner, geometry), m_pMesh(geometry), m_pSections(sections)
{
}

void CMeshGeometryTranslator::Corner(int32_t section, int32_t vertex, int32_t& face,
                                     int32_t& corner) const
{
    // Without sections, every render vertex resolves to corner 0 of face 0. The mesh pointer,
    // unlike this one, is used unchecked and must be valid.
    face = corner = 0;
    if (m_pSections)
        m_pSections->GetSectionRenderVertexCorner(section, vertex, face, corner);
}

int32_t CMeshGeometryTranslator::CornerVertex(int32_t section, int32_t vertex) const
{
    int32_t face = 0;
    int32_t corner = 0;
    Corner(section, vertex, face, corner);
    return m_pMesh->GetFaceVertex(face, corner);
}

void CMeshGeometryTranslator::GetPosition(int32_t section, int32_t vertex, CVector3& out)
{
    m_pMesh->GetPosition(CornerVertex(section, vertex), out);
}

void CMeshGeometryTranslator::GetNormal(int32_t section, int32_t vertex, CVector3& out)
{
    int32_t face = 0;
    int32_t corner = 0;
    Corner(section, vertex, face, corner);
    const int32_t normal = m_pMesh->GetFaceNormal(face, corner);
    // A corner whose normal index is out of range gets a zero vector, so callers must not assume
    // unit length.
    if (normal < 0 || normal >= m_pMesh->GetNormalCount())
    {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    m_pMesh->GetNormal(normal, out);
}

void CMeshGeometryTranslator::GetAuxVector(int32_t section, int32_t vertex, CVector3& out)
{
    m_pMesh->GetVertexAuxVector(CornerVertex(section, vertex), out);
}

bool CMeshGeometryTranslator::GetAttribute(int32_t section, int32_t vertex, int32_t set, float* out)
{
    // On false, out is left untouched.
    if (!m_pMesh->HasUVSet(set))
        return false;
    int32_t face = 0;
    int32_t corner = 0;
    Corner(section, vertex, face, corner);
    const int32_t element = m_pMesh->GetFaceUV(face, corner, set);
    if (m_pMesh->GetUV(element, out, set))
        return true;
    // A colour set of byte elements is narrower than the two floats GetUV
    // reads: its colour is the element's first four bytes.
    out[0] = out[1] = 0.0f;
    const CUVSet* uv = m_pMesh->GetUVSet(set);
    // The element must lie wholly inside the stored bytes: with stride 4, element 2 needs at least
    // 12. Four bytes are then copied into out[0] and out[1] stays zero; at most 8 are ever copied,
    // the size of two floats.
    if (uv && element >= 0 && element < uv->m_ElementCount && uv->m_Stride >= 4 &&
        size_t(element + 1) * size_t(uv->m_Stride) <= uv->m_Elements.size())
        std::memcpy(out, &uv->m_Elements[size_t(element) * size_t(uv->m_Stride)],
                    size_t(std::min(uv->m_Stride, 8)));
    // Still true when the element was unusable; the caller then gets zeros.
    return true;
}

uint32_t CMeshGeometryTranslator::GetColour(int32_t section, int32_t vertex)
{
    return m_pMesh->GetVertexColour(CornerVertex(section, vertex));
}

void CMeshGeometryTranslator::GetSkinWeights(int32_t section, int32_t vertex, uint32_t& weights,
                                             uint32_t& slots)
{
    m_pMesh->GetSkinWeights(CornerVertex(section, vertex), section, weights, slots);
}
