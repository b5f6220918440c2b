// The imposter set's choice of what to show over 10,000 objects: its
// best-first selection of at most 64 nodes from the tree, against a plain
// pass that scores every object's leaf the same way and keeps the best 64.
// The objects are boxes of the mesh tool spread over a 2,000-unit ground,
// seen from cameras standing on it. Printed as the ratio of the plain pass
// to the selection (target: at least 3).
#include "bench/BenchSupport.h"
#include "core/math/CameraView.h"
#include "lighting/ImposterSet.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tools/meshtool/MeshTool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_ImposterSelect";
constexpr int kObjects = 10000;
constexpr uint32_t kShown = 64;
constexpr int kCameras = 16; // each iteration selects for all of them
constexpr float kGround = 2000.0f;

using bench_support::Uniform;

struct Scene
{
    Scene()
    {
        m_Mesh = mesh_tool::BuildColouredBox({});
        m_Set = std::make_unique<CImposterSet>(kShown, 4, 8, 70.0f, 0.1f, "");
        for (int i = 0; i < kObjects; ++i)
        {
            auto instance = std::make_unique<CMeshInstance>();
            CXForm place;
            place.SetIdentity();
            place.position = {Uniform(0.0f, kGround), Uniform(0.0f, kGround), 0.0f};
            instance->Init(m_Mesh.get(), &place, nullptr);
            m_Set->AddObject(instance.get());
            m_Instances.push_back(std::move(instance));
        }
        m_Set->SetupImposters();
        for (int c = 0; c < kCameras; ++c)
        {
            CCameraView camera;
            camera.m_XForm.SetIdentity();
            camera.m_XForm.position = {Uniform(0.0f, kGround), Uniform(0.0f, kGround), 2.0f};
            camera.SetFieldOfView(1.5707964f);
            m_Cameras.push_back(camera);
        }
    }
    std::unique_ptr<CShadedMesh> m_Mesh;
    std::vector<std::unique_ptr<CMeshInstance>> m_Instances;
    std::unique_ptr<CImposterSet> m_Set;
    std::vector<CCameraView> m_Cameras;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Per camera: each run selects for all of them.
template <typename Body>
void Measure(benchmark::State& state, const char* scene, Body body)
{
    bench_support::MeasureMedian(state, "select_us", scene, "kept", body, kCameras);
}

void BM_SelectNodes(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<ImposterTreeNode*> out;
    Measure(state, "tree",
            [&]
            {
                size_t kept = 0;
                for (const CCameraView& camera : s.m_Cameras)
                {
                    s.m_Set->SelectNodes(&s.m_Set->GetTree()[0], kShown, -1.0f, nullptr, camera,
                                         out);
                    kept += out.size();
                }
                return kept;
            });
}

void BM_PlainBestLeaves(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<std::pair<float, ImposterTreeNode*>> scored;
    Measure(state, "plain",
            [&]
            {
                size_t kept = 0;
                for (const CCameraView& camera : s.m_Cameras)
                {
                    scored.clear();
                    for (const ImposterObject& object : s.m_Set->GetObjects())
                    {
                        ImposterTreeNode& leaf = s.m_Set->GetTree()[size_t(object.m_Leaf)];
                        scored.push_back({std::fabs(ImposterNodePriority(camera, leaf)), &leaf});
                    }
                    std::partial_sort(scored.begin(), scored.begin() + kShown, scored.end(),
                                      [](const auto& a, const auto& b)
                                      { return a.first > b.first; });
                    kept += kShown;
                }
                return kept;
            });
}

BENCHMARK(BM_SelectNodes);
BENCHMARK(BM_PlainBestLeaves);
} // namespace

int main(int argc, char** argv)
{
    if (!bench_support::RunBenchmarks(argc, argv, kTag))
        return 1;
    const bench_support::Figures& figures = bench_support::Recorded();
    const double tree = bench_support::Find(figures, "select_us", "tree");
    const double plain = bench_support::Find(figures, "select_us", "plain");
    std::printf("\nselection of %u from %d objects: tree %.2f us against plain %.2f us: ratio "
                "%.2f (target at least 3)\n",
                kShown, kObjects, tree, plain, plain / tree);
    return 0;
}
