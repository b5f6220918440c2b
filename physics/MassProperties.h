#pragma once

#include "core/math/Orientation.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class CAttachPoint;

// A rigid body's mass and inertia: mass, inverse mass, the inertia tensor
// and its inverse in the body's frame (rows), and the centre of mass in the
// mesh's local frame.
class CMassProperties
{
public:
    float m_Mass = 1.0f;
    float m_InverseMass = 1.0f;
    COrientation m_Inertia;
    COrientation m_InverseInertia;
    CVector3 m_CentreOfMass = {0.0f, 0.0f, 0.0f};

    CMassProperties() { SetIdentity(); }

    // Mass 1, both tensors the identity, centre at the origin.
    void SetIdentity();
    // Rescales to a total mass, the tensors with it; masses not above 0
    // change nothing.
    void SetMass(float mass);
    // Six samples per "mass" sphere (other attach points add nothing),
    // weighing the sphere's "mass" key (default 1) each sixth; false, the
    // record the identity, without samples.
    bool ComputeFromAttachPoints(uint32_t count, const CAttachPoint* const* attachPoints);
    // Centre and inertia of weighted points; false, the record the identity,
    // when the weights sum to nothing or the tensor does not invert.
    bool ComputeFromPoints(uint32_t count, const CVector3* points, const float* weights);
};

// The six samples of a sphere of the radius whose axes are the rows of the
// orientation: the centre plus and minus 0.7745966 radius along each.
void AppendSphereMassSamples(const CVector3& centre, const COrientation& axes, float radius,
                             std::vector<CVector3>& out);
