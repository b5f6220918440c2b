#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "render/RasterizerInterface.h"

#include <cstdint>
#include <vector>

// What a mesh instance keeps per vertex and per face for drawing on the
// software road: lighting, fog and the faces found visible this frame.
//
// What every draw reads comes first, from a cache line's start, on as few
// lines as it takes; what only some draws read comes after it.
struct alignas(64) CMeshInstanceVertexState
{
    struct VertexEntry
    {
        float m_FogFactor = 0.0f;
        int32_t m_ViewVertex = 0;
        uint32_t m_Stamp = 0;
    };

    // What one draw of a run of faces (a DrawMeshFaces call) last left for
    // the rasterizer, kept while every value that decides it stays the same:
    // the deciding values byte for byte, the screen vertices and triangles,
    // and for each screen vertex its corner (whose colour is read again) and
    // the vertex normal whose lighting refresh it looks at. One per call of
    // an instance draw, in call order (Kept). All of it sits in one block, in
    // the order a repeated draw reads it (the key, the normals, the screen
    // vertices, their corners, the triangles), so that a repeat touches a
    // few neighbouring cache lines rather than five buffers apart. The
    // normals take a whole number of words (NormalSpan), so that the screen
    // vertices after them start on a word and a repeated draw hands them to
    // the rasterizer where they are, its colours read into them.
    struct KeptFaces
    {
        // The bytes of `normals` kept normals.
        static size_t NormalSpan(size_t normals)
        {
            return (normals * sizeof(uint16_t) + sizeof(uint32_t) - 1) & ~(sizeof(uint32_t) - 1);
        }

        std::vector<uint8_t> m_Block;
        // Key bytes (none: nothing is kept), then counts of normals, screen
        // vertices (one corner each) and triangle indices.
        uint32_t m_KeySize = 0;
        uint32_t m_Normals = 0;
        uint32_t m_Screens = 0;
        uint32_t m_Indices = 0;
        // The largest reciprocal depth of the screen vertices, taken in
        // their order (as the texture's size request takes it), from -inf.
        float m_NearestRhw = 0.0f;

        const uint8_t* Key() const { return m_Block.data(); }
        const uint8_t* NormalBytes() const { return Key() + m_KeySize; }
        const uint8_t* ScreenBytes() const { return NormalBytes() + NormalSpan(m_Normals); }
        CScreenVertex* Screens()
        {
            return reinterpret_cast<CScreenVertex*>(m_Block.data() + m_KeySize +
                                                    NormalSpan(m_Normals));
        }
        const uint8_t* CornerBytes() const
        {
            return ScreenBytes() + m_Screens * sizeof(CScreenVertex);
        }
        const uint8_t* TriangleBytes() const
        {
            return CornerBytes() + m_Screens * sizeof(uint32_t);
        }
        const uint16_t* Triangles() const
        {
            return reinterpret_cast<const uint16_t*>(TriangleBytes());
        }
    };

    std::vector<VertexEntry> m_Vertices;
    // Three per face, blue, green, red, alpha bytes.
    std::vector<uint32_t> m_CornerColours;
    // World time of each vertex normal's last lighting refresh.
    std::vector<float> m_NormalStamps;
    // The first call's kept draw, beside the arrays every draw sizes: an
    // instance drawn in one call (nearly all) finds its kept draw without
    // reading a list of them first.
    KeptFaces m_FirstKept;
    // Partial rendering (its lists are at the end, read only with it).
    bool m_bFaceLists = false;

    float m_BandLow = 0.0f;
    float m_BandHigh = 0.0f;
    float m_BandRange = 0.0f;
    float m_CurrentLevel = 0.0f;
    float m_FogFactor = -1.0f;
    float m_FogLayerValue1 = -1.0f;
    float m_FogLayerValue2 = -1.0f;
    uint8_t m_bFogLayered = 0;

    // The inverse of the world matrix the instance was last drawn with
    // (identity for a matrix without one), kept while the world transform
    // it was made from stays the same, bit for bit: drawing takes the camera
    // into the instance's space every frame.
    bool m_bInverseKept = false;
    CXForm m_InverseOf;
    CMatrix4 m_InverseWorld;
    // The render context's stamp of that inverse, taken when it was made.
    uint32_t m_InverseStamp = 0;
    // What the render context's BeginInstance made with that inverse for
    // the view of stamp m_LocalSpaceView (0: none): the transformation into
    // the view and the camera's place and forward axis in the instance's
    // space; and the instance's render vector there, made from
    // m_RenderVectorOf (with the scaled switch m_bRenderVectorScaled).
    uint32_t m_LocalSpaceView = 0;
    bool m_bRenderVectorScaled = false;
    CMatrix4 m_ToView;
    CVector3 m_LocalCamera[2] = {};
    CVector3 m_RenderVectorOf = {};
    CVector3 m_LocalRenderVector = {};

    // The kept draws of the calls after the first, in call order.
    std::vector<KeptFaces> m_LaterKept;

    // Partial rendering, per entry of the geometry's face groups: how many
    // faces are active and which. Each face array is sized to its group
    // once, so adding a face never allocates.
    std::vector<int32_t> m_ActiveFaceCounts;
    std::vector<std::vector<int32_t>> m_ActiveFaces;

    // The kept draw of a call of an instance draw, made when first asked.
    KeptFaces& Kept(uint32_t call)
    {
        if (call == 0)
            return m_FirstKept;
        if (m_LaterKept.size() < call)
            m_LaterKept.resize(call);
        return m_LaterKept[call - 1];
    }
};
