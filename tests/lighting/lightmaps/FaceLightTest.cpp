// The baked light of one face: the texel rectangle, the coverages and the
// sample colours.
#include "LightmapFixtures.h"

#include "core/math/Box.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightModulation.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lightmap_testing;

namespace
{
constexpr uint32_t kPage = 16;

// One triangle whose lightmap corners are given in texels; the mesh's
// positions follow the corners so that the face is 1 m per texel.
struct FacePage
{
    explicit FacePage(const float uv[3][2], uint32_t flags = 0)
    {
        std::vector<CVector3> positions;
        for (int c = 0; c < 3; ++c)
            positions.push_back({uv[c][0], uv[c][1], 0.0f});
        mesh = MakeMesh(positions, {{0, 1, 2}}, flags);
        instance = Instance(*mesh);
        // No lighting record until a test makes one.
        instance->SetupLighting(false, 0.0f, 0.0f, true);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 2; ++i)
                corners[c][i] = uv[c][i];
    }
    // Lights the face into a page pre-filled with 7s; answers the rectangle.
    std::array<int32_t, 4> Light(bool coverage, uint32_t samples = 3)
    {
        colours.assign(kPage * kPage * 3, 7.0f);
        narrow.assign(kPage * kPage, -1.0f);
        wide.assign(kPage * kPage, -1.0f);
        std::array<int32_t, 4> rect = {-9, -9, -9, -9};
        instance->CalculateLightsOnFace(0, colours.data(), kPage, kPage, corners, samples,
                                        coverage ? narrow.data() : nullptr,
                                        coverage ? wide.data() : nullptr, rect.data());
        return rect;
    }
    float Red(int x, int y) const { return colours[(size_t(y) * kPage + size_t(x)) * 3]; }
    float Narrow(int x, int y) const { return narrow[size_t(y) * kPage + size_t(x)]; }
    float Wide(int x, int y) const { return wide[size_t(y) * kPage + size_t(x)]; }

    std::unique_ptr<CShadedMesh> mesh;
    std::unique_ptr<CMeshInstance> instance;
    float corners[3][2];
    std::vector<float> colours, narrow, wide;
};
} // namespace

TEST(FaceLight, TexelRectangleFollowsTheFractionRule)
{
    struct Case
    {
        float lo, hi;
        int32_t first, last;
    } cases[] = {
        {5.495f, 5.505f, 5, 5}, // one column
        {5.48f, 5.505f, 4, 5},  // a low fraction adds the column before
        {5.495f, 5.52f, 5, 6},  // a high fraction adds the column after
        {0.30f, 0.51f, 0, 0},   // not below column 0
        {14.2f, 15.4f, 13, 15},
    };
    for (const Case& c : cases)
    {
        // The same span along u, then along v.
        const float alongU[3][2] = {{c.lo, 3.6f}, {c.hi, 3.6f}, {c.lo, 8.6f}};
        const float alongV[3][2] = {{3.6f, c.lo}, {8.6f, c.lo}, {3.6f, c.hi}};
        FacePage u(alongU), v(alongV);
        const auto ru = u.Light(false, 1);
        const auto rv = v.Light(false, 1);
        EXPECT_EQ(ru[0], c.first) << c.lo;
        EXPECT_EQ(ru[2], c.last) << c.hi;
        EXPECT_EQ(rv[1], c.first) << c.lo;
        EXPECT_EQ(rv[3], c.last) << c.hi;
    }
}

