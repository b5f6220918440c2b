// The patch grid and its ground shadows drawn on Mesa's software GL: a
// section filled by hand draws its patch in the section texture's colour,
// and a mesh's ground shadow covers exactly its footprint in the light's
// shadow colour.
#include "core/math/CameraView.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/gfx/GfxBuffer.h"
#include "render/BufferInterface.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/RenderContext.h"
#include "render/ShaderInterface.h"
#include "render/VertexBufferManager.h"
#include "terrain/GridStructure.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/terrain/PatchGridFixtures.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using testing_support::PixelAt;

namespace
{
// The fixture supplies the rasterizer and the window, and lives longer than the locals of a test
// body. What a test hangs on the rasterizer must therefore be taken off before those locals go.
class PatchGridFrames : public testing_support::MeshFramesFixture
{
};

TEST_F(PatchGridFrames, AHandFilledSectionDrawsInItsTextureColour)
{
    // A fatal failure inside a helper returns from the helper alone; this wrapper stops the test
    // as well, before it uses a rasterizer that was not set up.
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    terrain_test::GridShape shape;
    shape.sections = 2;
    shape.textureSize = 8;
    // One flat square, x and y 0..3.
    auto grid = terrain_test::MakePatchGrid(1, 1, terrain_test::Flat, shape);
    CPatchSquare* square = grid->GetSquare(0);
    ASSERT_NE(square, nullptr);

    PatchSection& section = grid->GetSection(0);
    ASSERT_EQ(section.m_pNode, grid->GetRoot());
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The vertices hold places on the patch, from 0 to 1, not positions in the world. Corner (1,
    // 1) ends up at x = 3, y = 3.
    for (int i = 0; i < 4; ++i)
        section.m_Vertices[size_t(i)] = {corners[i][0], corners[i][1], 0};
    // Clockwise seen from above.
    section.m_Faces[0] = {{0, 2, 1}, 0xFFFF};
    // Shares the edge from vertex 1 to vertex 2 with the first face, and keeps the same winding,
    // so the two cover the square.
    section.m_Faces[1] = {{1, 2, 3}, 0xFFFF};
    section.m_FacesUsed = 2;
    section.m_VerticesUsed = 4;
    section.m_bVisible = true;
    // The texture laid over the square as it is: s = u, t = v.
    CPatchCellEntry* cell = square->GetCachedCell();
    ASSERT_NE(cell, nullptr);
    // The first eight values are the s, t pairs of the corners (0, 0), (1, 0), (0, 1) and (1, 1),
    // in the same order as the vertices above.
    const float mapping[12] = {0, 0, 1, 0, 0, 1, 1, 1, -1, 0, 0, -1};
    std::copy(std::begin(mapping), std::end(mapping), cell->m_TextureMapping);
    // Writes section 0 into the draw buffers from the fields just set, so it has to come after the
    // vertices, faces and mapping.
    m_Rasterizer->RefreshMeshBatchSections(grid.get(), {0});

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    context.SetCameraAndViewport(testing_support::CameraLookingDown(1.5f, 1.5f, 5.0f), nullptr);
    // Exact in every candidate format, R5G6B5 among them.
    constexpr uint32_t kColour = 0xFF3171ADu;
    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    // The section's texture is filled by making it the render target and clearing it. The target
    // is then switched back, and the frame is cleared to black before the grid is drawn.
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(section.m_pTexture, -1, -1, false, nullptr));
    // In 5, 6 and 5 bits the colour is 6, 28 and 21. Widened to 8 bits by repeating the top bits,
    // these give 0x31, 0x71 and 0xAD again, so an exact comparison works.
    m_Rasterizer->Clear(false, true, kColour);
    m_Rasterizer->SwitchRenderTarget(nullptr, -1, -1, false, nullptr);
    context.Clear(true, true, 0xFF000000u);
    EXPECT_TRUE(context.RenderInstance(grid.get(), CRenderContext::kRenderDirect));
    // The lists are flushed before the frame is read, so that anything queued by the draw is in
    // it.
    context.FlushRenderLists();
    const testing_support::Frame frame = ReadFrame();
    context.EndPass();

    // Three units at five: 96 pixels of the 320 across.
    EXPECT_EQ(PixelAt(frame, 160, 100), kColour & 0xFFFFFFu);
    // 96 pixels make 48 to each side of the centre, so 40 away is inside the patch and 60 away is
    // on the black background.
    EXPECT_EQ(PixelAt(frame, 160 - 40, 100 + 40), kColour & 0xFFFFFFu);
    EXPECT_EQ(PixelAt(frame, 160 + 60, 100), 0u);
    EXPECT_EQ(PixelAt(frame, 160, 100 - 60), 0u);
}

TEST_F(PatchGridFrames, APreparedSectionsBuffersHoldWhatTheVertexByVertexPathWrites)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    // Hills, so that every vertex has its own height and texture place.
    auto hills = [](uint32_t i, uint32_t j)
    { return 2.0f * std::sin(float(i) * 0.7f) * std::cos(float(j) * 0.5f); };
    auto grid = terrain_test::MakePatchGrid(6, 6, hills);
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    CCameraView camera = testing_support::CameraLookingDown(4.0f, 9.0f, 6.0f);
    context.SetCameraAndViewport(camera, nullptr);
    // Preparing refills each new section from its vertices worked out a
    // patch at a time.
    grid->PatchPrepareForRender(context, {&camera}, nullptr, 1.0f);

