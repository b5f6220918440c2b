// Text lines per frame through the renderer: 100 lines of 40 glyphs drawn by
// CTextLine (plain, and with a glyph node per glyph), against the same quads
// handed to CRenderContext::DrawQuad directly. Run again under Mesa's no-op
// driver, and printed as ratios to the direct road.
#include "bench/BenchSupport.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/AnimationInfo.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/TextLine.h"
#include "ui/TextureFont.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// Times a whole frame of text on the wall clock along three roads: ready-made quads, plain text
// lines, and lines with a glyph node per glyph. Each benchmark calls Run, which builds its own
// Scene, copies the lines' quads, and then times frames through Scene::Frame. The median is
// recorded as frame_ms under the road's name, and PrintRatios looks it up by that same name, so
// the names must agree. A Scene makes its settings and render context the current ones for the
// program, so one must be gone before the next is built.
constexpr const char* kTag = "bench_TextLines";
constexpr int kLines = 100;
constexpr int kFrames = 60;

// If the window or device fails, the constructor returns early with ready still false and no lines
// built, so callers must test ready before drawing. The font and table are declared before the
// lines that receive their addresses, and so outlive them.
struct Scene
{
    CSettings settings;
    platform::Window window;
    std::unique_ptr<CD3DRasterizer> rasterizer;
    CRenderContext context;
    CTextureFont font;
    CAnimationInfo table;
    std::vector<std::unique_ptr<CTextLine>> lines;
    CCameraView camera;
    bool ready = false;

    explicit Scene(bool glyphNodes)
    {
        CSettings::SetActive(&settings);
        platform::WindowDesc desc;
        desc.title = "text lines";
        desc.width = 320;
        desc.height = 200;
        if (!window.Create(desc, platform::DefaultWindowProcedure))
            return;
        // Set before Init, which receives these options by address; the size matches the window's,
        // and 320 / 200 gives the camera's aspect ratio of 1.6.
        settings.m_RenderOptions.m_bFullScreen = 0;
        settings.m_RenderOptions.m_Width = 320;
        settings.m_RenderOptions.m_Height = 200;
        rasterizer = std::make_unique<CD3DRasterizer>();
        if (!rasterizer->Init(&window, &settings.m_RenderOptions, false, true, nullptr))
            return;
        context.Init(rasterizer.get(), nullptr);
        SetCurrentRenderContext(&context);
        rasterizer->SetCullMode(false);
        font.Build(0, "DejaVu Sans", false, false, false, nullptr, 512, 512);
        // The sequence takes two records, a header carrying the name and then a stagger step. They
        // must be filled before the loop below, where lines start it by name.
        table.SetCount(2);
        std::strcpy(table.m_Records[0].m_Name, "Idle");
        table.m_Records[0].m_Kind = CAnimationSequence::kKindHeader;
        table.m_Records[0].m_Extra = 1;
        table.m_Records[0].m_Duration = 1.0f;
        table.m_Records[1].m_Kind = CAnimationSequence::kKindStagger;
        table.m_Records[1].m_Rate = 0.05f;
        for (int i = 0; i < kLines; ++i)
        {
            auto line = std::make_unique<CTextLine>(&font);
            CXForm placement;
            placement.SetIdentity();
            // Together with the next row this scales the text by 0.3 and negates one axis. That
            // mirrors the quads and so reverses their winding.
            placement.orientation.row[1] = {0.0f, -0.3f, 0.0f};
            placement.orientation.row[2] = {0.0f, 0.0f, 0.3f};
            // Lines step down by 0.12, from z = 6.0 for the first to 6.0 - 0.12 * 99 = -5.88 for
            // the last.
            placement.position = {10.0f, 6.0f, 6.0f - 0.12f * float(i)};
            line->SetLineTransform(placement);
            line->SetShadow(true);
            // The sentence stops short on purpose: it is exactly 40 characters, spaces included,
            // which is the count the headline prints.
            line->SetText("The quick brown fox jumps over a lazy do");
            if (glyphNodes)
            {
                line->SetAnimationTable(&table);
                line->PlayAnimationByName("Idle", 0.0f, 0.0f, 1.0f);
            }
            lines.push_back(std::move(line));
        }
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(1.6f);
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        ready = true;
    }
    // Tears down in reverse order of use: the lines go while the font and table still live, and
    // the rasterizer goes before the window it was initialised with.
    ~Scene()
    {
        SetCurrentRenderContext(nullptr);
        lines.clear();
        rasterizer.reset();
        window.Destroy();
        CSettings::SetActive(nullptr);
    }

