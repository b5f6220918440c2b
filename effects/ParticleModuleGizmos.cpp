/*
 * Draws the editing aids for the generator and the three acceleration records. Each callback gets
 * a record definition and a raw value, reads the fields at offsets the definition supplies for the
 * header's member indices, and draws through the render context. The frame comes from the open
 * parameter editor, or is the identity when there is none. The helpers turn a box, a shape number
 * and a variance into outlines, and a point into a set of axes. Nothing is written back to the
 * value.
 */
#include "effects/ParticleModuleGizmos.h"

#include "assets/ParamDef.h"
#include "assets/ParamEditorInterface.h"
#include "assets/ParamManager.h"
#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleGenerator.h"
#include "effects/ParticleModuleConstants.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"
#include "ui/3DUIElement.h"
#include "ui/BaseUIContainer.h"

#include <cstdint>

namespace
{
// These colours have alpha in the top byte, then red, green and blue.
constexpr uint32_t kEmissionGreen = 0xFF00FF00u;
constexpr uint32_t kVelocityYellow = 0xFFFFFF00u;
constexpr uint32_t kGizmoWhite = 0xFFFFFFFFu;
constexpr uint32_t kMoveRed = 0xFFFF0000u;
constexpr uint32_t kScaleGreen = 0xFF00FF00u;
// Used for the velocity arrow when neither Move nor Scale is on, which includes the case of no Box
// panel at all.
constexpr uint32_t kIdleBlue = 0xFF0000FFu;
// The wire sphere that stands for a point envelope.
constexpr float kPointRadius = 0.1f;
// Two pi in radians, the end angle that closes an arc into a full circle.
constexpr float kFullTurn = 6.2831855f;
// Shorter directions give no arrow.
constexpr float kShortestArrow = 1e-6f;

// Gives the frame that the gizmos are drawn in. If the manager or the editor is missing, or the
// editor is closed, the result is the identity and local coordinates are taken as world
// coordinates.
CXForm EditTransform()
{
    CParamManager* manager = GetParamManager();
    const CParamEditorInterface* editor = manager ? manager->GetParamEditor() : nullptr;
    if (editor && editor->IsOpen())
        return editor->GetEditTransform();
    CXForm identity;
    return identity.SetIdentity();
}

// The Box panel while a box is being edited: which of its modes is on.
uint32_t BoxStateColour()
{
    // Any link of this chain may be missing: the definition, its panel, or a panel of the expected
    // class. The cast of a null pointer is null again, so one test of the panel covers all three.
    CParamDef* box = FindParamDefByName("Box");
    const auto* panel = dynamic_cast<const CBaseUIContainer*>(box ? box->GetEditPanel() : nullptr);
    auto isOn = [&](const char* name)
    {
        const C3DUIElement* button = panel ? panel->FindElementByNameAnyDepth(name) : nullptr;
        // A button that can't be found counts as hidden, and therefore as not on.
        const int32_t state = button ? button->GetState() : UIState::kHidden;
        // A selected button keeps a selected state while it is pressed or hovered over, so all
        // three have to count or the arrow's colour would flicker under the mouse.
        return state == UIState::kPressedSelected || state == UIState::kSelected ||
               state == UIState::kSelectedOver;
    };
    // Move is tested first and wins if both buttons should read as on.
    if (isOn("Move"))
        return kMoveRed;
    if (isOn("Scale"))
        return kScaleGreen;
    return kIdleBlue;
}

// The outline of an envelope shape over the box (shapes stand along +z),
// in the frame.
void DrawEnvelope(CRenderContext& context, const CXForm& frame, const CBox& box, int32_t shape,
                  uint32_t colour)
{
    // The round shapes are built from centre and half size, the straight edges from the box's
    // corners. All of it is in local coordinates until the frame is applied.
    const CVector3 centre = (box.min + box.max) * 0.5f;
    const CVector3 half = (box.max - box.min) * 0.5f;
    auto at = [&](float x, float y, float z) { return frame.TransformPoint({x, y, z}); };
    // The four points where the circle inscribed in the base (or top)
    // meets the box's sides.
    auto rim = [&](float z, CVector3(&points)[4])
    {
        points[0] = at(centre.x + half.x, centre.y, z);
        points[1] = at(centre.x, centre.y + half.y, z);
        points[2] = at(centre.x - half.x, centre.y, z);
        points[3] = at(centre.x, centre.y - half.y, z);
    };
    auto circle = [&](float z)
    {
        // The two axes are rotated without being moved, since they are directions from the centre.
        // Their lengths are the half sizes in x and y, so a box that isn't square gives an
        // ellipse.
        DrawDebugArc(context, at(centre.x, centre.y, z), frame.RotateVector({half.x, 0.0f, 0.0f}),
                     frame.RotateVector({0.0f, half.y, 0.0f}), 1.0f, 0.0f, kFullTurn, colour);
    };
    switch (shape)
    {
    case kEnvelopePoint:
    {
        // Keeps the frame's orientation and replaces the position alone. The sphere has a fixed
        // radius, so a point stays visible even when the box has no size.
        CXForm place = frame;
        place.position = frame.TransformPoint(centre);
        DrawDebugSphere(context, place, kPointRadius, colour);
        break;
    }
    case kEnvelopeBox:
        DrawDebugOrientedBox(context, box, frame, colour);
        break;
    // These three differ in ways an outline doesn't show, so they share one drawing.
    case kEnvelopeSphere:
    case kEnvelopeSphericalShell:
    case kEnvelopeSphereCW:
    {
        // The unit sphere stretched to the box.
        CXForm local;
        local.SetIdentity();
        // Each row is a local axis scaled by the half size. For a box with z from 0.5 to 1.5 the
        // half size is 0.5 and the centre 1, so the top of the unit sphere lands at 1 + 0.5 = 1.5.
        local.orientation.row[0] = {half.x, 0.0f, 0.0f};
        local.orientation.row[1] = {0.0f, half.y, 0.0f};
        local.orientation.row[2] = {0.0f, 0.0f, half.z};
        local.position = centre;
        CXForm place;
        // Combines the stretch with the edit frame, so the sphere follows the emitter's position
        // and rotation.
        frame.Compose(local, place);
        DrawDebugSphere(context, place, 1.0f, colour);
        break;
    }
    case kEnvelopePyramid:
    {
        // The tip is at the middle of the box's top face, as shapes stand along +z; four lines run
        // from it to the corners of the base.
        const CVector3 apex = at(centre.x, centre.y, box.max.z);
        context.DrawLine(apex, at(box.min.x, box.min.y, box.min.z), colour);
        context.DrawLine(apex, at(box.max.x, box.min.y, box.min.z), colour);
        context.DrawLine(apex, at(box.max.x, box.max.y, box.min.z), colour);
        context.DrawLine(apex, at(box.min.x, box.max.y, box.min.z), colour);
        break;
    }
    case kEnvelopeCone:
    {
        const CVector3 apex = at(centre.x, centre.y, box.max.z);
        CVector3 base[4];
        // The side lines end on the base circle, not in the box's corners, so they touch the
        // circle drawn below.
        rim(box.min.z, base);
        for (const CVector3& point : base)
            context.DrawLine(apex, point, colour);
        circle(box.min.z);
        break;
    }
    case kEnvelopeCylinder:
    case kEnvelopeCylinderShell:
    {
        CVector3 bottom[4], top[4];
        rim(box.min.z, bottom);
        rim(box.max.z, top);
        // Both rims list their points in the same order, so equal indices lie above each other and
        // the lines run straight up.
        for (int i = 0; i < 4; ++i)
            context.DrawLine(bottom[i], top[i], colour);
        circle(box.min.z);
        circle(box.max.z);
        break;
    }
    default: // a value that names no shape
        break;
    }
}

// The shape twice: over the box shrunk and grown by half the variance on
// every axis.
void DrawEnvelopeRange(CRenderContext& context, const CXForm& frame, const CBox& box,
                       float variance, int32_t shape, uint32_t colour)
{
    // Half the variance goes to each side. A variance of 0.2 on a box from -0.5 to 0.5 gives an
    // inner box to 0.4 and an outer one to 0.6.
    const CVector3 spread = CVector3{1.0f, 1.0f, 1.0f} * (variance * 0.5f);
    DrawEnvelope(context, frame, CBox{box.min + spread, box.max - spread}, shape, colour);
    DrawEnvelope(context, frame, CBox{box.min - spread, box.max + spread}, shape, colour);
}

void DrawArrowBetween(CRenderContext& context, const CVector3& from, const CVector3& to,
                      uint32_t colour)
{
    const CVector3 direction = to - from;
    // Two points that coincide have no direction to draw, so nothing appears.
    if (direction.Length() >= kShortestArrow)
        DrawDebugArrow(context, from, direction, 1.0f, colour);
}

// The axes of a point of an acceleration record: in the edit transform's
// frame when the record is relative to the emitter, else world axes.
CXForm PlacedAxes(const CXForm& frame, const CVector3& point, bool relative)
{
    CXForm axes;
    if (relative)
    {
        // Takes the frame's orientation, and passes the point through the frame so that it moves
        // and turns with the emitter.
        axes = frame;
        axes.position = frame.TransformPoint(point);
        return axes;
    }
    // In world coordinates the edit transform plays no part, and the point is used as it stands.
    axes.SetIdentity();
    axes.position = point;
    return axes;
}
} // namespace

void DrawGeneratorGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                        const void* value)
{
    using namespace ParticleGeneratorMembers;
    // The nested record's own definition is needed for the offsets of its fields. If the member is
    // of another class or not yet complete, nothing is drawn, not even the emit box.
    const auto* velocity = dynamic_cast<const CParticleConstantsParamDef*>(
        record.GetMemberDef(nullptr, kVelocityEnvelope));
    if (!velocity || !velocity->IsComplete())
        return;
    const CXForm frame = EditTransform();
    const CBox emit = LoadParticleBox(value, record.Offset(kEmitBox));
    DrawEnvelopeRange(context, frame, emit,
                      LoadParticleFloat(value, record.Offset(kBoundaryVariance)),
                      LoadParticleInt(value, record.Offset(kGeometryType)), kEmissionGreen);

    // The velocities, as offsets from the emit box's centre.
    const uint32_t envelope = record.Offset(kVelocityEnvelope);
    const CVector3 emitCentre = (emit.min + emit.max) * 0.5f;
    CBox velocities =
        LoadParticleBox(value, envelope + velocity->Offset(ParticleVelocityMembers::kBoundaryBox));
    // With the emit box centred on (0, 0, 2), a velocity box from z 0.5 to 1.5 is drawn from 2.5
    // to 3.5.
    velocities.min = velocities.min + emitCentre;
    velocities.max = velocities.max + emitCentre;
    DrawEnvelopeRange(
        context, frame, velocities,
        LoadParticleFloat(value,
                          envelope + velocity->Offset(ParticleVelocityMembers::kBoundaryVariance)),
        LoadParticleInt(value, envelope + velocity->Offset(ParticleVelocityMembers::kGeometryType)),
        kVelocityYellow);
    // Runs from the middle of the emit box to the middle of the shifted velocity box, the average
    // starting velocity. With the default record that is (0, 0, 0) to (0, 0, 1).
    DrawArrowBetween(context, frame.TransformPoint(emitCentre),
                     frame.TransformPoint((velocities.min + velocities.max) * 0.5f),
                     BoxStateColour());
}

void DrawPlanarAccelerationGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                                 const void* value)
{
    using namespace ParticleAccelerationMembers;
    // The arrow starts at the frame's position whether or not the direction is relative to the
    // emitter.
    const CXForm frame = EditTransform();
    CVector3 direction = LoadParticleVector(value, record.Offset(kPlanarDirection));
    if (LoadParticleInt(value, record.Offset(kPlanarRelativeToEmitter)))
        direction = frame.WorldToLocalVector(direction);
    const float length = direction.Length();
    // Scaling to length 1 shows direction without strength: (0, 0, -4) becomes (0, 0, -1). The
    // length test also keeps a zero vector from causing a division by zero.
    if (length >= kShortestArrow)
        DrawDebugArrow(context, frame.position, direction * (1.0f / length), 1.0f, kGizmoWhite);
}

void DrawPointAccelerationGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                                const void* value)
{
    using namespace ParticleAccelerationMembers;
    // The point is marked by axes alone, which also show whether it follows the emitter's rotation
    // or the world's.
    DrawDebugAxes(context,
                  PlacedAxes(EditTransform(),
                             LoadParticleVector(value, record.Offset(kPointLocation)),
                             LoadParticleInt(value, record.Offset(kPointRelativeToEmitter)) != 0),
                  1.0f);
}

void DrawPoleAccelerationGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                               const void* value)
{
    using namespace ParticleAccelerationMembers;
    const CXForm frame = EditTransform();
    const bool relative = LoadParticleInt(value, record.Offset(kPoleRelativeToEmitter)) != 0;
    const CVector3 location = LoadParticleVector(value, record.Offset(kPoleLocation));
    const CXForm a = PlacedAxes(frame, location, relative);
    // The direction is added before the frame is applied, so a relative segment turns with the
    // emitter as a whole. In world space, location (0, 0, 4) and direction (0, 0, 2) give ends at
    // z 4 and 6.
    const CXForm b = PlacedAxes(
        frame, location + LoadParticleVector(value, record.Offset(kPoleDirection)), relative);
    context.DrawLine(a.position, b.position, kGizmoWhite);
    // Axes at both ends keep the pole visible when its direction is zero and the line between them
    // has no length.
    DrawDebugAxes(context, a, 1.0f);
    DrawDebugAxes(context, b, 1.0f);
}