    CVertexBufferManager* manager = m_Rasterizer->GetBufferManager();
    ASSERT_NE(manager, nullptr);
    platform::CGfxBuffer* vertices = nullptr;
    platform::CGfxBuffer* indices = nullptr;
    // Fetches the buffers the grid is drawn from, so the test compares the bytes really used for
    // drawing.
    manager->GetSourceBuffers(grid.get(), vertices, indices);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(grid->GetShader(), nullptr);
    CBufferInterface* format = manager->GetFormat(grid->GetShader()->GetDeclarationIndex());
    ASSERT_NE(format, nullptr);
    const uint32_t stride = format->GetStride();
    int32_t checked = 0;
    for (int32_t s = 0; s < grid->GetSectionCount(); ++s)
    {
        const uint32_t count = uint32_t(grid->GetSectionVertexCount(s));
        // A section without vertices has no bytes to compare. The count of checked sections keeps
        // the test from passing on empty ones alone.
        if (count == 0)
            continue;
        ++checked;
        // Sections count their vertices from the grid's base in a shared buffer, so the base is
        // added before multiplying by the stride to get bytes.
        const uint32_t offset =
            (grid->m_VertexBase + uint32_t(grid->GetSectionFirstVertex(s))) * stride;
        const uint8_t* at = vertices->GetData() + offset;
        // A copy is needed because the pointer looks into the live buffer, which is scribbled over
        // next.
        const std::vector<uint8_t> batched(at, at + count * stride);
        // Written again one vertex at a time over a scribbled copy.
        void* locked = nullptr;
        ASSERT_TRUE(vertices->Lock(offset, count * stride, &locked, 0));
        // With the old bytes gone, a vertex or field that the second path failed to write would
        // show up as 0xAB.
        std::memset(locked, 0xAB, count * stride);
        vertices->Unlock();
        m_Rasterizer->RefreshMeshBatchSections(grid.get(), {s});
        // The two paths have to agree byte for byte, not just closely, so a change to the
        // arithmetic of one must be made in the other too.
        EXPECT_EQ(std::vector<uint8_t>(at, at + count * stride), batched) << s;
    }
    EXPECT_GT(checked, 1);
}

