#pragma once

// The scene the pixel tests of mesh drawing share: the mesh tool's textured
// quad, lit white, five units in front of a 90-degree camera over the
// 320 x 200 window. It covers 32 pixels square around the centre and shows
// its 4 x 4 checker of white and dark grey, cells 8 pixels wide.

#include "core/math/CameraView.h"
#include "core/math/XForm.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace testing_support
{
constexpr int32_t kFrameWidth = 320;
constexpr int32_t kFrameHeight = 200;

// A 90-degree camera over the frame (near 1, far 100) at the placement.
inline CCameraView FrameCamera(const CXForm& at)
{
    CCameraView camera;
    camera.m_XForm = at;
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(float(kFrameWidth) / float(kFrameHeight));
    camera.m_Near = 1.0f;
    camera.m_Far = 100.0f;
    return camera;
}

// Looking straight down at (x, y) from height h: screen right is +x, up +y.
inline CCameraView CameraLookingDown(float x, float y, float h)
{
    CXForm at;
    at.SetIdentity();
    at.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    at.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    at.orientation.row[2] = {0.0f, 1.0f, 0.0f};
    at.position = {x, y, h};
    return FrameCamera(at);
}

// A frame's colour target, 0x00RRGGBB per pixel, rows from the top.
using Frame = std::vector<uint32_t>;

inline uint32_t PixelAt(const Frame& frame, int32_t x, int32_t y)
{
    return frame[size_t(y) * kFrameWidth + size_t(x)];
}

inline int Channel(uint32_t pixel, int shift)
{
    return int(pixel >> shift & 0xFF);
}

// The largest difference of the two pixels' colour channels.
inline int Difference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    return largest;
}

// Counts the pixels of the square of half size `half` around the centre
// whose channels differ by more than `tolerance` between the two roads'
// frames, reporting the first few.
inline int CountDifferences(const Frame& software, const Frame& hardware, int32_t half,
                            int tolerance)
{
    int differing = 0;
    for (int32_t y = kFrameHeight / 2 - half; y < kFrameHeight / 2 + half; ++y)
        for (int32_t x = kFrameWidth / 2 - half; x < kFrameWidth / 2 + half; ++x)
        {
            const uint32_t s = PixelAt(software, x, y);
            const uint32_t h = PixelAt(hardware, x, y);
            if (Difference(s, h) <= tolerance)
                continue;
            ++differing;
            if (differing <= 8)
                ADD_FAILURE() << "at " << x << ", " << y << std::hex << ": software " << s
                              << ", hardware " << h;
        }
    return differing;
}

// Every colour channel within `tolerance` of `grey`.
inline bool NearGrey(uint32_t pixel, uint32_t grey, int tolerance = 16)
{
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(pixel, shift) - int(grey)) > tolerance)
            return false;
    return true;
}

// Black around the 32 pixels square at the centre, and within it cells
// 8 pixels wide that alternate between white and dark grey.
inline void ExpectCheckerAtCentre(const Frame& frame)
{
    EXPECT_EQ(PixelAt(frame, 160, 100 - 30), 0u) << "above the quad";
    EXPECT_EQ(PixelAt(frame, 160 + 30, 100), 0u) << "beside the quad";
    // Neighbouring cells along a row and a column alternate.
    const uint32_t first = PixelAt(frame, 148, 88);
    const bool firstWhite = NearGrey(first, 0xFF);
    EXPECT_TRUE(firstWhite || NearGrey(first, 0x20)) << std::hex << first;
    for (const auto& [x, y, sameAsFirst] : {std::tuple{156, 88, false}, std::tuple{148, 96, false},
                                            std::tuple{156, 96, true}, std::tuple{172, 112, true}})
    {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const uint32_t pixel = PixelAt(frame, x, y);
        EXPECT_TRUE(NearGrey(pixel, firstWhite == sameAsFirst ? 0xFF : 0x20)) << std::hex << pixel;
    }
}

// The quad, an instance of it and the render context that draws it.
struct QuadScene
{
    std::unique_ptr<CShadedMesh> Mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance Instance;
    CRenderContext Context;
};

// The rasterizer fixture with the shader cache in the test's own folder
// (meshes prepared for the hardware road compile their shaders into it).
// The two ways the hardware road draws a prepared mesh: through generated
// shaders, or through the built-in ones of a device without vertex shaders.
enum class ERoad
{
    kGenerated,
    kBuiltIn,
};

inline const char* RoadName(ERoad road)
{
    return road == ERoad::kGenerated ? "Generated" : "BuiltIn";
}

