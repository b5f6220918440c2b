/*
 * Builds the small meshes, materials and instances that the lightmap tests bake and unwrap, and
 * reads texels back from the results. The box and strip builders only work out positions and
 * triangles; the general mesh builder then adds UV sets, normals, a material and bounds, in an
 * order where later steps use earlier ones. A mesh is then wrapped in an instance for baking. The
 * multiplier scope is the one piece that changes state outside its own objects, so it has to
 * surround the bake it is meant to affect.
 */
#include "LightmapFixtures.h"

#include "lighting/LightModulation.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "tools/meshtool/MeshTool.h"

namespace lightmap_testing
{
// Face indices must lie below the position count, and lightmapCorners, when given, must hold three
// entries per face; neither is checked.
std::unique_ptr<CShadedMesh> MakeMesh(const std::vector<CVector3>& positions,
                                      const std::vector<Triangle>& faces, uint32_t materialFlags,
                                      const std::vector<UV>* lightmapCorners,
                                      int32_t lightmapTextures)
{
    auto mesh = std::make_unique<CShadedMesh>();
    mesh->SetName("lm_mesh");
    const int32_t vertexCount = int32_t(positions.size());
    const int32_t faceCount = int32_t(faces.size());
    // Not freed here: SetGeometryBuffer below hands it to the mesh.
    auto* geometry = new CMeshGeometry(mesh.get(), vertexCount, faceCount, 1, 0);
    geometry->m_Positions = positions;
    // The triangles are appended, so anything the constructor put there for faceCount faces has to
    // go first.
    geometry->m_FaceIndices.clear();
    for (const Triangle& face : faces)
        geometry->m_FaceIndices.insert(geometry->m_FaceIndices.end(), face.begin(), face.end());
    // Set 0 has one element per vertex, so a corner's element index is simply its vertex index.
    // Its coordinates are not written here; the faces' map index is what selects the material.
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2, vertexCount);
    CUVSet* base = geometry->GetUVSet(0);
    for (int32_t f = 0; f < faceCount; ++f)
    {
        base->m_Faces[size_t(f)].m_MapIndex = 0;
        for (int c = 0; c < 3; ++c)
            base->m_Faces[size_t(f)].m_Elements[c] = faces[size_t(f)][size_t(c)];
    }
    if (lightmapCorners)
    {
        // Unlike set 0, the faces' element indices are read below and not assigned, so corners
        // sharing a vertex can still hold different coordinates.
        geometry->AddUVSet(2, CUVSet::kFormatFloat, 2, -1);
        CUVSet* set = geometry->GetUVSet(2);
        for (int32_t f = 0; f < faceCount; ++f)
        {
            set->m_Faces[size_t(f)].m_MapIndex = 0;
            // Corner c of face f is entry 3f + c: corner 1 of face 2 reads entry 7.
            for (int c = 0; c < 3; ++c)
                set->SetElementUV(set->m_Faces[size_t(f)].m_Elements[c],
                                  (*lightmapCorners)[size_t(f) * 3 + size_t(c)].data());
        }
        set->m_TextureCount = lightmapTextures;
        set->UpdateRange();
    }
    // Needs the positions and face indices filled in above.
    mesh_tool::BuildSmoothNormals(*geometry);
    mesh->SetGeometryBuffer(geometry, true);
    CMaterial* material = SolidMaterial(0xFFFFFFFFu, 2, "plain");
    material->m_MaterialFlags = materialFlags;
    mesh->SetMaterial(0, material);
    material->Release();
    mesh->m_nCoverageCount = 1;
    mesh->UpdateBounds();
    return mesh;
}

std::unique_ptr<CShadedMesh> MakeBox(const CVector3& lo, const CVector3& hi)
{
    std::vector<CVector3> positions;
    std::vector<Triangle> faces;
    // Centre and half extents. For a box from 0 to (2, 3, 4) both are (1, 1.5, 2), and the first
    // corner of the +X side is (2, 0, 0).
    const CVector3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
    // Normal, then the two axes spanning the side (right-handed with it).
    const CVector3 sides[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    auto scaled = [&](const CVector3& v) { return CVector3{v.x * h.x, v.y * h.y, v.z * h.z}; };
    for (const auto& side : sides)
    {
        // Four fresh vertices per side, 24 in all, keep the smoothed normals from being averaged
        // across the box's edges.
        const uint16_t first = uint16_t(positions.size());
        // Counter-clockwise in the side's two axes, which makes both triangles face along the
        // normal.
        const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& q : square)
            positions.push_back(c + scaled(side[0]) + scaled(side[1]) * q[0] +
                                scaled(side[2]) * q[1]);
        faces.push_back({first, uint16_t(first + 1), uint16_t(first + 2)});
        faces.push_back({first, uint16_t(first + 2), uint16_t(first + 3)});
    }
    return MakeMesh(positions, faces);
}

// quads must be at least 1, as it divides the length, and small enough for 2 x quads + 2 vertices
// to fit 16-bit indices.
std::unique_ptr<CShadedMesh> MakeStrip(float length, float width, int quads)
{
    std::vector<CVector3> positions;
    std::vector<Triangle> faces;
    for (int i = 0; i <= quads; ++i)
    {
        const float x = length * float(i) / float(quads);
        positions.push_back({x, 0.0f, 0.0f});
        positions.push_back({x, width, 0.0f});
    }
    for (int i = 0; i < quads; ++i)
    {
        // Vertex 2i lies on y = 0 and 2i + 1 on y = width. Quad 0 becomes {0, 2, 3} and {0, 3, 1},
        // both facing +z.
        const uint16_t a = uint16_t(2 * i), b = uint16_t(2 * i + 2);
        faces.push_back({a, b, uint16_t(b + 1)});
        faces.push_back({a, uint16_t(b + 1), uint16_t(a + 1)});
    }
    return MakeMesh(positions, faces);
}

std::unique_ptr<CMeshInstance> Instance(CShadedMesh& mesh)
{
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(&mesh, nullptr, nullptr);
    return instance;
}

// The caller receives the new material's reference and releases it once a mesh has taken the
// material.
CMaterial* SolidMaterial(uint32_t colour, uint32_t size, const char* name)
{
    std::vector<uint32_t> pixels(size_t(size) * size, colour);
    auto* material = new CMaterial;
    material->InitFromPixels(pixels.data(), 4, size, size, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                             0, name);
    return material;
}
uint32_t Texel(CMaterial* material, uint32_t x, uint32_t y)
{
    return material->GetTextureBitmap()->GetTexel(x, y, 0).GetWord();
}

MultiplierScope::MultiplierScope(int32_t n)
{
    SetLightMultiplier(n);
}

MultiplierScope::~MultiplierScope()
{
    // Restores the default and not the value found on entry, so an inner scope would end an outer
    // one's effect.
    SetDefaultLightMultiplier();
}
} // namespace lightmap_testing
