// The physics step with 256 spheres falling onto and sliding over a static
// floor of 8,192 faces (64 polygon-soup bowls under a box tree) held in the
// level's octree, stepped at 1/30 s, against a plain loop that sweeps each
// sphere against every floor triangle and every other sphere with the same
// bounce and the same floor contact. "speedup" is the loop's time over the
// step's ("ratio" its inverse); bodies and contacts are counted per second
// of the step's time.

#include "bench/BenchSupport.h"
#include "core/Random.h"
#include "core/math/BeamInfo.h"
#include "level/visibility/Octree.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/BSPContainerShape.h"
#include "physics/shapes/PolygonSoupBowl.h"
#include "tools/meshtool/MeshTool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Runs the same falling balls through the engine's physics world and through a brute-force loop,
// and reports how the times compare. Scene builds both sides from one mesh: the world gets the
// bowls under a tree, the loop a flat copy of their triangles. Every iteration calls Reset first,
// then times kSteps world steps against one PlainSteps call. Gravity, restitution, radius and
// starts must stay equal on both sides for the ratio to mean anything.
constexpr int32_t kBowls = 64;
constexpr int32_t kFaces = kBowls * kSoupBowlFaces;
constexpr int kBalls = 256;
constexpr int kSteps = 30;
constexpr float kStep = 1.0f / 30.0f;
constexpr float kRadius = 0.4f;
constexpr float kRestitution = 0.3f;

// Maps EngineRand linearly onto lo to hi; the sequence repeats from run to run because Scene seeds
// it.
float Uniform(float lo, float hi)
{
    return lo + (hi - lo) * float(EngineRand()) / float(kEngineRandMax);
}

struct Start
{
    CVector3 position, velocity;
};

struct Scene
{
    Scene()
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.faces = kFaces;
        m_Mesh = mesh_tool::BuildPhysicsMesh(desc);
        m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
        // The root has to hold the whole scene: the balls start between 2 and 58.25 in x and y,
        // which leaves room to drift during the simulated second.
        m_Octree.CreateRoot({{-8.0f, -8.0f, -8.0f}, {72.0f, 72.0f, 24.0f}});
        PhysicsWorldSetup setup;
        setup.m_Gravity = {0.0f, 0.0f, -9.8f};
        setup.m_pHierarchy = &m_Octree;
        m_pWorld = CreatePhysicsWorld(setup);

        std::vector<OMCollisionShape*> bowls;
        // Each bowl takes the next run of kSoupBowlFaces faces, so the bowls cover the mesh
        // without overlap.
        for (int32_t i = 0; i < kBowls; ++i)
            bowls.push_back(
                new CCachedPolygonSoupBowl(&m_Instance, i * kSoupBowlFaces, kSoupBowlFaces));
        auto* tree = new CBSPContainerShape(bowls.data(), uint32_t(bowls.size()));
        auto* floor = static_cast<OMCollisionBody*>(m_pWorld->CreateCollisionBody(0));
        floor->SetKind(kBodyStatic);
        floor->SetCollisionClass(MakeCollisionClass(kCollisionTypeStatic, 0));
        floor->SetShape(tree);
        m_Floor.SetCollisionBody(floor);
        const CBox extent = tree->GetBounds();

        // The loop's copy of every triangle the bowls build.
        std::vector<OMCollisionShape*> all;
        // Asking with the tree's full bounds returns the triangles of all bowls. The cast below is
        // unchecked and relies on every gathered shape being a polygon shape.
        tree->GatherShapes(extent, all);
        m_Plain = std::vector<CPolygonCollsionShape>(all.size());
        for (size_t i = 0; i < all.size(); ++i)
        {
            auto* t = static_cast<CPolygonCollsionShape*>(all[i]);
            // Corners, normal, edge flags and class are taken over from the tree's own triangle,
            // so that both sides collide with identical geometry.
            m_Plain[i].Init(t->GetCorner(0), t->GetCorner(1), t->GetCorner(2), t->GetNormal(),
                            t->GetOwnerReference(), t->GetEdgeFlags());
            m_Plain[i].SetCollisionClass(t->GetCollisionClass());
        }

