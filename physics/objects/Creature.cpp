/*
 * Connects creatures and vehicles, as game objects built on CBody, to player control, AI steering,
 * animation and drawing. InitFromMesh must run first: it fetches the physics creature interface
 * and, when the mesh names an animation file, builds the animation controller; the other creature
 * methods check for null where one of these is absent. Player control and the AI steering methods
 * both end in the same move and turn inputs of that interface, in the creature's own frame with x
 * forward and y left, so the last writer wins. Each Tick applies player input, then derives the
 * spine and walk animation from the body's velocity, then runs the base tick.
 */
#include "physics/objects/Creature.h"

#include "ai/AIScript.h"
#include "ai/Cameras.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "core/GameClock.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "core/PropertyText.h"
#include "core/Settings.h"
#include "core/math/Geometry.h"
#include "core/math/ScalarMath.h"
#include "mesh/AttachPoint.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/BipedAnimController.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CreatureBody.h"
#include "physics/objects/BodyConstants.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"

#include <cfloat>
#include <cmath>

namespace
{
// A look component shaped by its response curve (four control values),
// symmetric about 0; unshaped without a curve.
float ShapeLook(float x, const float* curve)
{
    // The curve is only evaluated for inputs of 0 and up; a negative input is mirrored, so -0.5
    // gives minus the curve's value at 0.5.
    if (!curve)
        return x;
    if (x > 0.0f)
        return EvaluateCubicBezier(x, curve[0], curve[1], curve[2], curve[3]);
    return -EvaluateCubicBezier(-x, curve[0], curve[1], curve[2], curve[3]);
}

// The key P as the platform layer numbers keys.
constexpr int kKeyP = 'P';

// The biped constants of a parameter file; null, with a log line, when the
// file is missing or holds another type, which would otherwise be read as
// this layout.
std::unique_ptr<BipedAnimConst> LoadAnimationConstants(const std::string& path)
{
    CParamManager* manager = GetParamManager();
    CParamDef* def = GetBipedAnimConstDef();
    void* value = manager && def ? manager->LoadParameterFile(def, path.c_str(), false) : nullptr;
    auto constants = std::make_unique<BipedAnimConst>();
    const bool read = value && ReadBipedAnimConst(def, value, *constants);
    // The loaded value is deleted through its own definition whether or not the read succeeded; a
    // non-null value implies that def is non-null.
    if (value)
        def->DeleteValue(value);
    if (read)
        return constants;
    DebugPrintf("CCreature: '%s' holds no BipedAnimConst parameters; the creature is not "
                "animated\n",
                path.c_str());
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// Creature

CCreature::CCreature() : m_TimeStamp(FLT_MAX)
{
    // The cast selects the CAIGameObject base, the same pointer that Render later compares with
    // the player's avatar.
    CAIControlInterface::SetOwner(static_cast<CAIGameObject*>(this));
}

CCreature::~CCreature() = default;

// Places the creature upright, creates its mesh instance and looks up its physics and animation
// helpers. m_pCreature stays null when there is no body, and the animation members stay empty
// unless the source mesh has a "creature" string attach point naming a parameter file.
CMeshInstance* CCreature::InitFromMesh(CShadedMesh* source, const CXForm& transform,
                                       const char* properties)
{
    // Aiming at a point level with the position removes any pitch: a forward row of (0.6, 0, 0.8)
    // aims at the position plus (0.6, 0, 0).
    CXForm levelled = transform;
    const CVector3 forward = transform.Row(0);
    levelled.FaceTowards(transform.position + CVector3{forward.x, forward.y, 0.0f}, true);
    SetDynamicMesh(true);
    CreateMeshInstance(source, levelled, properties, true);
    CCollisionBody* body = GetCollisionBody();
    m_pCreature = body ? body->GetCreatureInterface(false) : nullptr;
    if (m_pMeshInstance)
        m_Facing = m_pMeshInstance->GetWorldXForm().Row(0);
    m_ShuffleTimer = 0.0f;

    m_AnimationName.clear();
    // The controller goes before the constants, because it was built with a raw pointer to them.
    m_pAnimController.reset();
    m_pAnimConst.reset();
    const int32_t index = source ? source->FindAttachPointByName("creature") : -1;
    // A non-negative index implies a source, so the dereference needs no further test. An attach
    // point of another type under this name is ignored.
    const auto* attach =
        index >= 0 ? dynamic_cast<const CStringAttach*>(source->GetAttachPoint(index)) : nullptr;
    if (attach)
    {
        m_AnimationName = GetPropertyString(attach->m_Text.c_str(), "animation", false, false, "");
        if (!m_AnimationName.empty())
            m_pAnimConst = LoadAnimationConstants(m_AnimationName);
    }
    // The controller needs both the mesh and the constants; without it UpdateAnimation returns at
    // once.
    if (m_pAnimConst && m_pMeshInstance)
        m_pAnimController =
            std::make_unique<CBipedAnimController>(m_pMeshInstance, m_pAnimConst.get());
    m_pOwnerData = m_pMeshInstance;
    return m_pMeshInstance;
}

CGameObject* CCreature::GetInterface(int kind)
{
    if (kind == kInterfaceCreature)
        return this;
    return CBody::GetInterface(kind);
}

bool CCreature::GetWorldTransform(CXForm& out)
{
    if (!m_pMeshInstance)
        return false;
    out = m_pMeshInstance->GetWorldXForm();
    return true;
}

void CCreature::StampTime()
{
    // Before the first stamp the member holds the constructor's FLT_MAX.
    m_TimeStamp = float(GetCurrentGameTime());
}

void CCreature::Tick(float dt)
{
    // With a negative index the inputs set by other callers stay; with a player they are
    // overwritten every tick.
    const int32_t player = GetControllingPlayerIndex();
    if (player >= 0)
        ApplyPlayerControl(player);
    UpdateAnimation(dt);
    CBody::Tick(dt);
}

CVector3 CCreature::ComputePlayerMove(float forward, float back, float left, float right,
                                      float speedFactor)
{
    // Opposite controls cancel. Only lengths above 1 are scaled down, so full forward plus full
    // left becomes about (0.71, 0.71) while a half push stays 0.5; the result is never longer than
    // speedFactor for a non-negative factor.
    CVector3 move = {forward - back, left - right, 0.0f};
    const float length = move.Length();
    if (length > 1.0f)
        move = move * (1.0f / length);
    return move * speedFactor;
}

void CCreature::ApplyPlayerControl(int32_t player)
{
    CVector3 move = {0.0f, 0.0f, 0.0f};
    float turn[2] = {0.0f, 0.0f};
    // Without a positive speed factor both move and turn stay zero, and those zeros are still sent
    // below, which clears any earlier input.
    if (m_SpeedFactor > 0.0f)
    {
        auto v = [player](int id) { return GetPlayerControlValue(player, id); };
        move = ComputePlayerMove(v(67), v(68), v(69), v(70), m_SpeedFactor);
        // Each row is one look source: the first element feeds turn[0], the second turn[1]. Look
        // inversion flips only the second element of the middle row.
        float pairs[3][2] = {{v(78) - v(77), v(75) - v(76)},
                             {v(82) - v(81), v(79) - v(80)},
                             {v(86) - v(85), v(83) - v(84)}};
        const CSettings* settings = CSettings::GetActive();
        if (settings && settings->m_bInvertLook)
            pairs[1][1] = -pairs[1][1];
        // Each pair has its own response curve in the player's record; the
        // shaped pairs add up.
        const float* curves = GetPlayerControlCurves(player);
        // The curves lie end to end, four floats per pair, so pair 2 starts at element 8. Both
        // components of a pair share its curve, and the sum is not clamped here.
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 2; ++k)
                turn[k] += ShapeLook(pairs[i][k], curves ? curves + 4 * i : nullptr);
    }
    if (m_pCreature)
    {
        m_pCreature->SetMoveInput(move);
        m_pCreature->SetTurnInput(turn[0], turn[1]);
    }
}

float CCreature::ShapeWalkSpeed(float speed)
{
    // The negated test also sends NaN to 0. From 0.1 to 0.2 the result climbs at double rate so
    // that it meets the unshaped speed without a jump: 0.15 gives 0.1, and 0.2 gives 0.2.
    if (!(speed >= 0.1f))
        return 0.0f;
    if (speed < 0.2f)
        return (speed - 0.1f) * 2.0f;
    return speed;
}

// Returns the signed spine twist in radians, positive when the torso should turn right of the
// body. The caller keeps facing and timer between calls: facing is the direction the torso holds
// while the creature stands, timer the time stood since the last reset. shuffle is non-null only
// on the call where the feet should step round.
float CCreature::ComputeSpineTwist(const CXForm& mesh, const CVector3& velocity,
                                   const SpineTwistLimits& limits, const CVector3& torso, float dt,
                                   CVector3& facing, float& timer, const char*& shuffle)
{
    shuffle = nullptr;
    const CVector3& forward = mesh.Row(0);
    const CVector3& left = mesh.Row(1);
    // Resetting to the body's forward keeps an old facing from causing a sudden twist once
    // twisting is allowed again.
    if (!limits.allowed)
    {
        facing = forward;
        timer = 0.0f;
        return 0.0f;
    }
    if (!(velocity.Length() > 0.1f))
    {
        const float a = AngleBetweenUnitVectors(forward, facing);
        const float side = Vec3Dot(facing, left);
        // The feet step at once beyond the full limit, or beyond a quarter of it once the timer
        // passes 3. With a limit of 0.8, an angle of 0.3 waits for the timer, 0.9 does not, and
        // 0.15 never triggers a step.
        if (a > limits.turning || (a > 0.25f * limits.turning && timer > 3.0f))
        {
            shuffle = side > 0.0f ? "shuffle_left" : "shuffle_right";
            facing = forward;
            timer = 0.0f;
            return 0.0f;
        }
        timer += dt;
        return side > 0.0f ? -a : a;
    }
    // Only horizontal motion gives a heading; a creature falling straight down keeps angle 0 and
    // so gets no twist.
    CVector3 heading = {velocity.x, velocity.y, 0.0f};
    float a = 0.0f;
    if (heading.Length() > 0.01f)
    {
        heading.Normalize();
        a = AngleBetweenUnitVectors(forward, heading);
    }
    const float pi = 3.14159265f;
    // A heading close enough to straight back counts as walking backwards, and the twist is then
    // measured from the rear with the opposite sign. With a moving limit of 1.0, a heading 2.5 to
    // the left exceeds 2.14 and gives +0.64, while one 0.5 to the left gives -0.5 and one 1.5 to
    // the left is clamped to -1.0.
    const bool backwards = a > pi - limits.moving;
    const float side = Vec3Dot(left, heading);
    float twist;
    if (backwards)
    {
        twist = std::min(pi - a, limits.moving);
        if (!(side > 0.0f))
            twist = -twist;
    }
    else
    {
        twist = std::min(a, limits.moving);
        if (side > 0.0f)
            twist = -twist;
    }
    // Remembering the torso's direction lets the standing case continue from where it pointed when
    // motion stopped.
    facing = torso;
    timer = 0.0f;
    return twist;
}

// UpdateAnimation passes the body's velocity as contact. Along the torso only the projection
// counts: (3, 4, 0) with torso (1, 0, 0) gives 3, whereas the other branch takes the full length,
// 5 when forward is also (1, 0, 0).
float CCreature::ComputeWalkSpeed(bool onGround, const CVector3& contact, bool alongTorso,
                                  const CVector3& torso, const CVector3& forward)
{
    if (!onGround)
        return 0.0f;
    float w;
    if (alongTorso)
        w = Vec3Dot(contact, torso);
    else
    {
        w = contact.Length();
        if (Vec3Dot(forward, contact) < -0.25f)
            w = -w;
    }
    return ShapeWalkSpeed(w);
}

// The mix level is set first because the twist limits are read from the current level; the
// controller's Update comes last, after tilt, twist and target speed are in place.
void CCreature::UpdateAnimation(float dt)
{
    CBipedAnimController* controller = m_pAnimController.get();
    if (!controller || !m_pMeshInstance)
        return;
    // The physics move state picks the mix level through the constants'
    // map; the controller keeps it inside its levels.
    if (m_pCreature && m_pAnimConst)
    {
        const std::vector<int32_t>& map = m_pAnimConst->PhysicsStateToBipedLevelMap;
        const uint32_t state = m_pCreature->GetMoveStateIndex();
        // A move state beyond the end of the map leaves the mix level as it was.
        if (state < map.size())
            controller->SetMixLevel(map[state]);
    }

    const CustomSequenceConst* custom = controller->GetCurrentCustomSequenceConst();
    const float pitch = m_pCreature ? m_pCreature->GetPitch() : 0.0f;
    controller->SetSpineTilt(!custom || custom->AllowTilt ? pitch : 0.0f);

    CCollisionBody* body = GetCollisionBody();
    const CVector3 velocity = body ? body->GetVelocity() : CVector3{0.0f, 0.0f, 0.0f};
    const bool moving = velocity.Length() > 0.1f;
    const MixLevelConst* level = controller->GetCurrentMixLevelConst();
    SpineTwistLimits limits;
    limits.moving = level ? level->MaxSpineTwistMoving : 0.0f;
    limits.turning = level ? level->MaxSpineTwistTurning : 0.0f;
    // A playing custom sequence decides by its own flag. Otherwise the limit for the present case,
    // moving or standing, must be positive; without a level both are 0 and twisting is off.
    limits.allowed =
        custom ? custom->AllowTwist : (moving ? limits.moving > 0.0f : limits.turning > 0.0f);

    CVector3 torso;
    controller->GetFacing(torso);
    const CXForm& mesh = m_pMeshInstance->GetWorldXForm();
    const char* shuffle = nullptr;
    const float twist =
        ComputeSpineTwist(mesh, velocity, limits, torso, dt, m_Facing, m_ShuffleTimer, shuffle);
    // The custom sequence was read above, so a shuffle started here affects tilt and twist
    // permission only from the next update.
    if (shuffle)
        controller->PlayCustomSequenceByName(shuffle);
    controller->SetSpineTwist(twist);

    const bool onGround = m_pCreature && m_pCreature->IsOnGround();
    const bool alongTorso = limits.allowed && limits.moving > 0.0f && m_pCreature &&
                            m_pCreature->GetMoveState().ContactOrientType != kOrientRollContact;
    controller->SetTargetSpeed(
        ComputeWalkSpeed(onGround, velocity, alongTorso, torso, mesh.Row(0)));
    controller->Update(dt);
}

void CCreature::Render(CRenderContext& context)
{
    // The player's own living creature is hidden from a first-person view.
    IGameLevel* level = GetCurrentLevel();
    CGameObject* player = level ? level->GetPlayer() : nullptr;
    if (player && GetPlayerAvatar(player, 0) == static_cast<CAIGameObject*>(this) &&
        GetHealth() > 0.0f)
    {
        // A camera of another class gives null and the creature is drawn; so is one with no health
        // left, even in first person.
        auto* camera = dynamic_cast<CGenericCam*>(level->GetActiveCamera());
        if (camera && camera->GetViewMode() == 1)
            return;
    }
    CBody::Render(context);
}

// Falls back to the mesh's own transform when no camera attach point has the value 1; fieldOfView
// is then left untouched, so the caller should preset it. The first match wins, and pitch is
// applied in either case.
bool CCreature::GetEyeTransform(CXForm& out, float* fieldOfView)
{
    if (!m_pMeshInstance)
        return false;
    out = m_pMeshInstance->GetWorldXForm();
    std::vector<CMeshInstance::AttachPointRef> cameras;
    m_pMeshInstance->CollectAttachPointsByType(AttachTypes::kCamera, cameras, true);
    for (const CMeshInstance::AttachPointRef& ref : cameras)
    {
        CShadedMesh* source = ref.m_pInstance ? ref.m_pInstance->m_pSourceMesh : nullptr;
        const auto* lens =
            source
                ? dynamic_cast<const CCameraAttachInfo*>(source->GetAttachPoint(ref.m_AttachIndex))
                : nullptr;
        if (!lens || lens->m_CameraValue != 1)
            continue;
        ref.m_pInstance->GetAttachPointWorldMatrix(ref.m_AttachIndex, out);
        if (fieldOfView)
            *fieldOfView = lens->m_FieldOfView;
        break;
    }
    out.RotateAboutY(m_pCreature ? m_pCreature->GetPitch() : 0.0f);
    return true;
}

uint32_t CCreature::SampleGroundColour(bool onGround, const CHitRecord& contact,
                                       CVector3& lastPoint, uint32_t& colour)
{
    if (!onGround)
        return 0xFFFFFFFFu;
    // The colour is sampled again only after the contact has moved more than about 0.32 from the
    // last sampled point. That point stays put in between, so slow movement still adds up to a new
    // sample. If the object there is no mesh instance, the previous colour remains.
    if ((contact.m_Point - lastPoint).LengthSquared() > 0.1f)
    {
        lastPoint = contact.m_Point;
        auto* renderable = static_cast<CRenderableInstance*>(contact.m_pObject);
        if (auto* mesh = dynamic_cast<CMeshInstance*>(renderable))
            colour = mesh->GetSurfaceColor(contact.m_Id, contact.m_U, contact.m_V, true).GetWord();
    }
    return colour;
}

uint32_t CCreature::GetGroundColour() const
{
    if (!m_pCreature)
        return 0xFFFFFFFFu;
    // The last point and colour are a cache that this const method updates through references.
    return SampleGroundColour(m_pCreature->IsOnGround(), m_pCreature->GetGroundContact(),
                              m_LastGroundPoint, m_GroundColour);
}

CColor* CCreature::GetEffectColor(CColor* out) const
{
    *out = CColor::FromWord(GetGroundColour());
    return out;
}

void CCreature::SetMoveDirection(const CVector3& direction, float factor)
{
    if (!m_pCreature || !m_pMeshInstance)
        return;
    CVector3 d = direction;
    // Directions no longer than 0.1 pass through unscaled, which avoids dividing by a length near
    // zero; longer ones get length factor, so (0, 2, 0) with 0.5 becomes (0, 0.5, 0).
    if (d.LengthSquared() > 0.01f)
        d = d * (factor / d.Length());
    m_pCreature->SetMoveInput(m_pMeshInstance->GetWorldXForm().WorldToLocalVector(d));
}

// Sets only the turn input and leaves the move input alone. Returns the angle left to turn, with 0
// also standing for a missing mesh or creature.
float CCreature::MoveTowardPoint(const CVector3& point)
{
    if (!m_pMeshInstance)
        return 0.0f;
    return TurnToward(point - m_pMeshInstance->GetWorldXForm().position, 1.0f);
}

float CCreature::ComputeTurnInput(const CVector3& local, const CreatureMoveConstants& move,
                                  float factor, float input[2], float angles[2])
{
    input[0] = input[1] = 0.0f;
    angles[0] = angles[1] = 0.0f;
    CVector3 l = local;
    const float length = l.Length();
    if (length > 0.0f)
        l = l * (1.0f / length);
    // A target almost straight ahead gives zero input, which stops small corrections around it. A
    // zero vector does not pass this test, but both its angles come out as 0.
    if (std::fabs(l.x - 1.0f) + std::fabs(l.y) + std::fabs(l.z) < 0.01f)
        return 0.0f;
    const float signs[2] = {-1.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        const float speed = move.MaxRotationalSpeed[i];
        const float accel = move.RotationalAcceleration[i];
        // Skipping the axis avoids a zero divisor below and leaves its input and angle at 0.
        if (speed == 0.0f || accel == 0.0f || factor == 0.0f)
            continue;
        const float a = i == 0 ? std::atan2(l.y, l.x) : std::atan2(l.z, l.x);
        // This is the angle needed to stop from full turning speed, v * v / (2 * a). Speed 2,
        // acceleration 4 and factor 1 give 0.5: a target 1.0 to the left gets input -1, one 0.25
        // to the left gets -0.5. The factor changes this angle, not the full input of 1.
        const float braking = (speed * factor) * (speed * factor) / (2.0f * accel);
        if (std::fabs(a) <= braking)
            input[i] = signs[i] * a / braking;
        else
            input[i] = a > 0.0f ? signs[i] : -signs[i];
        angles[i] = std::fabs(a);
    }
    return angles[0] + angles[1];
}

float CCreature::TurnToward(const CVector3& direction, float factor)
{
    if (!m_pCreature || !m_pMeshInstance)
        return 0.0f;
    const CVector3 local = m_pMeshInstance->GetWorldXForm().WorldToLocalVector(direction);
    float input[2];
    float angles[2];
    const float left = ComputeTurnInput(local, m_pCreature->GetMoveState(), factor, input, angles);
    m_pCreature->SetTurnInput(input[0], input[1]);
    // The limits are the angles still to turn; when nothing is left, the zero input has been sent
    // and the earlier limits stay.
    if (left != 0.0f)
        m_pCreature->SetTurnLimits(angles[0], angles[1]);
    return left;
}

// Steers toward a point that may be moving, aiming ahead of it and easing off within the braking
// distance. It sets only the move input, so turning needs a separate call.
void CCreature::MoveTo(const CVector3& target, const CVector3& velocity, float factor)
{
    if (!m_pCreature || !m_pMeshInstance)
        return;
    const CreatureMoveConstants& move = m_pCreature->GetMoveState();
    const float m = move.MaxSpeedEnd * factor;
    const CXForm& frame = m_pMeshInstance->GetWorldXForm();
    CVector3 aim = target;
    CVector3 targetInput = {0.0f, 0.0f, 0.0f};
    const float speedSquared = velocity.LengthSquared();
    if (speedSquared >= 0.01f)
    {
        // The time a pursuer of speed m from here needs to meet the target.
        const CVector3 d = target - frame.position;
        // Solves |d + velocity * t| = m * t as a quadratic in t. With d = (10, 0, 0), velocity (1,
        // 0, 0) and m = 2, a is -3, b 20 and c 100; the roots are 10 and about -3.3, so t is 10
        // and the aim lies 20 ahead.
        const float a = speedSquared - m * m;
        const float b = 2.0f * (d.x * velocity.x + d.y * velocity.y + d.z * velocity.z);
        const float c = d.LengthSquared();
        float t = -1.0f;
        // With equal speeds the square term vanishes and dividing by a would fail, so the linear
        // equation is solved instead.
        if (std::fabs(a) < 1e-6f)
            t = b != 0.0f ? -c / b : -1.0f;
        else
        {
            const float disc = b * b - 4.0f * a * c;
            if (disc >= 0.0f)
            {
                const float root = std::sqrt(disc);
                const float t0 = (-b - root) / (2.0f * a);
                const float t1 = (-b + root) / (2.0f * a);
                // Takes the smaller positive root; if neither is positive, t stays unusable and
                // the aim remains the target's current position.
                t = t0 > 0.0f && (t0 < t1 || t1 <= 0.0f) ? t0 : t1;
            }
        }
        if (t > 0.0f)
            aim = target + velocity * t;
        const float speed = std::sqrt(speedSquared);
        targetInput = frame.WorldToLocalVector(velocity) * (std::min(m / speed, factor) / speed);
    }
    const CVector3 d = frame.WorldToLocal(aim);
    const float dist = d.Length();
    const float braking = m * m / (2.0f * move.AccelForce);
    if (dist < 0.01f)
        m_pCreature->SetMoveInput(targetInput);
    else if (dist < braking)
    {
        // The weight dist / braking fades from full drive toward the aim to the target's own
        // motion. With m = 4 and AccelForce 8 the braking distance is 1, so at 0.5 from a still
        // target the input is half of factor.
        const CVector3 toward = d * (factor / dist);
        m_pCreature->SetMoveInput(targetInput + (toward - targetInput) * (dist / braking));
    }
    else if (dist > braking)
        m_pCreature->SetMoveInput(d * (factor / dist));
}

// ---------------------------------------------------------------------------
// Vehicle

CVehicle::CVehicle()
{
    CAIControlInterface::SetOwner(static_cast<CAIGameObject*>(this));
}

CGameObject* CVehicle::GetInterface(int kind)
{
    if (kind == 9)
        return this;
    return CBody::GetInterface(kind);
}

void CVehicle::Render(CRenderContext& context)
{
    // The behavior draws after the body, and only while the key is held and a behavior exists.
    CBody::Render(context);
    if (platform::IsKeyDown(kKeyP))
        if (CAIActionScript* behavior = GetBehavior())
            behavior->Render(&context);
}

// ---------------------------------------------------------------------------
// Factory kinds

CBodyObjectKinds::CBodyObjectKinds()
    : m_Body(kObjectTypeBody, []() -> CGameObject* { return new CBody(); }),
      m_Creature(kObjectTypeCreature, []() -> CGameObject* { return new CCreature(); }),
      m_Vehicle(kObjectTypeVehicle, []() -> CGameObject* { return new CVehicle(); })
{
}
