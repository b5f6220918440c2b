/*
 * Ties a mesh instance to its physics bodies, bounds, lighting, effects and contact sounds.
 * SetMeshInstance is the centre of the set-up: it links the instance, has CreatePhysics build the
 * main body, the extra bodies and the constraints, then picks a bounds mode from the result. After
 * that Tick advances animation, attached objects and the sliding sound, while OnCollision feeds
 * impact sounds. The main body is replaced through SetBody, which first drops the sound record and
 * the constraints that depend on the old one.
 */
#include "physics/objects/Body.h"

#include "ai/AIScript.h"
#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/PropertyText.h"
#include "lighting/BlobShadow.h"
#include "lighting/ObjectLighting.h"
#include "lighting/ShadowManager.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/ContactBody.h"
#include "physics/DynamicElement.h"
#include "physics/PhysicsWorld.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "terrain/RenderablePatchGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{
// One switch for every CBody: SetDebugDrawOn sets it and the key test in Render flips it.
bool g_DebugDraw = false;
// Numpad 7 as the platform layer numbers keys.
constexpr int kKeyNumpad7 = 0x67;

constexpr uint32_t kBoundsFlagsOnMesh = 0x10200;
constexpr uint32_t kGameFlagMeshBody = 0x200;
constexpr uint32_t kGameFlagMovingBody = 0x1;

// Stands for "no position yet": the distance from it to a real position is so large that the
// one-unit test in UpdateBounds passes the first time.
CVector3 MaxVector()
{
    return {FLT_MAX, FLT_MAX, FLT_MAX};
}

// The collision type an object's lighting rays carry, and how far (squared)
// a creature moves before its lighting is gathered again.
constexpr uint32_t kLightingRayType = 13;
// The square of 0.05 units.
constexpr float kCreatureLightingMove = 0.0025f;

// A missing body gives a marker value, so callers can compare types without testing for null.
uint32_t MainBodyType(CCollisionBody* body)
{
    return body ? GetCollisionType(body->GetCollisionClass()) : 0xFFFFFFFFu;
}

// With no current level time counts as running normally, so contact sounds are not held back.
float LevelTimeScale()
{
    IGameLevel* level = GetCurrentLevel();
    return level ? level->GetLevelTimeScale() : 1.0f;
}

