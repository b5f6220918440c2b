#pragma once

#include "core/math/Matrix4.h"
#include "render/RasterizerInterface.h"

#include <cstdint>
#include <vector>

// What a mesh instance keeps per vertex and per face for drawing on the
// software road: lighting, fog and the faces found visible this frame.
struct CMeshInstanceVertexState
{
    struct VertexEntry
    {
        float m_FogFactor = 0.0f;
        int32_t m_ViewVertex = 0;
        uint32_t m_Stamp = 0;
    };

    std::vector<VertexEntry> m_Vertices;
    // Three per face, blue, green, red, alpha bytes.
    std::vector<uint32_t> m_CornerColours;
    // World time of each vertex normal's last lighting refresh.
    std::vector<float> m_NormalStamps;

    // Partial rendering, per entry of the geometry's face groups: how many
    // faces are active and which. Each face array is sized to its group
    // once, so adding a face never allocates.
    bool m_bFaceLists = false;
    std::vector<int32_t> m_ActiveFaceCounts;
    std::vector<std::vector<int32_t>> m_ActiveFaces;

    float m_BandLow = 0.0f;
    float m_BandHigh = 0.0f;
    float m_BandRange = 0.0f;
    float m_CurrentLevel = 0.0f;
    float m_FogFactor = -1.0f;
    float m_FogLayerValue1 = -1.0f;
    float m_FogLayerValue2 = -1.0f;
    uint8_t m_bFogLayered = 0;

    // The inverse of the world matrix the instance was last drawn with
    // (identity for a matrix without one), kept while that matrix stays the
    // same: drawing takes the camera into the instance's space every frame.
    bool m_bInverseKept = false;
    CMatrix4 m_InverseOf;
    CMatrix4 m_InverseWorld;

    // What one draw of a run of faces (a DrawMeshFaces call) last left for
    // the rasterizer, kept while every value that decides it stays the same:
    // the deciding values byte for byte, the screen vertices and triangles,
    // and for each screen vertex its corner (whose colour is read again) and
    // the vertex normal whose lighting refresh it looks at. One per call of
    // an instance draw, in call order.
    struct KeptFaces
    {
        std::vector<uint8_t> m_Key;
        std::vector<CScreenVertex> m_Screen;
        std::vector<uint16_t> m_Triangles;
        std::vector<uint32_t> m_Corners;
        std::vector<uint16_t> m_Normals;
    };
    std::vector<KeptFaces> m_KeptFaces;
};
