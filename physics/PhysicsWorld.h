#pragma once

#include "core/math/Box.h"
#include "core/math/HitRecord.h"
#include "core/math/Vector3.h"
#include "lighting/SegmentTest.h"

#include <cstdint>
#include <vector>

class CCollisionBody;
class CMaterial;
class CMassProperties;
class CMeshInstance;
class CRenderableInstance;
class CShadedMesh;
class CSourceDataSet;
class CSpacialHeirarchy;
class CXFormNode;
class GenericIntersection;
class OMCollisionShape;
struct CDynamicElement;
struct CRigidBodyDescription;
struct CVehicleDescription;
struct CSimpleBodyDescription;
struct CCreatureDescription;
class CRenderablePatchGrid;
class CSimpleBody;
struct CContact;

// A collision class word: the collision type (0..31, a row and column of
// the world's collision matrix) in the low five bits and a body index in the
// high sixteen (0: no particular body). Type 0 meets every type.
constexpr uint32_t MakeCollisionClass(uint32_t type, uint32_t index)
{
    return type + (index << 16);
}
constexpr uint32_t GetCollisionType(uint32_t word)
{
    return word & 0x1Fu;
}
constexpr uint32_t GetCollisionIndex(uint32_t word)
{
    return word >> 16;
}

// Collision types this subsystem assigns.
enum : uint32_t
{
    kCollisionTypeAll = 0,
    kCollisionTypeStatic = 1,
    kCollisionTypeDynamic = 9,
    kCollisionTypeKinetic = 10,
    kCollisionTypeNone = 20,
};

// Body kinds (CCollisionBody::GetKind).
enum : int32_t
{
    kBodyPlain = 0,
    kBodyStatic = 1,
    kBodyKineticRigid = 2,
    kBodyDynamicRigid = 3,
    kBodyVehicle = 4,
    kBodySimple = 5,
    kBodyCreature = 6,
};

// What a world is made from; the creator zero-fills it first.
struct PhysicsWorldSetup
{
    CBox m_WorldBox = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}; // stored, not consulted
    CVector3 m_Gravity = {0.0f, 0.0f, 0.0f};
    // The level's index of bounded objects: every query and every body's
    // scene object goes through it. May be null: the world then finds and
    // registers nothing.
    CSpacialHeirarchy* m_pHierarchy = nullptr;
};

// The single owner of everything that collides while a level is loaded:
// the shape and body factories, the lists of bodies by kind, the queries,
// gravity and the collision matrix. It answers the lighting's segment test
// with IntersectRay.
class CPhysicsWorld : public CSegmentTest
{
public:
    CPhysicsWorld() = default;
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    ~CPhysicsWorld() override = default;