TEST_F(PatchGridFrames, AMeshShadowCoversItsFootprintInTheShadowColour)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    CEnvironmentContext environment;
    environment.CreateEnvironment(false);
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    context.SetEnvironmentContext(&environment);
    // The unit quad, turned to face up, lies level from (0, 0) to (1, 1).
    context.SetCameraAndViewport(testing_support::CameraLookingDown(0.5f, 0.5f, 5.0f), nullptr);
    CFogParams fog;
    fog.SetDefaults();
    fog.m_FogDistance = 0.5f;
    fog.m_OffsetCoefficient = 1.0f;
    context.SetFogParameters(fog);

    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_NE(instance.m_pLighting, nullptr);
    CXForm place;
    place.SetIdentity();
    // A half turn about the x axis takes (x, y, z) to (x, 1 - y, 0.5 - z) with the position below.
    // The quad thus keeps its footprint from (0, 0) to (1, 1), lies at height 0.5 and has its
    // other side up.
    place.orientation.row[1] = {0.0f, -1.0f, 0.0f};
    place.orientation.row[2] = {0.0f, 0.0f, -1.0f};
    place.position = {0.0f, 1.0f, 0.5f};
    instance.SetLocalMatrix(place);
    // The opacity and the smallest draw size are given values of their own, so the checks after
    // the draw can tell whether they were kept.
    instance.SetAlphaTree(0.5f, true);
    instance.SetMinDrawSize(3.0f, true);

    CXForm lightXForm;
    lightXForm.SetIdentity();
    // The first row points straight down, and that is the way the light shines.
    lightXForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    lightXForm.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    lightXForm.position = {0.5f, 0.5f, 20.0f};
    auto* light = new CDirectionalLight({0.25f, 0.5f, 0.75f}, lightXForm,
                                        CLight::kFlagEnabled | CLight::kFlagCastsShadows, 1000.0f,
                                        1000.0f, 1000.0f, 1000.0f);
    light->SetTransform(lightXForm);
    light->m_ShadowStrength = 0.1f;
    CLightManager lights;
    lights.AddLight(light);
    instance.m_pLighting->AddExtraManager(&lights);
    // The lighting is brought up to date here so that the instance has a link to the light, which
    // is checked before the shadow is drawn.
    instance.m_pLighting->UpdatePosition();
    instance.m_pLighting->RefreshLights();
    ASSERT_NE(instance.m_pLighting->FindLink(light), nullptr);

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000u);
    CGroundDrawInterface::DrawMeshShadow(context, light, &instance);
    const testing_support::Frame frame = ReadFrame();
    context.EndPass();
    // The environment is a local, while the rasterizer belongs to the fixture, so both references
    // are dropped before it is destroyed.
    context.SetEnvironmentContext(nullptr);
    m_Rasterizer->SetEnvironmentContext(nullptr);

    // The light's shadow colour (its colour straight down, times the shadow
    // intensity 0.75) times the strength 0.1.
    const uint32_t shadow = 0x050A0Eu;
    // By channel: 0.25 * 0.75 * 0.1 * 255 is about 4.8, which rounds to 5; 0.5 gives 9.6, so 10;
    // 0.75 gives 14.3, so 14. That is 0x05, 0x0A, 0x0E.
    EXPECT_EQ(PixelAt(frame, 160, 100), shadow);
    // The footprint reaches about 18 pixels from the centre, so points 14 away must be in shadow
    // and points 24 away must not.
    EXPECT_EQ(PixelAt(frame, 160 - 14, 100 + 14), shadow);
    EXPECT_EQ(PixelAt(frame, 160 + 14, 100 - 14), shadow);
    // One unit at 4.5 below the camera: about 36 pixels across.
    EXPECT_EQ(PixelAt(frame, 160 + 24, 100), 0u);
    EXPECT_EQ(PixelAt(frame, 160, 100 + 24), 0u);

    // Drawing the shadow must leave the instance as it was: place, opacity, smallest draw size and
    // level of detail.
    EXPECT_EQ(instance.GetLocalMatrix().position.z, 0.5f);
    EXPECT_EQ(instance.GetLocalMatrix().orientation.row[2].z, -1.0f);
    EXPECT_EQ(instance.m_BaseOpacity, 0.5f);
    EXPECT_EQ(instance.m_fMinDrawSize, 3.0f);
    EXPECT_EQ(instance.m_nForcedLOD, -1);

    // A weaker light casts nothing.
    light->m_ShadowStrength = 0.09f;
    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    // Clearing to black again removes the first shadow, so a dark centre pixel speaks for the
    // second draw alone.
    context.Clear(true, true, 0xFF000000u);
    CGroundDrawInterface::DrawMeshShadow(context, light, &instance);
    EXPECT_EQ(PixelAt(ReadFrame(), 160, 100), 0u);
    context.EndPass();
    // The manager is declared after the instance and so is destroyed before it; taking it out here
    // keeps the instance from holding a pointer to it.
    instance.m_pLighting->RemoveExtraManager(&lights);
}
} // namespace
