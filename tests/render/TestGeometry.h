/*
 * Serves a small synthetic mesh through the CGeometryBuffer interface, with values that can be
 * worked out from an index alone. The constructor fills the position, face and section vectors;
 * the getters read those or compute normals, colours and texture coordinates on the fly.
 * Positions, normals, colours and UVs share one index, so the corner lookups for normals and UVs
 * both go through GetFaceVertex. The data fields are public, and the getters answer from their
 * current values.
 */
#pragma once

#include "mesh/GeometryBuffer.h"

#include <cstdint>
#include <vector>

namespace testing_support
{
// Geometry built in the test: a grid of vertices with positions, normals,
// one texture set and colours, triangles over them, and optional sections,
// skin and further sets. Bone-palette rebuilds are recorded.
class CTestGeometry : public CGeometryBuffer
{
public:
    // `vertices` vertices along x, faces (i, i + 1, i + 2) for the first
    // `faces` of them, one section over everything.
    CTestGeometry(int32_t vertices, int32_t faces)
    {
        for (int32_t v = 0; v < vertices; ++v)
            m_Positions.push_back({float(v), float(v % 7), float(v % 3)});
        // The modulo wraps late faces back to the first vertices: with 5 vertices, face 3 is (3,
        // 4, 0). Faces therefore need at least one vertex, and indices must fit in 16 bits.
        for (int32_t f = 0; f < faces; ++f)
            m_Faces.push_back({uint16_t(f % vertices), uint16_t((f + 1) % vertices),
                               uint16_t((f + 2) % vertices)});
        // These counts are a snapshot; a change to m_Faces or m_Positions later doesn't reach the
        // section.
        m_Sections.push_back({0, faces, 0, vertices});
    }

    struct Section
    {
        int32_t firstFace, faces, firstVertex, vertices;
    };

    void GetPosition(int32_t vertex, CVector3& out) override { out = m_Positions[size_t(vertex)]; }
    void GetNormal(int32_t normal, CVector3& out) override
    {
        out = {0.0f, 0.0f, normal % 2 ? -1.0f : 1.0f};
    }
    int32_t GetFaceCount() override { return int32_t(m_Faces.size()); }
    int32_t GetVertexCount() override { return int32_t(m_Positions.size()); }
    int32_t GetFrameCount() override { return m_Frames; }
    int32_t GetFaceVertex(int32_t face, int32_t corner) override
    {
        return m_Faces[size_t(face)][size_t(corner)];
    }
    uint32_t GetVertexColour(int32_t vertex) override
    {
        // The index sits in the low bits under full alpha, so vertex 5 gives 0xFF000005.
        return m_Colours ? 0xFF000000u | uint32_t(vertex) : 0;
    }
    int32_t GetNormalCount() override { return GetVertexCount(); }
    int32_t GetFaceNormal(int32_t face, int32_t corner) override
    {
        return GetFaceVertex(face, corner);
    }
    void ListUVSets(std::vector<int32_t>& out) override
    {
        for (int32_t set = 0; set < 3; ++set)
            if (GetUVCount(set))
                out.push_back(set);
    }
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) override
    {
        // An absent set answers -1 rather than a usable index.
        return GetUVCount(set) ? GetFaceVertex(face, corner) : -1;
    }
    int32_t GetUVCount(int32_t set) override
    {
        if (set == 0)
            return GetVertexCount();
        // Set 1 comes and goes with the colours; m_SecondSet governs set 2 only.
        if (set == 1)
            return m_Colours ? GetVertexCount() : 0;
        if (set == 2)
            return m_SecondSet ? GetVertexCount() : 0;
        return 0;
    }
    bool GetUV(int32_t element, float* uv, int32_t set) override
    {
        // For an absent set, uv is left untouched.
        if (!GetUVCount(set))
            return false;
        // Element 3 of set 2 reads (1.5, 2), so v tells which set was sampled.
        uv[0] = float(element) * 0.5f;
        uv[1] = float(set);
        return true;
    }
    int32_t GetSectionCount() override { return int32_t(m_Sections.size()); }
    int32_t GetSectionFaceCount(int32_t s) override { return m_Sections[size_t(s)].faces; }
    int32_t GetSectionFirstFace(int32_t s) override { return m_Sections[size_t(s)].firstFace; }
    int32_t GetSectionVertexCount(int32_t s) override { return m_Sections[size_t(s)].vertices; }
    int32_t GetSectionFirstVertex(int32_t s) override { return m_Sections[size_t(s)].firstVertex; }
    // Only the limit is stored, in call order; sections and faces stay as they were.
    void BuildBonePalettes(int32_t maxBones) override { m_PaletteLimits.push_back(maxBones); }
    int32_t GetMaxInfluences() override { return m_Influences; }

    std::vector<CVector3> m_Positions;
    std::vector<std::vector<uint16_t>> m_Faces;
    std::vector<Section> m_Sections;
    int32_t m_Frames = 1;
    int32_t m_Influences = 0;
    bool m_Colours = false;
    bool m_SecondSet = false;
    std::vector<int32_t> m_PaletteLimits;
};
} // namespace testing_support
