#pragma once

class CMeshInstance;

// Shadow or projection polygons cut from a mesh instance. The instance lists
// its layers and lets go of them when it is destroyed.
class CMeshLayer
{
public:
    CMeshLayer() = default;
    virtual ~CMeshLayer() = default;
    CMeshLayer(const CMeshLayer&) = delete;
    CMeshLayer& operator=(const CMeshLayer&) = delete;

    // The owner is going away: the layer no longer points at it.
    void Detach() { m_pOwner = nullptr; }

    CMeshInstance* m_pOwner = nullptr; // not owned
    // The owner deletes the layer when it is destroyed.
    bool m_bDeleteWithOwner = false;
};
