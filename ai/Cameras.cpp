/*
 * Keeps a level camera's field-of-view range and flies a free camera with four modes, 0 to 3.
 * Input events change the mode and zoom; looking, speed and thrust are polled in UpdateCamera each
 * frame. That update settles the look direction first, then velocity and position, then the offset
 * to the followed node, and last the field of view, since the later steps read what the earlier
 * ones wrote. Init resets motion, zoom and the field-of-view range, so a caller's own range must
 * be set after it.
 */
#include "ai/Cameras.h"

#include "core/ControlInterface.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/InputEvent.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

#include <algorithm>
#include <numbers>

namespace
{
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;
constexpr float kEighthTurn = std::numbers::pi_v<float> / 8.0f;
constexpr float kMaxSpeed = 900.0f;
constexpr float kMinSpeed = 3.0f;

// Faces along a direction, keeping the left axis level.
void AimAlong(CXForm& frame, const CVector3& direction)
{
    frame.FaceTowards(frame.position + direction, true);
}
} // namespace

// ---------------------------------------------------------------------------
// Generic camera

CGenericCam::CGenericCam() : m_MaxFov(kQuarterTurn), m_MinFov(kEighthTurn)
{
    m_View.m_XForm.SetIdentity();
    m_View.SetFieldOfView(kQuarterTurn);
}

CGenericCam::~CGenericCam()
{
    if (IGameLevel* level = GetCurrentLevel())
        level->RemoveCamera(this);
}

// The reciprocal depends on both limits, so each setter works it out again. A maximum of 1.5 and a
// minimum of 1.0 give 2; equal limits give 0 instead of a division by zero.
void CGenericCam::SetMaxFieldOfView(float angle)
{
    m_MaxFov = angle;
    const float span = m_MaxFov - m_MinFov;
    m_ReciprocalSpan = span != 0.0f ? 1.0f / span : span;
}

void CGenericCam::SetMinFieldOfView(float angle)
{
    m_MinFov = angle;
    const float span = m_MaxFov - m_MinFov;
    m_ReciprocalSpan = span != 0.0f ? 1.0f / span : span;
}

// ---------------------------------------------------------------------------
// Observer camera

CObserverCam::CObserverCam()
{
    m_Look.SetIdentity();
}

void CObserverCam::Init(const CXForm& placement, int mode, float damping)
{
    m_View.m_XForm = placement;
    m_Look = placement.orientation;
    m_Velocity = {0.0f, 0.0f, 0.0f};
    m_FollowOffset = {0.0f, 0.0f, 0.0f};
    m_bEnabled = true;
    m_Speed = 30.0f;
    m_ZoomScale = 1.0f;
    m_ZoomRate = 1.0f;
    m_Mode = mode;
    m_Damping = damping;
    SetMaxFieldOfView(kQuarterTurn);
    SetMinFieldOfView(kEighthTurn);
}

void CObserverCam::OnInput(CInputEvent* event)
{
    if (!event)
        return;
    switch (event->m_Control)
    {
    case kControlZoomOut:
        m_ZoomRate = 1.0f / 1.02f;
        break;
    case kControlZoomIn:
        m_ZoomRate = 1.02f;
        break;
    // The negated codes end the zoom: the rate returns to 1 and the scale reached so far is kept.
    case -kControlZoomOut:
    case -kControlZoomIn:
        m_ZoomRate = 1.0f;
        break;
    case kControlMode:
        m_ZoomScale = 1.0f;
        // Modes run 0, 1, 2, 3 and back to 0.
        m_Mode = (m_Mode + 1) % 4;
        break;
    default:
        break;
    }
}

