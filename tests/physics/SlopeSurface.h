#pragma once

#include "core/math/Vector3.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/CollisionShape.h"

#include <cmath>

namespace physics_test
{
// A square of side 2h through the origin, rising along x by the angle: a
// static body of two triangles, a floor at angle 0.
struct SlopeSurface
{
    SlopeSurface(CPhysicsWorld& world, float h, float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        const auto at = [&](float x, float y) { return CVector3{x * c, y, x * s}; };
        const CVector3 n = {-s, 0.0f, c};
        auto* first = new CPolygonCollsionShape;
        first->Init(at(-h, -h), at(h, -h), at(-h, h), n, {}, 0);
        auto* second = new CPolygonCollsionShape;
        second->Init(at(h, -h), at(h, h), at(-h, h), n, {}, 0);
        auto* body = static_cast<OMCollisionBody*>(world.CreateCollisionBody(0));
        body->SetKind(kBodyStatic);
        body->SetCollisionClass(MakeCollisionClass(kCollisionTypeStatic, 0));
        body->SetShape(world.CreateContainerShape({first, second}, 0));
        m_Object.SetCollisionBody(body);
        m_Normal = n;
    }
    CCollisionObject m_Object;
    CVector3 m_Normal;
};
} // namespace physics_test
