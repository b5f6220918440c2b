// A cube floating over a 20 m ground under a light shining straight down,
// drawn on Mesa's software GL with the shadow manager running: the shadow
// must darken the ground below the cube, by no more than the shadow colour,
// and nothing else. Once with the meshes and the hardware layers on the
// device's shaders, once with vertex processing forced onto the processor
// (layers cut there).
#include "core/math/BoundedObject.h"
#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "level/visibility/Octree.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/MeshLayer.h"
#include "lighting/ObjectLighting.h"
#include "lighting/ShadowManager.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FixedTextureCache.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/render/TestLightSource.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testing_support::Channel;
using testing_support::Frame;
using testing_support::PixelAt;

namespace
{
// Lists the faces of the given instances in any box, as the physics world
// lists its objects' triangles.
class CInstanceFaces : public IShadowReceiverSource
{
public:
    void CollectReceiverFaces(const CBox& /*box*/, uint32_t /*mask*/,
                              std::vector<Face>& out) override
    {
        for (CMeshInstance* instance : m_Instances)
        {
            const int32_t count = instance->m_pSourceMesh->m_pGeometry->GetFaceCount();
            for (int32_t face = 0; face < count; ++face)
                out.push_back({instance, nullptr, uint32_t(face), false});
        }
    }
    std::vector<CMeshInstance*> m_Instances;
};

// A bounded object drawing an instance, as the level registers its objects.
struct PlacedMesh
{
    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance instance;
    CBoundedObject object;
};

class ShadowFrames : public testing_support::MeshFramesFixture,
                     public testing::WithParamInterface<bool>
{
protected:
    void Place(PlacedMesh& placed, mesh_tool::EShape shape, const CXForm& xform)
    {
        placed.mesh = mesh_tool::BuildShape(shape);
        placed.mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
        placed.instance.Init(placed.mesh.get(), nullptr, nullptr);
        placed.instance.SetLocalMatrix(xform);
        ASSERT_NE(placed.instance.m_pLighting, nullptr);
        placed.instance.m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
        placed.object.SetOwner(&placed.instance);
        CBox bounds;
        placed.mesh->m_BoundingBox.TransformToWorld(placed.instance.GetWorldXForm(), bounds);
        placed.object.SetBounds(bounds);
        placed.object.SetFlags(kBoundedRenderable);
    }

    Frame Draw(CRenderContext& context, const std::vector<CMeshInstance*>& instances)
    {
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000u);
        for (CMeshInstance* instance : instances)
            context.SubmitMeshInstance(instance);
        context.FlushRenderLists();
        Frame frame = ReadFrame();
        context.EndPass();
        return frame;
    }

    static uint32_t At(const Frame& frame, const CCameraView& camera, const CVector3& point)
    {
        const CVector3 screen = camera.ProjectToScreen(point, float(testing_support::kFrameWidth),
                                                       float(testing_support::kFrameHeight));
        return PixelAt(frame, int32_t(screen.x), int32_t(screen.y));
    }
};

