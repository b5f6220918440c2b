// The body tuning records as text, as attach points and ".cconst" and
// ".vconst" files give them: what is read drives a body stepped on a floor,
// and writes out as text that reads back to the same text.

#include "core/math/XForm.h"
#include "mesh/XFormNode.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/CreatureBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/BodyConstants.h"
#include "physics/shapes/CollisionShape.h"
#include "tests/fuzz/BodyConstantsSchema.h"
#include "tests/fuzz/FuzzHierarchy.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParamRoundTrip.h"

#include <string>
#include <vector>

namespace
{
CXForm At(float x, float y, float z)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = {x, y, z};
    return xform;
}

// A simple body with the constants (or a creature with the creature's)
// dropped onto a floor and stepped.
void StepOnAFloor(const SimpleBodyConstants& constants, const CreatureConstants* creature)
{
    // Declared before the world is made and destroyed after it, because the setup hands the world
    // a pointer to this local.
    fuzz_support::BoxListHierarchy hierarchy;
    PhysicsWorldSetup setup;
    setup.m_Gravity = {0.0f, 0.0f, -9.8f};
    setup.m_pHierarchy = &hierarchy;
    CPhysicsWorld* made = CreatePhysicsWorld(setup);
    if (!made)
        return;
    CPhysicsWorld& world = *made;

    auto* floor = static_cast<OMCollisionBody*>(world.CreateCollisionBody(0));
    floor->SetKind(kBodyStatic);
    floor->SetCollisionClass(MakeCollisionClass(kCollisionTypeStatic, 0));
    const CVector3 a = {-5, -5, 0}, b = {5, -5, 0}, c = {5, 5, 0}, d = {-5, 5, 0};
    // Two triangles split the 10 by 10 square at z = 0 along the diagonal from b to d. Both list
    // their corners counter-clockwise seen from above, which agrees with the normal {0, 0, 1}.
    auto* first = new CPolygonCollsionShape;
    first->Init(a, b, d, {0, 0, 1}, {}, 0);
    auto* second = new CPolygonCollsionShape;
    second->Init(b, c, d, {0, 0, 1}, {}, 0);
    floor->SetShape(world.CreateContainerShape({first, second}, 0));
    CCollisionObject floorObject;
    floorObject.SetCollisionBody(floor);

    CSimpleBodyDescription description;
    // With radius 0.5 and its centre at z = 1, the sphere starts 0.5 above the floor.
    description.m_Transform = At(0.5f, 0.25f, 1.0f);
    description.m_pShape = world.CreateSphereShape({0, 0, 0}, 0.5f);
    description.m_Constants = constants;
    description.m_GravityScale = constants.GravityScalar;
    CCollisionObject ballObject;
    CXFormNode node;
    CSimpleBody* body = nullptr;
    // A creature takes just the transform and shape from the description above, so the simple
    // constants passed along with it have no effect on this branch.
    if (creature)
    {
        CCreatureDescription walker;
        walker.m_Constants = *creature;
        walker.m_Transform = description.m_Transform;
        walker.m_pShape = description.m_pShape;
        auto* walking = static_cast<CCreatureBody*>(world.CreateCreatureBody(walker));
        walking->SetNode(&node);
        walking->Controller().SetMoveInput({1.0f, -0.5f, 0.0f});
        walking->Controller().SetTurnInput(0.5f, 0.25f);
        walking->Controller().SetMoveState(1);
        body = walking;
    }
    else
        body = static_cast<CSimpleBody*>(world.CreateSimpleBody(description));
    ballObject.SetCollisionBody(body);
    // Eight steps of 1/30 last about 0.27 seconds. At 2 units per second downwards that is about
    // 0.53, slightly more than the 0.5 gap, so the body can reach the floor even when the input
    // sets the gravity scale to zero.
    body->SetVelocity({1.0f, 0.0f, -2.0f});
    for (int i = 0; i < 8; ++i)
        world.Step(1.0f / 30.0f);
    // The bodies leave with their objects, while the world still lists them.
    ballObject.SetCollisionBody(nullptr);
    floorObject.SetCollisionBody(nullptr);
    DestroyPhysicsWorld(made);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz_bodies::Schema& schema = fuzz_bodies::GetSchema();
    for (CParamDef* def : schema.defs)
        if (!def)
            fuzz_support::Fail("a body record is not registered");
    const std::string text = fuzz_support::Text(data, size);
    void* value = nullptr;
    // A successful parse leaves a value that this function must release through the def that made
    // it, so each return below is preceded by DeleteValue.
    CParamDef* def = schema.manager.ParseAnyParameterText(text.c_str(), value);
    if (!def)
        return 0;
    // The manager also knows the basic types, so text can parse into something other than a body
    // record; such a value is dropped.
    bool ours = false;
    for (CParamDef* known : schema.defs)
        ours = ours || def == known;
    if (!ours)
    {
        def->DeleteValue(value);
        return 0;
    }
    // Index 1 is the simple body's place in the schema's array. ParamLoad reads the value as that
    // struct, so the order there and the type here must change together.
    if (def == schema.defs[1])
        StepOnAFloor(ParamLoad<SimpleBodyConstants>(value), nullptr);
    CreatureConstants creature;
    if (ReadCreatureConstants(def, value, creature))
        StepOnAFloor(SimpleBodyConstants{}, &creature);
    std::string written;
    WriteParameterText(def, value, written);
    // The text is already in its own string, so the value can go before the read-back.
    def->DeleteValue(value);
    fuzz_support::ExpectTextReadsBack(schema.manager, def, written);
    return 0;
}