TEST(FaceLight, CoverageFlagsCornersAndBlackensUnreachedTexels)
{
    // A right triangle with its right angle on the centre of texel (2, 2).
    const float uv[3][2] = {{2.5f, 2.5f}, {6.5f, 2.5f}, {2.5f, 6.5f}};
    FacePage page(uv);
    const auto rect = page.Light(true);
    EXPECT_EQ(rect, (std::array<int32_t, 4>{2, 2, 6, 6}));
    // The corner's quarter of its texel, and the whole texel of the wide
    // square, both with the added 0.0001 and times 100.
    EXPECT_NEAR(page.Narrow(2, 2), 100.0f * 0.2501f, 1e-3f);
    EXPECT_NEAR(page.Wide(2, 2), 100.0f * 1.0001f, 1e-3f);
    // A texel wholly inside.
    EXPECT_NEAR(page.Narrow(3, 3), 1.0001f, 1e-5f);
    // Half a texel on the diagonal, not flagged (the edge runs steeply).
    EXPECT_NEAR(page.Narrow(5, 3), 0.5001f, 1e-5f);
    // Beyond the far edge even with the half-texel border: black.
    EXPECT_EQ(page.Wide(6, 6), 0.0f);
    EXPECT_EQ(page.Red(6, 6), 0.0f);
    // No lighting record: covered texels bake white (under the default x2
    // multiplier, halved).
    EXPECT_FLOAT_EQ(page.Red(3, 3), 0.5f);
    EXPECT_FLOAT_EQ(page.Red(2, 2), 0.5f);
    // Texels outside the rectangle are left alone.
    EXPECT_EQ(page.Red(7, 7), 7.0f);
    EXPECT_EQ(page.Narrow(1, 1), -1.0f);
}

TEST(FaceLight, MultiplierScalesAndLightingModesChooseTheColour)
{
    const float uv[3][2] = {{2.0f, 2.0f}, {9.0f, 2.0f}, {2.0f, 9.0f}};
    struct Case
    {
        int32_t multiplier;
        float scale;
    } multipliers[] = {{0, 1.0f}, {1, 0.5f}, {2, 0.25f}};
    for (const Case& c : multipliers)
    {
        MultiplierScope scope(c.multiplier);
        FacePage page(uv);
        page.Light(true);
        EXPECT_FLOAT_EQ(page.Red(3, 3), c.scale) << c.multiplier;
    }

    // Lit by an ambient light of 0.5 reaching the record; an unlit material
    // stays white; both flags give black.
    struct Mode
    {
        uint32_t flags;
        float red;
    } modes[] = {{0, 0.25f}, {0x200, 0.5f}, {0x600, 0.0f}, {0x400, 0.25f}};
    for (const Mode& m : modes)
    {
        FacePage page(uv, m.flags);
        page.instance->SetupLighting(true, 0.0f, 1.0f, true);
        CObjectLighting* record = page.instance->m_pLighting;
        ASSERT_NE(record, nullptr);
        CLightManager lights;
        lights.AddLight(new CAmbientLight({0.5f, 0.5f, 0.5f}, {{-100, -100, -100}, {100, 100, 100}},
                                          CLight::kFlagEnabled, 0.0f));
        record->m_RefreshInterval = 0.0f;
        record->m_FadeRate = 0.0f;
        record->AddExtraManager(&lights);
        page.Light(true);
        EXPECT_FLOAT_EQ(page.Red(3, 3), m.red) << std::hex << m.flags;
        record->RemoveExtraManager(&lights);
    }
}

TEST(FaceLight, SamplesOutsideTheTriangleTakeItsOutline)
{
    // A sliver: most of each texel's samples fall outside it, and are lit
    // at the nearest point of the outline (finite, and the face's colour).
    const float uv[3][2] = {{2.2f, 2.5f}, {12.7f, 2.6f}, {2.3f, 2.8f}};
    FacePage page(uv);
    const auto rect = page.Light(true);
    for (int y = rect[1]; y <= rect[3]; ++y)
        for (int x = rect[0]; x <= rect[2]; ++x)
        {
            const float red = page.Red(x, y);
            EXPECT_TRUE(red == 0.0f || red == 0.5f) << x << "," << y << " " << red;
        }
    EXPECT_FLOAT_EQ(page.Red(5, 2), 0.5f);
}