    // Runs one pass around the given draw and returns its wall-clock seconds, presenting included.
    // The clear and the present are thus part of each road's figure, and the ratios compare whole
    // frames rather than drawing alone.
    template <typename Draw>
    double Frame(Draw draw)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!context.BeginPass(nullptr, nullptr, true))
            return 0.0;
        context.SetCameraAndViewport(camera, nullptr);
        context.Clear(true, true, 0xFF000000);
        draw();
        context.EndPass();
        rasterizer->Present();
        return bench_support::Seconds(std::chrono::steady_clock::now() - start);
    }
};

// The direct road: each line's shadow and text quads, already coloured, in
// the line's two transforms, with the same materials.
void DrawDirect(Scene& scene, std::vector<std::vector<CQuadVertex>>& coloured)
{
    CMaterial* material = scene.font.GetMaterial(0);
    for (size_t i = 0; i < scene.lines.size(); ++i)
    {
        const CTextLine& line = *scene.lines[i];
        CXForm transform = line.GetLineTransform();
        // Pass 0 is the shadow, shifted by an offset turned into the line's own frame; pass 1 goes
        // back to the unshifted transform. The shadow comes first so that the text is drawn after
        // it.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 0)
                transform.position =
                    transform.position + transform.RotateVector({-0.0001f, 0.08f, -0.04f});
            else
                transform = line.GetLineTransform();
            scene.context.SetWorldTransform(&transform);
            // A quad is four consecutive vertices, so the index moves by 4 and the bound keeps a
            // DrawQuad from starting on fewer than four.
            for (size_t q = 0; q + 4 <= coloured[i].size(); q += 4)
                scene.context.DrawQuad(&coloured[i][q], material, nullptr, true);
        }
    }
    // Leaves no line's transform set for whatever is drawn next.
    scene.context.SetWorldTransform(nullptr);
}

// Road 0 draws the copied quads, 1 the plain lines, and 2 the lines with glyph nodes. Building the
// scene and copying the quads happen before the loop, outside the timed frames.
void Run(benchmark::State& state, const char* name, int road)
{
    Scene scene(road == 2);
    std::vector<std::vector<CQuadVertex>> coloured;
    for (const auto& line : scene.lines)
    {
        // Copied once up front, so the direct road pays nothing for layout or colouring while it
        // is timed. The copies are made opaque white and serve for both the shadow and the text
        // pass.
        coloured.emplace_back(line->GetQuads(), line->GetQuads() + line->GetQuadCount() * 4);
        for (CQuadVertex& v : coloured.back())
            v.color = 0xFFFFFFFFu;
    }
    std::vector<double> times;
    for (auto _ : state)
    {
        if (!scene.ready)
        {
            state.SkipWithError("no device");
            break;
        }
        if (road == 0)
            times.push_back(scene.Frame([&] { DrawDirect(scene, coloured); }));
        else
            times.push_back(scene.Frame(
                [&]
                {
                    for (auto& line : scene.lines)
                    {
                        // The tick belongs to the line's cost, so it is timed with the drawing.
                        // Over 60 frames the steps add up to 1.0, the duration given in the
                        // animation header.
                        line->Tick(1.0f / 60.0f);
                        line->Render(scene.context, false);
                    }
                }));
    }
    // The samples are in seconds; the factor turns the median into milliseconds.
    const double median = bench_support::Median(times) * 1e3;
    bench_support::Record("frame_ms", name, median);
    state.counters["frame_ms"] = median;
}

void BM_DrawQuadDirect(benchmark::State& state)
{
    Run(state, "direct", 0);
}
void BM_TextLines(benchmark::State& state)
{
    Run(state, "lines", 1);
}
void BM_TextLinesGlyphNodes(benchmark::State& state)
{
    Run(state, "glyph_nodes", 2);
}
// A fixed iteration count gives each road the same 60 samples for its median.
BENCHMARK(BM_DrawQuadDirect)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_TextLines)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(BM_TextLinesGlyphNodes)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

// Prints each text road over the direct one: 1.2 ms against 0.8 ms shows as 1.50, and 1.00 would
// mean that the text line adds nothing.
void PrintRatios(const char* driver, const bench_support::Figures& figures)
{
    const double direct = bench_support::Find(figures, "frame_ms", "direct");
    for (const char* scene : {"lines", "glyph_nodes"})
    {
        const double value = bench_support::Find(figures, "frame_ms", scene);
        std::printf("  %-15s %-12s %8.3f ms against DrawQuad %8.3f ms: ratio %.2f\n", driver, scene,
                    value, direct, value / direct);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // The generated font is kept in a scratch folder, never in the tree.
    return bench_support::RunGLBenchmarks(
        argc, argv,
        {.tag = kTag,
         .scratch = true,
         .headline = "median frame of " + std::to_string(kLines) +
                     " lines of 40 glyphs, text line against DrawQuad of the same quads",
         .row = PrintRatios});
}
