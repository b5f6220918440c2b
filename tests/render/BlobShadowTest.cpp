// The blob shadow: sized from the mesh, tinted by the first shadow-casting
// light, laid on the terrain under the instance or one of its attach
// points, on the recording rasterizer.
#include "lighting/BlobShadow.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/XForm.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "lighting/TerrainSurface.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/EnvironmentContext.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestLightSource.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Keeps every quad's corners, colour and material, in world space.
class CQuadRasterizer : public testing_support::CRecordingRasterizer
{
public:
    CQuadRasterizer() { m_bHardwareTransform = true; }
    // Only the first corner's colour is kept, and neither the second material nor the texture
    // coordinates. The call then goes on to the base class, so its own recording still takes
    // place.
    void DrawQuadEx(const CVector3* positions, const CColor* colors, CMaterial* material,
                    CMaterial* second, const CVector2* uv0, const CVector2* uv1) override
    {
        m_Quads.push_back({{positions[0], positions[1], positions[2], positions[3]},
                           colors[0].GetWord(),
                           material});
        CRecordingRasterizer::DrawQuadEx(positions, colors, material, second, uv0, uv1);
    }
    struct Quad
    {
        CVector3 corners[4];
        uint32_t color;
        CMaterial* material;
    };
    std::vector<Quad> m_Quads;
};

// A plane at height -3 tilted toward +y; no surface beyond x = 30.
class CSlopedGround : public ITerrainSurface
{
public:
    // The height of the query plays no part: below (20, 4, 1) the point is (20, 4, -3). On failure
    // the point is overwritten with -1s and the normal left alone, so a caller that used the point
    // despite the false result would put its quad visibly elsewhere.
    bool GetSurfacePointBelow(const CVector3& ground, CVector3& point, CVector3* normal) override
    {
        if (ground.x > 30.0f)
        {
            point = {-1.0f, -1.0f, -1.0f};
            return false;
        }
        point = {ground.x, ground.y, -3.0f};
        if (normal)
            *normal = Normal();
        return true;
    }
    // Unit length, as 0.36 + 0.64 = 1. A plane with this normal drops 0.75 for each unit of y.
    static CVector3 Normal() { return {0.0f, 0.6f, 0.8f}; }
};

// A frame 50 above the origin whose row 0 points straight down; the cross product gives (1, 0, 0)
// for row 2, which completes the axes.
CXForm DownFrame()
{
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    xform.orientation.row[1] = {0.0f, 1.0f, 0.0f};
    xform.orientation.row[2] = Vec3Cross(xform.orientation.row[0], xform.orientation.row[1]);
    xform.position = {0.0f, 0.0f, 50.0f};
    return xform;
}

constexpr uint32_t kLit = CLight::kFlagEnabled | CLight::kFlagExplicitRanges;

// Sets up one scaled mesh instance, with a light source on its lighting that each test fills
// through Set before drawing. Member order matters: the mesh is declared before the instance that
// is given a raw pointer to it, and the light source comes last, so it is destroyed before the
// lights and the instance.
class BlobShadowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Environment.CreateEnvironment(false);
        m_Context.Init(&m_Rasterizer, &m_Environment);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
        m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
        CXForm xform;
        xform.SetIdentity();
        xform.ScaleAxes(2.0f, 2.0f, 2.0f, false);
        // x = 20 keeps the instance over the sloped ground, which ends at x = 30.
        xform.position = {20.0f, 4.0f, 1.0f};
        m_Instance.SetLocalMatrix(xform);
        m_Instance.UpdateLocalFlags();
        m_Instance.m_pShadowTexture = &m_Disc;
        ASSERT_NE(m_Instance.m_pLighting, nullptr);
        m_Source = std::make_unique<render_testing::CTestLightSource>(*m_Instance.m_pLighting);
    }
    void TearDown() override { m_Context.DetachRasterizer(); }

    CQuadRasterizer m_Rasterizer;
    CEnvironmentContext m_Environment;
    CRenderContext m_Context;
    std::unique_ptr<CShadedMesh> m_Mesh;
    CMeshInstance m_Instance;
    CMaterial m_Disc;
    // Differs from the caster in green and blue as well as in the flag, so a tint taken from the
    // wrong light shows.
    CDirectionalLight m_Plain{
        {0.5f, 0.5f, 0.5f}, DownFrame(), kLit, 200.0f, 200.0f, 100.0f, 100.0f};
    CDirectionalLight m_Caster{{0.5f, 0.25f, 1.0f},
                               DownFrame(),
                               kLit | CLight::kFlagCastsShadows,
                               200.0f,
                               200.0f,
                               100.0f,
                               100.0f};
    std::unique_ptr<render_testing::CTestLightSource> m_Source;
};

