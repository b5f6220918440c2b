#pragma once

#include "core/GameObject.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <vector>

class C3DPath;
class CAIActionScript;
class CBoundedObject;
class CXForm;

// A game object that runs a behaviour (an action tree it owns, started on
// itself and updated every tick), carries a health value and is found by
// scripts under its name (its alias in the AI manager). The physics objects
// (bodies, creatures, vehicles) are AI objects.
class CAIGameObject : public CGameObject
{
public:
    // Interface kinds the AI asks of its hosts.
    static constexpr int kInterfaceAIObject = 2;
    static constexpr int kInterfaceLocalState = 3;
    static constexpr int kInterfaceCollision = 4;
    static constexpr int kInterfaceBounded = 6;
    static constexpr int kInterfaceCreature = 8;

    CAIGameObject() = default;
    ~CAIGameObject() override;

    CGameObject* GetInterface(int kind) override;
    // Updates the behaviour; one that finishes is deleted in the same tick.
    void Tick(float seconds) override;
    // Leaves the alias table, then is marked for removal.
    void Destroy() override;
    const char* GetName() override;

    // Deletes the current behaviour when asked; the action (null allowed)
    // becomes the behaviour and is started on this object. A behaviour that
    // replaces itself from inside its own start or update is deleted when
    // that start or update returns.
    void SetBehavior(CAIActionScript* action, bool deleteOld);
    CAIActionScript* GetBehavior() const { return m_pBehavior; }
    // An object in the alias table enters it again under the new name (which
    // may gain "_1" and so on); any other object only takes the name.
    void SetName(const char* name);

    float GetHealth() const { return m_Health; }
    void SetHealth(float health) { m_Health = health; }

    // What the predicates sense of the object; the physics objects answer
    // them. The object's world bounds, or null.
    virtual CBoundedObject* GetBoundedInterface() { return nullptr; }
    // The world transform of the object's transform node (brought up to
    // date); false without one.
    virtual bool GetWorldTransform(CXForm& out);
    // The object's local state interface evaluated with a state; false
    // without one.
    virtual bool EvaluateLocalState(int32_t state, float& out);

private:
    CAIActionScript* m_pBehavior = nullptr;
    // Behaviours replaced while a behaviour of this object was being started
    // or updated (a control or context action of its own tree): deleted once
    // that start or update has returned.
    void DeleteRetired();
    std::vector<CAIActionScript*> m_Retired;
    int m_Busy = 0;
    float m_Health = 1.0f;
};

// The sensing side of an AI-driven body: an eye position, line-of-sight and
// clearance tests through the physics world, and the choice of a visible
// node of a path. The owning class sets the owner and overrides the
// movement operations.
class CAIControlInterface
{
public:
    CAIControlInterface() = default;
    CAIControlInterface(const CAIControlInterface&) = delete;
    CAIControlInterface& operator=(const CAIControlInterface&) = delete;
    virtual ~CAIControlInterface() = default;

    // The owner's world position plus 1.5 up.
    virtual CVector3 GetEyePosition();
    virtual void* GetControlTarget() { return nullptr; }
    // Nothing of collision type 18 between the owner and the point (both
    // raised by 1.0).
    virtual bool CanSee(const CVector3& point);
    // A sphere of the radius sweeps from the owner to the point without
    // meeting collision type 9.
    virtual bool CanPass(const CVector3& point, float radius);
    // The nearest node with edges that can be seen from the point, trying
    // up to tries + 1 nodes; -1 when none, or when the point lies outside
    // the level.
    virtual int32_t FindVisiblePathNode(C3DPath* path, const CVector3& point, int32_t tries);
    virtual bool IsMoving() { return false; }
    virtual void StopMoving() {}
    virtual void MoveTo(const CVector3&) {}
    virtual void SetMoveDirection(const CVector3&) {}
    virtual float MoveTowardPoint(const CVector3&) { return 0.0f; }
    virtual float TurnToward(const CVector3&) { return 0.0f; }

    void SetOwner(CAIGameObject* owner) { m_pOwner = owner; }
    CAIGameObject* GetOwner() const { return m_pOwner; }

    // The physics seams the sensing goes through; the physics world answers
    // them once a level is loaded (hit = something of the class is in the
    // way). Tests replace them.
    using RayTest = bool (*)(const CVector3& from, const CVector3& to, uint32_t collisionClass);
    using SweepTest = bool (*)(const CVector3& from, const CVector3& to, float radius,
                               uint32_t collisionClass);
    using LevelBoundsTest = bool (*)(const CVector3& point);
    static void SetSensingTests(RayTest ray, SweepTest sweep, LevelBoundsTest inLevel);

protected:
    CVector3 GetOwnerPosition();

    CAIGameObject* m_pOwner = nullptr;
    void* m_pOwnerData = nullptr;
};
