#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector3.h"

// What the step writes into a body that follows an animated node: its
// velocities, taken from the node's motion, and its placement when it
// catches up with the node. Kinetic rigid bodies implement it.
class CKineticBodyState
{
public:
    virtual ~CKineticBodyState() = default;
    virtual void SetKineticVelocities(const CVector3& linear, const CVector3& angular) = 0;
    virtual void SetKineticPlacement(const CVector3& position, const CQuaternion& orientation) = 0;
};