        // Seeding after the mesh is built keeps the starts the same however many random numbers
        // the mesh used.
        EngineSrand(7);
        // Created at full size at once, so no object moves in memory after a body has been
        // attached to it.
        m_Objects = std::vector<CCollisionObject>(kBalls);
        for (int i = 0; i < kBalls; ++i)
        {
            // A 16 x 16 grid: ball 17 stands at (5.75, 5.75). The spacing of 3.75 is far above the
            // diameter of 0.8, so no two balls touch at the start. Braced initialisers are
            // evaluated left to right, which fixes the order of the random draws: height, then the
            // x and y velocity.
            const float x = 2.0f + 3.75f * float(i % 16), y = 2.0f + 3.75f * float(i / 16);
            m_Starts.push_back({{x, y, kRadius + Uniform(0.2f, 2.0f)},
                                {Uniform(-1.5f, 1.5f), Uniform(-1.5f, 1.5f), 0.0f}});
            CSimpleBodyDescription description;
            description.m_Transform.position = m_Starts.back().position;
            description.m_pShape = m_pWorld->CreateSphereShape({0.0f, 0.0f, 0.0f}, kRadius);
            description.m_Constants.Restitution = kRestitution;
            // The plain loop has no damping, so the bodies must have none either. The start
            // velocity is not given here; Reset sets it.
            description.m_Constants.Damping = 0.0f;
            auto* body = static_cast<CSimpleBody*>(m_pWorld->CreateSimpleBody(description));
            m_Objects[size_t(i)].SetCollisionBody(body);
            m_Balls.push_back(body);
        }
    }
    ~Scene()
    {
        // The bodies are detached from their objects while the world still exists. The octree, the
        // mesh instance and the mesh are members, destroyed only after this body, so they outlive
        // the world that refers to them.
        m_Objects.clear();
        m_Floor.SetCollisionBody(nullptr);
        DestroyPhysicsWorld(m_pWorld);
    }

    void Reset()
    {
        // Puts back all that a run changes, so each iteration times the same motion; contacts or
        // rest time left over would let the next run begin partly settled.
        for (int i = 0; i < kBalls; ++i)
        {
            CSimpleBody* body = m_Balls[size_t(i)];
            body->RemoveContacts(nullptr, nullptr);
            body->SetPosition(m_Starts[size_t(i)].position);
            body->SetVelocity(m_Starts[size_t(i)].velocity);
            body->SetRestTime(0.0f);
        }
    }

    // The same motion for plain spheres: gravity, the floor contact
    // relaxed, one sweep against everything, the bounce.
    size_t PlainSteps()
    {
        struct Ball
        {
            CVector3 p, v;
            bool onFloor;
        };
        std::vector<Ball> balls;
        for (const Start& s : m_Starts)
            balls.push_back({s.position, s.velocity, false});
        // One beam serves all sweeps; the flags and the class are set once, the segment and radius
        // for each ball.
        BeamInfo beam;
        beam.m_Flags = (beam.m_Flags | kQueryNearest | kQueryStartInside) & ~uint32_t(kQueryLong);
        SetQueryClass(beam, MakeCollisionClass(kCollisionTypeDynamic, 1));
        size_t contacts = 0;
        for (int step = 0; step < kSteps; ++step)
            for (size_t i = 0; i < balls.size(); ++i)
            {
                Ball& ball = balls[i];
                // Velocity is updated before position, taking about 0.327 off v.z each step. The
                // 9.8 must match the gravity given to the world.
                ball.v.z -= 9.8f * kStep;
                if (ball.onFloor && ball.v.z < 0.0f)
                    ball.v.z = 0.0f;
                beam.m_Start = ball.p;
                beam.m_End = ball.p + ball.v * kStep;
                beam.m_Radius = kRadius;
                // Comes after start, end and radius are set, since it prepares the beam from them.
                beam.Setup();
                CHitRecord best;
                for (CPolygonCollsionShape& triangle : m_Plain)
                {
                    // Clears the previous triangle's hit, so the fraction compared below belongs
                    // to this triangle; the nearest hit is kept in best.
                    beam.m_Hit.Reset();
                    // A hit counts only if it is nearer than the best so far and the ball moves
                    // into the surface. A ball sliding at (1, 0, 0) over a level floor has a dot
                    // product of 0 and is not stopped by it.
                    if (triangle.Intersect(beam) && beam.m_Hit.m_Fraction < best.m_Fraction &&
                        Vec3Dot(beam.m_Hit.m_Normal, ball.v) < -0.01f)
                        best = beam.m_Hit;
                }
                for (size_t j = 0; j < balls.size(); ++j)
                {
                    beam.m_Hit.Reset();
                    // Skips the ball itself and tests approach with the relative velocity: a ball
                    // following a faster one in the same direction does not hit it. Balls earlier
                    // in the list have already moved this step, later ones have not.
                    if (j != i && beam.IntersectSphere(balls[j].p, kRadius) &&
                        beam.m_Hit.m_Fraction < best.m_Fraction &&
                        Vec3Dot(beam.m_Hit.m_Normal, ball.v - balls[j].v) < -0.01f)
                        best = beam.m_Hit;
                }
                // A fraction above 1 means nothing was hit, and the ball travels the full step.
                if (best.m_Fraction <= 1.0f)
                {
                    // Moves the ball up to the contact only; the rest of the step is dropped, as
                    // there is one sweep per ball and step.
                    ball.p += ball.v * (kStep * best.m_Fraction);
                    const float vn = Vec3Dot(best.m_Normal, ball.v);
                    // Cancels the approach speed and adds the bounce: with vn = -2 it adds 2.6
                    // along the normal, which leaves 0.6, or 0.3 times the speed of impact.
                    ball.v += best.m_Normal * (std::fabs(vn) * (kRestitution + 1.0f));
                    // 0.7 is the cosine of about 46 degrees, so steeper contacts do not count as
                    // floor.
                    ball.onFloor = best.m_Normal.z > 0.7f;
                    ++contacts;
                }
                else
                    ball.p = beam.m_End;
            }
        return contacts;
    }

    // Declared before the instance that was initialised with its raw pointer, so it is destroyed
    // after it.
    std::unique_ptr<CShadedMesh> m_Mesh;
    CMeshInstance m_Instance;
    COctree m_Octree;
    CPhysicsWorld* m_pWorld = nullptr;
    CCollisionObject m_Floor;
    std::vector<CCollisionObject> m_Objects;
    // Plain pointers in the order of m_Starts; Reset pairs the two by index.
    std::vector<CSimpleBody*> m_Balls;
    std::vector<Start> m_Starts;
    std::vector<CPolygonCollsionShape> m_Plain;
};

