/*
 * Answers position queries by following the instance to its source mesh and geometry anew on each
 * call, so nothing is cached here. Corner queries are first turned into a vertex number, with -1
 * for anything invalid, and then share the path of vertex queries, which ends at the origin for a
 * bad number. The rigid and blended readers return frame 0, while the morph reader mixes up to
 * four frames.
 */
#include "mesh/VertexFetchInterface.h"

#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

namespace
{
// Null when the instance or its source mesh is missing; the callers pass that on and end up with
// the origin.
CGeometryBuffer* GetGeometry(const CMeshInstance* instance)
{
    return instance && instance->m_pSourceMesh ? instance->m_pSourceMesh->m_pGeometry : nullptr;
}

// The stored vertex of a face corner, -1 for a face or corner the geometry
// does not have.
int32_t GetCornerVertex(CGeometryBuffer& geometry, int32_t face, int32_t corner)
{
    if (face < 0 || face >= geometry.GetFaceCount() || corner < 0 || corner > 2)
        return -1;
    return geometry.GetFaceVertex(face, corner);
}

// A vertex of frame 0; the origin outside the geometry's vertices.
void GetRestPosition(CGeometryBuffer* geometry, int32_t vertex, CVector3& out)
{
    if (!geometry || vertex < 0 || vertex >= geometry->GetVertexCount())
    {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    geometry->GetPosition(vertex, out);
}
} // namespace

void CRigidVertexFetchInterface::GetFaceVertexPosition(int32_t face, int32_t corner, CVector3& out)
{
    CGeometryBuffer* geometry = GetGeometry(m_pInstance);
    GetRestPosition(geometry, geometry ? GetCornerVertex(*geometry, face, corner) : -1, out);
}

void CRigidVertexFetchInterface::GetVertexPosition(int32_t vertex, CVector3& out)
{
    GetRestPosition(GetGeometry(m_pInstance), vertex, out);
}

void CBlendedVertexFetchInterface::GetFaceVertexPosition(int32_t face, int32_t corner,
                                                         CVector3& out)
{
    CGeometryBuffer* geometry = GetGeometry(m_pInstance);
    GetVertexPosition(geometry ? GetCornerVertex(*geometry, face, corner) : -1, out);
}

void CBlendedVertexFetchInterface::GetVertexPosition(int32_t vertex, CVector3& out)
{
    GetRestPosition(GetGeometry(m_pInstance), vertex, out);
}

void CMorphVertexFetchInterface::GetFaceVertexPosition(int32_t face, int32_t corner, CVector3& out)
{
    CGeometryBuffer* geometry = GetGeometry(m_pInstance);
    GetVertexPosition(geometry ? GetCornerVertex(*geometry, face, corner) : -1, out);
}

void CMorphVertexFetchInterface::GetVertexPosition(int32_t vertex, CVector3& out)
{
    CGeometryBuffer* geometry = GetGeometry(m_pInstance);
    const CRenderableInstance::CMorphRecord* morph =
        m_pInstance ? m_pInstance->m_pMorph.get() : nullptr;
    // Without a morph record the vertex comes from frame 0, and a bad vertex number ends at the
    // origin.
    if (!geometry || !morph || vertex < 0 || vertex >= geometry->GetVertexCount())
    {
        GetRestPosition(geometry, vertex, out);
        return;
    }
    // Frames are stored one after the other, each with every vertex; a frame
    // the geometry does not hold reads frame 0.
    const int64_t count = geometry->GetVertexCount();
    const int32_t frames = geometry->GetFrameCount();
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    // Weights are applied as stored, without normalising: x values 4 and 8 weighted 0.25 and 0.75
    // give 7, and four zero weights give the origin.
    for (int k = 0; k < 4; ++k)
    {
        if (morph->m_Weights[k] == 0.0f)
            continue;
        const int32_t frame = morph->m_Frames[k] < frames ? morph->m_Frames[k] : 0;
        CVector3 p;
        // With 100 vertices per frame, vertex 5 of frame 2 is stored at 205.
        geometry->GetPosition(int32_t(frame * count + vertex), p);
        sum += p * morph->m_Weights[k];
    }
    out = sum;
}
