#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

// The base of every geometry class: what the renderer and the other readers
// of mesh geometry ask of it. Operations keep the order of the full
// interface; those not needed yet come with the mesh geometry itself.
class CGeometryBuffer
{
public:
    CGeometryBuffer() = default;
    virtual ~CGeometryBuffer() = default;
    CGeometryBuffer(const CGeometryBuffer&) = delete;
    CGeometryBuffer& operator=(const CGeometryBuffer&) = delete;

    virtual void GetPosition(int32_t vertex, CVector3& out) = 0;
    // The direction of normal `normal`; the buffer writers read normal i for
    // render vertex i.
    virtual void GetNormal(int32_t normal, CVector3& out) = 0;
    virtual int32_t GetFaceCount() = 0;
    virtual int32_t GetVertexCount() = 0;
    // Position sets per vertex.
    virtual int32_t GetFrameCount() { return 1; }
    virtual int32_t GetFaceVertex(int32_t face, int32_t corner) = 0;
    // 0xAARRGGBB; 0 without colours.
    virtual uint32_t GetVertexColour(int32_t /*vertex*/) { return 0; }
    // Set 0: texture coordinates, 1: vertex colours, 2: second coordinates.
    virtual bool HasUVSet(int32_t set) { return GetUVCount(set) != 0; }
    virtual int32_t GetUVCount(int32_t set) = 0;
    // False and output untouched when the set is absent.
    virtual bool GetUV(int32_t /*element*/, float* /*uv*/, int32_t /*set*/) { return false; }
    virtual int32_t GetSectionCount() { return 0; }
    virtual int32_t GetSectionFaceCount(int32_t /*section*/) { return 0; }
    virtual int32_t GetSectionFirstFace(int32_t /*section*/) { return 0; }
    virtual int32_t GetSectionVertexCount(int32_t /*section*/) { return 0; }
    virtual int32_t GetSectionFirstVertex(int32_t /*section*/) { return 0; }
    // Rebuilds the bone palettes so that none holds more than maxBones.
    virtual void BuildBonePalettes(int32_t /*maxBones*/) {}
    // Bone influences per vertex, 0 when not skinned.
    virtual int32_t GetMaxInfluences() { return 0; }
    virtual void GetFaceVertices(int32_t face, uint16_t out[3])
    {
        for (int32_t c = 0; c < 3; ++c)
            out[c] = uint16_t(GetFaceVertex(face, c));
    }

    // The renderer's: which shared vertex and index buffer of its format the
    // geometry was given (-2 none, -1 prepared and waiting) and where it
    // starts in them.
    int32_t m_VertexBufferHandle = -2;
    int32_t m_IndexBufferHandle = -2;
    uint32_t m_VertexBase = 0;
    uint32_t m_FaceBase = 0;
};
