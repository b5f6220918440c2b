// A text line drawn through the real renderer (Mesa's software GL in an
// offscreen window) and read back from the window's colour target.
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/AnimationInfo.h"
#include "mesh/Material.h"
#include "mesh/XFormNode.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/FontTestSupport.h"
#include "ui/TextLine.h"
#include "ui/TextXFormNode.h"
#include "ui/TextureFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;

// The rasterizer, writing down every quad it is handed in runs.
class CQuadRecordingRasterizer : public CD3DRasterizer
{
public:
    uint32_t DrawQuads(const CQuadVertex* vertices, uint32_t count, CMaterial* material,
                       CMaterial* secondMaterial) override
    {
        const uint32_t taken = CD3DRasterizer::DrawQuads(vertices, count, material, secondMaterial);
        m_Quads.insert(m_Quads.end(), vertices, vertices + size_t(std::min(taken, count)) * 4);
        return taken;
    }
    std::vector<CQuadVertex> m_Quads;
};

bool SameQuads(const std::vector<CQuadVertex>& a, const std::vector<CQuadVertex>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CQuadVertex)) == 0);
}

class TextLineFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSettings::SetActive(&m_Settings);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "text lines", kWidth, kHeight, m_Window, m_Settings, m_Rasterizer));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
        m_Rasterizer->SetCullMode(false);
    }

    void TearDown() override
    {
        SetCurrentRenderContext(nullptr);
        m_Font.reset();
        m_Rasterizer.reset();
        m_Window.Destroy();
        CSettings::SetActive(nullptr);
    }

    // A camera at the origin looking along x: 16 pixels per unit at depth 10.
    void Draw(CTextLine& line)
    {
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(kWidth) / float(kHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Context.SetCameraAndViewport(camera, nullptr);
        m_Context.Clear(true, true, 0xFF000000);
        line.Render(m_Context, false);
        m_Context.EndPass();
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    struct Counts
    {
        int red = 0, blue = 0;
    };
    // Pixels mostly red (the text) and mostly blue (the shadow) in columns
    // x0..x1 of rows y0..y1.
    Counts Count(int32_t x0, int32_t x1, int32_t y0, int32_t y1)
    {
        Counts counts;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
            {
                const uint32_t p = Pixel(x, y);
                const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                counts.red += r > 160 && g < 80 && b < 80;
                counts.blue += b > 160 && g < 80 && r < 80;
            }
        return counts;
    }

    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CQuadRecordingRasterizer> m_Rasterizer;
    CRenderContext m_Context;
    std::unique_ptr<CTextureFont> m_Font;
};

// A line two units high at depth 10, from y = 4 (pixel 96) rightwards and
// from z = 2 (pixel 68) down to z = 0 (pixel 100).
TEST_F(TextLineFrames, InkInTheTextColourShadowAtItsOffsetNothingPastTheClip)
{
    font_test::ScopedWorkingDir dir;
    m_Font = std::make_unique<CTextureFont>();
    m_Font->BuildInto("data/fonts/DejaVu Sans_b.omf", 0, "DejaVu Sans", true, false, nullptr, 256,
                      256);
    ASSERT_NE(m_Font->GetMaterial(0), nullptr);

    CTextLine line(m_Font.get());
    CXForm placement;
    placement.SetIdentity();
    placement.orientation.row[1] = {0.0f, -2.0f, 0.0f}; // the text runs to the right on screen
    placement.orientation.row[2] = {0.0f, 0.0f, 2.0f};
    placement.position = {10.0f, 4.0f, 2.0f};
    line.SetLineTransform(placement);
    line.SetColor({1.0f, 0.0f, 0.0f});
    line.SetText("HHHHHHHH");
    ASSERT_EQ(line.GetQuadCount(), 8u);
    const int32_t right = 96 + int32_t(line.GetBuiltWidth() * 32.0f);
    ASSERT_LT(right, kWidth);

    Draw(line);
    Counts text = Count(96, right, 68, 100);
    EXPECT_GT(text.red, 200);
    EXPECT_EQ(text.blue, 0);
    EXPECT_EQ(Count(0, 90, 0, kHeight).red, 0);

    // The shadow half a line to the right and down: blue shows below the text.
    line.SetShadow(true);
    line.SetShadowColor({0.0f, 0.0f, 1.0f});
    line.SetShadowOffset({0.0f, 0.25f, -0.5f});
    Draw(line);
    EXPECT_GT(Count(104, right + 8, 100, 116).blue, 50);
    EXPECT_GT(Count(96, right, 68, 100).red, 100);
    EXPECT_EQ(Count(96, right + 8, 60, 84).blue, 0);

    // Clipped to the first 1.5 line units (48 pixels): nothing to its right.
    line.SetShadow(false);
    line.SetClipEnabled(true);
    // The rectangle is measured from the clip origin (the line's start) in
    // the line's own directions.
    line.SetClipRect({0.0f, 10.0f}, {3.0f, -10.0f});
    EXPECT_LT(line.GetQuadCount(), 8u);
    Draw(line);
    EXPECT_GT(Count(96, 142, 68, 100).red, 50);
    EXPECT_EQ(Count(146, kWidth, 0, kHeight).red, 0);
}

// After the device lost its textures a line reads its font file again; a
// font whose file is gone bad, or that never had one, keeps its own texture
// and draws on.
TEST_F(TextLineFrames, TextSurvivesLostTexturesWithoutAReadableFontFile)
{
    font_test::ScopedWorkingDir dir;
    m_Font = std::make_unique<CTextureFont>();
    m_Font->BuildInto("data/fonts/DejaVu Sans_b.omf", 0, "DejaVu Sans", true, false, nullptr, 256,
                      256);
    ASSERT_EQ(m_Font->GetFilePath(), "data/fonts/DejaVu Sans_b.omf");
    CTextLine line(m_Font.get());
    CXForm placement;
    placement.SetIdentity();
    placement.orientation.row[1] = {0.0f, -2.0f, 0.0f};
    placement.orientation.row[2] = {0.0f, 0.0f, 2.0f};
    placement.position = {10.0f, 4.0f, 2.0f};
    line.SetLineTransform(placement);
    line.SetColor({1.0f, 0.0f, 0.0f});
    line.SetText("HHHH");
    const int32_t right = 96 + int32_t(line.GetBuiltWidth() * 32.0f);

    // The file turns bad, then goes.
    std::filesystem::resize_file(dir.Path() / "data/fonts/DejaVu Sans_b.omf", 40);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "bad file" : "no file");
        m_Rasterizer->DestroyAllTextures();
        ASSERT_EQ(m_Font->GetMaterial(0)->GetDeviceTexture(), nullptr);
        Draw(line);
        EXPECT_NE(m_Font->GetMaterial(0)->GetDeviceTexture(), nullptr);
        EXPECT_GT(Count(96, right, 68, 100).red, 100);
        std::filesystem::remove(dir.Path() / "data/fonts/DejaVu Sans_b.omf");
    }

    // A font that could be saved nowhere has no path at all.
    font_test::ScopedWorkingDir unwritable;
    {
        std::ofstream file(unwritable.Path() / "data");
        file << "not a folder";
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string savedCache = cache ? cache : "";
    setenv("XDG_CACHE_HOME", (unwritable.Path() / "data" / "cache").string().c_str(), 1);
    CTextureFont homeless;
    homeless.Build(0, "DejaVu Sans", false, false, false, nullptr, 256, 256);
    if (cache)
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(homeless.GetFilePath().empty());
    CTextLine other(&homeless);
    other.SetLineTransform(placement);
    other.SetColor({1.0f, 0.0f, 0.0f});
    other.SetText("HHHH");
    m_Rasterizer->DestroyAllTextures();
    Draw(other);
    EXPECT_GT(Count(96, right, 68, 100).red, 100);
}

