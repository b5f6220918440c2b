#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "physics/shapes/CollisionShape.h"

#include <cstdint>
#include <list>
#include <vector>

class CCollisionBody;
class CCollisionObject;
class CCreatureInterface;
class CGameObject;
class CRenderContext;
class CXFormNode;
struct CContact;
using CContactList = std::list<CContact>;

// Told when a body collides; a physics game object is one, and a body keeps
// it as its user data.
class CCollisionCallback
{
public:
    virtual ~CCollisionCallback() = default;
    virtual void OnCollision(CCollisionBody* body, CCollisionBody* other,
                             const CContact* contact) = 0;
};

// The physical side of one object: a shape placed by a transform, a kind
// (kBodyPlain.. in physics/PhysicsWorld.h) that decides what the step does
// with it, a collision class, the transform node it drives or follows and
// the scene object that stands for it in the level's hierarchy.
class CCollisionBody
{
public:
    CCollisionBody() = default;
    CCollisionBody(const CCollisionBody&) = delete;
    CCollisionBody& operator=(const CCollisionBody&) = delete;
    virtual ~CCollisionBody() = default;

    virtual int32_t GetKind() = 0;
    virtual int32_t GetBodyType() { return GetKind(); }
    virtual OMCollisionShape* GetShape() { return nullptr; }
    virtual uint8_t GetShapeType() = 0;
    virtual uint8_t GetShapeFlags() = 0;
    virtual void SetPaused(bool) {}
    virtual bool IsPaused() { return false; }
    virtual void SetNode(CXFormNode* node) = 0;
    virtual CXFormNode* GetNode() = 0;
    virtual void SetOwner(CCollisionObject* owner) = 0;
    virtual CCollisionObject* GetOwner() = 0;
    virtual CCollisionBody* GetRootBody() { return this; }
    virtual CCollisionBody* GetParentBody() { return this; }
    virtual CBox& GetWorldBounds(CBox& out) = 0;
    virtual CBox& GetBoundsLocal(CBox& out) = 0;
    virtual const CXForm& GetTransform() = 0;
    virtual void CopyTransform(CXForm& out) = 0;
    virtual void SetTransform(const CXForm&) {}
    virtual void SetCollisionClass(uint32_t collisionClass) = 0;
    virtual uint32_t GetCollisionClass() = 0;
    virtual void SetUserData(void*) {}
    virtual void* GetUserData() { return nullptr; }
    // Appends the owner reference of every leaf of the shape that overlaps
    // the box and that the class may touch (whole references: the face
    // index comes along with the object).
    virtual void CollectOwnersInBox(const CBox&, std::vector<OwnerReference>&, uint32_t) {}
    virtual bool TestQuery(GenericIntersection&) { return false; }
    virtual CContactList* GetContacts() { return nullptr; }
    virtual bool IsPressedIntoContacts() = 0;
    virtual void RemoveContacts(CCollisionBody* /*body*/, CContact* /*contact*/) {}
    virtual float GetScale() { return 1.0f; }
    virtual float GetMass() { return 1.0f; }
    virtual float GetInverseMass() { return 1.0f; }
    virtual void GetInertia(COrientation& out) { out.SetIdentity(); }
    virtual void GetWorldInertia(COrientation& out) { out.SetIdentity(); }
    virtual void SetMass(float) {}
    virtual void SetPosition(const CVector3&) {}
    virtual CVector3 GetPosition() = 0;
    virtual void SetBodyTransform(const CXForm& transform) { SetTransform(transform); }
    virtual void GetBodyTransform(CXForm& out) { CopyTransform(out); }
    virtual const CVector3& GetVelocity();
    virtual const CVector3& GetAngularVelocity();
    virtual float GetSpeed() { return GetVelocity().Length(); }
    virtual void GetVelocityAtPoint(const CVector3& /*point*/, CVector3& out)
    {
        out = {0.0f, 0.0f, 0.0f};
    }
    virtual void GetVelocityAtLocalPoint(const CVector3& /*point*/, CVector3& out)
    {
        out = {0.0f, 0.0f, 0.0f};
    }
    virtual void SetVelocity(const CVector3&) {}
    virtual void SetAngularVelocity(const CVector3&) {}
    virtual void BodyReservedA() {}
    virtual void BodyReservedB() {}
    virtual void BodyReservedC() {}
    virtual void BodyReservedD() {}
    virtual void BodyReservedE() {}
    virtual void BodyReservedF() {}
    virtual void BodyReservedG() {}
    virtual void* BodyReservedH() { return nullptr; }
    virtual float GetFactorA() { return 0.0f; }
    virtual float GetFactorB() { return 0.0f; }
    virtual float GetFactorC() { return 0.0f; }
    virtual float GetFactorD() { return 0.0f; }
    virtual void SetReservedValue(float) {}
    virtual void SetRestitution(float) {}
    virtual void BodyReservedI() {}
    virtual void BodyReservedJ() {}
    virtual void SetMotion(bool /*on*/, bool /*kinetic*/, float /*value*/) {}
    virtual bool BodyReservedK() { return false; }
    virtual bool IsAwake() { return false; }
    // Seconds of rest of a body that can rest; a negative value keeps it
    // awake. Bodies that never rest ignore it.
    virtual void SetRestTime(float) {}
    // The velocity as a line from the body's position (contacts draw with
    // the bodies that keep them).
    virtual void DebugDraw(CRenderContext& context, CColor colour);
    virtual CCreatureInterface* GetCreatureInterface(bool /*flag*/) { return nullptr; }
};

