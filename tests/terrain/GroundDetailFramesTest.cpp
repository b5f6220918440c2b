// Grass drawn on Mesa's software GL through the renderer's own batches:
// red quads over flat ground near a camera looking across it, nothing
// beyond the fade, and the window refilled around the camera's new place.
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "render/RenderContext.h"
#include "terrain/GroundDetail.h"
#include "terrain/PatchGroup.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using testing_support::Frame;
using testing_support::PixelAt;

namespace
{
constexpr float kEyeHeight = 1.5f;
// Pitched down by 20 degrees, the 90-degree camera sees the ground at these
// distances along its rows: row 199 at 1.2, row 100 at 4.1, row 77 at 7.2
// (the fade's end), row 63 at 12 (the window's edge).
constexpr float kPitch = 20.0f * 3.14159265f / 180.0f;

// At (x, y, kEyeHeight) looking along +x, pitched down.
CCameraView CameraAcross(float x, float y)
{
    CXForm at;
    at.SetIdentity();
    const float c = std::cos(kPitch), s = std::sin(kPitch);
    at.orientation.row[0] = {c, 0.0f, -s};
    at.orientation.row[1] = {0.0f, 1.0f, 0.0f};
    at.orientation.row[2] = {s, 0.0f, c};
    at.position = {x, y, kEyeHeight};
    return testing_support::FrameCamera(at);
}

bool Red(uint32_t pixel)
{
    return testing_support::Channel(pixel, 16) > 0xC0 &&
           testing_support::Channel(pixel, 8) < 0x40 && testing_support::Channel(pixel, 0) < 0x40;
}

// The share of red pixels in rows [top, bottom).
float RedShare(const Frame& frame, int32_t top, int32_t bottom)
{
    int32_t red = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < testing_support::kFrameWidth; ++x)
            red += Red(PixelAt(frame, x, y));
    return float(red) / float((bottom - top) * testing_support::kFrameWidth);
}

// Grass of one red object over a flat 48 x 48 terrain of ground type 0:
// 6 x 6 sections of 4 units (a window 24 wide), quads 0.3 to 0.4 tall,
// faded out from 4.8 to 7.2 units from the camera.
class GroundDetailFrames : public testing_support::MeshFramesFixture
{
protected:
    void SetUp() override
    {
        MeshFramesFixture::SetUp();
        m_Manager.RegisterBasicTypes();
        m_pDef = GetGroundDetailConstDef(m_Manager);
        m_pTerrain = terrain_test::MakeGroup(16, 16, terrain_test::Flat);
        m_Types.Resize(16, 16);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                m_Types.SetSquareType(x, y, 0, false, false);
        for (int32_t j = 0; j < m_Types.GetLatticeRows(); ++j)
            for (int32_t i = 0; i < m_Types.GetLatticeColumns(); ++i)
                m_Types.SetLatticePoint(i, j, {128, 128, 128, 255});
        // A red blade with clear sides, as grass art is: the alpha test cuts
        // the sides away, and the fade through it.
        std::vector<uint32_t> pixels(16 * 16, 0x00000000u);
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 2; x < 14; ++x)
                pixels[y * 16 + x] = 0xFFFF0000u;
        auto* art = new CMaterial;
        art->InitFromPixels(pixels.data(), 4, 16, 16, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                            "art/red.tga");
        m_DataSet.AddObject(art, false);
        m_DataSet.RegisterReferenceName(art, "art/red.tga");
    }

    std::unique_ptr<CGroundDetail> MakeGrass()
    {
        const char* text = "GroundDetailConst =\n{\n"
                           "\tDetailObjects =\n\t{\n\t\tNumElements = 1\n\t\tElem0 =\n\t\t{\n"
                           "\t\t\tName = \"Red\"\n\t\t\tSourceTexture = \"art/red.tga\"\n"
                           "\t\t\tMinSize = 0.3\n\t\t\tMaxSize = 0.4\n\t\t}\n\t}\n"
                           "\tDetailMapping =\n\t{\n\t\tNumElements = 1\n\t\tElem0 =\n\t\t{\n"
                           "\t\t\tDensity = 5\n\t\t\tObjectEntries =\n\t\t\t{\n"
                           "\t\t\t\tNumElements = 1\n\t\t\t\tElem0 =\n\t\t\t\t{\n"
                           "\t\t\t\t\tObjectType = 0\n\t\t\t\t\tPercent = 1\n"
                           "\t\t\t\t\tSizeScalar = 1\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n"
                           "\tSectionSize = 4\n\tNumSectionsPerSideHighDetail = 6\n"
                           "\tNumSectionsPerSideLowDetail = 6\n\tMaxQuadsHighDetail = 200\n"
                           "\tMaxQuadsLowDetail = 200\n\tTextureSize = 64\n\tPackedEntriesX = 1\n"
                           "\tPackedEntriesY = 1\n\tFadePercentBegin = 0.4\n"
                           "\tFadePercentEnd = 0.6\n\tHardEdgeThreshold = 128\n}\n";
        void* value = m_Manager.ParseParameterText(m_pDef, text, false);
        EXPECT_NE(value, nullptr);
        const std::string name = (m_Dir.Path() / "Meadow.ini").string();
        return std::make_unique<CGroundDetail>(*m_pDef, value, m_Rasterizer.get(), name.c_str());
    }

    Frame Draw(CRenderContext& context, CGroundDetail& grass, const CCameraView& camera)
    {
        context.SetCameraAndViewport(camera, nullptr);
        grass.PrepareForRender(&context, camera.m_XForm.position, nullptr, *m_pTerrain, &m_Types);
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000u);
        // As the level draws it with its terrain.
        EXPECT_TRUE(context.RenderInstance(&grass, CRenderContext::kRenderDirect |
                                                       CRenderContext::kRenderSortAlphaFaces));
        context.FlushRenderLists();
        Frame frame = ReadFrame();
        context.EndPass();
        return frame;
    }

    CParamManager m_Manager;
    CMultiParamDef* m_pDef = nullptr;
    CSourceDataSet m_DataSet;
    std::unique_ptr<CPatchGroup> m_pTerrain;
    CTerrainTypeGrid m_Types;
};
} // namespace