// A line keeps the quads it made for the next frame; whatever changes
// between two frames, the second frame hands the rasterizer the quads a new
// line set up the same way would.
TEST_F(TextLineFrames, ALineDrawnAgainAfterAChangeDrawsWhatANewLineWould)
{
    font_test::ScopedWorkingDir dir;
    m_Font = std::make_unique<CTextureFont>();
    m_Font->BuildInto("data/fonts/DejaVu Sans_b.omf", 0, "DejaVu Sans", true, false, nullptr, 256,
                      256);
    // Staggered glyphs, so that each glyph has its node.
    CAnimationInfo table;
    font_test::MakeStaggeredIdleTable(table);

    auto setUp = [&](CTextLine& line, CXFormNode& parent, bool glyphNodes)
    {
        CXForm placement;
        placement.SetIdentity();
        placement.orientation.row[1] = {0.0f, -2.0f, 0.0f};
        placement.orientation.row[2] = {0.0f, 0.0f, 2.0f};
        placement.position = {0.0f, 4.0f, 2.0f};
        CXForm at;
        at.SetIdentity();
        at.position = {10.0f, 0.0f, 0.0f};
        parent.SetLocalMatrix(at);
        line.SetParent(&parent, nullptr);
        line.SetLineTransform(placement);
        line.SetColor({1.0f, 0.0f, 0.0f});
        line.SetShadow(true);
        line.SetShadowColor({0.0f, 0.0f, 1.0f});
        line.SetShadowOffset({0.0f, 0.25f, -0.5f});
        line.SetAnimationTable(&table);
        line.SetText("HHHH");
        if (!glyphNodes)
            return;
        // One glyph stands out of the line.
        line.PlayAnimationByName("idle", 2.0f, 0.0f, 1.0f);
        CXForm raised = line.GetGlyphNodes()[1].GetLocalMatrix();
        raised.position.z += 0.25f;
        line.GetGlyphNodes()[1].SetLocalMatrix(raised);
    };
    using Change = std::function<void(CTextLine&, CXFormNode&)>;
    auto moveGlyph = [](CTextLine& line, CXFormNode&)
    {
        CXForm moved = line.GetGlyphNodes()[3].GetLocalMatrix();
        moved.position.y += 0.25f;
        line.GetGlyphNodes()[3].SetLocalMatrix(moved);
    };
    const struct
    {
        const char* name;
        bool glyphNodes;
        Change change;
    } cases[] = {
        {"colour", false,
         [](CTextLine& line, CXFormNode&) {
             line.SetColor({0.0f, 1.0f, 0.0f});
         }},
        {"alpha", true, [](CTextLine& line, CXFormNode&) { line.SetAlpha(0.5f); }},
        {"shadow colour", false,
         [](CTextLine& line, CXFormNode&) {
             line.SetShadowColor({0.0f, 1.0f, 1.0f});
         }},
        {"shadow alpha", true, [](CTextLine& line, CXFormNode&) { line.SetShadowAlpha(0.25f); }},
        {"shadow offset", false,
         [](CTextLine& line, CXFormNode&) {
             line.SetShadowOffset({0.0f, 0.5f, -0.25f});
         }},
        {"line moved", true,
         [](CTextLine& line, CXFormNode&) {
             line.SetPosition({0.0f, 3.0f, 1.0f});
         }},
        {"parent moved", true,
         [](CTextLine&, CXFormNode& parent)
         {
             CXForm at = parent.GetLocalMatrix();
             at.position.y -= 0.5f;
             parent.SetLocalMatrix(at);
         }},
        {"text", false, [](CTextLine& line, CXFormNode&) { line.SetText("HHHHH"); }},
        {"text of a line with glyph nodes", true,
         [](CTextLine& line, CXFormNode&) { line.SetText("HHH"); }},
        {"glyph moved", true, moveGlyph},
        {"glyph opacity", true,
         [](CTextLine& line, CXFormNode&) { line.GetGlyphNodes()[2].m_Opacity = 0.5f; }},
        {"glyph nodes gone", true,
         [](CTextLine& line, CXFormNode&) { line.PlayAnimation(nullptr, 0.0f, 0.0f, 1.0f); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CXFormNode keptParent;
        CTextLine kept(m_Font.get());
        setUp(kept, keptParent, c.glyphNodes);
        ASSERT_EQ(kept.GetGlyphNodes() != nullptr, c.glyphNodes);
        m_Rasterizer->m_Quads.clear();
        Draw(kept);
        const std::vector<CQuadVertex> before = m_Rasterizer->m_Quads;
        ASSERT_FALSE(before.empty());
        // Unchanged, the second frame is the first.
        m_Rasterizer->m_Quads.clear();
        Draw(kept);
        EXPECT_TRUE(SameQuads(m_Rasterizer->m_Quads, before));

        c.change(kept, keptParent);
        m_Rasterizer->m_Quads.clear();
        Draw(kept);
        const std::vector<CQuadVertex> after = m_Rasterizer->m_Quads;
        EXPECT_FALSE(SameQuads(after, before));

        CXFormNode newParent;
        CTextLine made(m_Font.get());
        setUp(made, newParent, c.glyphNodes);
        c.change(made, newParent);
        m_Rasterizer->m_Quads.clear();
        Draw(made);
        EXPECT_TRUE(SameQuads(after, m_Rasterizer->m_Quads));
    }
}
} // namespace
