#pragma once

#include "mesh/GeometrySections.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/UVSet.h"
#include "render/RenderableSource.h"

#include <cstring>
#include <memory>
#include <vector>

namespace testing_support
{
// One axis-aligned quad of a mesh: corners (x0, y0), (x1, y0), (x1, y1),
// (x0, y1) at depth z, texture coordinates (0, 0) to (1, 1) across it,
// drawn with material `material` (its UV page in set 0).
struct MeshQuad
{
    float x0, y0, x1, y1, z;
    uint16_t material = 0;
};

// What the mesh carries besides positions, set 0 and normals.
struct MeshOptions
{
    bool colours = false;        // colour set 1: one byte colour word per vertex
    bool secondSet = false;      // set 2: (u / 2, v / 2 + 0.5) of set 0
    uint32_t colour = 0;         // the colour of every corner
    bool sections = true;        // a section table, one section per quad
    bool noNormalCorner = false; // corner 0 of face 0 has no normal (65535)
};

inline float QuadU(int corner)
{
    return corner == 1 || corner == 2 ? 1.0f : 0.0f;
}

inline float QuadV(int corner)
{
    return corner >= 2 ? 1.0f : 0.0f;
}

// Quads of four vertices and two faces (0, 1, 2), (0, 2, 3) each; normals
// point at -z (towards a viewer looking along +z). Render vertex k of a quad
// stands for quad corner k.
inline std::unique_ptr<CMeshGeometry> MakeQuadMesh(const std::vector<MeshQuad>& quads,
                                                   const MeshOptions& options = {})
{
    const int32_t q = int32_t(quads.size());
    auto g = std::make_unique<CMeshGeometry>(nullptr, q * 4, q * 2, 1, 1);
    g->m_NormalDirections[0] = CMeshGeometry::FindNearestUnitDirection({0.0f, 0.0f, -1.0f});
    const int kFaceCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t i = 0; i < q; ++i)
    {
        const MeshQuad& quad = quads[size_t(i)];
        const float xs[4] = {quad.x0, quad.x1, quad.x1, quad.x0};
        const float ys[4] = {quad.y0, quad.y0, quad.y1, quad.y1};
        for (int k = 0; k < 4; ++k)
            g->m_Positions[size_t(i * 4 + k)] = {xs[k], ys[k], quad.z};
        for (int f = 0; f < 2; ++f)
            for (int c = 0; c < 3; ++c)
                g->m_FaceIndices[size_t((i * 2 + f) * 3 + c)] =
                    uint16_t(i * 4 + kFaceCorners[f][c]);
    }
    if (options.noNormalCorner)
        g->m_CornerNormals[0] = CMeshGeometry::kNoNormal;

    std::vector<int32_t> sets = {0};
    if (options.colours)
        sets.push_back(1);
    if (options.secondSet)
        sets.push_back(2);
    for (int32_t set : sets)
    {
        if (set == 1)
            g->AddUVSet(1, CUVSet::kFormatByte, 4, 0);
        else
            g->AddUVSet(set, CUVSet::kFormatFloat, 2, 0);
        CUVSet* uv = g->GetUVSet(set);
        uv->m_TextureCount = 10 + set; // the set's tag
        for (int32_t face = 0; face < q * 2; ++face)
        {
            uv->m_Faces[size_t(face)].m_MapIndex = set == 0 ? quads[size_t(face / 2)].material : 0;
            for (int c = 0; c < 3; ++c)
            {
                const int corner = kFaceCorners[face % 2][c];
                const int32_t element = face * 3 + c;
                if (set == 1)
                {
                    std::memcpy(&uv->m_Elements[size_t(element) * 4], &options.colour, 4);
                    continue;
                }
                float value[2] = {QuadU(corner), QuadV(corner)};
                if (set == 2)
                    value[0] *= 0.5f, value[1] = value[1] * 0.5f + 0.5f;
                uv->SetElementUV(element, value);
            }
        }
    }

    if (options.sections)
    {
        auto table = std::make_unique<CGeometrySections>();
        for (int32_t i = 0; i <= q; ++i)
        {
            table->m_FaceOffsets.push_back(i * 2);
            table->m_VertexOffsets.push_back(i * 4);
        }
        // Quad corner k is face 0's corner k for k < 3, face 1's corner 2
        // for k = 3.
        for (int32_t i = 0; i < q; ++i)
        {
            const int32_t f0 = i * 2;
            for (int32_t code : {f0 * 3, f0 * 3 + 1, f0 * 3 + 2, (f0 + 1) * 3 + 2})
                table->m_RenderVertices.push_back(code);
            for (int f = 0; f < 2; ++f)
                for (int c = 0; c < 3; ++c)
                    table->m_CornerIndices.push_back(uint16_t(i * 4 + kFaceCorners[f][c]));
        }
        g->SetSections(table.release());
    }
    return g;
}

// A source whose sections draw with its materials.
class CMaterialSource : public CRenderableSource
{
public:
    int32_t GetMaterialCount() override { return int32_t(m_Materials.size()); }
    CMaterial* GetMaterial(int32_t index) override
    {
        return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)]
                                                                : nullptr;
    }
    std::vector<CMaterial*> m_Materials;
};
} // namespace testing_support
