/*
 * Builds small meshes with known contents for the geometry tests. A plain quad is the base; the
 * full geometry adds a second frame, UV sets, normals, skin weights, sections and palettes in a
 * fixed order, because later steps use the counts and arrays set by earlier ones.
 */
#include "tests/mesh/GeometryFixtures.h"

#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/SkinWeights.h"
#include "mesh/UVSet.h"
#include "tests/mesh/MeshFixtures.h"

namespace mesh_testing
{
std::unique_ptr<CMeshGeometry> MakeQuad(bool fold)
{
    // The 4 and 2 are the vertex and face counts, and must agree with the four positions and six
    // indices filled in below.
    auto g = std::make_unique<CMeshGeometry>(nullptr, 4, 2, 1, 0);
    g->m_Positions = {
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, fold ? CVector3{0, 0, 1} : CVector3{0, 1, 0}};
    g->m_FaceIndices = {0, 1, 2, 0, 2, 3};
    return g;
}

void SetWeights(CMeshGeometry& geometry, const std::vector<std::vector<float>>& weights)
{
    auto skin = std::make_unique<CSkinWeights>();
    skin->m_InfluenceLimit = 4;
    skin->m_JointCount = 8;
    skin->m_VertexCount = int32_t(weights.size());
    // Offsets hold one entry more than there are vertices: vertex v owns the influences from entry
    // v up to entry v + 1. Lists of 1, 2, 3 and 0 weights give 0, 1, 3, 6, 6, so a vertex without
    // weights repeats the offset. Entries are 16 bits wide, which caps the total at 65535.
    skin->m_Offsets.push_back(0);
    for (const auto& vertex : weights)
    {
        for (size_t j = 0; j < vertex.size(); ++j)
        {
            SkinInfluence influence;
            influence.m_Bone = uint16_t(j);
            // Stored as given, without scaling to a sum of one.
            influence.m_Weight = vertex[j];
            influence.m_VectorA = {float(j), 2.0f, 3.0f};
            skin->m_Influences.push_back(influence);
        }
        skin->m_Offsets.push_back(uint16_t(skin->m_Influences.size()));
    }
    geometry.SetSkinWeights(skin.release());
}

void SetSectionPerFace(CMeshGeometry& geometry)
{
    auto sections = std::make_unique<CGeometrySections>();
    const int32_t faces = geometry.GetFaceCount();
    // Runs one past the last face to add the closing offsets. Two faces give face offsets 0, 1, 2
    // and vertex offsets 0, 3, 6.
    for (int32_t f = 0; f <= faces; ++f)
    {
        sections->m_FaceOffsets.push_back(f);
        sections->m_VertexOffsets.push_back(3 * f);
    }
    // Each corner gets a render vertex of its own, even where faces share a mesh vertex. The code
    // is 3 * face + corner, so 4 means corner 1 of face 1.
    for (int32_t code = 0; code < faces * 3; ++code)
    {
        sections->m_RenderVertices.push_back(code);
        sections->m_CornerIndices.push_back(uint16_t(code));
    }
    geometry.SetSections(sections.release());
}

std::unique_ptr<CMeshGeometry> MakeFullGeometry()
{
    auto g = MakeQuad(false);
    // Positions are stored frame after frame, so two frames of four vertices need eight entries.
    // The second frame is the flat quad raised to z = 1.
    g->m_FrameCount = 2;
    g->m_Positions.push_back({0, 0, 1});
    g->m_Positions.push_back({1, 0, 1});
    g->m_Positions.push_back({1, 1, 1});
    g->m_Positions.push_back({0, 1, 1});
    g->AddUVSet(0, CUVSet::kFormatFloat, 2, 0);
    g->AddUVSet(2, CUVSet::kFormatFloat, 2, 0);
    for (int32_t set : {0, 2})
    {
        CUVSet* uv = g->GetUVSet(set);
        for (int32_t e = 0; e < uv->m_ElementCount; ++e)
        {
            // Makes values that reveal their origin: element 3 of set 2 becomes (0.75, 2.5).
            const float value[2] = {float(e) * 0.25f, float(set) + 0.5f};
            uv->SetElementUV(e, value);
        }
        for (int32_t f = 0; f < 2; ++f)
            uv->m_Faces[size_t(f)].m_MapIndex = uint16_t(set * 2 + f);
        uv->m_TextureCount = 7 + set;
        uv->m_VertexTable = {1, 2, 3};
        uv->UpdateRange();
    }
    g->m_SmoothingGroups = {1, 1};
    g->ComputeFaceNormals();
    g->ComputeVertexNormals();
    g->BuildNormals(0.5f);
    // Has to follow BuildNormals, which sets the normal count. Four normals over two frames give
    // the directions 100 to 107, distinct so that a mix-up shows.
    for (int32_t n = 0; n < g->m_NormalCount * g->m_FrameCount; ++n)
        g->m_NormalDirections.push_back(uint16_t(100 + n));
    g->m_Colours = {0x80FF0000u, 0x4000FF00u, 0x200000FFu, 0x10FFFFFFu};
    SetWeights(*g, {{1.0f}, {1.0f, 1.0f}, {1.0f, 2.0f, 1.0f}, {}});
    SetSectionPerFace(*g);
    g->RebuildTextureRectGroup();
    g->BuildBonePalettes(4);
    // Drops the edge data, so a test that needs edges calls BuildAdjacency itself.
    g->ReleaseAdjacency();
    return g;
}

std::vector<uint8_t> GeometryBytes(CMeshGeometry& geometry)
{
    return WrittenBytes([&](CIOStream& s) { return geometry.Serialize(s, true); });
}
} // namespace mesh_testing
