#pragma once

// The quad the lightmap-archive target loads its archives for and its seeds
// are baked on: 2 x 2 m, two faces on one white material, its file name
// given.

#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"

#include <memory>
#include <string>
#include <vector>

namespace lightmap_fuzz
{
// With lightmap coordinates (set 2 over texels of a 16 page, `textures`
// lightmap textures, the second face on the last) or without.
inline std::unique_ptr<CShadedMesh> MakeQuad(const std::string& fileName, bool lightmapSet,
                                             int32_t textures = 1)
{
    auto mesh = std::make_unique<CShadedMesh>();
    mesh->SetName("fuzz_quad");
    auto* geometry = new CMeshGeometry(mesh.get(), 4, 2, 1, 0);
    geometry->m_Positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    geometry->m_FaceIndices = {0, 1, 2, 0, 2, 3};
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2, 4);
    CUVSet* base = geometry->GetUVSet(0);
    for (size_t f = 0; f < 2; ++f)
    {
        base->m_Faces[f].m_MapIndex = 0;
        for (size_t c = 0; c < 3; ++c)
            base->m_Faces[f].m_Elements[c] = geometry->m_FaceIndices[f * 3 + c];
    }
    if (lightmapSet)
    {
        geometry->AddUVSet(2, CUVSet::kFormatFloat, 2, -1);
        CUVSet* set = geometry->GetUVSet(2);
        for (size_t f = 0; f < 2; ++f)
        {
            set->m_Faces[f].m_MapIndex = uint16_t(f == 0 ? 0 : textures - 1);
            for (size_t c = 0; c < 3; ++c)
            {
                const CVector3& p = geometry->m_Positions[geometry->m_FaceIndices[f * 3 + c]];
                const float uv[2] = {(p.x * 6 + 0.5f) / 16, (p.y * 6 + 0.5f) / 16};
                set->SetElementUV(set->m_Faces[f].m_Elements[c], uv);
            }
        }
        set->m_TextureCount = textures;
    }
    geometry->ComputeFaceNormals();
    geometry->ComputeVertexNormals();
    mesh->SetGeometryBuffer(geometry, true);
    std::vector<uint32_t> white(4, 0xFFFFFFFFu);
    auto* material = new CMaterial;
    material->InitFromPixels(white.data(), 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "white");
    mesh->SetMaterial(0, material);
    material->Release();
    mesh->m_nCoverageCount = 1;
    mesh->UpdateBounds();
    mesh->AddName(fileName.c_str());
    return mesh;
}
} // namespace lightmap_fuzz
