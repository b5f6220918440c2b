#pragma once

#include "core/math/HitRecord.h"
#include "core/math/Quaternion.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/DynamicElement.h"
#include "physics/KineticBody.h"
#include "physics/MassProperties.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/RigidConstants.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// Motion types of a rigid body.
enum : int32_t
{
    kMotionStatic = 0,
    kMotionKinetic = 1,
    kMotionDynamic = 2,
};

// What the world's CreateRigidBody (and CreateVehicleBody) makes a rigid
// body from.
struct CRigidBodyDescription
{
    CMassProperties m_MassProperties;
    CXForm m_Transform;
    OMCollisionShape* m_pShape = nullptr; // taken by the body
    int32_t m_MotionType = -1;
    RigidBodyConstants m_Constants;
    // Vehicles only; the body keeps a copy.
    const VehicleConstants* m_pVehicleConstants = nullptr;

    CRigidBodyDescription() { m_Transform.SetIdentity(); }
};

// A vehicle is described as a rigid body with its vehicle constants.
struct CVehicleDescription : CRigidBodyDescription
{
};

// The light body of a mesh that never moves: kind 1, class (1, a new body
// id).
class CStaticRigidBody : public OMCollisionBody
{
public:
    explicit CStaticRigidBody(const CRigidBodyDescription& description);
};

// A body with the whole rigid-body state: mass and inertia, position,
// orientation, linear and angular velocity. Static, kinetic (it follows its
// animated node through the step) or dynamic; the step moves only kinetic
// ones, so a dynamic body keeps where it was put and the velocities it was
// given.
class CRigidBody : public CContactBody, public CKineticBodyState
{
public:
    explicit CRigidBody(const CRigidBodyDescription& description);
    ~CRigidBody() override;

    float GetMass() override { return m_MassProperties.m_Mass; }
    float GetInverseMass() override { return m_MassProperties.m_InverseMass; }
    void GetInertia(COrientation& out) override { out = m_MassProperties.m_Inertia; }
    void GetWorldInertia(COrientation& out) override { out = m_WorldInertia; }
    void SetMass(float mass) override { m_MassProperties.SetMass(mass); }
    CVector3 GetPosition() override { return m_Position; }
    const CVector3& GetVelocity() override { return m_LinearVelocity; }
    void SetVelocity(const CVector3& velocity) override { m_LinearVelocity = velocity; }
    const CVector3& GetAngularVelocity() override { return m_AngularVelocity; }
    void SetAngularVelocity(const CVector3& velocity) override;
    // Linear velocity plus angular velocity x (point - position).
    void GetVelocityAtPoint(const CVector3& point, CVector3& out) override;
    void SetBodyTransform(const CXForm& transform) override;
    // A dynamic body sits at its centre of mass: the transform's position
    // moves by the centre turned by its orientation.
    void SetTransform(const CXForm& transform) override;
    // on: locked with the strength, kinetic or (velocities zeroed) static;
    // off: dynamic.
    void SetMotion(bool on, bool kinetic, float value) override;
    bool IsAwake() override { return m_Kind != kBodyStatic; }
    float GetFactorA() override { return 1.0f; }
    float GetFactorB() override { return 1.0f; }
    void DebugDraw(CRenderContext& context, CColor colour) override;

    // 0 static, 1 kinetic, 2 dynamic: kind and collision type, the body
    // index kept. Other values change nothing.
    void SetMotionType(int32_t type);

    // What the step writes into a kinetic body.
    void SetKineticVelocities(const CVector3& linear, const CVector3& angular) override;
    void SetKineticPlacement(const CVector3& position, const CQuaternion& orientation) override;

    float GetLockStrength() const { return m_LockStrength; }
    const RigidBodyConstants& GetConstants() const { return m_Constants; }
    const CMassProperties& GetMassProperties() const { return m_MassProperties; }
    const CQuaternion& GetOrientation() const { return m_Orientation; }
    CUnaryAction& GetAction() { return m_Action; }

protected:
    CUnaryAction m_Action;
    RigidBodyConstants m_Constants;
    CMassProperties m_MassProperties;
    CVector3 m_Position = {0.0f, 0.0f, 0.0f};
    CVector3 m_LinearVelocity = {0.0f, 0.0f, 0.0f};
    CQuaternion m_Orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    CVector3 m_AngularProduct = {0.0f, 0.0f, 0.0f};
    CVector3 m_AngularVelocity = {0.0f, 0.0f, 0.0f};
    COrientation m_WorldInertia;
    float m_LockStrength = 0.0f;
    std::list<std::unique_ptr<CDynamicElement>> m_Elements;
};

// A dynamic rigid body with wheels: one node and one hit record per wheel
// of its constants.
class CVehicleBody : public CRigidBody
{
public:
    // Kind 4, at the description's transform (the centre of mass in world
    // space).
    explicit CVehicleBody(const CRigidBodyDescription& description);

    // Stores the node (an index outside the wheels is ignored) and resets
    // its local matrix.
    void SetWheelNode(uint32_t index, CXFormNode* node);
    CXFormNode* GetWheelNode(uint32_t index) const
    {
        return index < m_WheelNodes.size() ? m_WheelNodes[index] : nullptr;
    }
    uint32_t GetWheelCount() const { return uint32_t(m_WheelNodes.size()); }
    const std::vector<CXFormNode*>& GetWheelNodes() const { return m_WheelNodes; }
    const std::vector<CHitRecord>& GetWheelHits() const { return m_WheelHits; }
    const VehicleConstants& GetVehicleConstants() const { return m_VehicleConstants; }

private:
    VehicleConstants m_VehicleConstants;
    std::vector<CXFormNode*> m_WheelNodes;
    std::vector<CHitRecord> m_WheelHits;
};
