// Culling a level through its visibility network and its static BSP
// container, each against a plain loop doing the same work in the same run.
// The level: 10,000 static boxes on the ground of a 512-unit cube, in eight
// rooms (regions) joined by four portals, with six occluders.
//  - The frame's query: BuildQuery and the octree's QueryVisible through the
//    tree it returns, against evaluating that same tree on every box (the
//    tree is built outside the plain loop's time). Target: at most 0.5.
//  - A container holding 10,000 objects: QueryBox over 1% of the ground
//    against an overlap test of every box. Target: at most 0.2.
#include "level/visibility/VisibilityNetwork.h"
#include "bench/BenchSupport.h"
#include "core/math/BoundedObject.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/Octree.h"
#include "level/visibility/StaticBSPContainer.h"
#include "level/visibility/VisQueryNode.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Names this benchmark in the printed figures and result lines.
constexpr const char* kTag = "bench_VisibilityNetwork";
constexpr int kBoxes = 10000;
// Sets both the number of cameras and the number of query boxes, so Record can divide the time of
// a pass by it in every benchmark here.
constexpr int kQueries = 64;
constexpr float kWorld = 512.0f;
// Boxes lie between heights 1 and 32, below the rooms' ceiling at 48, so none rises above a room.
constexpr float kBand = 32.0f;
constexpr float kRoomHeight = 48.0f;

// Every draw advances this one state, so adding, removing or reordering a draw changes all that is
// generated after it.
uint32_t g_Seed = 20261216u;
float Uniform(float lo, float hi)
{
    // The unsigned arithmetic wraps modulo 2^32 by design. The next line keeps the upper 24 bits,
    // which a float holds exactly: a state of 0x80000000 becomes 0x800000 / 2^24 = 0.5, the middle
    // of the range.
    g_Seed = g_Seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(g_Seed >> 8) / float(1u << 24);
}

// The margin is the largest size of what will be placed at the point, so that it still ends inside
// the ground and below kBand.
CVector3 GroundPoint(float margin)
{
    // A braced list evaluates its draws from left to right, so x, y and z take fixed places in the
    // sequence; function arguments would have no such order.
    return {Uniform(8.0f, kWorld - 8.0f - margin), Uniform(8.0f, kWorld - 8.0f - margin),
            Uniform(1.0f, kBand - margin)};
}

void AddShape(CShadedMesh& mesh, const char* text, const CBox& box)
{
    // The node only points at this local array, so the array has to stay in scope until
    // InitFromNode has returned.
    CVector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = box.GetCorner(i);
    CAttachNodeShape node;
    node.m_pPoints = corners;
    node.m_PointCount = 8;
    auto* convex = static_cast<CConvexAttachment*>(CreateAttachPoint(AttachTypes::kConvex));
    convex->m_Matrix.SetIdentity();
    convex->InitFromNode(text, node);
    mesh.AddAttachPoint(convex, false, -1);
}