TEST_P(ShadowFrames, TheCubeDarkensTheGroundBelowItAndNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    if (GetParam())
        m_Rasterizer->ForceSoftwareVertexProcessing(true);

    // The render context and the octree outlive the environment, as the
    // world's do a level's: its shadow manager releases the shadows'
    // textures through the context when it goes.
    CRenderContext context;
    COctree octree;
    CEnvironmentContext environment;
    environment.CreateEnvironment(false);
    octree.CreateRoot({{-64.0f, -64.0f, -64.0f}, {64.0f, 64.0f, 64.0f}});
    environment.m_SpatialHierarchy = &octree;
    context.Init(m_Rasterizer.get(), &environment);
    context.m_LightingTime = 1.0f;

    // The quad turned over (its front up) and stretched to 20 m around the
    // origin; the cube (2 m) with its bottom 1.5 m above it.
    CXForm groundXForm;
    groundXForm.SetIdentity();
    groundXForm.orientation.row[0] = {20.0f, 0.0f, 0.0f};
    groundXForm.orientation.row[1] = {0.0f, -20.0f, 0.0f};
    groundXForm.orientation.row[2] = {0.0f, 0.0f, -20.0f};
    groundXForm.position = {-10.0f, 10.0f, 0.0f};
    PlacedMesh ground;
    ASSERT_NO_FATAL_FAILURE(Place(ground, mesh_tool::EShape::kTexturedQuad, groundXForm));
    CXForm cubeXForm;
    cubeXForm.SetIdentity();
    cubeXForm.position = {0.0f, 0.0f, 2.5f};
    PlacedMesh cube;
    ASSERT_NO_FATAL_FAILURE(Place(cube, mesh_tool::EShape::kTwoMaterialCube, cubeXForm));
    cube.instance.m_bShadowOn = true;
    UpdateShadowCasterFlag(cube.object);
    // The ground takes hardware layers too (the cube, the caster, never).
    ground.object.SetFlags(kBoundedRenderable | 0x100);
    octree.Insert(&ground.object, false);
    octree.Insert(&cube.object, true);

    // Straight down, casting shadows without shadow rays.
    CXForm lightXForm;
    lightXForm.SetIdentity();
    lightXForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    lightXForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
    lightXForm.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    lightXForm.position = {0.0f, 0.0f, 30.0f};
    CDirectionalLight light({1.0f, 1.0f, 1.0f}, lightXForm,
                            CLight::kFlagEnabled | CLight::kFlagExplicitRanges |
                                CLight::kFlagCastsShadows | CLight::kFlagNoShadowRays,
                            100.0f, 100.0f, 50.0f, 50.0f);
    render_testing::CTestLightSource lights(*cube.instance.m_pLighting, {&light});

    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {0.0f, -12.0f, 6.0f};
    camera.m_XForm.LookAt({0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f});
    camera.SetFieldOfView(1.2f);
    camera.SetAspectRatio(float(testing_support::kFrameWidth) /
                          float(testing_support::kFrameHeight));
    camera.m_Near = 1.0f;
    camera.m_Far = 100.0f;
    context.SetCameraAndViewport(camera, nullptr);

    const std::vector<CMeshInstance*> scene = {&ground.instance, &cube.instance};
    const Frame plain = Draw(context, scene);

    CInstanceFaces receivers;
    receivers.m_Instances = {&ground.instance, &cube.instance};
    float now = 0.0f;
    auto* shadows = new CShadowManager();
    environment.m_ShadowManager = shadows;
    shadows->m_TimeSource = [&now] { return now; };
    shadows->m_pReceiverSource = &receivers;
    shadows->Reset(&context, &octree);
    shadows->CreateShadowPool({0, 0, 0, 0, 0, 0, 1}, 40.0f);
    // As the level does, inside its pass: the silhouette's own pass ends it
    // and opens it again.
    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    shadows->UpdateShadows();
    EXPECT_TRUE(context.IsInPass());
    context.EndPass();
    EXPECT_TRUE(cube.instance.m_bShadowTextureRendered);
    ASSERT_EQ(shadows->GetShadows()[0]->m_pCaster, &cube.object);
    const CDynamicShadow& shadow = *shadows->GetShadows()[0];
    ASSERT_FALSE(shadow.m_Layers.empty());
    // The device's shaders draw hardware layers on the ground alone; the
    // processor cuts the ground's faces below the cube.
    const bool hardware = !GetParam();
    EXPECT_EQ(shadow.m_bHardwareLayers, hardware);
    for (CMeshLayerBase* layer : shadow.m_Layers)
    {
        EXPECT_EQ(dynamic_cast<CGPUMeshLayer*>(layer) != nullptr, hardware);
        if (hardware)
        {
            EXPECT_EQ(layer->m_pReceiver, &ground.instance);
        }
    }
    // Faded in a second after it was attached.
    now = 1.0f;
    shadows->UpdateShadows();
    const Frame shadowed = Draw(context, scene);
    // The ground's checker is blurred by the filtering, so each place is
    // compared with itself in the frame without shadows.
    const CVector3 under = {0.5f, 0.5f, 0.0f};
    const CVector3 beside = {3.5f, 0.5f, 0.0f};
    const CVector3 top = {0.0f, 0.0f, 3.5f};
    for (int shift : {0, 8, 16})
    {
        SCOPED_TRACE(shift);
        const int before = Channel(At(plain, camera, under), shift);
        const int after = Channel(At(shadowed, camera, under), shift);
        EXPECT_LT(after + 10, before);
        // By no more than the shadow colour, 0.75 of the light's.
        EXPECT_GE(after + 4, int(float(before) * 0.25f));
        EXPECT_NEAR(Channel(At(shadowed, camera, beside), shift),
                    Channel(At(plain, camera, beside), shift), 2);
        EXPECT_NEAR(Channel(At(shadowed, camera, top), shift),
                    Channel(At(plain, camera, top), shift), 2);
    }
    environment.m_SpatialHierarchy = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Roads, ShadowFrames, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param)
                         { return param.param ? "ForcedSoftwareVertices" : "DeviceShaders"; });