void CObserverCam::UpdateCamera(const CXForm& target, float dt, CControlInterface* input,
                                CXFormNode* node)
{
    if (!m_bEnabled)
        return;
    CXForm& view = m_View.m_XForm;
    auto value = [input](int control)
    {
        // Controls 49 to 52 are read with bit 1 cleared from the mask, the others with the full
        // mask.
        const int mask = control >= 49 && control <= 52 ? -3 : -1;
        return input->GetControlValue(control, -1, mask);
    };

    // 1. Where it looks.
    CXForm look;
    look.orientation = m_Look;
    look.position = view.position;
    if (m_Mode >= 1 && m_Mode <= 3)
        AimAlong(look, target.position - view.position);
    else if (input)
    {
        look.RotateAboutZ((value(52) - value(51)) * 8.0f * dt);
        look.RotateAboutY((value(49) - value(50)) * 8.0f * dt);
        // Facing along the turned forward row again takes out the roll that the two rotations
        // could otherwise build up over the frames.
        AimAlong(look, look.Row(0));
    }
    // Saved before the held offsets below are applied, so these never accumulate and the view
    // swings back once their controls return to zero. A full deflection gives 0.8 of a quarter
    // turn, 72 degrees.
    m_Look = look.orientation;
    view.orientation = m_Look;

    if (input)
    {
        // 3. Held offsets of the view alone, without dt.
        view.RotateAboutZ((value(56) - value(55)) * kQuarterTurn * 0.8f);
        view.RotateAboutY((value(53) - value(54)) * kQuarterTurn * 0.8f);
        // 4. Speed.
        const float faster = value(kControlFaster);
        // At dt 0.02 with the control at 1, a speed of 30 becomes 30.6.
        if (faster > 0.0f)
            m_Speed = std::min((dt * faster + 1.0f) * m_Speed, kMaxSpeed);
        const float slower = value(kControlSlower);
        if (slower > 0.0f)
            m_Speed = std::max((1.0f - dt * slower) * m_Speed, kMinSpeed);
        // 5. Thrust along the view's axes.
        const float scale = m_Speed * dt;
        m_Velocity = m_Velocity + view.Row(2) * ((value(61) - value(62)) * scale) +
                     view.Row(1) * ((value(59) - value(60)) * scale) +
                     view.Row(0) * ((value(57) - value(58)) * scale);
    }

    // 6. Damping.
    m_Velocity = m_Velocity * ((1.0f - dt) * m_Damping);
    // The velocity has just been damped, with or without input: at dt 0.02 and damping 0.975 it
    // keeps 0.98 * 0.975, about 0.956, of its value.
    view.position = view.position + m_Velocity * dt;

    // 7. Following.
    if (node)
    {
        const CVector3 at = node->GetWorldXForm().position;
        // Outside mode 2 the offset is measured afresh on each update, so entering mode 2 holds
        // the separation of that moment: a camera 6 units from the node stays 6 units away as the
        // node moves. In mode 2 the position just computed from the velocity is replaced.
        if (m_Mode == 2)
            view.position = at + m_FollowOffset;
        else
            m_FollowOffset = view.position - at;
    }

    // 8. Field of view.
    if (m_Mode == 3 && node)
    {
        // The rate applies once per update: ten updates at 1.02 bring the scale from 1 to about
        // 1.22.
        m_ZoomScale *= m_ZoomRate;
        const float w = Vec3ApproxLength(node->GetWorldXForm().position - view.position);
        // At zero distance the previous field of view stays, subject to the limits below.
        if (w > 0.0f)
        {
            auto* instance = dynamic_cast<CMeshInstance*>(node);
            const float radius = instance && instance->m_pSourceMesh
                                     ? instance->m_pSourceMesh->ComputeBoundingRadius()
                                     : 0.0f;
            m_View.SetFieldOfViewFromExtent(w, radius * m_ZoomScale);
        }
        if (m_View.GetFieldOfView() > m_MaxFov)
            m_View.SetFieldOfView(m_MaxFov);
        else if (m_View.GetFieldOfView() < m_MinFov)
            m_View.SetFieldOfView(m_MinFov);
    }
    else
    {
        m_View.SetFieldOfView(m_MaxFov);
    }
}
