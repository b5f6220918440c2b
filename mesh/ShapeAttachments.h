#pragma once

#include "mesh/AttachPoint.h"

#include <vector>

class CPolyhedron;

// Collision and placement shapes carried by a mesh node, each with a text.
// The shapes are given in the attach point's own frame.

// AttachType 50003.
class CBoxAttachment : public CStringAttach
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;

    CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

// AttachType 50004.
class CSphereAttachment : public CStringAttach
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;

    float m_Radius = 0.0f;
};

// AttachType 50005: height along z, radius across y.
class CCylinderAttachment : public CStringAttach
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;

    float m_Height = 0.0f;
    float m_Radius = 0.0f;
};

// AttachType 50008: stored as the cylinder is.
class CCapsuleAttachment : public CCylinderAttachment
{
};

// AttachType 50006.
class CConeAttachment : public CStringAttach
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;

    float m_Height = 0.0f;
    float m_Radius = 0.0f;
    float m_Third = 0.0f;
};

// AttachType 50011.
class CTorusAttachment : public CStringAttach
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;

    float m_RingRadius = 0.0f;
    float m_TubeRadius = 0.0f;
};

// AttachType 50007: a convex hull as points and faces. Face i's vertex loop
// is m_FaceIndices[m_FaceStarts[i]] up to the next face's start (the last
// face's loop runs to the end of the index list).
class CConvexAttachment : public CStringAttach
{
public:
    static constexpr int32_t kVersion = 1000;

    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    // The hull of the node's vertex positions; false when they span no
    // volume.
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;

    std::vector<CVector3> m_Vertices;
    std::vector<uint16_t> m_FaceStarts;
    std::vector<uint16_t> m_FaceIndices;
};

// The hull of a convex attach point's vertices, each moved by the attach
// point's world matrix. False (then empty) when the points span no volume.
// The mesh instance gives the world matrix of its attach point.
bool BuildConvexAttachmentHull(const CConvexAttachment& attach, const CXForm& worldMatrix,
                               CPolyhedron& out);