// The silhouette texture: the caster in white on black, with a black border
// one texel wide.
TEST_F(ShadowFrames, TheSilhouetteIsWhiteOnBlackInsideABlackBorder)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    CEnvironmentContext environment;
    environment.CreateEnvironment(false);
    CRenderContext context;
    context.Init(m_Rasterizer.get(), &environment);
    CXForm cubeXForm;
    cubeXForm.SetIdentity();
    PlacedMesh cube;
    ASSERT_NO_FATAL_FAILURE(Place(cube, mesh_tool::EShape::kTwoMaterialCube, cubeXForm));

    CShadowManager shadows;
    shadows.Reset(&context, nullptr);
    shadows.CreateShadowPool({0, 0, 0, 0, 0, 1}, 40.0f);
    CDynamicShadow& shadow = *shadows.GetShadows()[0];
    ASSERT_EQ(shadow.m_Size, 32u);
    CXForm lightXForm;
    lightXForm.SetIdentity();
    lightXForm.orientation.row[0] = {0.0f, -1.0f, 0.0f};
    lightXForm.orientation.row[1] = {1.0f, 0.0f, 0.0f};
    lightXForm.orientation.row[2] = {0.0f, 0.0f, 1.0f};
    CDirectionalLight light({1.0f, 1.0f, 1.0f}, lightXForm, CLight::kFlagEnabled, 100.0f, 100.0f,
                            50.0f, 50.0f);
    shadow.Attach(&light, &cube.object);
    CVector3 centre;
    const float radius = cube.instance.GetBoundingSphere(centre);
    CXForm casterXForm = cube.instance.GetWorldXForm();
    casterXForm.position = centre;
    BuildProjectionView(shadow.m_View, light, casterXForm, radius, 3.0f);
    ASSERT_TRUE(shadow.RenderShadowTexture());
    EXPECT_TRUE(cube.instance.m_bShadowTextureRendered);

    platform::CGfxTexture* texture =
        m_Rasterizer->GetTextureCache()->GetTextureForBitmap(shadow.m_pTexture->GetTextureBitmap());
    ASSERT_NE(texture, nullptr);
    platform::CGfxSurface* level = texture->GetSurfaceLevel(0);
    ASSERT_NE(level, nullptr);
    const bool wide = level->GetFormat() != platform::GfxFormat::R5G6B5;
    std::vector<uint32_t> texels(32 * 32, 0);
    std::vector<uint8_t> row(32 * 4);
    for (int32_t y = 0; y < 32; ++y)
    {
        std::fill(row.begin(), row.end(), 0);
        ASSERT_TRUE(level->ReadPixels({0, y, 32, y + 1}, row.data(), 32 * 4));
        for (int32_t x = 0; x < 32; ++x)
            texels[size_t(y) * 32 + size_t(x)] =
                wide ? (reinterpret_cast<const uint32_t*>(row.data())[x] & 0xFFFFFFu)
                     : reinterpret_cast<const uint16_t*>(row.data())[x];
    }
    level->Release();
    const uint32_t white = wide ? 0xFFFFFFu : 0xFFFFu;
    for (int32_t i = 0; i < 32; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(texels[size_t(i)], 0u);
        EXPECT_EQ(texels[size_t(31 * 32 + i)], 0u);
        EXPECT_EQ(texels[size_t(i * 32)], 0u);
        EXPECT_EQ(texels[size_t(i * 32 + 31)], 0u);
    }
    // The cube's opaque side (2 m) seen along y in a view twice its
    // sphere's radius wide: white at the middle, black at the corners.
    EXPECT_EQ(texels[16 * 32 + 16], white) << std::hex << texels[16 * 32 + 16];
    EXPECT_EQ(texels[2 * 32 + 2], 0u) << std::hex << texels[2 * 32 + 2];
}
} // namespace