// Every case of a table on both roads, for a parameterised test.
template <class Case, size_t N>
std::vector<std::tuple<Case, ERoad>> OnBothRoads(const Case (&cases)[N])
{
    std::vector<std::tuple<Case, ERoad>> out;
    for (const Case& c : cases)
        for (ERoad road : {ERoad::kGenerated, ERoad::kBuiltIn})
            out.emplace_back(c, road);
    return out;
}

// A parameterised test's name: the case's name, then the road's.
struct CaseAndRoadName
{
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        return std::string(std::get<0>(info.param).name) + RoadName(std::get<1>(info.param));
    }
};

// The brightest and the darkest of the four checker cells around the
// centre, sampled `half` pixels from it (half a cell is 4 pixels at the
// scene's distance): two of them are white texels, two dark grey ones.
inline void CentreCells(const Frame& frame, int half, uint32_t& white, uint32_t& grey)
{
    white = 0;
    grey = 0xFFFFFFu;
    for (const auto& [dx, dy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, {1, 1}})
    {
        const uint32_t pixel = PixelAt(frame, kFrameWidth / 2 + dx * half - (dx < 0 ? 1 : 0),
                                       kFrameHeight / 2 + dy * half - (dy < 0 ? 1 : 0));
        if (Channel(pixel, 8) >= Channel(white, 8))
            white = pixel;
        if (Channel(pixel, 8) <= Channel(grey, 8))
            grey = pixel;
    }
}

class MeshFramesFixture : public RasterizerFixture
{
protected:
    // Meshes prepared after this take the road.
    void TakeRoad(ERoad road)
    {
        if (road == ERoad::kBuiltIn)
            m_Rasterizer->GetDevice()->m_Caps.VertexShaderVersion = 0;
    }
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        RasterizerFixture::SetUp();
    }
    void TearDown() override
    {
        m_Rasterizer.reset();
        RasterizerFixture::TearDown();
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }

    Frame ReadFrame()
    {
        Frame pixels(size_t(kFrameWidth) * kFrameHeight);
        const platform::GfxRect rect{0, 0, kFrameWidth, kFrameHeight};
        EXPECT_TRUE(m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(pixels.data()), kFrameWidth * 4));
        for (uint32_t& pixel : pixels)
            pixel &= 0x00FFFFFFu;
        return pixels;
    }

    // Five units in front of the centre of a quad placed at `place`.
    static CCameraView QuadCamera(const CVector3& place)
    {
        CXForm at;
        at.SetIdentity();
        at.orientation.row[0] = {0.0f, 0.0f, 1.0f};
        at.orientation.row[1] = {0.0f, 1.0f, 0.0f};
        at.orientation.row[2] = {-1.0f, 0.0f, 0.0f};
        at.position = place + CVector3{0.5f, 0.5f, -5.0f};
        return FrameCamera(at);
    }

    static void PlaceLitWhite(CMeshInstance& instance, const CVector3& place)
    {
        CXForm xform;
        xform.SetIdentity();
        xform.position = place;
        instance.SetLocalMatrix(xform);
        ASSERT_NE(instance.m_pLighting, nullptr);
        instance.m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
    }

    // Instances the scene's quad before the rasterizer starts, so that it
    // keeps its editable geometry and draws on the software road; then
    // starts the rasterizer, places the quad at `place`, lights it white and
    // points the context's camera at it. Call it inside
    // ASSERT_NO_FATAL_FAILURE.
    void StartWithSoftwareQuad(QuadScene& scene, const CVector3& place = {})
    {
        scene.Instance.Init(scene.Mesh.get(), nullptr, nullptr);
        scene.Instance.EnableVertexState(true);
        ASSERT_NO_FATAL_FAILURE(StartWindowed());
        ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(scene.Instance, place));
        scene.Context.Init(m_Rasterizer.get(), nullptr);
        scene.Context.SetCameraAndViewport(QuadCamera(place), nullptr);
        scene.Context.m_LightingTime = 1.0f;
    }

    // Draws both faces of the quad at once, inside a pass; answers what
    // DrawMeshFaces answers (0 when nothing is left pending).
    static int32_t DrawQuadFaces(QuadScene& scene)
    {
        scene.Context.BeginInstance(&scene.Instance);
        const CRenderContext::FaceRange range{0, 2};
        return scene.Context.DrawMeshFaces(&scene.Instance, &range, 1, true);
    }

    TempDir m_Dir;
};

} // namespace testing_support