    virtual float GetTimeStep() = 0;
    virtual float GetInverseTimeStep() = 0;
    virtual void ReservedA(uint32_t) {}
    virtual void ReservedB(uint32_t, uint32_t, uint32_t) {}
    virtual CCollisionBody* CreateBodyFromMesh(CMeshInstance* instance, void* ownerObject,
                                               CSourceDataSet* dataSet, CXFormNode* node,
                                               uint32_t spare) = 0;
    virtual CCollisionBody* CreateCollisionBody(uint32_t spare) = 0;
    virtual CCollisionBody* CreateRigidBody(const CRigidBodyDescription& description) = 0;
    virtual CCollisionBody* CreateVehicleBody(const CVehicleDescription& description) = 0;
    virtual CCollisionBody* CreateSimpleBody(const CSimpleBodyDescription& description) = 0;
    virtual CCollisionBody* CreateCreatureBody(const CCreatureDescription& description) = 0;
    // The level's static shape over the meshes' faces; the pad and the file
    // name the level passes are not used.
    virtual OMCollisionShape* CreateMeshCollisionShape(const std::vector<CMeshInstance*>& meshes,
                                                       float pad, const char* fileName) = 0;
    // The terrain's shape: one cached patch shape per square of the grid
    // under a box tree; null without a grid. The grid must outlive it.
    virtual OMCollisionShape* CreatePatchGridShape(CRenderablePatchGrid* grid, uint32_t spare)
    {
        (void)grid;
        (void)spare;
        return nullptr;
    }
    virtual OMCollisionShape* CreateBoxShape(const CBox& box, const CVector3& centre,
                                             float radius) = 0;
    virtual OMCollisionShape* CreateSphereShape(const CVector3& centre, float radius) = 0;
    virtual OMCollisionShape* CreateCapsuleShape(const CVector3& a, const CVector3& b,
                                                 float radius) = 0;
    virtual OMCollisionShape* CreatePolygonShape(const CVector3* vertices, uint32_t vertexCount,
                                                 const void* planes, uint32_t planeCount,
                                                 float radius) = 0;
    virtual OMCollisionShape* CreateContainerShape(const std::vector<OMCollisionShape*>& shapes,
                                                   uint32_t spare) = 0;
    virtual OMCollisionShape* CreateShapeFromBounds(CMeshInstance* instance, uint32_t spare,
                                                    float x, float y, float z, uint32_t spare2) = 0;
    virtual void DeleteShape(OMCollisionShape* shape) = 0;
    virtual void UpdateInstance(CRenderableInstance*) {}
    virtual void AddBody(CCollisionBody* body) = 0;
    virtual void RemoveBody(CCollisionBody* body) = 0;
    virtual void RemoveAndDeleteBody(CCollisionBody* body) = 0;
    virtual void AddAction(CDynamicElement*) {}
    virtual void RemoveAction(CDynamicElement*) {}
    virtual void ReservedC(uint32_t) {}
    virtual void AddConstraint(CDynamicElement*) {}
    virtual void RemoveConstraint(CDynamicElement*) {}
    virtual void ReservedD(uint32_t) {}
    virtual void Step(float dt) = 0;
    // The hit nearest along the query (with flagB, else the first found)
    // among the bodies the query's class may touch; outBody (when given)
    // takes the body hit. flagA asks for a segment walk of the hierarchy.
    virtual bool IntersectRay(GenericIntersection& query, CCollisionBody** outBody,
                              uint32_t collisionClass, bool flagA, bool flagB) = 0;
    // Appends the bodies overlapping the box that the class may touch.
    virtual void QueryBox(const CBox& box, std::vector<CCollisionBody*>& out,
                          uint32_t collisionClass) = 0;
    virtual CBox& GetWorldBounds(CBox& out) = 0;
    virtual CVector3& GetGravity(CVector3& out) = 0;
    virtual void SetGravity(const CVector3& gravity) = 0;
    virtual void SetCollisionPair(uint32_t i, uint32_t j, bool on) = 0;
    virtual bool CanCollide(uint32_t i, uint32_t j) = 0;
    virtual void SetDefaultCollisionMatrix() = 0;
    // The collision type of a surface: a material's flag words choose among
    // the static types for types 1, 2 and 10; other types pass unchanged.
    virtual uint32_t GetCollisionTypeForObject(uint32_t type, const CMaterial* surface,
                                               bool placement);
    virtual int32_t NextBodyId() = 0;
    // Never within one body; otherwise the matrix of the two types.
    virtual bool ShouldCollide(uint32_t a, uint32_t b) = 0;
    virtual int32_t ComputeMassFromMesh(CMeshInstance* instance, CXFormNode* node,
                                        CMassProperties& out, float mass) = 0;

    // The level's collision pad, kept for whoever asks.
    float m_DefaultCollisionPad = 0.0f;

protected:
    // The default pairs over whatever SetCollisionPair keeps.
    void ApplyDefaultCollisionPairs();
};

// The only implementation.
class OMPhysicsWorld : public CPhysicsWorld
{
public:
    explicit OMPhysicsWorld(const PhysicsWorldSetup& setup);
    // Frees the shape caches and the box trees' scratch pools; deletes no
    // body and no shape.
    ~OMPhysicsWorld() override;

    float GetTimeStep() override { return m_TimeStep; }
    float GetInverseTimeStep() override { return m_InverseTimeStep; }
    CCollisionBody* CreateBodyFromMesh(CMeshInstance* instance, void* ownerObject,
                                       CSourceDataSet* dataSet, CXFormNode* node,
                                       uint32_t spare) override;
    CCollisionBody* CreateCollisionBody(uint32_t spare) override;
    CCollisionBody* CreateRigidBody(const CRigidBodyDescription& description) override;
    CCollisionBody* CreateVehicleBody(const CVehicleDescription& description) override;
    CCollisionBody* CreateSimpleBody(const CSimpleBodyDescription& description) override;
    CCollisionBody* CreateCreatureBody(const CCreatureDescription& description) override;
    OMCollisionShape* CreateMeshCollisionShape(const std::vector<CMeshInstance*>& meshes, float pad,
                                               const char* fileName) override;
    OMCollisionShape* CreatePatchGridShape(CRenderablePatchGrid* grid, uint32_t spare) override;
    OMCollisionShape* CreateBoxShape(const CBox& box, const CVector3& centre,
                                     float radius) override;
    OMCollisionShape* CreateSphereShape(const CVector3& centre, float radius) override;
    // A chain of 2 to 12 spheres from a to b.
    OMCollisionShape* CreateCapsuleShape(const CVector3& a, const CVector3& b,
                                         float radius) override;
    OMCollisionShape* CreatePolygonShape(const CVector3* vertices, uint32_t vertexCount,
                                         const void* planes, uint32_t planeCount,
                                         float radius) override;
    OMCollisionShape* CreateContainerShape(const std::vector<OMCollisionShape*>& shapes,
                                           uint32_t spare) override;
    OMCollisionShape* CreateShapeFromBounds(CMeshInstance* instance, uint32_t spare, float x,
                                            float y, float z, uint32_t spare2) override;
    void DeleteShape(OMCollisionShape* shape) override;
    // Lists the body once, at the end of the list of its kind (and in no
    // other list), and registers its scene object with the hierarchy
    // (moving for kinds 2 to 6).
    void AddBody(CCollisionBody* body) override;
    // Takes the body out of every list (its kind may have changed since it
    // was added) and its scene object out of the hierarchy.
    void RemoveBody(CCollisionBody* body) override;
    void RemoveAndDeleteBody(CCollisionBody* body) override;
    void Step(float dt) override;
    bool IntersectRay(GenericIntersection& query, CCollisionBody** outBody, uint32_t collisionClass,
                      bool flagA, bool flagB) override;
    void QueryBox(const CBox& box, std::vector<CCollisionBody*>& out,
                  uint32_t collisionClass) override;
    // The hierarchy's bounds; a zero box without a hierarchy.
    CBox& GetWorldBounds(CBox& out) override;
    CVector3& GetGravity(CVector3& out) override;
    void SetGravity(const CVector3& gravity) override;
    void SetCollisionPair(uint32_t i, uint32_t j, bool on) override;
    bool CanCollide(uint32_t i, uint32_t j) override;
    void SetDefaultCollisionMatrix() override;
    int32_t NextBodyId() override;
    bool ShouldCollide(uint32_t a, uint32_t b) override;
    int32_t ComputeMassFromMesh(CMeshInstance* instance, CXFormNode* node, CMassProperties& out,
                                float mass) override;
    // Whether the mesh says it becomes a body of its own: a string attach
    // point reading "rigidbody", "simplebody" or "creaturebody".
    static bool MeshHasBodyNode(CMeshInstance* instance);
    static bool MeshHasBodyNode(CShadedMesh* mesh);

