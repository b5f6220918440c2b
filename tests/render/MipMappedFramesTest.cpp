// A 64 x 64 one-texel checkerboard drawn at an eighth of its size with mip
// filtering on, on Mesa's software GL: the texture's levels carry the
// windowed-sinc means of the squared colours, so the quad shows grey 180
// (the square root of a half), where a box filter of the bytes would show
// 128.
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct CheckerRelease
{
    void operator()(CMaterial* material) const { material->Release(); }
};

class MipMappedFrames : public testing_support::MeshFramesFixture
{
};
} // namespace

TEST_F(MipMappedFrames, AnEighthSizedCheckerboardShowsTheLinearGrey)
{
    std::vector<uint32_t> pixels(64 * 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            pixels[y * 64 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    std::unique_ptr<CMaterial, CheckerRelease> checker(new CMaterial);
    checker->InitFromPixels(pixels.data(), 4, 64, 64, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                            CTextureBitmap::kHasMipLevels, "checker_64");
    checker->SetBlendState(0x100, 0x40, 0, false);
    ASSERT_NE(checker->GetTextureBitmap(), nullptr);
    ASSERT_EQ(checker->GetTextureBitmap()->GetLevelCount(), 7u);
    EXPECT_EQ(checker->GetTextureBitmap()->GetTexel(3, 3, 3).GetWord(), 0xFFB4B4B4u);

    // The context comes with the software quad's scene; the quad drawn is
    // prepared for the hardware road.
    testing_support::QuadScene scene;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(scene));
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    instance.SetMaterialOverride(0, checker.get(), false);
    ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(instance, {}));

    // Four times as far as the usual five units: the unit quad covers 8 of
    // the frame's pixels, an eighth of the texture's 64 texels.
    CCameraView camera = QuadCamera({});
    camera.m_XForm.position.z = -20.0f;
    scene.Context.SetCameraAndViewport(camera, nullptr);
    ASSERT_TRUE(scene.Context.BeginPass(nullptr, nullptr, true));
    scene.Context.Clear(true, true, 0xFF000000);
    scene.Context.SubmitMeshInstance(&instance);
    const testing_support::Frame frame = ReadFrame();
    scene.Context.EndPass();

    const uint32_t centre = testing_support::PixelAt(frame, 160, 100);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(testing_support::Channel(centre, shift), 180, 6) << std::hex << centre;
}
