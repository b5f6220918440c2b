#pragma once

#include "lighting/MeshLayer.h"

#include <cstdint>
#include <utility>
#include <vector>

class CCollisionObject;
class CPhysicsWorld;

// The receiver faces of the processor shadow layers, as the physics world
// holds them: the bodies its box query finds for the mask, and of those the
// ones made of triangles (mesh faces, patch-terrain triangles) list their
// triangles in the box. The level makes it over its world with its terrain
// collision objects, whose layers go into its hierarchy.
class CPhysicsShadowReceivers : public IShadowReceiverSource
{
public:
    CPhysicsShadowReceivers(CPhysicsWorld& world, std::vector<CCollisionObject*> terrain)
        : m_World(world), m_Terrain(std::move(terrain))
    {
    }

    void CollectReceiverFaces(const CBox& box, uint32_t mask, std::vector<Face>& out) override;

private:
    CPhysicsWorld& m_World;
    // The level's terrain-mesh and patch-terrain objects (not owned).
    std::vector<CCollisionObject*> m_Terrain;
};