void BM_PhysicsStepAgainstPlain(benchmark::State& state)
{
    // Static, so the costly setup happens once and stays outside the timed parts.
    static Scene scene;
    bench_support::RatioTimer timer;
    double bodies = 0.0, contacts = 0.0;
    for (auto _ : state)
    {
        scene.Reset();
        timer.Time(
            [&]
            {
                for (int step = 0; step < kSteps; ++step)
                {
                    scene.m_pWorld->Step(kStep);
                    // Adds up the contact lists after each step, so a contact lasting five steps
                    // counts five times. The summing is part of the step's measured time.
                    for (CSimpleBody* body : scene.m_Balls)
                        contacts += double(body->GetContacts()->size());
                }
            },
            [&] { benchmark::DoNotOptimize(scene.PlainSteps()); });
        bodies += double(kBalls) * kSteps;
    }
    state.counters["bodies_per_s"] = timer.ours > 0.0 ? bodies / timer.ours : 0.0;
    state.counters["contacts_per_s"] = timer.ours > 0.0 ? contacts / timer.ours : 0.0;
    timer.Report(state, true);
}
// The count is fixed because the plain side is slow: 30 steps of 256 balls against 8,192 triangles
// and 255 other balls is about 65 million sweeps an iteration.
BENCHMARK(BM_PhysicsStepAgainstPlain)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