// What every body shares: node, owner, kind, user data, the owned shape,
// the transform, the class and the paused flag. Made as kind 0 with the
// identity transform.
class OMCollisionBody : public CCollisionBody
{
public:
    OMCollisionBody();
    // Deletes the shape.
    ~OMCollisionBody() override;

    int32_t GetKind() override { return m_Kind; }
    OMCollisionShape* GetShape() override { return m_pShape; }
    uint8_t GetShapeType() override;
    uint8_t GetShapeFlags() override;
    void SetPaused(bool paused) override;
    bool IsPaused() override { return m_bPaused; }
    void SetNode(CXFormNode* node) override;
    CXFormNode* GetNode() override { return m_pNode; }
    // A non-null owner takes its bounds from the body.
    void SetOwner(CCollisionObject* owner) override;
    CCollisionObject* GetOwner() override { return m_pOwner; }
    CCollisionBody* GetRootBody() override;
    CCollisionBody* GetParentBody() override;
    CBox& GetWorldBounds(CBox& out) override;
    // The shape's world bounds carried into the body's frame; rough, and it
    // says so on every call.
    CBox& GetBoundsLocal(CBox& out) override;
    const CXForm& GetTransform() override { return m_Transform; }
    void CopyTransform(CXForm& out) override { out = m_Transform; }
    // Places the shape, refreshes the owner's bounds and hands the
    // transform to the node as its local matrix.
    void SetTransform(const CXForm& transform) override;
    void SetCollisionClass(uint32_t collisionClass) override;
    uint32_t GetCollisionClass() override { return m_CollisionClass; }
    void SetUserData(void* data) override { m_pUserData = data; }
    void* GetUserData() override { return m_pUserData; }
    void CollectOwnersInBox(const CBox& box, std::vector<OwnerReference>& out,
                            uint32_t collisionClass) override;
    bool TestQuery(GenericIntersection& query) override;
    // Pairs of contacts pressing the body between two static or kinetic
    // bodies; false without a contact list.
    bool IsPressedIntoContacts() override;
    CVector3 GetPosition() override { return m_Transform.position; }
    void GetVelocityAtPoint(const CVector3& point, CVector3& out) override;
    void GetVelocityAtLocalPoint(const CVector3& point, CVector3& out) override;
    // The shape in the colour, then its bounds in the colour at half
    // brightness.
    void DebugDraw(CRenderContext& context, CColor colour) override;
    // Hands the transform to the node (kinds other than 1 and 2) and the
    // bounds to the owner.
    virtual void SyncNode();

    // Takes ownership of the shape (deleting one held before) and places it.
    void SetShape(OMCollisionShape* shape);
    void SetKind(int32_t kind) { m_Kind = kind; }
    // Takes the transform, places the shape and refreshes the owner's
    // bounds, leaving the node alone (a body that follows its node).
    void PlaceWithoutNode(const CXForm& transform);

protected:
    CXFormNode* m_pNode = nullptr;
    CCollisionObject* m_pOwner = nullptr;
    int32_t m_Kind = 0;
    void* m_pUserData = nullptr;
    OMCollisionShape* m_pShape = nullptr;
    CXForm m_Transform;
    uint32_t m_CollisionClass = 0;
    bool m_bPaused = false;
};

// The scene-object side of a body: a bounded object that owns one body,
// keeps it registered with the physics world and takes its box from it.
// Objects that hold a body carry kBoundedPhysicsBody, the flag the world's
// queries ask the hierarchy for.
class CCollisionObject : public CBoundedObject
{
public:
    CCollisionObject() = default;
    // Removes the body from the world and deletes it.
    ~CCollisionObject() override;

    // The body's query test; false without a body.
    bool TestIntersection(GenericIntersection& query) override;

    // Replaces the body: the old one leaves the world and is deleted, the
    // new one is owned, told its owner and added to the world. Giving the
    // body already held changes nothing.
    void SetCollisionBody(CCollisionBody* body);
    CCollisionBody* GetCollisionBody() const { return m_pBody; }
    void UpdateBoundsFromBody();

    // Object hierarchies of game objects: the parent (not owned) and the
    // end of the parent chain (this object without a parent).
    CCollisionObject* GetParentObject() const { return m_pParent; }
    void SetParentObject(CCollisionObject* parent) { m_pParent = parent; }
    CCollisionObject* GetRootObject();
    // The game object this scene object is, when it is one; compared with a
    // mesh instance's owner object to tell an object's own mesh from a
    // mesh merely linked to it.
    virtual CGameObject* GetGameObject() { return nullptr; }

private:
    CCollisionBody* m_pBody = nullptr;
    CCollisionObject* m_pParent = nullptr;
};
