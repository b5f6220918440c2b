#pragma once

#include "core/math/HitRecord.h"
#include "physics/CollisionBody.h"
#include "physics/objects/BodyConstants.h"

#include <cstdint>

// One surface a body touches. The hit carries the contact point (world),
// normal, depth, the owner reference of the part touched and, in its extra
// words, the velocity of the touched surface at the point.
struct CContact
{
    CCollisionBody* m_pOther = nullptr;
    CHitRecord m_Hit;
    // For a mirrored contact, the owner object of the hit it mirrors; null
    // for a contact of the body's own.
    void* m_pExtra = nullptr;
    int32_t m_PartWord = -1;
    // The contact point in this body's frame, for re-testing.
    CVector3 m_LocalPoint = {0.0f, 0.0f, 0.0f};
    // The mirrored record on the other body (simple and creature bodies).
    CContact* m_pTwin = nullptr;
    bool m_bSticking = false;
    uint8_t m_Spare = 0;
};

// The touched surface's velocity a contact's hit carries.
inline CVector3 GetContactSurfaceVelocity(const CHitRecord& hit)
{
    return {hit.m_Extra[0], hit.m_Extra[1], hit.m_Extra[2]};
}
inline void SetContactSurfaceVelocity(CHitRecord& hit, const CVector3& velocity)
{
    hit.m_Extra[0] = velocity.x;
    hit.m_Extra[1] = velocity.y;
    hit.m_Extra[2] = velocity.z;
}

// A body with a list of contacts: its own newest at the front, contacts
// mirrored from other moving bodies at the back.
class CContactBody : public OMCollisionBody
{
public:
    CContactBody() = default;
    // Removes every contact, and through the twins the mirrored ones.
    ~CContactBody() override;

    CContactList* GetContacts() override { return &m_Contacts; }
    // The contact with the part of the other body the hit names (updated
    // when one is held already), mirrored onto the other body when it is a
    // simple or creature body.
    CContact* AddContact(CCollisionBody* other, const CHitRecord& hit);
    // Both null: every contact. Otherwise every contact with the body and
    // the record given. A removed contact's twin goes too.
    void RemoveContacts(CCollisionBody* body, CContact* contact) override;
    // Drops the contacts that no longer hold.
    void RevalidateContacts();
    bool IsPressedIntoContacts() override;
    // The shape, then each contact (point, normal, surface velocity) and
    // the velocity.
    void DebugDraw(CRenderContext& context, CColor colour) override;

    bool IsMoving() const { return m_bMoving; }
    void SetMoving(bool moving) { m_bMoving = moving; }

protected:
    // The velocity of the touched surface at the hit: the other body's
    // velocity there.
    static CVector3 SurfaceVelocityAt(CCollisionBody* other, const CHitRecord& hit);
    CContactList::iterator EraseContact(CContactList::iterator it);

    CContactList m_Contacts;
    bool m_bMoving = true;
};

// What the world's CreateSimpleBody makes a simple body from.
struct CSimpleBodyDescription
{
    CXForm m_Transform;
    OMCollisionShape* m_pShape = nullptr; // taken by the body
    SimpleBodyConstants m_Constants;
    float m_GravityScale = 1.0f;

    CSimpleBodyDescription() { m_Transform.SetIdentity(); }
};

// A body with a velocity and no rotation: it falls, slides and sticks on
// its contacts, bounces by its restitution and rests when it stops.
class CSimpleBody : public CContactBody
{
public:
    CSimpleBody();
    // Kind 5, class (9, a new body id of the world), the description's
    // coefficients, shape and transform.
    explicit CSimpleBody(const CSimpleBodyDescription& description);

    void SetMass(float mass) override;
    float GetMass() override { return m_Mass; }
    float GetInverseMass() override { return m_InverseMass; }
    void SetVelocity(const CVector3& velocity) override;
    const CVector3& GetVelocity() override { return m_Velocity; }
    void SetRestitution(float restitution) override { m_Restitution = restitution; }
    float GetRestitution() const { return m_Restitution; }
    // Identity orientation at the position.
    void SetPosition(const CVector3& position) override;
    // The position is the body's; the orientation goes to the node.
    void SetTransform(const CXForm& transform) override;
    bool IsAwake() override { return m_RestTime <= 0.0f; }
    void SetRestTime(float seconds) override { m_RestTime = seconds; }
    float GetRestTime() const { return m_RestTime; }

    // Removes the velocity's approach into every contact, with friction on
    // the first pass; up to 20 passes with several contacts.
    virtual void RelaxContacts(bool fromResponse);
    // Gravity, damping and one relaxation.
    virtual void Integrate(float dt);
    virtual void AfterMove(float /*dt*/, const CVector3& /*displacement*/) {}
    virtual void UpdateRestTime(float dt);
    // The contact body's drawing, then what four probes around the body
    // find below it.
    void DebugDraw(CRenderContext& context, CColor colour) override;

    void SetFriction(float sticking, float sliding)
    {
        m_StickingFriction = sticking;
        m_SlidingFriction = sliding;
    }
    void SetDamping(float damping) { m_Damping = damping; }
    void SetGravityScale(float scale) { m_GravityScale = scale; }

protected:
    float m_RestTime = 0.0f;
    float m_Mass = 1.0f;
    float m_InverseMass = 1.0f;
    float m_GravityScale = 1.0f;
    CVector3 m_Velocity = {0.0f, 0.0f, 0.0f};
    float m_StickingFriction = 0.0f;
    float m_SlidingFriction = 0.0f;
    float m_Restitution = 0.0f;
    float m_Damping = 0.0f;
};
