/*
 * Computes a rigid body's mass, centre of mass and inertia from the spheres attached to its mesh.
 * Each sphere becomes six weighted points, so ComputeFromPoints only has to sum over points and
 * invert the resulting tensor. Input that yields no usable mass or tensor leaves the identity
 * record.
 */
#include "physics/MassProperties.h"

#include "core/PropertyText.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShapeAttachments.h"

#include <cmath>

namespace
{
// The samples of a sphere of unit density spread so that six points give
// its inertia: sqrt(0.6).
constexpr float kSphereSampleScale = 0.7745966f;

void ScaleMatrix(COrientation& m, float s)
{
    for (CVector3& r : m.row)
        r = r * s;
}
} // namespace

void CMassProperties::SetIdentity()
{
    m_Mass = 1.0f;
    m_InverseMass = 1.0f;
    m_Inertia.SetIdentity();
    m_InverseInertia.SetIdentity();
    m_CentreOfMass = {0.0f, 0.0f, 0.0f};
}

void CMassProperties::SetMass(float mass)
{
    // The negated test turns away NaN as well as zero and negative masses.
    if (!(mass > 0.0f))
        return;
    // Taken before m_InverseMass is overwritten, since it still holds the old mass: going from 2
    // to 6 gives a ratio of 3, which triples the inertia and divides its inverse by 3.
    const float ratio = mass * m_InverseMass;
    m_Mass = mass;
    m_InverseMass = 1.0f / mass;
    ScaleMatrix(m_Inertia, ratio);
    if (ratio != 0.0f)
        ScaleMatrix(m_InverseInertia, 1.0f / ratio);
}

void AppendSphereMassSamples(const CVector3& centre, const COrientation& axes, float radius,
                             std::vector<CVector3>& out)
{
    // About each axis four of the six points lie at distance d, so a mass m gives 4 * (m / 6) *
    // 0.6 r^2 = 0.4 m r^2, the inertia of a solid sphere.
    const float d = kSphereSampleScale * radius;
    for (const CVector3& axis : axes.row)
    {
        out.push_back(centre + axis * d);
        out.push_back(centre - axis * d);
    }
}

bool CMassProperties::ComputeFromAttachPoints(uint32_t count,
                                              const CAttachPoint* const* attachPoints)
{
    std::vector<CVector3> points;
    std::vector<float> weights;
    for (uint32_t i = 0; attachPoints && i < count; ++i)
    {
        const auto* sphere =
            attachPoints[i] && attachPoints[i]->m_AttachType == AttachTypes::kSphere
                ? static_cast<const CSphereAttachment*>(attachPoints[i])
                : nullptr;
        if (!sphere)
            continue;
        const float mass = ReadPropertyFloat(sphere->m_Text.c_str(), "mass", 1.0f);
        if (!(mass > 0.0f))
            continue;
        AppendSphereMassSamples(sphere->m_Matrix.position, sphere->m_Matrix.orientation,
                                sphere->m_Radius, points);
        // One weight for each point just appended keeps both arrays the same length; a mass of 3
        // adds six weights of 0.5.
        weights.insert(weights.end(), 6, mass / 6.0f);
    }
    if (points.empty())
    {
        SetIdentity();
        return false;
    }
    return ComputeFromPoints(uint32_t(points.size()), points.data(), weights.data());
}

bool CMassProperties::ComputeFromPoints(uint32_t count, const CVector3* points,
                                        const float* weights)
{
    float total = 0.0f;
    CVector3 centre = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < count; ++i)
    {
        total += weights[i];
        centre += points[i] * weights[i];
    }
    if (!(total > 0.0f))
    {
        SetIdentity();
        return false;
    }
    centre = centre * (1.0f / total);
    COrientation inertia;
    inertia.row[0] = inertia.row[1] = inertia.row[2] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < count; ++i)
    {
        const CVector3 r = points[i] - centre;
        const float w = weights[i];
        const float r2 = r.LengthSquared();
        // A point of weight 2 at (1, 0, 0) from the centre adds 2 to the y and z diagonal terms
        // and nothing to x.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                inertia(a, b) += w * ((a == b ? r2 : 0.0f) - r[a] * r[b]);
    }
    COrientation inverse = inertia;
    // A single point, for example, has no inertia about itself and so no inverse; an infinite
    // total is refused too.
    if (!inverse.Invert(0.0) || !std::isfinite(total))
    {
        SetIdentity();
        return false;
    }
    m_Mass = total;
    m_InverseMass = 1.0f / total;
    m_CentreOfMass = centre;
    m_Inertia = inertia;
    m_InverseInertia = inverse;
    return true;
}