    // The segment test of the lighting: IntersectRay along the segment.
    bool TestSegment(const CVector3& from, const CVector3& to, uint32_t collisionClass,
                     uint32_t queryFlags, CSegmentHit& hit) override;

    CSpacialHeirarchy* GetHierarchy() const { return m_Setup.m_pHierarchy; }
    const std::vector<CCollisionBody*>& GetKineticBodies() const { return m_KineticBodies; }
    const std::vector<CCollisionBody*>& GetSimpleBodies() const { return m_SimpleBodies; }
    const std::vector<CCollisionBody*>& GetStaticBodies() const { return m_StaticBodies; }

    float m_MaxPushOutDepth = 0.1f;
    float m_PushOutRate = 10.0f;
    float m_PushOutScale = 0.05f;

    // The phases of the step; public for whoever tests them.
    void KineticSetup(float dt);
    void TrackKineticNode(CCollisionBody* body, float dt);
    void FollowKineticNode(CCollisionBody* body);
    // Moves the body by its velocity for t seconds, stopping at each contact
    // it approaches to respond and carry on; true when it got to the end
    // without a contact on the last leg.
    bool SweepBody(CSimpleBody* body, float t, uint32_t flag, int32_t depth, uint32_t spare);
    CContact* FindNearestContact(CSimpleBody* body, GenericIntersection& query, uint16_t passKey);
    bool ApplyCollisionResponse(CSimpleBody* body, CContact* contact);
    bool PushOutOfPenetration(CSimpleBody* body, float t, bool sweptToEnd);

private:
    // The candidates of one body's sweep, kept across its continuations.
    struct SweepCandidate
    {
        CCollisionBody* m_pBody;
        OMCollisionShape* m_pLeaf;
    };
    struct TouchingEntry
    {
        CCollisionBody* m_pBody;
        OMCollisionShape* m_pLeaf;
        CHitRecord m_Hit;
    };

    std::vector<CCollisionBody*>* ListForKind(int32_t kind);
    void Unlist(CCollisionBody* body);

    PhysicsWorldSetup m_Setup;
    float m_TimeStep = 0.0f;
    float m_InverseTimeStep = 0.0f;
    int32_t m_NextBodyId = 0;
    uint32_t m_CollisionMatrix[32] = {};
    std::vector<CCollisionBody*> m_KineticBodies;
    std::vector<CCollisionBody*> m_SimpleBodies;
    std::vector<CCollisionBody*> m_StaticBodies;
    std::vector<CXFormNode*> m_ReenableNodes;

    uint16_t m_PassKey = 0;
    bool m_bCacheValid = false;
    CCollisionBody* m_pCachedBody = nullptr;
    CBox m_CachedBox = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    std::vector<SweepCandidate> m_Candidates;
    std::vector<TouchingEntry> m_Touching;
    std::vector<OMCollisionShape*> m_GatheredLeaves;
    std::vector<CCollisionBody*> m_WakeScratch;
};

// The rule of GetCollisionTypeForObject, for callers without a world.
uint32_t DefaultCollisionTypeForObject(uint32_t type, const CMaterial* surface, bool placement);

// Makes a world and makes it the global one (null on allocation failure);
// a world that already exists is left alone.
CPhysicsWorld* CreatePhysicsWorld(const PhysicsWorldSetup& setup);
// The global world, null while no level is loaded.
CPhysicsWorld* GetPhysicsWorld();
// Deletes the world given (when not null) and clears the global one.
void DestroyPhysicsWorld(CPhysicsWorld* world);
