// ctest-labels: threads
// A "movie" element of a mesh-tool UI mesh playing a clip through the real
// renderer on Mesa's offscreen GL, read back from the window's colour
// target. The clip comes from the movie file cache, whose reads run on
// threads of their own.

#include "assets/SourceDataSet.h"
#include "core/Settings.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MovieClips.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIManager.h"
#include "ui/MovieFileCache.h"
#include "ui/OMCachedBinkMovie.h"
#include "ui/UIMeshCarrier.h"
#include "ui/UIMovie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr int32_t kWindowWidth = 320;
constexpr int32_t kWindowHeight = 200;
constexpr uint32_t kScreenBackground = 0xFF204060u;
constexpr uint32_t kFilmRed = 0xFFFF0000u;
constexpr uint32_t kFilmGreen = 0xFF00FF00u;
// The root camera five units away shows one unit as 32 pixels: the unit
// panel at the centre covers 144..176 across and 84..116 down.
constexpr int32_t kWindowCentreX = kWindowWidth / 2;
constexpr int32_t kWindowCentreY = kWindowHeight / 2;

bool NearFilmColour(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 32)
            return false;
    return true;
}

// The real rasterizer on a device that makes textures only with sides of
// powers of two, so that a picture fills part of its texture.
class CPow2OnlyRasterizer : public CD3DRasterizer
{
public:
    int32_t CreateCustomTextureWithFormats(CTextureBitmap* bitmap, std::vector<uint32_t> formats,
                                           uint32_t width, uint32_t height, uint32_t depth,
                                           bool renderTarget, bool mipMapped, bool lockable,
                                           bool cube, bool managed) override
    {
        auto pow2 = [](uint32_t v) { return v && (v & (v - 1)) == 0; };
        if (!pow2(width) || !pow2(height))
            return -1;
        return CD3DRasterizer::CreateCustomTextureWithFormats(bitmap, std::move(formats), width,
                                                              height, depth, renderTarget,
                                                              mipMapped, lockable, cube, managed);
    }
};

class UIMovieFramesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        CSettings::SetActive(&m_Settings);
        SetWorldDataSet(&m_DataSet);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "movie box", kWindowWidth, kWindowHeight, m_Window, m_Settings, m_Rasterizer));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
        SetCurrentMovieFileCache(&m_Cache);

        mesh_tool::UIMeshDesc mesh;
        mesh.rootCamera = true;
        mesh.panels = {
            {"box", {"type=node\nID=Box", "type=movie\nID=Film\nmaterial_name=ui_box"}, 0, 0, 1}};
        const std::string path = (m_Dir.Path() / "box.mesh").string();
        ASSERT_TRUE(mesh_tool::BuildUIMesh(mesh)->SaveToFile(path.c_str(), true));
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->LoadUIMesh(path.c_str(), true);
        m_pFilm = dynamic_cast<CUIMovie*>(m_Manager->FindElementByName("Film"));
        ASSERT_NE(m_pFilm, nullptr);
        // No lights in the UI mesh: the panel shows its texture as it is.
        CMeshInstance* root = m_Manager->GetCarriers()[0]->GetMeshInstance();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->m_pLighting, nullptr);
        root->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
    }
    void TearDown() override
    {
        m_Manager.reset();
        SetCurrentMovieFileCache(nullptr);
        SetCurrentRenderContext(nullptr);
        m_Rasterizer.reset();
        m_Window.Destroy();
        SetWorldDataSet(nullptr);
        CSettings::SetActive(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }

    // One tick of the UI, then a frame: the target cleared, the UI drawn.
    void TickAndDraw(float seconds)
    {
        m_Manager->Tick(seconds);
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Context.Clear(true, true, kScreenBackground);
        m_Context.EndPass();
        m_Manager->Render(m_Context);
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    // The centre and the four corners of the panel show the colour.
    void ExpectPanel(uint32_t colour)
    {
        for (const auto& [x, y] : {std::pair{kWindowCentreX, kWindowCentreY},
                                   {146, 86},
                                   {174, 86},
                                   {146, 114},
                                   {174, 114}})
            EXPECT_TRUE(NearFilmColour(Pixel(x, y), colour))
                << x << "," << y << ": " << std::hex << Pixel(x, y);
    }

    testing_support::TempDir m_Dir;
    testing_support::LogCapture m_Log;
    CSourceDataSet m_DataSet;
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CPow2OnlyRasterizer> m_Rasterizer;
    CRenderContext m_Context;
    CMovieFileCache m_Cache;
    std::unique_ptr<C3DUIManager> m_Manager;
    CUIMovie* m_pFilm = nullptr;
};

// A red frame, then green ones at 10 frames a second: red after the first
// tick, green once the second frame is due. The 60 x 40 picture sits in a
// 64 x 64 texture, of which the panel shows the picture alone.
TEST_F(UIMovieFramesTest, TheMovieBoxShowsTheDueFrame)
{
    testing_support::ManualClock time;
    testing_support::ScopedClock scoped(&time);
    const auto clip = testing_support::WriteSolidClip(platform::MovieCodec::Ffv1, 60, 40,
                                                      {kFilmRed, kFilmGreen, kFilmGreen}, 10);
    ASSERT_FALSE(clip.empty());
    const std::string path = (m_Dir.Path() / "box.bik").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));

    auto* movie = new OMCachedBinkMovie;
    m_pFilm->SetMovie(movie);
    ASSERT_TRUE(m_pFilm->OpenMovie(path.c_str()));
    ASSERT_EQ(movie->GetTextureWidth(), 64u);
    ASSERT_EQ(movie->GetTextureHeight(), 64u);
    movie->Play(false);

    ASSERT_NO_FATAL_FAILURE(TickAndDraw(1.0f / 60.0f));
    ExpectPanel(kFilmRed);
    EXPECT_TRUE(NearFilmColour(Pixel(kWindowCentreX + 20, kWindowCentreY), kScreenBackground))
        << std::hex << Pixel(kWindowCentreX + 20, kWindowCentreY);

    time.Advance(50);
    ASSERT_NO_FATAL_FAILURE(TickAndDraw(0.05f));
    ExpectPanel(kFilmRed);

    time.Advance(50); // frame 2 is due at 0.1 s
    ASSERT_NO_FATAL_FAILURE(TickAndDraw(0.05f));
    ExpectPanel(kFilmGreen);
}
} // namespace