struct Scene
{
    Scene()
    {
        // Restarting the sequence makes the level independent of any number drawn before the scene
        // was built.
        g_Seed = 20261216u;
        m_Tree.CreateRoot({{0.0f, 0.0f, 0.0f}, {kWorld, kWorld, kWorld}});
        for (int i = 0; i < kBoxes; ++i)
        {
            // A margin of 8 matches the largest side drawn below: a minimum of at most 496 plus 8
            // ends at 504, and a height of at most 24 plus 8 ends at 32.
            const CVector3 min = GroundPoint(8.0f);
            const CBox box = {
                min, min + CVector3{Uniform(1.0f, 8.0f), Uniform(1.0f, 8.0f), Uniform(1.0f, 8.0f)}};
            m_Boxes.push_back(box);
            auto object = std::make_unique<CBoundedObject>();
            object->SetBounds(box);
            object->SetFlags(kBoundedRenderable);
            // The tree is given the raw pointer while m_Objects keeps ownership; moving the
            // unique_ptr into the vector leaves the object's address unchanged.
            m_Tree.Insert(object.get(), false);
            m_Objects.push_back(std::move(object));
        }

        // Eight rooms in two rows of four, inside the cube; portals join
        // the first row's neighbours and the first room to the one behind.
        const float w = (kWorld - 8.0f) / 4.0f, d = (kWorld - 8.0f) / 2.0f;
        // Each room is 126 by 252 units. For r = 5 the column is 1 and the row 1, so the room
        // starts at x = 130, y = 256 and ends at x = 256, y = 508.
        for (int r = 0; r < 8; ++r)
        {
            const float x = 4.0f + float(r % 4) * w, y = 4.0f + float(r / 4) * d;
            AddShape(m_Mesh, "region", {{x, y, 0.5f}, {x + w, y + d, kRoomHeight}});
        }
        // Each portal is a slab 4 units thick, centred on the plane two rooms share: p = 1 gives x
        // from 128 to 132 around the boundary at 130.
        for (int p = 1; p < 4; ++p)
        {
            const float x = 4.0f + float(p) * w;
            AddShape(m_Mesh, "portal", {{x - 2.0f, 100.0f, 2.0f}, {x + 2.0f, 160.0f, 30.0f}});
        }
        // This one spans y from 254 to 258, across the boundary between the rows at 256, and its x
        // range of 40 to 100 lies within the first room.
        AddShape(m_Mesh, "portal", {{40.0f, 4.0f + d - 2.0f, 2.0f}, {100.0f, 6.0f + d, 30.0f}});
        // Even occluders stand in the second row at y = 330 and odd ones in the first at y = 80,
        // at x = 40, 115, 190 and so on up to 415.
        for (int o = 0; o < 6; ++o)
        {
            const float x = 40.0f + float(o) * 75.0f, y = o % 2 ? 80.0f : 330.0f;
            AddShape(m_Mesh, "occluder", {{x, y, 1.0f}, {x + 6.0f, y + 60.0f, 40.0f}});
        }
        m_Instance.m_pSourceMesh = &m_Mesh;
        // The build comes after the tree is filled and every shape is attached, as both are its
        // input.
        m_Network.Build(&m_Tree, {&m_Instance});

        for (int q = 0; q < kQueries; ++q)
        {
            CCameraView camera;
            // The camera turns about the vertical axis only. The rows set below are forward, its
            // perpendicular on the ground and up, which are unit length and at right angles for
            // any yaw.
            const float yaw = Uniform(0.0f, 6.2831853f);
            const CVector3 forward = {std::cos(yaw), std::sin(yaw), 0.0f};
            camera.m_XForm.SetIdentity();
            camera.m_XForm.orientation.row[0] = forward;
            camera.m_XForm.orientation.row[1] = {-forward.y, forward.x, 0.0f};
            camera.m_XForm.orientation.row[2] = {0.0f, 0.0f, 1.0f};
            camera.m_XForm.position = {Uniform(10.0f, kWorld - 10.0f),
                                       Uniform(10.0f, kWorld - 10.0f), 12.0f};
            camera.SetFieldOfView(1.2f);
            camera.m_Near = 1.0f;
            camera.m_Far = 300.0f;
            m_Cameras.push_back(camera);

            // A side of 51.2 is a tenth of the world's, so the square covers 1% of the 512-unit
            // ground.
            const float side = kWorld * 0.1f;
            const CVector3 min = GroundPoint(side);
            // Only x and y of the point are used: the query spans the full height from 0 to kBand,
            // so the ground area alone decides what it meets.
            m_QueryBoxes.push_back({{min.x, min.y, 0.0f}, {min.x + side, min.y + side, kBand}});
        }

        // The container holds objects of its own over the same boxes.
        std::vector<CBoundedObject*> held;
        // Using the same boxes in the same number lets the container's found count be compared
        // with that of the plain overlap loop.
        for (const CBox& box : m_Boxes)
        {
            auto* object = new CBoundedObject;
            object->SetBounds(box);
            object->SetFlags(kBoundedStatic | kBoundedRenderable);
            held.push_back(object);
        }
        m_Container.Build(held, kBoundedStatic | kBoundedRenderable, kBoundedPhysicsBody);
    }
    ~Scene()
    {
        // The destructor's body runs before the members are destroyed, so the network can still
        // list its regions here.
        for (CVisRegion* region : m_Network.GetRegions())
            delete region;
    }

    COctree m_Tree;
    std::vector<std::unique_ptr<CBoundedObject>> m_Objects;
    std::vector<CBox> m_Boxes;
    CShadedMesh m_Mesh;
    CMeshInstance m_Instance;
    CVisibilityNetwork m_Network;
    std::vector<CCameraView> m_Cameras;
    std::vector<CBox> m_QueryBoxes;
    CStaticBSPContainer m_Container;
};

Scene& GetScene()
{
    // Built by whichever benchmark runs first and then shared. Each benchmark fetches it ahead of
    // its timed loop, so construction is not measured.
    static Scene scene;
    return scene;
}

// Records the median time per query of the iterations and what was found.
void Record(benchmark::State& state, const char* figure, const char* scene,
            std::vector<double>& times, double found)
{
    // Each entry of times covers one pass over all queries, in seconds: a median of 0.0064 s is
    // 6400 us, or 100 us for each of the 64 queries.
    const double median = bench_support::Median(times) * 1e6 / kQueries;
    bench_support::Record(figure, scene, median);
    // The count goes under its own name so that main can print both sides' results next to their
    // times.
    bench_support::Record(std::string(figure) + "_found", scene, found);
    state.counters[figure] = median;
}