// Bodies carry no surface material of their own (every body class answers
// 0 from its material query), so a contact's other material is 0.
uint8_t OtherContactMaterial(const CContact&)
{
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Contact sounds

void ContactSoundRecord::Clear()
{
    // A handle of -1 means that no loop is playing. It is reset even without a sound manager, so a
    // stale handle is not used later.
    if (m_LoopHandle != -1)
    {
        if (CSoundMan* sound = GetSoundMan())
            sound->StopSound(m_LoopHandle);
        m_LoopHandle = -1;
    }
}

// Drives the sliding loop from the average speed in contact over the last kWindow updates, so that
// a contact lost for one update fades the sound instead of cutting it. The average picks mode and
// volume, the mode and material pick the cue, and the loop is then started, stopped or adjusted to
// match.
void ContactSoundRecord::Update(float dt, CCollisionBody* body, CBody& owner)
{
    // At a zero time scale the samples and the impact level stay frozen, so they resume where they
    // were.
    if (m_LoopVolumeScale == 0.0f || LevelTimeScale() == 0.0f)
        return;
    // The level PlayImpact leaves behind fades by 2 per unit of dt: 0.6 is gone after 0.3.
    m_ImpactLevel = std::max(0.0f, m_ImpactLevel - 2.0f * dt);

    Sample sample;
    CContactList* contacts = body ? body->GetContacts() : nullptr;
    const float speed = body ? body->GetSpeed() : 0.0f;
    if (contacts && !contacts->empty() && speed > 0.0f)
    {
        sample.m_Value = speed;
        sample.m_Kind = 2;
        sample.m_Material = OtherContactMaterial(contacts->front());
    }
    else
    {
        // A gap in contact repeats the last material, so the gap alone does not look like a change
        // of surface and swap the cue.
        sample.m_Material = m_Samples.empty() ? 0 : m_Samples.back().m_Material;
    }
    // Added before the average is taken, so the division below has a sample to count.
    m_Samples.push_back(sample);
    if (m_Samples.size() > kWindow)
        m_Samples.pop_front();

    float sum = 0.0f;
    for (const Sample& s : m_Samples)
        sum += s.m_Value;
    // An average speed of 2 with a scale of 0.25 gives a level of 0.5. That is heard if it exceeds
    // m_Threshold, and levels above 1 play at volume 1.
    const float level = sum / float(m_Samples.size()) * m_LoopVolumeScale;
    uint8_t mode = 0;
    float volume = 0.0f;
    if (level > m_Threshold)
    {
        mode = 2;
        volume = std::min(level, 1.0f);
    }

    CSoundMan* sound = GetSoundMan();
    const uint8_t material = m_Samples.back().m_Material;
    // The cue is looked up again when the mode changes, or when the material changes while the
    // loop should sound. In silence a new material is ignored until the mode comes back.
    if (mode != m_LastMode || (mode != 0 && material != m_LastMaterial))
    {
        const int32_t cue = owner.GetContactSound(mode, material);
        // Stopping the old loop leaves the handle at -1, which lets the start below begin the new
        // cue in the same update.
        if (cue != m_LoopCue && m_LoopHandle != -1)
            Clear();
        m_LoopCue = cue;
        m_LastMaterial = material;
        m_LastMode = mode;
    }
    // Needs a handle of -1, so a record has one loop at a time. If the start yields -1 again, the
    // next update tries once more.
    if (volume > 0.0f && m_LoopHandle == -1 && m_LoopCue != -1 && sound && body)
    {
        m_LoopHandle = sound->PlayCueAt(m_LoopCue, owner.m_ID, body->GetPosition(),
                                        owner.GetOwnerPlayerIndex(), 0, 0);
    }
    else if (volume == 0.0f && m_LoopHandle != -1)
    {
        Clear();
    }
    if (m_LoopHandle != -1 && sound && body)
    {
        sound->SetSoundVolume(m_LoopHandle, volume);
        // Pitch runs linearly around 1: with a factor of 0.2, volume 0.5 gives 1.0 and volume 1
        // gives 1.2. A factor of 0 leaves the pitch alone.
        if (m_PitchFactor > 0.0f)
            sound->SetSoundPitch(m_LoopHandle,
                                 (1.0f - m_PitchFactor) + 2.0f * m_PitchFactor * volume);
        sound->SetEmitterPositionVelocity(owner.m_ID, body->GetPosition(), body->GetVelocity());
    }
}

// ---------------------------------------------------------------------------
// Set-up

CBody::CBody() : m_LastBoundsPosition(MaxVector()) {}

CBody::~CBody()
{
    // Goes before DeleteExtraBodies because it deletes the constraints, which point at the extra
    // bodies.
    SetBody(nullptr);
    DeleteExtraBodies();
    // The ground-draw record belongs to the patch grid's list while it is
    // set; the grid unregisters and deletes it when it lands.
    m_pGroundDraw = nullptr;
    delete m_pSound;
    m_pSound = nullptr;
    // The carrier deletes the effects, then the mesh instance.
}

CPhysicsWorld* CBody::GetLevelPhysicsWorld()
{
    IGameLevel* level = GetCurrentLevel();
    return level ? level->GetPhysicsWorld() : nullptr;
}

// The new instance passes to this object, which deletes it when another one replaces it.
void CBody::CreateMeshInstance(CShadedMesh* source, const CXForm& transform, const char* properties,
                               bool createPhysics)
{
    auto* instance = new CMeshInstance();
    instance->Init(source, &transform, nullptr);
    SetMeshInstance(instance, properties, createPhysics);
}

// Takes over the instance and sets up everything that depends on it. Passing the current instance
// again keeps it and runs the set-up anew; passing null drops the old one and stops there. The
// order matters: physics must exist before the body type, the bounds mode and the lighting filter
// are worked out.
void CBody::SetMeshInstance(CMeshInstance* instance, const char* properties, bool createPhysics)
{
    if (m_pMeshInstance != instance)
    {
        // A body made again from another mesh: its old bodies refer to the
        // old instance's nodes.
        SetBody(nullptr);
        DeleteExtraBodies();
        ClearAttachedObjects();
        delete m_pMeshInstance;
        m_pMeshInstance = instance;
    }
    CMeshInstance* mesh = instance;
    if (!mesh)
        return;
    mesh->SetOwnerObject(this);
    mesh->SetCollisionLink(this);
    SetOwner(mesh);
    // Physics, bounds and lighting below work from world placement, so the matrix is brought up to
    // date first.
    mesh->UpdateWorldMatrix();
    m_LastBoundsPosition = MaxVector();
    SetFlagBits(kBoundsFlagsOnMesh, true);

    const bool animatedBelow = mesh->HasAnimationTracks(false, false, true);
    const bool lightmapped = properties && ReadPropertyBool(properties, "EnableLM", false);
    // Baked light fits a mesh that stands still, so animation in either query rules it out. The
    // flag is provisional: CreatePhysics clears it again unless the body is static.
    if (lightmapped && !animatedBelow && !mesh->HasAnimationTracks(true, false, false))
        SetFlagBits(kBoundedLightMapped, true);

    // An instance that casts dynamic shadows makes its body a caster the
    // shadow manager's search finds; the physics may make a creature one too.
    UpdateShadowCasterFlag(*this);

    if (createPhysics && GetLevelPhysicsWorld())
        CreatePhysics();

    CCollisionBody* body = GetCollisionBody();
    const uint32_t type = MainBodyType(body);
    CGameObject::m_Flags |= kGameFlagMeshBody;
    if (type == kCollisionTypeDynamic || type == kCollisionTypeKinetic)
        CGameObject::m_Flags |= kGameFlagMovingBody;

    CXFormNode* parent = mesh->GetParent();
    // Movement can come from an animated parent or from the dynamic body itself; in both cases the
    // bounds must follow without the instance having tracks of its own.
    const bool movedFromAbove =
        (parent && parent->HasAnimationTracks(true, false, false)) || type == kCollisionTypeDynamic;
    float radius = mesh->m_pSourceMesh ? mesh->m_pSourceMesh->ComputeBoundingRadius() : 0.0f;
    const CVector3 extent = mesh->GetWorldBounds(true).GetExtent();
    const float largest = std::max(extent.x, std::max(extent.y, extent.z));
    // Parts reaching far beyond the source mesh's sphere count as spread: with a radius of 1, an
    // extent of 5 does and one of 4 does not. Without a source mesh the radius is 0, so an extent
    // above zero is enough.
    const bool spread = largest > 4.0f * radius;
    const bool special = type == kCollisionTypeDynamic || type == kCollisionTypeKinetic || spread;
    // Things that move get a cheap mode: a padded box if there is a body, a sphere around the
    // position if not. The rest get the whole instance tree when something below is animated, and
    // exact bounds otherwise.
    if (movedFromAbove || (mesh->m_pAnimInfo && special))
        m_BoundsMode = body ? kBoundsVisibleWithMargin : kBoundsMovingRadius;
    else
        m_BoundsMode = animatedBelow ? kBoundsInstanceTree : kBoundsExact;
    UpdateBounds();

    // Covers the case where CreatePhysics did not run and so could not clear the flag itself.
    if (lightmapped && !body && m_BoundsMode == kBoundsExact)
        SetFlagBits(kBoundedLightMapped, false);

    // The object's shadow rays pass by its own body; a creature's lighting
    // follows it within 0.05 units, anything else's within a unit.
    if (CObjectLighting* lighting = mesh->m_pLighting)
    {
        // Without a body the filter carries index 0, the same index that bodies made without a
        // world receive.
        lighting->m_RayFilter = MakeCollisionClass(
            kLightingRayType, body ? GetCollisionIndex(body->GetCollisionClass()) : 0);
        lighting->m_MoveThreshold =
            body && body->GetKind() == kBodyCreature ? kCreatureLightingMove : 1.0f;
    }
    CreateEffectsFromMesh(mesh);
    m_pGroundDraw = nullptr;
}

// Hands the instance to the caller, who owns it from then on. Bodies and attached objects go first
// because they were built on its nodes, and the back links are cleared so that the instance no
// longer refers to this object.
CMeshInstance* CBody::ReleaseMeshInstance()
{
    SetBody(nullptr);
    DeleteExtraBodies();
    ClearAttachedObjects();
    CMeshInstance* instance = m_pMeshInstance;
    m_pMeshInstance = nullptr;
    SetOwner(nullptr);
    if (instance)
    {
        instance->SetOwnerObject(nullptr);
        instance->SetCollisionLink(nullptr);
    }
    return instance;
}

// The main body is not in this list; SetBody deals with that one.
void CBody::DeleteExtraBodies()
{
    for (CCollisionObject* object : m_ExtraBodies)
        delete object;
    m_ExtraBodies.clear();
}

void CBody::DeleteConstraints()
{
    CPhysicsWorld* world = GetLevelPhysicsWorld();
    for (CConstraint* constraint : m_Constraints)
    {
        // A registered constraint must leave the world before it is deleted, or the world would
        // keep a dangling pointer.
        if (world && constraint->m_Registered)
            world->RemoveConstraint(constraint);
        delete constraint;
    }
    m_Constraints.clear();
}

// The sound record and the constraints belong to the outgoing body, so they go before it is
// replaced. Anything new of that sort must therefore be made after this call, as CreatePhysics
// does. Extra bodies are left alone; callers delete them separately.
void CBody::SetBody(CCollisionBody* body)
{
    delete m_pSound;
    m_pSound = nullptr;
    DeleteConstraints();
    SetCollisionBody(body);
}

// Rebuilds all physics from the mesh. The old parts go first, so without a world or a mesh the
// object ends up with no bodies. The new body's kind then decides the shadow flags, the extra
// bodies, the constraints and whether there is a sound record.
void CBody::CreatePhysics()
{
    SetBody(nullptr);
    DeleteExtraBodies();
    CPhysicsWorld* world = GetLevelPhysicsWorld();
    CMeshInstance* mesh = m_pMeshInstance;
    if (!world || !mesh)
        return;
    CCollisionBody* body = world->CreateBodyFromMesh(mesh, static_cast<CCollisionObject*>(this),
                                                     GetWorldDataSet(), nullptr, uint32_t(-1));
    const int32_t kind = body ? body->GetKind() : -1;
    if (m_bDynamicMesh && (kind == kBodyCreature || kind == kBodyDynamicRigid))
        SetFlagBits(kBoundedShadowCaster, true);
    // A dynamic mesh that got no body still receives shadows.
    if (kind == kBodyStatic || kind == kBodyKineticRigid || (m_bDynamicMesh && !body))
        SetFlagBits(kBoundedShadowReceiver, true);
    // Tested before the class is rewritten below, so it sees the type the body was created with.
    if ((GetFlags() & kBoundedLightMapped) && (!body || MainBodyType(body) != kCollisionTypeStatic))
        SetFlagBits(kBoundedLightMapped, false);
    SetBody(body);
    // A dynamic mesh does not keep the static type. The index is carried over, so filters that go
    // by body index still match.
    if (body && m_bDynamicMesh && MainBodyType(body) == kCollisionTypeStatic)
        body->SetCollisionClass(
            MakeCollisionClass(2, GetCollisionIndex(body->GetCollisionClass())));
    if (kind == kBodyKineticRigid || kind == kBodyDynamicRigid)
    {
        // The extra bodies come first, because constraints look up their ends among them.
        CreateRigidBodies();
        CreateConstraintFromAttachPoint();
    }
    if (kind == kBodyDynamicRigid)
    {
        // The cast fixes which base's address is stored, so whoever reads the user data back must
        // take it as a CCollisionCallback. The body cannot be null here, since a missing one has
        // kind -1.
        body->SetUserData(static_cast<CCollisionCallback*>(this));
        m_pSound = new ContactSoundRecord();
    }
}

// Makes one more body for each "rigidbody" attach point on a node below the mesh. Each gets its
// own collision object in m_ExtraBodies, with this object as parent.
void CBody::CreateRigidBodies()
{
    CPhysicsWorld* world = GetLevelPhysicsWorld();
    CMeshInstance* mesh = m_pMeshInstance;
    if (!world || !mesh)
        return;
    std::vector<CMeshInstance::AttachPointRef> points;
    mesh->CollectAttachPointsByName("rigidbody", points, false, true);
    for (const CMeshInstance::AttachPointRef& ref : points)
    {
        CXFormNode* node = ref.m_pInstance->GetAttachPointNode(ref.m_AttachIndex);
        // A point on the mesh's own node describes the main body, which already exists.
        if (node == mesh)
            continue;
        CCollisionBody* body = world->CreateBodyFromMesh(ref.m_pInstance, nullptr,
                                                         GetWorldDataSet(), node, uint32_t(-1));
        if (!body)
        {
            DebugPrintf("Warning: Rigid Body Attachment found in node %s but body is not "
                        "complete! (perhaps missing a shape?)\n",
                        node && node->GetName() ? node->GetName() : "");
            continue;
        }
        // Sharing the main body's class gives the parts its type and index, so a filter on that
        // index treats them as one object.
        if (CCollisionBody* main = GetCollisionBody())
            body->SetCollisionClass(main->GetCollisionClass());
        auto* holder = new CCollisionObject();
        holder->SetParentObject(this);
        holder->SetCollisionBody(body);
        m_ExtraBodies.push_back(holder);
    }
}

// Joins the body on each "constraint" attach point's node to the body named by the "node" property
// in the point's text. Without that property the name is "world", which yields null for the second
// body.
void CBody::CreateConstraintFromAttachPoint()
{
    CMeshInstance* mesh = m_pMeshInstance;
    if (!mesh)
        return;
    std::vector<CMeshInstance::AttachPointRef> points;
    mesh->CollectAttachPointsByName("constraint", points, false, true);
    for (const CMeshInstance::AttachPointRef& ref : points)
    {
        CShadedMesh* source = ref.m_pInstance->m_pSourceMesh;
        const auto* attach =
            source ? dynamic_cast<const CStringAttach*>(source->GetAttachPoint(ref.m_AttachIndex))
                   : nullptr;
        if (!attach)
            continue;
        CCollisionBody* a = GetBodyByNode(ref.m_pInstance->GetAttachPointNode(ref.m_AttachIndex));
        if (!a)
            continue;
        const std::string name =
            GetPropertyString(attach->m_Text.c_str(), "node", false, false, "world");
        CCollisionBody* b = GetBodyByName(name.c_str());
        // Both ends on one body would constrain nothing, as when a point on the main body's node
        // names "root".
        if (a == b)
        {
            DebugPrintf("CreateConstraintFromAttachPoint: Bodies are the same - look at %s!\n",
                        name.c_str());
            continue;
        }
        if (CConstraint* constraint = BuildConstraint(attach, a, b))
        {
            // The physics world receives the constraint here, while the list filled next lets
            // DeleteConstraints unregister and delete it.
            AddDynamicElement(GetLevelPhysicsWorld(), constraint);
            AddConstraint(constraint);
        }
    }
}

// ---------------------------------------------------------------------------
// Queries

CXForm CBody::GetWorldOrientation()
{
    CXForm out;
    out.SetIdentity();
    if (!m_pMeshInstance)
        return out;
    // Without a parent the local matrix is the world placement, so it can be returned directly.
    if (m_pMeshInstance->GetParent())
        return m_pMeshInstance->GetWorldXForm();
    return m_pMeshInstance->GetLocalMatrix();
}

// Null stands for the world. The main body answers to "root" and the extra bodies to their node
// names, without regard to case. A name that matches nothing also returns null, after a warning.
CCollisionBody* CBody::GetBodyByName(const char* name)
{
    if (!name || strcasecmp(name, "world") == 0)
        return nullptr;
    if (strcasecmp(name, "root") == 0)
        return GetCollisionBody();
    for (CCollisionObject* object : m_ExtraBodies)
    {
        CCollisionBody* body = object->GetCollisionBody();
        CXFormNode* node = body ? body->GetNode() : nullptr;
        if (node && node->GetName() && strcasecmp(node->GetName(), name) == 0)
            return body;
    }
    DebugPrintf("CBody::GetBodyByName Warning! Node %s not found!\n", name);
    return nullptr;
}

// Unlike the search by name, this matches the node pointer, so nodes with equal names are told
// apart.
CCollisionBody* CBody::GetBodyByNode(CXFormNode* node)
{
    if (!node)
        return nullptr;
    CCollisionBody* main = GetCollisionBody();
    if (main && main->GetNode() == node)
        return main;
    for (CCollisionObject* object : m_ExtraBodies)
    {
        CCollisionBody* body = object->GetCollisionBody();
        if (body && body->GetNode() == node)
            return body;
    }
    DebugPrintf("CBody::GetBodyByNode Warning! Body with Node %s not found!\n",
                node->GetName() ? node->GetName() : "");
    return nullptr;
}

// PlayImpact asks with kind 0 and the sliding loop with its mode. A result of -1 means there is no
// cue, as when no level is current.
int32_t CBody::GetContactSound(int32_t kind, uint8_t otherMaterial)
{
    IGameLevel* level = GetCurrentLevel();
    if (!level)
        return -1;
    return level->FindContactSound(0, otherMaterial, kind);
}

// ---------------------------------------------------------------------------
// Placing and bounds

void CBody::SetWorldTransform(const CXForm& transform)
{
    CCollisionBody* body = GetCollisionBody();
    // A kinetic body follows its node, so the mesh is moved instead of the body. Other kinds are
    // placed through the body.
    if (body && body->GetKind() != kBodyKineticRigid)
    {
        body->SetTransform(transform);
        if (!m_Constraints.empty())
            UpdateWeldedBodies();
        return;
    }
    if (m_pMeshInstance)
        m_pMeshInstance->SetLocalMatrix(transform);
    UpdateBounds();
}

// Moves the second body of each weld so that both joint frames coincide again after the first was
// placed. The list is walked in order, so in a chain the weld that places a body has to come
// before the one that starts from it.
void CBody::UpdateWeldedBodies()
{
    for (CConstraint* constraint : m_Constraints)
    {
        auto* weld = dynamic_cast<CConstraintRagdoll*>(constraint);
        if (!weld || !weld->m_pBodyA || !weld->m_pBodyB)
            continue;
        CXForm onA;
        weld->m_pBodyA->GetTransform().Compose(weld->m_FrameA, onA);
        CXForm inverseB = weld->m_FrameB;
        inverseB.Invert();
        CXForm placed;
        // B's transform is A's transform, then frame A, then the inverse of frame B. Without
        // rotation, A at x = 10, frame A at 1 and frame B at -1 put B at 12.
        onA.Compose(inverseB, placed);
        weld->m_pBodyB->SetTransform(placed);
    }
}

CBox CBody::BodyOrPositionBounds()
{
    CBox box;
    if (CCollisionBody* body = GetCollisionBody())
        return body->GetWorldBounds(box);
    const CVector3 at = m_pMeshInstance ? m_pMeshInstance->GetWorldXForm().position : CVector3{};
    // A small box around the position keeps an object without a body findable.
    return box.FromCentreAndRadius(at, 0.1f);
}

// Recomputes the bounds as m_BoundsMode asks. Two modes hold back small changes, so that a moving
// object does not set new bounds on every call.
void CBody::UpdateBounds()
{
    CMeshInstance* mesh = m_pMeshInstance;
    // The other modes read the mesh without a further test, so this return protects them.
    if (!mesh && m_BoundsMode != kBoundsBodyOrPosition)
        return;
    CCollisionBody* body = GetCollisionBody();
    CBox bodyBox;
    if (body)
        body->GetWorldBounds(bodyBox);
    CBox box;
    switch (m_BoundsMode)
    {
    case kBoundsBodyOrPosition:
        SetBounds(BodyOrPositionBounds());
        return;
    case kBoundsMovingRadius:
    {
        const CVector3 at = mesh->GetWorldXForm().position;
        const float r =
            (mesh->m_pSourceMesh ? mesh->m_pSourceMesh->ComputeBoundingRadius() : 0.0f) *
            mesh->GetWorldScale();
        if (body)
        {
            box.FromCentreAndRadius(at, r);
            SetBounds(box.AddBox(bodyBox));
            return;
        }
        // The box is renewed after a move of more than one unit: from x = 0, a step to 0.8 keeps
        // the old box and one to 1.2 replaces it.
        if ((at - m_LastBoundsPosition).LengthSquared() > 1.0f)
        {
            m_LastBoundsPosition = at;
            SetBounds(box.FromCentreAndRadius(at, r));
        }
        return;
    }
    case kBoundsInstanceTree:
        box = mesh->GetWorldBounds(true);
        break;
    case kBoundsExact:
        box = mesh->GetExactWorldBounds(true);
        break;
    case kBoundsVisibleWithMargin:
        box = mesh->GetWorldBounds(true);
        if (body)
            box.AddBox(bodyBox);
        // The 0.1 margin absorbs small movements: a box ending at 2.0 is stored as 2.1, and
        // reaching 2.05 changes nothing. A box that shrinks inside the stored one is not stored
        // either.
        if (!GetBounds().ContainsBox(box))
        {
            box.ExpandBy(0.1f);
            SetBounds(box);
        }
        return;
    default:
        return;
    }
    if (body)
        box.AddBox(bodyBox);
    SetBounds(box);
}

// ---------------------------------------------------------------------------
// The object's life

CGameObject* CBody::GetInterface(int kind)
{
    // Relies on the interface numbers from kInterfaceCarrier to kInterfaceBounded being
    // consecutive and all served by this class.
    if (kind >= kInterfaceCarrier && kind <= kInterfaceBounded)
        return this;
    return CAIGameObject::GetInterface(kind);
}

void CBody::Tick(float dt)
{
    // A client session skips the behaviour, while animation, attached objects and sounds still run
    // there.
    if (GetCurrentSessionMode() != kSessionModeClient && m_bBehaviorEnabled)
        CAIGameObject::Tick(dt);
    if (m_pMeshInstance)
        m_pMeshInstance->TickControlOps(dt, false);
    TickAttachedObjects(dt);
    // An object without a body can be carried along by its parent, so its position is polled here
    // each tick.
    if (m_BoundsMode == kBoundsMovingRadius && !GetCollisionBody())
        UpdateBounds();
    if (IGameLevel* level = GetCurrentLevel())
    {
        CBox space;
        // If the level gives no bounds, the test is skipped and nothing counts as having left.
        if (level->GetLevelBounds(space) && !GetBounds().Overlaps(space))
        {
            OnLeftWorld();
            // OnLeftWorld destroys the object, so no member may be touched after it.
            return;
        }
    }
    if (m_pSound)
        m_pSound->Update(dt, GetCollisionBody(), *this);
}

void CBody::OnLeftWorld()
{
    CShadedMesh* source = m_pMeshInstance ? m_pMeshInstance->m_pSourceMesh : nullptr;
    const char* file = source && source->GetSourceFileName() ? source->GetSourceFileName() : "";
    DebugPrintf("<CBody> Warning! ObjectID %d has left the world - Terminating! Meshname = %s\n",
                int(m_ID), file);
    Destroy();
}

bool CBody::IsDebugDrawOn()
{
    return g_DebugDraw;
}

void CBody::SetDebugDrawOn(bool on)
{
    g_DebugDraw = on;
}

// Submits the mesh, its blob shadow and the attached objects; the debug drawing in between needs
// engine debugging switched on.
void CBody::Render(CRenderContext& context)
{
    // An instance with a ground projection record would first have its ground
    // drawing issued over the level's patch grid; nothing gives an instance
    // such a record, so the instance is submitted as it is.
    if (m_pMeshInstance)
    {
        context.SubmitMeshInstance(m_pMeshInstance);
        if (m_pMeshInstance->m_pShadowTexture)
        {
            IGameLevel* level = GetCurrentLevel();
            ITerrainSurface* terrain = level ? level->GetPatchGrid() : nullptr;
            DrawBlobShadow(context, terrain, m_pMeshInstance, -1);
        }
    }
    if (GetDebugSwitches().m_bEngineDebugging)
    {
        // The switch is shared, so the body whose query sees the key press changes it for the
        // others too.
        if (platform::QueryAsyncKey(kKeyNumpad7).pressedSinceLastQuery)
            g_DebugDraw = !g_DebugDraw;
        if (g_DebugDraw)
        {
            if (CAIActionScript* behavior = GetBehavior())
                behavior->Render(&context);
            const CColor red = {0, 0, 255, 255}; // b, g, r, a
            if (CCollisionBody* body = GetCollisionBody())
                body->DebugDraw(context, red);
            for (CCollisionObject* object : m_ExtraBodies)
                if (CCollisionBody* body = object->GetCollisionBody())
                    body->DebugDraw(context, red);
        }
    }
    RenderAttachedObjects(context);
}

// Impact strength is the speed of the two bodies relative to each other at the contact point:
// velocities of (3, 0, 0) and (-1, 0, 0) give 4. A missing body counts as standing still.
void CBody::OnCollision(CCollisionBody* body, CCollisionBody* other, const CContact* contact)
{
    if (!contact)
        return;
    // A contact reported without the other body (or without this one)
    // meets something at rest.
    CVector3 mine = {0.0f, 0.0f, 0.0f};
    CVector3 theirs = {0.0f, 0.0f, 0.0f};
    if (body)
        body->GetVelocityAtPoint(contact->m_Hit.m_Point, mine);
    if (other)
        other->GetVelocityAtPoint(contact->m_Hit.m_Point, theirs);
    PlayImpact(other, contact->m_Hit.m_Point, OtherContactMaterial(*contact),
               (mine - theirs).Length());
}

void CBody::PlayImpact(CCollisionBody* other, const CVector3& point, uint8_t otherMaterial,
                       float strength)
{
    // The sound record exists for dynamic rigid bodies, so other kinds make no impact sound of
    // their own.
    if (!m_pSound || LevelTimeScale() == 0.0f)
        return;
    // When two dynamic bodies meet, each side may report the contact. Comparing addresses lets
    // just the one with the higher address play it.
    if (other && other->GetKind() == kBodyDynamicRigid && GetCollisionBody() < other)
        return;
    const float v = std::min(m_pSound->m_ImpactVolumeScale * strength, 1.0f);
    // Written as a negation so that a NaN strength is turned away as well.
    if (!(v > m_pSound->m_Threshold))
        return;
    const int32_t cue = GetContactSound(0, otherMaterial);
    // The same cue is held back while the fading level of the last impact is at least as strong;
    // another cue or a harder hit gets through.
    if (cue == -1 || (cue == m_pSound->m_LastImpactCue && m_pSound->m_ImpactLevel >= v))
        return;
    if (CSoundMan* sound = GetSoundMan())
    {
        const int32_t handle = sound->PlayCueAt(cue, m_ID, point, GetOwnerPlayerIndex(), 0, 0);
        if (handle != -1)
        {
            sound->SetSoundVolume(handle, v);
            const float g = m_pSound->m_PitchFactor;
            if (g > 0.0f)
                sound->SetSoundPitch(handle, v * 2.0f * g + (1.0f - g));
        }
    }
    // The extra fifth sets the pause between equal hits: at v = 0.5 the level starts at 0.6 and,
    // fading by 2 per unit of dt, blocks a repeat for about 0.05. It is stored even if the cue did
    // not start.
    m_pSound->m_ImpactLevel = 1.2f * v;
    m_pSound->m_LastImpactCue = cue;
}
