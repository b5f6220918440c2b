#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CBonePalette;
class CShadedMesh;

// The base of every geometry class: what the renderer, terrain, lighting and
// physics ask of a piece of geometry. Every geometry class implements the
// operations in the order they are declared here.
class CGeometryBuffer
{
public:
    CGeometryBuffer() = default;
    virtual ~CGeometryBuffer() = default;
    CGeometryBuffer(const CGeometryBuffer&) = delete;
    CGeometryBuffer& operator=(const CGeometryBuffer&) = delete;

    virtual void GetPosition(int32_t vertex, CVector3& out) = 0;
    // The vertex's direction-table index as a float in all three components;
    // the base leaves the output untouched.
    virtual void GetVertexNormalIndex(int32_t /*vertex*/, CVector3& /*out*/) {}
    // The direction of normal `normal`; the buffer writers read normal i for
    // render vertex i. A corner without a normal (65535 or -1) gives the zero
    // vector.
    virtual void GetNormal(int32_t normal, CVector3& out) = 0;
    virtual int32_t GetFaceCount() = 0;
    virtual int32_t GetVertexCount() = 0;
    // Position sets per vertex.
    virtual int32_t GetFrameCount() { return 1; }
    virtual int32_t GetFaceVertex(int32_t face, int32_t corner) = 0;
    virtual void GetVertexAuxVector(int32_t /*vertex*/, CVector3& out) { out = {0.0f, 0.0f, 0.0f}; }
    // 0xAARRGGBB; 0 without colours.
    virtual uint32_t GetVertexColour(int32_t /*vertex*/) { return 0; }
    // Up to four influences: weight bytes (summing to 255) and palette slots,
    // byte j for influence j. Answers the influence count.
    virtual int32_t GetSkinWeights(int32_t /*vertex*/, int32_t /*section*/, uint32_t& /*weights*/,
                                   uint32_t& /*slots*/)
    {
        return 0;
    }
    virtual int32_t GetNormalCount() = 0;
    // The normal index of a face corner (65535 for a corner without one), -1
    // when the geometry keeps no corner normals.
    virtual int32_t GetFaceNormal(int32_t face, int32_t corner) = 0;
    // Appends the numbers of the sets present, ascending.
    virtual void ListUVSets(std::vector<int32_t>& out) = 0;
    // Set 0: texture coordinates, 1: vertex colours, 2: second coordinates.
    virtual bool HasUVSet(int32_t set) { return GetUVCount(set) != 0; }
    virtual int32_t GetUVCount(int32_t set) = 0;
    // The set's element index at the corner; -1 when the set is absent.
    virtual int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) = 0;
    // False and output untouched when the set is absent.
    virtual bool GetUV(int32_t /*element*/, float* /*uv*/, int32_t /*set*/) { return false; }
    virtual bool ReservedQuery() { return false; }
    virtual void ReservedNotify() {}
    // The base has one frame: the frame is not used.
    virtual void GetFramePosition(int32_t vertex, int32_t /*frame*/, CVector3& out)
    {
        GetPosition(vertex, out);
    }
    virtual int32_t GetSectionCount() { return 0; }
    virtual int32_t GetSectionFaceCount(int32_t /*section*/) { return 0; }
    virtual int32_t GetSectionFirstFace(int32_t /*section*/) { return 0; }
    virtual int32_t GetFaceSection(int32_t /*face*/) { return 0; }
    // The material number of the section in that set, -1 when absent.
    virtual int32_t GetSectionUVPage(int32_t /*section*/, int32_t /*set*/) { return -1; }
    virtual int32_t GetUVSetTag(int32_t /*set*/) { return 0; }
    virtual int32_t GetFaceUVPage(int32_t face, int32_t set)
    {
        return GetSectionUVPage(GetFaceSection(face), set);
    }
    virtual int32_t GetSectionVertexCount(int32_t /*section*/) { return 0; }
    virtual int32_t GetSectionFirstVertex(int32_t /*section*/) { return 0; }
    // What a draw of a section reads, asked in one call instead of four.
    struct SectionRange
    {
        int32_t m_FirstFace;
        int32_t m_FaceCount;
        int32_t m_FirstVertex;
        int32_t m_VertexCount;
    };
    virtual SectionRange GetSectionRange(int32_t section)
    {
        return {GetSectionFirstFace(section), GetSectionFaceCount(section),
                GetSectionFirstVertex(section), GetSectionVertexCount(section)};
    }
    // Rebuilds the bone palettes so that none holds more than maxBones.
    virtual void BuildBonePalettes(int32_t /*maxBones*/) {}
    virtual CBonePalette* GetBonePalettes() { return nullptr; }
    // Bone influences per vertex, 0 when not skinned.
    virtual int32_t GetMaxInfluences() { return 0; }
    // The section's count vertex positions and set-0 coordinates (two
    // floats a vertex), when the geometry holds them worked out in arrays;
    // false (each vertex is then asked for on its own) otherwise.
    virtual bool GetSectionPositionsAndUVs(int32_t /*section*/, int32_t /*count*/,
                                           const CVector3*& /*positions*/, const float*& /*uvs*/)
    {
        return false;
    }
    virtual void GetFaceVertices(int32_t face, uint16_t out[3])
    {
        for (int32_t c = 0; c < 3; ++c)
            out[c] = uint16_t(GetFaceVertex(face, c));
    }
    // GetFaceVertices of count faces from first on, three numbers a face
    // into out, when the geometry can hand them over in one run; false
    // (each face is then asked for on its own) otherwise.
    virtual bool GetFaceVertexRun(int32_t /*first*/, int32_t /*count*/, uint16_t* /*out*/)
    {
        return false;
    }
    // The mean of the three corners, scaled by 0.3333 as stored sort
    // distances expect.
    virtual void GetSectionFaceCentre(int32_t section, int32_t faceInSection, CVector3& out)
    {
        const int32_t face = GetSectionFirstFace(section) + faceInSection;
        CVector3 sum = {0.0f, 0.0f, 0.0f};
        for (int32_t c = 0; c < 3; ++c)
        {
            CVector3 p;
            GetPosition(GetFaceVertex(face, c), p);
            sum += p;
        }
        out = sum * 0.3333f;
    }
    virtual int32_t ReservedLookup(int32_t /*value*/) { return 0; }
    virtual int32_t ReservedQuery4(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/, int32_t /*d*/)
    {
        return 0;
    }

    // The renderer's: which shared vertex and index buffer of its format the
    // geometry was given (-2 never built, -1 none at present) and where it
    // starts in them.
    int32_t m_VertexBufferHandle = -2;
    int32_t m_IndexBufferHandle = -2;
    uint32_t m_VertexBase = 0;
    uint32_t m_FaceBase = 0;
    // The mesh node holding the geometry; only its name is read, for build
    // messages.
    CShadedMesh* m_pOwner = nullptr;
};