// Times the whole frame's work, with the building of the query tree inside the clock along with
// the walk through the octree.
void BM_NetworkQuery(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<double> times;
    size_t found = 0;
    CSpacialHeirarchy::ObjectList list;
    for (auto _ : state)
    {
        // Starting again in each iteration makes the reported count that of one pass, however many
        // iterations the library chooses.
        found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (CCameraView& camera : s.m_Cameras)
        {
            // Clearing before the null check means a camera without a query tree adds nothing,
            // rather than the previous camera's count.
            list.clear();
            if (CVisQueryNode* root = s.m_Network.BuildQuery(camera))
                s.m_Tree.QueryVisible(root, &list, kBoundedRenderable);
            found += list.size();
        }
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(found);
    }
    Record(state, "visible_us", "network", times, double(found));
}

void BM_PlainTreeOnEveryBox(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<double> times;
    size_t found = 0;
    std::vector<const CBoundedObject*> list;
    for (auto _ : state)
    {
        found = 0;
        double seconds = 0.0;
        for (CCameraView& camera : s.m_Cameras)
        {
            // Called before the clock starts, so only the evaluation is timed; the spans of all
            // cameras are summed into one entry per pass.
            CVisQueryNode* root = s.m_Network.BuildQuery(camera);
            const auto start = std::chrono::steady_clock::now();
            list.clear();
            if (root)
                for (const auto& object : s.m_Objects)
                {
                    // Evaluate takes no arguments, so the box under test has to be set before each
                    // call.
                    SetQueryTestBox(object.get());
                    SetQueryCacheFlags(false, false);
                    if (root->Evaluate())
                        list.push_back(object.get());
                }
            seconds += bench_support::Seconds(std::chrono::steady_clock::now() - start);
            found += list.size();
        }
        // Drops the pointer to the last object, so the shared query state does not keep it after
        // the pass.
        SetQueryTestBox(nullptr);
        times.push_back(seconds);
        benchmark::DoNotOptimize(found);
    }
    Record(state, "visible_us", "plain", times, double(found));
}

void BM_ContainerQueryBox(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<double> times;
    size_t found = 0;
    CSpacialHeirarchy::ObjectList list;
    for (auto _ : state)
    {
        found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const CBox& query : s.m_QueryBoxes)
        {
            list.clear();
            s.m_Container.QueryBox(query, &list, 0);
            found += list.size();
        }
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(found);
    }
    Record(state, "box_us", "container", times, double(found));
}

// Collects pointers to the hits instead of just counting them, so that it also fills a list as the
// container's query does.
void BM_PlainOverlaps(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<double> times;
    size_t found = 0;
    std::vector<const CBox*> list;
    for (auto _ : state)
    {
        found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const CBox& query : s.m_QueryBoxes)
        {
            list.clear();
            for (const CBox& box : s.m_Boxes)
                if (box.Overlaps(query))
                    list.push_back(&box);
            found += list.size();
        }
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(found);
    }
    Record(state, "box_us", "plain", times, double(found));
}

BENCHMARK(BM_NetworkQuery);
BENCHMARK(BM_PlainTreeOnEveryBox);
BENCHMARK(BM_ContainerQueryBox);
BENCHMARK(BM_PlainOverlaps);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Stops before any measurement when an argument is not one the library knows.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_support::PrintFigures(kTag);
    const bench_support::Figures& figures = bench_support::Recorded();
    // Pairs each measurement with its plain counterpart. The figure and scene names must match
    // those the benchmarks pass to Record, since the results are looked up by them.
    const struct
    {
        const char* figure;
        const char* ours;
        const char* what;
        const char* plain;
        double target;
    } lines[] = {
        {"visible_us", "network", "BuildQuery and QueryVisible through 8 regions",
         "evaluating the same tree on every box", 0.5},
        {"box_us", "container", "container box query of 1% of the ground",
         "an overlap test of every box", 0.2},
    };
    std::printf("\n");
    for (const auto& line : lines)
    {
        // The ratio printed below is ours over plain, so smaller is better: 30 us against 100 us
        // gives 0.300, which meets a target of 0.5.
        const double ours = bench_support::Find(figures, line.figure, line.ours);
        const double plain = bench_support::Find(figures, line.figure, "plain");
        const std::string found = std::string(line.figure) + "_found";
        std::printf("%s: %s %.2f us against %s %.2f us (%d boxes): ratio %.3f (target at most "
                    "%.1f); found %.0f and %.0f over %d queries\n",
                    kTag, line.what, ours, line.plain, plain, kBoxes, ours / plain, line.target,
                    bench_support::Find(figures, found, line.ours),
                    bench_support::Find(figures, found, "plain"), kQueries);
    }
    // Targets are only printed; missing one does not change the exit code.
    return 0;
}
