/*
 * Turns a full orientation per particle instead of a single angle. InitParticle stores a spin
 * rate, a random axis and the emitter's orientation in the particle; Update advances the
 * orientation by a small linear step and then squares it up again with OrthonormalizeColumns. Both
 * need particle state large enough for the 3D fields.
 */
#include "effects/3DParticleRotation.h"

#include "effects/ParticleSystem.h"
#include "mesh/MeshGeometry.h"
#include "platform/DebugPrint.h"

#include <cmath>

namespace
{
// The matrix's columns made orthonormal: the first normalised, the second
// the third crossed with the first, the third the first crossed with the
// second; a vanished column resets the matrix to the identity.
void OrthonormalizeColumns(COrientation& o)
{
    CVector3 c[3];
    for (int j = 0; j < 3; ++j)
        c[j] = {o.row[0][j], o.row[1][j], o.row[2][j]};
    const auto unit = [](CVector3 v)
    {
        const float length = std::sqrt(Vec3Dot(v, v));
        // A vector shorter than 1e-6 is returned undivided, so a zero column stays zero for the
        // test below instead of becoming NaN.
        return length < 1e-6f ? v : v * (1.0f / length);
    };
    c[0] = unit(c[0]);
    // The order matters: this uses the third column as it came in, and the next line replaces that
    // column using the two finished ones.
    c[1] = unit(Vec3Cross(c[2], c[0]));
    c[2] = unit(Vec3Cross(c[0], c[1]));
    for (const CVector3& column : c)
        if (column.x == 0.0f && column.y == 0.0f && column.z == 0.0f)
        {
            DebugPrintf("TMatrix: Error in Orthonormalization! - resetting to identity!\n");
            o.SetIdentity();
            return;
        }
    for (int i = 0; i < 3; ++i)
        o.row[i] = {c[0][i], c[1][i], c[2][i]};
}
} // namespace

void C3DParticleRotation::InitParticle(CParticleSystem& system, const void* constants,
                                       ParticleState& particle, int32_t, const CXForm& emitterXform,
                                       const CVector3&, void*)
{
    if (!GetRecord() || !constants || system.GetStateSize() < kStateWith3DRotation)
        return;
    // Reads the particle's own velocity, not the parameter, so that must be set before this runs.
    // A length has no sign, unlike the speed term of the 2D form.
    particle.m_AngularVelocity =
        InitialAngularVelocity(constants, Vec3ApproxLength(particle.m_Velocity));
    particle.m_Angle = 0.0f;
    particle.m_SpinAxis = CMeshGeometry::GetRandomUnitDirection();
    particle.m_Orientation = emitterXform.orientation;
}

void C3DParticleRotation::Update(CParticleSystem& system, const void*, float dt)
{
    if (system.GetStateSize() < kStateWith3DRotation)
        return;
    for (int32_t index = system.GetLiveHead(); index >= 0;)
    {
        ParticleState& p = *system.GetParticle(index);
        index = p.m_Next;
        const CVector3 w = p.m_SpinAxis * p.m_AngularVelocity;
        const float k[3][3] = {{0.0f, -w.z, w.y}, {w.z, 0.0f, -w.x}, {-w.y, w.x, 0.0f}};
        COrientation& o = p.m_Orientation;
        // The sums need all three old rows while the rows of o are being overwritten, hence the
        // copy.
        const COrientation before = o;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                float sum = 0.0f;
                for (int n = 0; n < 3; ++n)
                    sum += k[i][n] * before.row[n][j];
                // Adds dt times the cross product of w with each column. The step also stretches:
                // a unit column at right angles to w, with dt * |w| = 0.1, grows to about 1.005,
                // which the call below takes out.
                o.row[i][j] += dt * sum;
            }
        OrthonormalizeColumns(o);
    }
}
