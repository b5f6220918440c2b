// A frame of a 3D UI of 200 elements through the UI manager (tick, one
// input event, drawing) against submitting the same mesh instances to the
// render context directly, with the same pass around them. The ratio is the
// manager's cost over the drawing it cannot avoid; the program runs again
// under Mesa's no-op driver, where the CPU work is all there is.

#include "bench/BenchSupport.h"
#include "core/InputEvent.h"
#include "core/Settings.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIManager.h"
#include "ui/UIMeshCarrier.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

using bench_support::Median;
using bench_support::UnderNoopDriver;

namespace
{
// Compares the CPU time of a UI manager frame with that of submitting the manager's own mesh
// instances by hand. Scene::Create builds a board of quads, lets the manager create elements from
// it, and collects the resulting instance tree, so both roads draw the same objects through the
// same camera. The benchmark warms both up, times them in turn within each iteration, and records
// medians and their ratio, which main's row callback prints. Create must succeed before a frame is
// run, and Destroy must follow even when it fails.
constexpr const char* kTag = "bench_UIManager";
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kElements = kColumns * kRows;
constexpr int kFrames = 200;
constexpr uint32_t kBackground = 0xFF102030u;

// Counts only the time the calling thread spends on a processor, so waiting and other programs'
// load stay out; work done on other threads is not counted either. For example, 2 s and
// 500,000,000 ns give 2.5.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A grid of small quads, each a "node" element, seen by the root camera.
std::unique_ptr<CShadedMesh> BuildBoard()
{
    mesh_tool::UIMeshDesc desc;
    desc.rootCamera = true;
    for (int i = 0; i < kElements; ++i)
    {
        // Element 21 falls in column 1, row 1, so it sits at y = 4.25, z = 1.75. The whole grid is
        // centred, running from 4.75 to -4.75 in y and from 2.25 to -2.25 in z.
        const int column = i % kColumns;
        const int row = i / kColumns;
        mesh_tool::UIPanel panel;
        panel.name = "n" + std::to_string(i);
        // The ID follows the index, so no two elements share one.
        panel.texts = {"type=node\nID=" + panel.name};
        panel.y = 4.75f - float(column) * 0.5f;
        panel.z = 2.25f - float(row) * 0.5f;
        panel.size = 0.4f;
        // The largest product, 199 * 0x010305 = 0xC958E3, still fits in the low 24 bits, so the
        // colours differ and never disturb the opaque alpha.
        panel.colour = 0xFF000000u | uint32_t(i * 0x010305);
        desc.panels.push_back(panel);
    }
    return mesh_tool::BuildUIMesh(desc);
}

// Walks the tree depth first and lists a parent before its children, the root included; empty
// child slots are skipped. The pointers are borrowed, so the list is good only while the instance
// tree lives.
void CollectNodes(CMeshInstance& node, std::vector<CMeshInstance*>& out)
{
    out.push_back(&node);
    for (const CMeshInstance::ChildEntry& entry : node.m_Children)
        if (entry.m_pInstance)
            CollectNodes(*entry.m_pInstance, out);
}

struct Scene
{
    CSettings Settings;
    platform::Window Window;
    std::unique_ptr<CD3DRasterizer> Rasterizer;
    std::unique_ptr<CRenderContext> Context;
    std::unique_ptr<CShadedMesh> Mesh;
    std::unique_ptr<C3DUIManager> Manager;
    std::vector<CMeshInstance*> Nodes;

    // Stops at the first step that fails and leaves the scene partly built for Destroy to take
    // down.
    bool Create()
    {
        CSettings::SetActive(&Settings);
        platform::WindowDesc desc;
        desc.title = "ui";
        desc.width = int(kWidth);
        desc.height = int(kHeight);
        if (!Window.Create(desc, platform::DefaultWindowProcedure))
            return false;
        Settings.m_RenderOptions.m_bFullScreen = 0;
        Settings.m_RenderOptions.m_Width = kWidth;
        Settings.m_RenderOptions.m_Height = kHeight;
        Rasterizer = std::make_unique<CD3DRasterizer>();
        if (!Rasterizer->Init(&Window, &Settings.m_RenderOptions, false, true, nullptr))
            return false;
        Context = std::make_unique<CRenderContext>();
        Context->Init(Rasterizer.get(), nullptr);
        SetCurrentRenderContext(Context.get());

        Mesh = BuildBoard();
        Mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
        Manager = std::make_unique<C3DUIManager>();
        Manager->InitializeFromMesh(Mesh.get(), true, nullptr);
        CMeshInstance* root =
            Manager->GetCarriers().empty() ? nullptr : Manager->GetCarriers()[0]->GetMeshInstance();
        // An exact count shows that the board turned into 200 elements, without which the
        // per-frame figure would describe some other load. The camera is required because
        // DirectFrame dereferences it.
        if (!root || Manager->GetElementCount() != kElements || !Manager->GetCamera())
            return false;
        // Changes the shared instance tree itself, so both roads draw with the same full ambient
        // light.
        if (root->m_pLighting)
            root->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
        CollectNodes(*root, Nodes);
        return true;
    }

