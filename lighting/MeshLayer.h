#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CMaterial;
class CMeshInstance;
class CRenderContext;

// Shadow or projection polygons cut from a mesh instance. The instance lists
// its layers and lets go of them when it is destroyed.
class CMeshLayer
{
public:
    // A layer vertex in the owner's local space. On a layer built on faces
    // the position's x and y are the point's parameters on the owner's face
    // `m_Word` (from its first corner along the other two).
    struct Vertex
    {
        CVector3 m_Position = {0.0f, 0.0f, 0.0f};
        float m_U = 0.0f;
        float m_V = 0.0f;
        uint32_t m_Word = 0;
        uint32_t m_Colour = 0xFFFFFFFFu;
    };
    // The vertices [first, end) form one convex polygon, drawn as a fan.
    struct Strip
    {
        int32_t m_First = 0;
        int32_t m_End = 0;
    };

    CMeshLayer() = default;
    virtual ~CMeshLayer() = default;
    CMeshLayer(const CMeshLayer&) = delete;
    CMeshLayer& operator=(const CMeshLayer&) = delete;

    // The owner is going away: the layer no longer points at it.
    void Detach() { m_pOwner = nullptr; }

    // Scales the alpha of every vertex; 0 hides the layer.
    virtual float GetOpacityFactor() const { return m_OpacityFactor; }
    // The layer was cut for this context's view and may be drawn by it.
    virtual bool IsCurrent(const CRenderContext* context) const { return m_pContext == context; }

    CMeshInstance* m_pOwner = nullptr; // not owned
    // The owner deletes the layer when it is destroyed.
    bool m_bDeleteWithOwner = false;
    bool m_bOnFaces = false;
    std::vector<Vertex> m_Vertices;
    std::vector<Strip> m_Strips;
    CMaterial* m_pMaterial = nullptr;           // not owned
    const CRenderContext* m_pContext = nullptr; // the context it was cut for
    float m_OpacityFactor = 1.0f;
    float m_TexelScale = 1.0f;
};
