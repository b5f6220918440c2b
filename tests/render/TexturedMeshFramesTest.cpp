// The mesh tool's quad with its texture moved by the instance's texture
// matrix, or replaced by another material, drawn on both roads on Mesa's
// software GL: the hardware road (prepared buffers, whose material's moving
// texture takes the generated shaders' texture transform even without
// hardware vertex shaders) and the software road (texture coordinates moved
// per screen vertex). Each picture must show the checker where the matrix
// puts it, and the two must agree.
#include "core/math/XForm.h"
#include "mesh/AnimTrack.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using testing_support::Channel;
using testing_support::Difference;
using testing_support::ERoad;
using testing_support::PixelAt;

namespace
{
// The replacement material: an 8 x 8 checker in cells of 4 texels.
constexpr uint32_t kOverrideA = 0xFFC04020u;
constexpr uint32_t kOverrideB = 0xFF2040C0u;

struct TextureCase
{
    const char* name = "";
    // The texture matrix: u' = u r0.x + v r0.y + t.x, v' = u r1.x + v r1.y + t.y.
    CVector3 r0 = {1.0f, 0.0f, 0.0f};
    CVector3 r1 = {0.0f, 1.0f, 0.0f};
    float tu = 0.0f;
    float tv = 0.0f;
    // Draws with the replacement material instead of the quad's own.
    bool replaced = false;
};

void PrintTo(const TextureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The quad's checker has 4 cells to a texture's width: half a cell is 0.125.
const TextureCase kTextureCases[] = {
    {.name = "Identity"},
    {.name = "HalfCellAlongU", .tu = 0.125f},
    {.name = "HalfCellAlongV", .tv = 0.125f},
    {.name = "QuarterTurn", .r0 = {0.0f, 1.0f, 0.0f}, .r1 = {-1.0f, 0.0f, 0.0f}},
    // A turn the other way would move the cells the other way.
    {.name = "QuarterTurnAndHalfCell",
     .r0 = {0.0f, 1.0f, 0.0f},
     .r1 = {-1.0f, 0.0f, 0.0f},
     .tu = 0.125f},
    {.name = "TwiceAsDense", .r0 = {2.0f, 0.0f, 0.0f}, .r1 = {0.0f, 2.0f, 0.0f}},
    {.name = "Replaced", .replaced = true},
    {.name = "ReplacedAndMoved", .tu = 0.25f, .tv = 0.125f, .replaced = true},
};

struct MaterialRelease
{
    void operator()(CMaterial* material) const { material->Release(); }
};
using MaterialPtr = std::unique_ptr<CMaterial, MaterialRelease>;

MaterialPtr MakeReplacement()
{
    std::vector<uint32_t> pixels(64);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            pixels[y * 8 + x] = ((x / 4 + y / 4) % 2 == 0) ? kOverrideA : kOverrideB;
    MaterialPtr material(new CMaterial);
    material->InitFromPixels(pixels.data(), 4, 8, 8, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "quad_replacement");
    material->SetBlendState(0x100, 0x40, 0, false);
    return material;
}

// Shows `expected` rather than `other`: each channel within a quarter of the
// way from one to the other (a texture drawn smaller than its texels blends
// a little of the neighbouring cells in).
bool Shows(uint32_t pixel, uint32_t expected, uint32_t other)
{
    for (int shift : {0, 8, 16})
    {
        const int apart = std::abs(Channel(other, shift) - Channel(expected, shift));
        if (std::abs(Channel(pixel, shift) - Channel(expected, shift)) > apart / 4 + 8)
            return false;
    }
    return true;
}

// How far a coordinate lies from the nearest cell boundary, in cells.
float FromBoundary(float cells)
{
    return std::fabs(cells - std::round(cells));
}

class TexturedMeshFrames : public testing_support::MeshFramesFixture,
                           public testing::WithParamInterface<std::tuple<TextureCase, ERoad>>
{
protected:
    // The quad with a (still) moving texture on its material, the way an
    // animated material has one.
    static std::unique_ptr<CShadedMesh> BuildQuad()
    {
        std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        if (CMaterial* own = mesh->GetMaterial(0))
            own->SetAnimTrack(std::make_unique<CAnimTrack>());
        return mesh;
    }
    // Sets the case's matrix and material.
    static void Dress(CShadedMesh& mesh, CMeshInstance& instance, const TextureCase& c,
                      CMaterial* replacement)
    {
        CMaterial* own = mesh.GetMaterial(0);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(own->GetAnimTrack(), nullptr);
        CXForm matrix;
        matrix.SetIdentity();
        matrix.orientation.row[0] = c.r0;
        matrix.orientation.row[1] = c.r1;
        matrix.position = {c.tu, c.tv, 0.0f};
        instance.SetTextureMatrix(0, matrix);
        if (c.replaced)
            instance.SetMaterialOverride(0, replacement, false);
        ASSERT_EQ(instance.GetMaterial(0), c.replaced ? replacement : own);
    }
};

TEST_P(TexturedMeshFrames, BothRoadsMoveTheCheckerByTheMatrix)
{
    const auto& [c, road] = GetParam();
    // Outlives both instances, which draw with it.
    const MaterialPtr replacement = MakeReplacement();

    testing_support::QuadScene reference;
    reference.Mesh = BuildQuad();
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(reference));
    ASSERT_NO_FATAL_FAILURE(Dress(*reference.Mesh, reference.Instance, c, replacement.get()));
    CRenderContext& context = reference.Context;

    TakeRoad(road);
    std::unique_ptr<CShadedMesh> mesh = BuildQuad();
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(Dress(*mesh, instance, c, replacement.get()));
    ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
    ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(instance, {}));