    // The manager goes before the mesh it was initialised from, and the context stops being
    // current before it is freed, ahead of its rasterizer and window. Resetting an empty pointer
    // does nothing, so members that Create never reached are no trouble. Nodes keeps its old
    // pointers and must not be used afterwards.
    void Destroy()
    {
        Manager.reset();
        Mesh.reset();
        SetCurrentRenderContext(nullptr);
        Context.reset();
        Rasterizer.reset();
        Window.Destroy();
        CSettings::SetActive(nullptr);
    }

    // Runs as a complete pass of its own at the start of both kinds of frame, so its cost weighs
    // equally on the two.
    void Clear()
    {
        if (Context->BeginPass(nullptr, nullptr, true))
        {
            Context->Clear(true, true, kBackground);
            Context->EndPass();
        }
    }

    // The order is tick, input, draw, with one event handed over per frame so that command
    // handling is part of the measured cost. Neither this nor DirectFrame calls Present itself.
    void UIFrame()
    {
        Clear();
        CInputEvent event;
        event.m_Control = 10;
        Manager->Tick(1.0f / 60.0f);
        Manager->ProcessSingleCommand(event);
        Manager->Render(*Context);
    }

    // The same instances, camera and pass without the manager.
    void DirectFrame()
    {
        Clear();
        // Borrows the manager's camera, so the manager must stay alive even for the direct road.
        Context->SetCameraAndViewport(*Manager->GetCamera(), nullptr);
        if (!Context->BeginPass(nullptr, nullptr, true))
            return;
        Context->Clear(true, false, 0);
        for (CMeshInstance* node : Nodes)
            Context->SubmitMeshInstance(node);
        // The submitted instances are flushed while the pass is still open.
        Context->FlushRenderLists();
        Context->EndPass();
    }
};

void BM_UIManagerFrame(benchmark::State& state)
{
    const char* driver = UnderNoopDriver() ? "no-op driver" : "drawing driver";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        state.SkipWithError("no SDL video");
        return;
    }
    Scene scene;
    if (!scene.Create())
    {
        state.SkipWithError("the scene did not start");
        // Scene has no destructor of its own, so each way out after Create must call this;
        // otherwise the current context and active settings would go on pointing into a dead
        // scene.
        scene.Destroy();
        return;
    }
    // Untimed rounds of both roads, so that work done only on first use does not land in the
    // samples.
    for (int i = 0; i < 3; ++i)
    {
        scene.UIFrame();
        scene.DirectFrame();
    }
    std::vector<double> ui, direct;
    for (auto _ : state)
    {
        // Both roads run in the same iteration, so a drift in machine speed touches their samples
        // alike.
        double start = ThreadCpuSeconds();
        scene.UIFrame();
        ui.push_back(ThreadCpuSeconds() - start);
        start = ThreadCpuSeconds();
        scene.DirectFrame();
        direct.push_back(ThreadCpuSeconds() - start);
    }
    const double uiUs = Median(ui) * 1e6;
    const double directUs = Median(direct) * 1e6;
    // 300 us against 200 us gives 1.50; a direct median of zero gives 0.0 instead of a division by
    // zero.
    const double ratio = directUs > 0.0 ? uiUs / directUs : 0.0;
    bench_support::Record("ui_us", "frame", uiUs);
    bench_support::Record("direct_us", "frame", directUs);
    bench_support::Record("ratio", "frame", ratio);
    state.counters["ui_us"] = uiUs;
    state.counters["direct_us"] = directUs;
    state.counters["ratio"] = ratio;
    std::printf("%s (%s): CPU time of a frame of %d elements: UI manager %.1f us, direct "
                "submission %.1f us, ratio %.2f (medians of %zu frames)\n",
                kTag, driver, kElements, uiUs, directUs, ratio, ui.size());
    scene.Destroy();
}
// The library's own time per iteration covers both roads together; the separate figures are in the
// counters.
BENCHMARK(BM_UIManagerFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
} // namespace

int main(int argc, char** argv)
{
    // Compiled programs go to a scratch folder, never the user's cache.
    return bench_support::RunGLBenchmarks(
        argc, argv,
        {.tag = kTag,
         .scratch = true,
         .headline = "CPU time of a frame of " + std::to_string(kElements) +
                     " elements, UI manager against direct submission",
         .row = [](const char* driver, const bench_support::Figures& figures)
         {
             // Reads back the figures under the names used when recording; the ratio is the
             // recorded one, not worked out again.
             std::printf("  %-15s %10.1fus %10.1fus %7.2fx\n", driver,
                         bench_support::Find(figures, "ui_us", "frame"),
                         bench_support::Find(figures, "direct_us", "frame"),
                         bench_support::Find(figures, "ratio", "frame"));
         }});
}