TEST_F(GroundDetailFrames, RedNearTheCameraNothingBeyondTheFadeAndFollowsAWholeWindowMove)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    auto grass = MakeGrass();
    ASSERT_FALSE(grass->IsInert());
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);

    // The first window's origin cell is (0, 0), where the window starts;
    // its batches get their buffers only as the first frame begins. The
    // second place is a whole window along y.
    for (const CVector3 at : {CVector3{12.0f, 12.0f, 0.0f}, CVector3{12.0f, 36.0f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << "camera at " << at.x << ", " << at.y);
        const Frame frame = Draw(context, *grass, CameraAcross(at.x, at.y));
        // Every section of the window was filled around the camera, grass
        // beyond the fade's end among it.
        EXPECT_EQ(grass->GetRefilledSections().size(), 36u);
        int32_t beyondFade = 0;
        for (uint32_t i = 0; i < 36; ++i)
        {
            EXPECT_GT(grass->GetSection(i).m_QuadCount, 100u) << i;
            for (const CVector3& p : grass->GetSection(i).m_GroundPoints)
            {
                EXPECT_LT(std::fabs(p.y - at.y), 12.5f);
                beyondFade += p.x > at.x + 8.0f && std::fabs(p.y - at.y) < 3.0f;
            }
        }
        EXPECT_GT(beyondFade, 50);

        EXPECT_GT(RedShare(frame, 150, 200), 0.5f) << "near the camera";
        EXPECT_EQ(RedShare(frame, 55, 70), 0.0f) << "beyond the fade's end";
        EXPECT_EQ(RedShare(frame, 0, 40), 0.0f) << "above the horizon";
    }

    // The terrain's baked light colours the blades: at half the light they
    // draw at half their red.
    for (int32_t j = 0; j < m_Types.GetLatticeRows(); ++j)
        for (int32_t i = 0; i < m_Types.GetLatticeColumns(); ++i)
            m_Types.SetLatticePoint(i, j, {64, 64, 64, 255});
    const Frame dim = Draw(context, *grass, CameraAcross(12.0f, 12.0f));
    int32_t halfRed = 0;
    for (int32_t y = 150; y < testing_support::kFrameHeight; ++y)
        for (int32_t x = 0; x < testing_support::kFrameWidth; ++x)
        {
            const uint32_t pixel = PixelAt(dim, x, y);
            halfRed += std::abs(testing_support::Channel(pixel, 16) - 0x80) < 0x18 &&
                       testing_support::Channel(pixel, 8) < 0x10 &&
                       testing_support::Channel(pixel, 0) < 0x10;
        }
    EXPECT_GT(halfRed, 50 * testing_support::kFrameWidth / 2);
}
