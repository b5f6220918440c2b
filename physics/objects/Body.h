#pragma once

#include "ai/AIGameObject.h"
#include "core/GameObjectFactory.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "mesh/AttachObjectCarrier.h"
#include "physics/CollisionBody.h"

#include <cstdint>
#include <deque>
#include <vector>

struct CConstraint;
class CCollisionBody;
class CGroundDrawInterface;
class CMeshInstance;
class CPhysicsWorld;
class CShadedMesh;

// What a rigid body's contacts sound like: a window of the latest sliding
// samples that drives one loop, and the level of the last impact, which
// keeps a repeated impact cue from playing again until it has died down.
struct ContactSoundRecord
{
    struct Sample
    {
        float m_Value = 0.0f;
        uint8_t m_Kind = 0; // 0 none, 1 rolling, 2 sliding
        uint8_t m_Material = 0;
    };
    static constexpr size_t kWindow = 8;

    ContactSoundRecord() = default;
    ContactSoundRecord(const ContactSoundRecord&) = delete;
    ContactSoundRecord& operator=(const ContactSoundRecord&) = delete;
    // Stops the loop.
    ~ContactSoundRecord() { Clear(); }

    // Stops the loop when one plays.
    void Clear();
    // One sample from the body's contacts, then the loop follows the mean.
    // The lookup is the owner's contact-sound query.
    void Update(float dt, CCollisionBody* body, class CBody& owner);

    std::deque<Sample> m_Samples;
    int32_t m_LoopCue = -1;
    int32_t m_LoopHandle = -1;
    uint8_t m_LastMaterial = 255;
    uint8_t m_LastMode = 0;
    int32_t m_LastImpactCue = -1;
    float m_ImpactLevel = 0.0f;
    float m_Threshold = 0.3f;
    float m_ImpactVolumeScale = 0.1f;
    float m_LoopVolumeScale = 0.1f;
    float m_PitchFactor = 0.0f;
};

// A mesh instance put into a level with physics: the physics world makes
// its main body from the mesh, "rigidbody" attach points give extra bodies
// and "constraint" attach points join them. It keeps its box current for the
// level's spatial structures, plays its contact sounds, runs a behaviour and
// carries the effects its mesh's attach points spawn. Without a physics
// world it has no bodies and still draws and ticks.
class CBody : public CCollisionObject,
              public CAIGameObject,
              public CAttachObjectCarrier,
              public CCollisionCallback
{
public:
    // Bounds modes (see UpdateBounds).
    enum : int32_t
    {
        kBoundsBodyOrPosition = 0,
        kBoundsMovingRadius = 1,
        kBoundsInstanceTree = 2,
        kBoundsExact = 3,
        kBoundsVisibleWithMargin = 4,
    };
    // The interface kind that answers the attach-object carrier.
    static constexpr int kInterfaceCarrier = 3;

    CBody();
    ~CBody() override;

    // ---- set-up
    // A new instance of the mesh at the transform becomes the body's mesh.
    void CreateMeshInstance(CShadedMesh* source, const CXForm& transform, const char* properties,
                            bool createPhysics);
    // Takes ownership of the instance.
    void SetMeshInstance(CMeshInstance* instance, const char* properties, bool createPhysics);
    // Gives the instance back without deleting it (a body bound to a node
    // another object owns), after its bodies and effects have gone.
    CMeshInstance* ReleaseMeshInstance();
    // Builds the bodies and constraints anew (from the level's physics
    // world; none without one).
    virtual void CreatePhysics();
    // Replaces the main body; constraints and the contact sounds go first.
    virtual void SetBody(CCollisionBody* body);

    // ---- queries
    CMeshInstance* GetMeshInstance() const { return m_pMeshInstance; }
    CCollisionBody* GetMainBody() const { return GetCollisionBody(); }
    CXForm GetWorldOrientation();
    // Null for null or "world"; the main body for "root"; else the extra
    // body whose node has the name (all without regard to case).
    CCollisionBody* GetBodyByName(const char* name);
    CCollisionBody* GetBodyByNode(CXFormNode* node);
    const std::vector<CCollisionObject*>& GetExtraBodies() const { return m_ExtraBodies; }
    const std::vector<CConstraint*>& GetConstraints() const { return m_Constraints; }
    void AddConstraint(CConstraint* constraint) { m_Constraints.push_back(constraint); }
    int32_t GetBoundsMode() const { return m_BoundsMode; }
    ContactSoundRecord* GetContactSoundRecord() const { return m_pSound; }
    // The contact sound of the main body's material against another (kind
    // 0 impact, 1 rolling, 2 sliding) from the current level; -1 for none.
    virtual int32_t GetContactSound(int32_t kind, uint8_t otherMaterial);

    // ---- placing
    void SetWorldTransform(const CXForm& transform);
    void UpdateWeldedBodies();
    // Recomputes the box by the bounds mode.
    virtual void UpdateBounds();

    // ---- the object's life
    // Kinds 1 and 2 the game object, 3 the carrier, 4 to 6 the body; the
    // carrier and the collision object are reached from the answer with a
    // dynamic_cast.
    CGameObject* GetInterface(int kind) override;
    void Tick(float dt) override;
    const char* GetTypeName() { return "<CBody>"; }
    void Render(CRenderContext& context) override;
    // The carrier's own drawing of its tree stays reachable.
    using CAttachObjectCarrier::Render;
    CGameObject* GetGameObject() override { return this; }
    CBoundedObject* GetBoundedInterface() override { return this; }
    // Out of the level's bounds: a warning, then the object destroys itself.
    virtual void OnLeftWorld();
    void OnCollision(CCollisionBody* body, CCollisionBody* other, const CContact* contact) override;
    bool IsBehaviorEnabled() const { return m_bBehaviorEnabled != 0; }
    void SetBehaviorEnabled(bool enabled) { m_bBehaviorEnabled = enabled ? 1 : 0; }

    // Whether the instance moves as a creature does (the creature sets it
    // before its physics are made).
    void SetDynamicMesh(bool dynamic) { m_bDynamicMesh = dynamic; }
    bool IsDynamicMesh() const { return m_bDynamicMesh; }

    // Whether the process-wide body debug drawing is on (numpad 7 toggles
    // it while the debug switch is on).
    static bool IsDebugDrawOn();
    static void SetDebugDrawOn(bool on);

    // The impact half of the contact sounds (the callback's work), with the
    // impulse strength.
    void PlayImpact(CCollisionBody* other, const CVector3& point, uint8_t otherMaterial,
                    float strength);

protected:
    void CreateRigidBodies();
    void CreateConstraintFromAttachPoint();
    void DeleteExtraBodies();
    void DeleteConstraints();
    CBox BodyOrPositionBounds();
    static CPhysicsWorld* GetLevelPhysicsWorld();

    CVector3 m_LastBoundsPosition;
    int32_t m_BoundsMode = -1;
    CGroundDrawInterface* m_pGroundDraw = nullptr;
    uint8_t m_bBehaviorEnabled = 1;
    bool m_bDynamicMesh = false;
    std::vector<CCollisionObject*> m_ExtraBodies;
    std::vector<CConstraint*> m_Constraints;
    ContactSoundRecord* m_pSound = nullptr;
};

// The body, creature and vehicle kinds (0, 1, 2) of the object factory,
// registered for the holder's lifetime (the world keeps one from its
// set-up on).
class CBodyObjectKinds
{
public:
    CBodyObjectKinds();

private:
    CGameObjectKindRecord m_Body;
    CGameObjectKindRecord m_Creature;
    CGameObjectKindRecord m_Vehicle;
};