    testing_support::Frame frames[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        context.SubmitMeshInstance(i == 0 ? &instance : &reference.Instance);
        frames[i] = ReadFrame();
        context.EndPass();
    }

    // The quad covers x 144..176 and y 84..116; u grows down the screen and
    // v to the left.
    const float cellsPerUnit = c.replaced ? 2.0f : 4.0f;
    const uint32_t even = c.replaced ? kOverrideA : 0xFFFFFFu;
    const uint32_t odd = c.replaced ? kOverrideB : 0x202020u;
    // The texture is filtered, so only the pixels nearest the middle of
    // each cell (within half a pixel of it) show the cell's colour alone.
    const float scale = std::max(std::hypot(c.r0.x, c.r0.y), std::hypot(c.r1.x, c.r1.y));
    const float margin = 0.5f - (0.5f * scale / 32.0f) * cellsPerUnit - 0.001f;
    constexpr int kTolerance = 8;
    const char* names[2] = {"hardware", "software"};
    int checked = 0;
    int failures = 0;
    // The texture wraps, so the quad's edges blend with the far side.
    for (int32_t y = 87; y < 113; ++y)
        for (int32_t x = 147; x < 173; ++x)
        {
            const float u = (float(y) + 0.5f - 84.0f) / 32.0f;
            const float v = (176.0f - (float(x) + 0.5f)) / 32.0f;
            const float movedU = u * c.r0.x + v * c.r0.y + c.tu;
            const float movedV = u * c.r1.x + v * c.r1.y + c.tv;
            const float cellU = movedU * cellsPerUnit;
            const float cellV = movedV * cellsPerUnit;
            if (FromBoundary(cellU) < margin || FromBoundary(cellV) < margin)
                continue;
            const auto sum = int64_t(std::floor(cellU)) + int64_t(std::floor(cellV));
            const bool isEven = sum % 2 == 0;
            const uint32_t expected = (isEven ? even : odd) & 0xFFFFFFu;
            const uint32_t other = (isEven ? odd : even) & 0xFFFFFFu;
            ++checked;
            for (int i = 0; i < 2; ++i)
            {
                const uint32_t pixel = PixelAt(frames[i], x, y);
                if (!Shows(pixel, expected, other))
                {
                    ADD_FAILURE() << names[i] << " at " << x << ", " << y << std::hex << ": "
                                  << pixel << ", expected " << expected;
                    if (++failures > 4)
                        return;
                }
            }
            // The roads filter the same texture at the same coordinates.
            const uint32_t h = PixelAt(frames[0], x, y);
            const uint32_t s = PixelAt(frames[1], x, y);
            if (Difference(h, s) > kTolerance)
            {
                ADD_FAILURE() << "at " << x << ", " << y << std::hex << ": hardware " << h
                              << ", software " << s;
                if (++failures > 4)
                    return;
            }
        }
    EXPECT_GE(checked, 8);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(PixelAt(frames[i], 160, 100 - 40), 0u) << names[i] << ": above the quad";
}

INSTANTIATE_TEST_SUITE_P(Textures, TexturedMeshFrames,
                         testing::ValuesIn(testing_support::OnBothRoads(kTextureCases)),
                         testing_support::CaseAndRoadName());
} // namespace