TEST_F(BlobShadowTest, NothingWithoutAShadowCastingLight)
{
    m_Source->Set({&m_Plain});
    DrawBlobShadow(m_Context, nullptr, &m_Instance, -1);
    EXPECT_TRUE(m_Rasterizer.m_Quads.empty());
}

// The quad lies on the ground found under the instance or its attach
// point (the position itself, facing up, without a terrain or where the
// terrain has none), sized from the scaled bounding box and tinted with
// the casting light's shadow colour.
TEST_F(BlobShadowTest, DiscLiesOnTheGroundUnderThePosition)
{
    // The plain light comes first, so taking simply the first light of the list would give the
    // wrong tint.
    m_Source->Set({&m_Plain, &m_Caster});
    CSlopedGround ground;
    // The cases write this world position back as the local one, so the two have to agree for this
    // instance.
    const CVector3 centre = m_Instance.GetWorldXForm().position;
    CVector3 lid;
    m_Instance.GetAttachPointWorldPosition(0, lid);
    // If the two coincided, the cases with attach point 0 would expect the same quads as those
    // with -1.
    ASSERT_GT((lid - centre).Length(), 0.1f) << "the attach point sits off the centre";

    const CVector3 extent = m_Mesh->m_BoundingBox.GetExtent();
    // Half the side of the quad, since the corners lie at plus and minus this value. The 2 is the
    // scale from SetUp: extents adding up to 3 give 0.96, a quad 1.92 across.
    const float size = 2.0f * 0.16f * (extent.x + extent.y + extent.z);
    ASSERT_GT(size, 0.0f);
    const CVector3 up = {0.0f, 0.0f, 1.0f};
    // Past x = 30 the ground reports no surface, so the quad is expected at the position itself
    // and not at the -1s left in the point.
    const CVector3 beyondGround = {40.0f, 4.0f, 1.0f};
    struct Case
    {
        ITerrainSurface* terrain;
        int32_t attach;
        CVector3 position; // moved to before drawing
        CVector3 point;
        CVector3 normal;
    };
    const Case cases[] = {
        {nullptr, -1, centre, centre, up},
        {&ground, -1, centre, {centre.x, centre.y, -3.0f}, CSlopedGround::Normal()},
        {&ground, 0, centre, {lid.x, lid.y, -3.0f}, CSlopedGround::Normal()},
        {nullptr, 0, centre, lid, up},
        {&ground, -1, beyondGround, beyondGround, up},
    };
    const CVector3 toward = m_Context.GetCamera().m_XForm.orientation.row[0];
    for (const Case& c : cases)
    {
        // Only the position is replaced; the scale stays, so one expected size serves all the
        // cases.
        CXForm xform = m_Instance.GetLocalMatrix();
        xform.position = c.position;
        m_Instance.SetLocalMatrix(xform);
        m_Instance.UpdateLocalFlags();
        // Dropping the previous case's quad lets the count below stand for this draw alone.
        m_Rasterizer.m_Quads.clear();
        DrawBlobShadow(m_Context, c.terrain, &m_Instance, c.attach);
        ASSERT_EQ(m_Rasterizer.m_Quads.size(), 1u) << c.attach;
        const CQuadRasterizer::Quad& quad = m_Rasterizer.m_Quads[0];
        EXPECT_EQ(quad.material, &m_Disc);
        const CVector3 expectedTint = m_Caster.GetColor() * GetShadowIntensity();
        EXPECT_EQ(quad.color, ColorFromVector3(expectedTint).GetWord());
        const float offset = 0.05f * size;
        // The quad is raised off the ground by 0.05 of its size, and moved back along the camera's
        // row 0 by five times that. For a size of 0.96 that is 0.048 up and 0.24 back.
        const CVector3 lift = toward * (-5.0f * offset) + CVector3{0.0f, 0.0f, offset};
        const float sides[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (size_t k = 0; k < 4; ++k)
        {
            // Without the lift and the ground point, what remains is the corner's offset within
            // the plane.
            const CVector3 onPlane = quad.corners[k] - lift - c.point;
            EXPECT_NEAR(onPlane.x, sides[k][0] * size, 1e-4f) << c.attach << " corner " << k;
            EXPECT_NEAR(onPlane.y, sides[k][1] * size, 1e-4f) << c.attach << " corner " << k;
            // The sides are measured along x and y, so a slope changes only the z of a corner:
            // with the tilted normal, a corner at y = +size must lie 0.75 * size lower, as 0.6 *
            // size - 0.8 * 0.75 * size = 0.
            EXPECT_NEAR(Vec3Dot(onPlane, c.normal), 0.0f, 1e-4f) << c.attach << " corner " << k;
        }
    }
}
} // namespace
