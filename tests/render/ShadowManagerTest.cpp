// The shadow manager's choices (which casters get the pooled shadows and
// from which light), a shadow's decisions (when to cut the receivers again,
// when to render the silhouette again, its colour) and the receiver layers'
// cutting and drawing, on the level's octree and the recording rasterizer.
#include "lighting/ShadowManager.h"
#include "core/math/BoundedObject.h"
#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/Octree.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/MeshLayer.h"
#include "lighting/ObjectLighting.h"
#include "lighting/TerrainSurface.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshSection.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "render/EnvironmentContext.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestLightSource.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <vector>

namespace
{
constexpr uint32_t kShadowLight =
    CLight::kFlagEnabled | CLight::kFlagExplicitRanges | CLight::kFlagCastsShadows;

CXForm AxesFrame(const CVector3& axis, const CVector3& side, const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.orientation.row[0] = axis;
    xform.orientation.row[1] = side;
    xform.orientation.row[2] = Vec3Cross(axis, side);
    xform.position = position;
    return xform;
}

// Straight down onto the origin from 50 m up.
CXForm ShadowDownFrame()
{
    return AxesFrame({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 50.0f});
}

// An instance of a mesh-tool shape drawn by a bounded object, as the level
// registers its objects.
struct PlacedShape
{
    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance instance;
    CBoundedObject object;

    void Place(const CXForm& xform)
    {
        instance.SetLocalMatrix(xform);
        CBox bounds;
        mesh->m_BoundingBox.TransformToWorld(instance.GetWorldXForm(), bounds);
        object.SetBounds(bounds);
    }
};

// Every face of the listed instances, in any box.
class CListedFaces : public IShadowReceiverSource
{
public:
    void CollectReceiverFaces(const CBox&, uint32_t, std::vector<Face>& out) override
    {
        ++m_Calls;
        for (CMeshInstance* instance : m_Instances)
            for (int32_t f = 0; f < instance->m_pSourceMesh->m_pGeometry->GetFaceCount(); ++f)
                out.push_back({instance, nullptr, uint32_t(f), false});
        for (uint32_t face : m_PatchFaces)
            out.push_back({nullptr, m_pTerrain, face, true});
    }
    std::vector<CMeshInstance*> m_Instances;
    ITerrainSurface* m_pTerrain = nullptr;
    std::vector<uint32_t> m_PatchFaces;
    int m_Calls = 0;
};

// A flat patch 8 m square at height 0, its corner at the origin.
class CFlatPatches : public ITerrainSurface
{
public:
    bool GetSurfacePointBelow(const CVector3&, CVector3&, CVector3*) override { return false; }
    bool EvaluatePatchPoint(uint32_t, float u, float v, CVector3& point) override
    {
        point = {u * 8.0f, v * 8.0f, 0.0f};
        return true;
    }
};

class ShadowManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Environment.CreateEnvironment(false);
        m_Octree.CreateRoot({{-256.0f, -256.0f, -256.0f}, {256.0f, 256.0f, 256.0f}});
        m_Environment.m_SpatialHierarchy = &m_Octree;
        m_Context.Init(&m_Rasterizer, &m_Environment);
        m_Camera.m_XForm.SetIdentity();
        m_Camera.m_XForm.position = {0.0f, -20.0f, 5.0f};
        m_Camera.m_XForm.LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        m_Camera.SetFieldOfView(1.0f);
        m_Camera.m_Near = 0.5f;
        m_Camera.m_Far = 500.0f;
        m_Context.SetCameraAndViewport(m_Camera, nullptr);
        m_Shadows.m_TimeSource = [this] { return m_Now; };
        m_Shadows.m_pReceiverSource = &m_Receivers;
        m_Shadows.Reset(&m_Context, &m_Octree);
    }
    void TearDown() override { m_Environment.m_SpatialHierarchy = nullptr; }

    // A caster (the cube unless told) scaled by `size`, at `position`, lit
    // by the test's lights.
    PlacedShape& AddCaster(const CVector3& position, float size,
                           mesh_tool::EShape shape = mesh_tool::EShape::kTwoMaterialCube)
    {
        PlacedShape& placed = m_Placed.emplace_back();
        placed.mesh = mesh_tool::BuildShape(shape);
        placed.instance.Init(placed.mesh.get(), nullptr, nullptr);
        CXForm xform;
        xform.SetIdentity();
        xform.ScaleAxes(size, size, size, false);
        xform.position = position;
        placed.Place(xform);
        placed.object.SetOwner(&placed.instance);
        placed.object.SetFlags(kBoundedRenderable);
        placed.instance.m_bShadowOn = true;
        UpdateShadowCasterFlag(placed.object);
        m_Octree.Insert(&placed.object, true);
        if (!m_Source)
        {
            m_Source =
                std::make_unique<render_testing::CTestLightSource>(*placed.instance.m_pLighting);
            m_Source->Set(m_LightList);
        }
        else
            m_Source->Share(*placed.instance.m_pLighting);
        return placed;
    }

    // The mesh tool's quad turned face up and stretched to `size` around
    // the origin.
    PlacedShape& AddGround(float size)
    {
        PlacedShape& placed = m_Placed.emplace_back();
        placed.mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        placed.instance.Init(placed.mesh.get(), nullptr, nullptr);
        placed.Place(
            AxesFrame({size, 0.0f, 0.0f}, {0.0f, -size, 0.0f}, {-size * 0.5f, size * 0.5f, 0.0f}));
        m_Receivers.m_Instances.push_back(&placed.instance);
        return placed;
    }

    CDynamicShadow* ShadowOf(const PlacedShape& caster)
    {
        for (CDynamicShadow* shadow : m_Shadows.GetShadows())
            if (shadow->m_pCaster == &caster.object)
                return shadow;
        return nullptr;
    }

    testing_support::CRecordingRasterizer m_Rasterizer;
    CEnvironmentContext m_Environment;
    COctree m_Octree;
    CRenderContext m_Context;
    CCameraView m_Camera;
    CListedFaces m_Receivers;
    float m_Now = 0.0f;
    CDirectionalLight m_Light{
        {1.0f, 1.0f, 1.0f}, ShadowDownFrame(), kShadowLight, 200.0f, 200.0f, 100.0f, 100.0f};
    std::vector<CLight*> m_LightList = {&m_Light};
    std::unique_ptr<render_testing::CTestLightSource> m_Source;
    std::list<PlacedShape> m_Placed;
    CShadowManager m_Shadows;
};

TEST_F(ShadowManagerTest, PoolsHoldTheLargestTexturesFirst)
{
    m_Shadows.CreateShadowPool({0, 0, 1, 0, 2}, 40.0f);
    std::vector<uint32_t> sizes;
    for (CDynamicShadow* shadow : m_Shadows.GetShadows())
        sizes.push_back(shadow->m_Size);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{16, 16, 4}));
    EXPECT_EQ(m_Rasterizer.m_Formats.front(), 23u) << "16-bit colour first";
    EXPECT_EQ(m_Shadows.GetRampMaterial(), nullptr) << "no hardware layers";
}

// A check factor of 0 (also a manager whose pool was never made after a
// reset) or an empty pool switch every shadow off.
TEST_F(ShadowManagerTest, ShadowsOffLeaveThePoolDetached)
{
    AddCaster({0.0f, 0.0f, 2.0f}, 1.0f);
    m_Shadows.CreateShadowPool({0, 0, 1}, 0.0f);
    m_Shadows.UpdateShadows();
    ASSERT_EQ(m_Shadows.GetShadows().size(), 1u);
    EXPECT_EQ(m_Shadows.GetShadows()[0]->m_pCaster, nullptr);

    m_Shadows.CreateShadowPool({}, 40.0f);
    m_Shadows.UpdateShadows();
    EXPECT_NE(m_Shadows.GetShadows()[0]->m_pCaster, nullptr);
    m_Shadows.Reset(&m_Context, &m_Octree);
    EXPECT_TRUE(m_Shadows.GetShadows().empty());
    EXPECT_EQ(m_Shadows.GetCheckFactor(), 0.0f);
    m_Shadows.UpdateShadows();

    CShadowManager empty;
    empty.Reset(&m_Context, &m_Octree);
    empty.CreateShadowPool({}, 40.0f);
    empty.UpdateShadows();
    EXPECT_TRUE(empty.GetShadows().empty());
}

// A pool of 3 and 5 casters: the 3 largest-looking get shadows; a caster
// keeps its shadow object when the order changes.
TEST_F(ShadowManagerTest, TheLargestLookingCastersKeepTheirShadows)
{
    std::vector<PlacedShape*> casters;
    for (int i = 0; i < 5; ++i)
        casters.push_back(
            &AddCaster({float(i) * 6.0f - 12.0f, 0.0f, 3.0f}, 0.5f + 0.2f * float(i)));
    m_Shadows.CreateShadowPool({0, 0, 0, 3}, 40.0f);
    m_Shadows.UpdateShadows();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ShadowOf(*casters[size_t(i)]) != nullptr, i >= 2) << i;
    CDynamicShadow* smallest = ShadowOf(*casters[2]);
    CDynamicShadow* largest = ShadowOf(*casters[4]);

    // Caster 2 grows past the others: still the same shadows.
    casters[2]->Place(
        []
        {
            CXForm xform;
            xform.SetIdentity();
            xform.ScaleAxes(3.0f, 3.0f, 3.0f, false);
            xform.position = {0.0f, 0.0f, 3.0f};
            return xform;
        }());
    m_Shadows.UpdateShadows();
    EXPECT_EQ(ShadowOf(*casters[2]), smallest);
    EXPECT_EQ(ShadowOf(*casters[4]), largest);
    EXPECT_EQ(m_Shadows.GetShadows()[0], smallest) << "the largest-looking first";
    EXPECT_EQ(ShadowOf(*casters[0]), nullptr);
}

// Which lights give a caster a shadow.
TEST_F(ShadowManagerTest, LightsQualifyByFlagsStrengthAndColourMap)
{
    const struct
    {
        const char* name;
        uint32_t flags;
        float distance; // of a point light with linear falloff, range 100
        bool colourMap;
        bool shadow;
    } cases[] = {
        {"near", kShadowLight, 5.0f, false, true},
        {"no shadow flag", kShadowLight & ~CLight::kFlagCastsShadows, 5.0f, false, false},
        {"faint", kShadowLight, 95.0f, false, false},
        {"faint without rays", kShadowLight | CLight::kFlagNoShadowRays, 95.0f, false, true},
        {"with a colour map", kShadowLight, 5.0f, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPointLight light({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 3.0f + c.distance}, c.flags, 100.0f,
                          0.0f, 2);
        m_LightList = {&light};
        m_Placed.clear();
        m_Source.reset();
        PlacedShape& caster = AddCaster({0.0f, 0.0f, 3.0f}, 1.0f);
        m_Shadows.Reset(&m_Context, &m_Octree);
        m_Shadows.CreateShadowPool({0, 0, 1}, 40.0f);
        if (c.colourMap)
        {
            m_Rasterizer.m_Capabilities = 1u << 13;
            ASSERT_TRUE(m_Shadows.AddShadowMap(&light));
            m_Rasterizer.m_Capabilities = 0;
        }
        m_Shadows.UpdateShadows();
        EXPECT_EQ(ShadowOf(caster) != nullptr, c.shadow);
        m_Shadows.Reset(&m_Context, &m_Octree);
        EXPECT_EQ(light.m_pShadowMap, nullptr);
    }
}

// A colour-map shadow needs the device's effect library, and lets go of its
// light when the light goes first.
TEST_F(ShadowManagerTest, ColourMapsNeedTheDeviceAndOutliveTheirLight)
{
    auto light = std::make_unique<CPointLight>();
    EXPECT_FALSE(m_Shadows.AddShadowMap(light.get()));
    m_Rasterizer.m_Capabilities = 1u << 13;
    ASSERT_TRUE(m_Shadows.AddShadowMap(light.get()));
    ASSERT_EQ(m_Shadows.GetShadowMaps().size(), 1u);
    CDynamicShadowMap* map = m_Shadows.GetShadowMaps()[0];
    EXPECT_EQ(light->m_pShadowMap, map);
    EXPECT_EQ(map->m_pLight, light.get());
    EXPECT_EQ(m_Rasterizer.m_Formats, (std::vector<uint32_t>{21}));
    light.reset();
    EXPECT_EQ(map->m_pLight, nullptr);
}

// An orthographic camera searches its frustum, however far, not the box
// the check factor spans.
TEST_F(ShadowManagerTest, AnOrthographicCameraSearchesItsFrustum)
{
    PlacedShape& caster = AddCaster({0.0f, 60.0f, 3.0f}, 1.0f);
    m_Shadows.CreateShadowPool({0, 0, 1}, 1.0f);
    m_Shadows.UpdateShadows();
    EXPECT_EQ(ShadowOf(caster), nullptr) << "beyond the perspective search";

    CCameraView orthographic = m_Camera;
    orthographic.EnableOrthographic();
    orthographic.SetOrthographicWidth(40.0f);
    orthographic.m_XForm.LookAt({0.0f, 60.0f, 3.0f}, {0.0f, 0.0f, 1.0f});
    m_Context.SetCameraAndViewport(orthographic, nullptr);
    m_Shadows.UpdateShadows();
    EXPECT_NE(ShadowOf(caster), nullptr);
    EXPECT_TRUE(m_Shadows.GetCastersRegion().ContainsBox(caster.object.GetBounds()));
}

TEST_F(ShadowManagerTest, TheRampRisesToHalfWithinATenthAndFallsToNothing)
{
    EXPECT_EQ(m_Shadows.CreateRampTexture(1), nullptr);
    CMaterial* ramp = m_Shadows.CreateRampTexture(32);
    ASSERT_NE(ramp, nullptr);
    CTextureBitmap* bitmap = ramp->GetTextureBitmap();
    ASSERT_EQ(bitmap->GetWidth(), 32u);
    // Square, as the texture cache takes them, every row the same ramp.
    ASSERT_EQ(bitmap->GetHeight(), 32u);
    const uint8_t* texels = bitmap->GetLevelData(0);
    const auto value = [texels](int i, int row) { return int(texels[(row * 32 + i) * 4]); };
    EXPECT_EQ(value(0, 0), 0);
    EXPECT_NEAR(value(3, 0), 127, 1);
    EXPECT_EQ(value(31, 31), 0);
    for (int i = 1; i < 3; ++i)
        EXPECT_LT(value(i, 0), value(i + 1, 0));
    for (int i = 4; i < 31; ++i)
        EXPECT_GE(value(i, 1), value(i + 1, 1));
    ramp->Release();
}

// ---------------------------------------------------------------------------
// One shadow

class DynamicShadowTest : public ShadowManagerTest
{
protected:
    void SetUp() override
    {
        ShadowManagerTest::SetUp();
        m_Light.m_Flags |= CLight::kFlagDynamic;
        AddGround(20.0f);
        m_Shadows.CreateShadowPool({0, 0, 0, 0, 0, 1}, 40.0f);
    }

    // The caster turned about x by `angle` about its sphere's centre, and
    // moved by `offset`.
    void Pose(PlacedShape& caster, float angle, const CVector3& offset)
    {
        const CVector3 centre = {0.0f, 0.0f, 3.0f};
        CXForm xform;
        xform.SetIdentity();
        xform.RotateAboutX(angle);
        xform.position = centre + offset;
        caster.Place(xform);
        CVector3 sphere;
        caster.instance.GetBoundingSphere(sphere);
        xform.position += centre + offset - sphere;
        caster.Place(xform);
    }
};

// Receivers are cut again once the caster's centre has moved more than
// 0.004 of its diameter (taxicab) since the last silhouette.
TEST_F(DynamicShadowTest, ASlowCasterKeepsItsLayersUntilItMovesNoticeably)
{
    PlacedShape& caster = AddCaster({0.0f, 0.0f, 3.0f}, 1.0f);
    Pose(caster, 0.0f, {});
    m_Shadows.UpdateShadows();
    ASSERT_EQ(m_Receivers.m_Calls, 1);
    CVector3 centre;
    const float share = 0.004f * 2.0f * caster.instance.GetBoundingSphere(centre);
    const struct
    {
        float moved;
        int calls;
    } steps[] = {{0.9f, 1}, {0.5f, 1}, {1.1f, 2}, {0.5f, 2}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.moved);
        Pose(caster, 0.0f, {step.moved * share * 0.5f, step.moved * share * 0.5f, 0.0f});
        m_Shadows.UpdateShadows();
        EXPECT_EQ(m_Receivers.m_Calls, step.calls);
    }
}

// Turning in place keeps the layers; the silhouette is rendered again past
// a rotation error of 0.05. The quad's first axis points at the light, so
// that spinning about it leaves the view where it was.
TEST_F(DynamicShadowTest, ACasterTurningInPlaceIsRenderedAgain)
{
    PlacedShape& caster = AddCaster({0.0f, 0.0f, 3.0f}, 1.0f, mesh_tool::EShape::kTexturedQuad);
    const auto spin = [&caster](float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        CXForm xform = AxesFrame({0.0f, 0.0f, 1.0f}, {c, s, 0.0f}, {0.0f, 0.0f, 3.0f});
        caster.Place(xform);
        CVector3 centre;
        caster.instance.GetBoundingSphere(centre);
        xform.position += CVector3{0.0f, 0.0f, 3.0f} - centre;
        caster.Place(xform);
    };
    spin(0.0f);
    m_Shadows.UpdateShadows();
    CDynamicShadow* shadow = ShadowOf(caster);
    ASSERT_NE(shadow, nullptr);
    for (const auto& [angle, rendered] : {std::pair{0.04f, 0.0f}, {0.06f, 0.06f}})
    {
        SCOPED_TRACE(angle);
        spin(angle);
        m_Shadows.UpdateShadows();
        EXPECT_NEAR(shadow->m_RenderedXForm.orientation.row[1].y, std::sin(rendered), 1e-5f);
    }
    EXPECT_EQ(m_Receivers.m_Calls, 1);
}

TEST_F(DynamicShadowTest, ADiscCasterProjectsItsDiscAndNeverASilhouette)
{
    PlacedShape& caster = AddCaster({0.0f, 0.0f, 3.0f}, 1.0f);
    CMaterial disc;
    caster.instance.m_pShadowTexture = &disc;
    m_Shadows.UpdateShadows();
    CDynamicShadow* shadow = ShadowOf(caster);
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(caster.instance.m_bShadowTextureRendered);
    ASSERT_FALSE(shadow->m_Layers.empty());
    EXPECT_EQ(static_cast<CMeshLayer*>(shadow->m_Layers[0])->m_pMaterial, &disc);
    shadow->Attach(nullptr, nullptr);
}

// The colour fades in over a second after the attach, and out at the
// border of the casters region.
TEST_F(DynamicShadowTest, TheColourFadesInAndOutAtTheRegionBorder)
{
    PlacedShape& caster = AddCaster({0.0f, 0.0f, 3.0f}, 1.0f);
    m_Shadows.UpdateShadows();
    CDynamicShadow* shadow = ShadowOf(caster);
    ASSERT_NE(shadow, nullptr);
    const float full = 0.75f * 255.0f;
    for (const auto& [time, share] :
         {std::pair{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}})
    {
        m_Now = time;
        EXPECT_NEAR(shadow->ComputeFrameColour().r, full * share, 1.5f) << time;
    }
    // Half of the caster's smallest extent inside the region: 1 - 0.5^2.
    const CBox& region = m_Shadows.GetCastersRegion();
    CXForm xform;
    xform.SetIdentity();
    xform.position = {region.max.x, 0.0f, 3.0f};
    caster.Place(xform);
    EXPECT_NEAR(shadow->ComputeFrameColour().r, full * 0.75f, 1.5f);
    xform.position.x += 5.0f;
    caster.Place(xform);
    EXPECT_EQ(shadow->ComputeFrameColour().r, 0);
}

TEST(ShadowColourTest, AHorizontalLightGivesHalfTheColourOfAVerticalOne)
{
    CDirectionalLight down({0.8f, 0.4f, 0.2f}, ShadowDownFrame(), kShadowLight, 10.0f, 10.0f, 5.0f,
                           5.0f);
    CDirectionalLight across({0.8f, 0.4f, 0.2f},
                             AxesFrame({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}),
                             kShadowLight, 10.0f, 10.0f, 5.0f, 5.0f);
    const CVector3 vertical = ComputeShadowColor(down);
    const CVector3 horizontal = ComputeShadowColor(across);
    EXPECT_NEAR(vertical.x, 0.8f * 0.75f, 1e-5f);
    EXPECT_NEAR(horizontal.x, vertical.x * 0.5f, 1e-5f);
    EXPECT_NEAR(horizontal.z, vertical.z * 0.5f, 1e-5f);
}

TEST(ShadowColourTest, AnAmbientLightLeavesTheViewAlone)
{
    CAmbientLight ambient({1.0f, 1.0f, 1.0f}, {{-5, -5, -5}, {5, 5, 5}}, kShadowLight, 0.0f);
    CCameraView view;
    view.m_XForm.position = {1.0f, 2.0f, 3.0f};
    view.m_Near = 7.0f;
    const uint32_t stamp = view.GetChangeStamp();
    CXForm caster;
    caster.SetIdentity();
    BuildProjectionView(view, ambient, caster, 1.0f, 3.0f);
    EXPECT_EQ(view.GetChangeStamp(), stamp);
    EXPECT_FALSE(view.IsOrthographic());
}

// ---------------------------------------------------------------------------
// Receiver layers

class MeshLayerTest : public ShadowManagerTest
{
protected:
    // An orthographic view 4 m wide looking along `forward` at the origin
    // from 10 m away, 20 m deep.
    static CCameraView ViewAlong(const CVector3& forward, const CVector3& up)
    {
        CCameraView view;
        view.m_XForm.SetIdentity();
        view.m_XForm.position = forward * -10.0f;
        view.m_XForm.LookAt({0.0f, 0.0f, 0.0f}, up);
        view.EnableOrthographic();
        view.SetOrthographicWidth(4.0f);
        view.SetAspectRatio(1.0f);
        view.m_Near = 1.0f;
        view.m_Far = 21.0f;
        view.UpdateFrustumPolyhedron(true);
        view.UpdateTextureProjection();
        return view;
    }

    // The quad's two faces, 1 m square around the origin, facing up turned
    // about x by the angle.
    PlacedShape& AddTiltedQuad(float angle)
    {
        PlacedShape& placed = m_Placed.emplace_back();
        placed.mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        placed.instance.Init(placed.mesh.get(), nullptr, nullptr);
        // Face up (the quad faces -z in its own space), then tilted.
        CXForm xform = AxesFrame({1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {});
        xform.RotateAboutX(angle);
        xform.position = xform.RotateVector({-0.5f, -0.5f, 0.0f});
        placed.Place(xform);
        return placed;
    }
};

// Facing d = normal . forward: from -0.1 up nothing, from -0.2 to -0.1 a
// linear fade; two-sided materials receive on both faces.
TEST_F(MeshLayerTest, FacingDecidesAndFadesWhatReceives)
{
    const CCameraView view = ViewAlong({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    const struct
    {
        const char* name;
        float facing; // the quad normal's z
        bool twoSided;
        size_t strips;
        float weight;
    } cases[] = {
        {"head on", 1.0f, false, 2, 1.0f},         {"grazing", 0.15f, false, 2, 0.5f},
        {"edge on", 0.05f, false, 0, 0.0f},        {"away", -1.0f, false, 0, 0.0f},
        {"away, two-sided", -1.0f, true, 2, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlacedShape& receiver = AddTiltedQuad(std::acos(c.facing));
        CMaterial* material = receiver.instance.GetFaceMaterial(0);
        ASSERT_NE(material, nullptr);
        if (c.twoSided)
            material->m_MaterialFlags |= CMaterial::kTwoSided;
        CMeshLayer layer;
        layer.Init(&receiver.instance, nullptr, nullptr, 1.0f, 4.0f);
        layer.AddPolygonsFromProjection(view, CColor::FromWord(0xFFC0C0C0u),
                                        CColor::FromWord(0xFF000000u), {0, 1});
        ASSERT_EQ(layer.m_Strips.size(), c.strips);
        const CXForm& world = receiver.instance.GetWorldXForm();
        for (const CMeshLayer::Vertex& vertex : layer.m_Vertices)
        {
            CVector4 p;
            const CVector3 w = world.TransformPoint(vertex.m_Position);
            CVector4{w.x, w.y, w.z, 1.0f}.TransformByMatrix4(view.GetTextureProjectionMatrix(), p);
            // fade = weight x (depth - 1) + 1; the facing comes from an
            // approximate normal, hence the tolerance.
            EXPECT_NEAR((vertex.m_Fade - 1.0f) / (p.z / p.w - 1.0f), c.weight, 0.08f);
            EXPECT_NEAR(w.x * w.x + w.y * w.y + w.z * w.z, 0.5f, 0.02f) << "a corner of the quad";
        }
        m_Placed.pop_back();
    }
}

// A triangle inside the volume's box but outside the volume adds nothing.
TEST_F(MeshLayerTest, ATriangleClippedAwayAddsNoSection)
{
    // Turned 45 degrees about z, the volume's box is wider than the volume.
    const float s = std::sqrt(0.5f);
    const CCameraView view = ViewAlong({0.0f, 0.0f, -1.0f}, {s, s, 0.0f});
    // The quad around (2.2, 2.2): in that box, outside the volume.
    PlacedShape& receiver = AddTiltedQuad(0.0f);
    receiver.Place(AxesFrame({1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {1.7f, 2.7f, 0.0f}));
    CMeshLayer layer;
    layer.Init(&receiver.instance, nullptr, nullptr, 1.0f, 4.0f);
    layer.AddPolygonsFromProjection(view, CColor::FromWord(0xFFFFFFFFu),
                                    CColor::FromWord(0xFF000000u), {0, 1});
    EXPECT_TRUE(layer.m_Strips.empty());
}

// Stored as parameters on the receiver's faces, a layer draws where one
// holding the points does.
TEST_F(MeshLayerTest, ALayerOnFacesDrawsWhereAPlainOneDoes)
{
    const CCameraView view = ViewAlong({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    PlacedShape& receiver = AddTiltedQuad(0.3f);
    m_Rasterizer.m_bHardwareTransform = true;
    std::vector<std::vector<CQuadVertex>> drawn;
    // One layer, so that both draws take the same depth bias.
    CMeshLayer layer;
    for (bool onFaces : {false, true})
    {
        layer.Init(&receiver.instance, nullptr, nullptr, 1.0f, 4.0f);
        layer.m_bOnFaces = onFaces;
        layer.AddPolygonsFromProjection(view, CColor::FromWord(0xFFFFFFFFu),
                                        CColor::FromWord(0xFF000000u), {0});
        ASSERT_EQ(layer.m_Strips.size(), 1u);
        if (onFaces)
            for (const CMeshLayer::Vertex& vertex : layer.m_Vertices)
            {
                EXPECT_GE(vertex.m_Position.x, -1e-4f);
                EXPECT_LE(vertex.m_Position.x + vertex.m_Position.y, 1.0001f);
            }
        m_Rasterizer.m_QuadVertices.clear();
        layer.RenderAsQuads(m_Context);
        drawn.push_back(m_Rasterizer.m_QuadVertices);
    }
    ASSERT_EQ(drawn[0].size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(drawn[0][i].x, drawn[1][i].x, 1e-4f);
        EXPECT_NEAR(drawn[0][i].y, drawn[1][i].y, 1e-4f);
        EXPECT_NEAR(drawn[0][i].z, drawn[1][i].z, 1e-4f);
    }
}

// Polygons go out as quads fanned from their first vertex, the last one
// repeating its final corner.
TEST_F(MeshLayerTest, PolygonsDrawAsFannedQuads)
{
    PlacedShape& receiver = AddTiltedQuad(0.0f);
    m_Rasterizer.m_bHardwareTransform = true;
    for (const auto& [count, quads] : {std::pair{3, 1}, {5, 2}, {6, 2}})
    {
        SCOPED_TRACE(count);
        CMeshLayer layer;
        layer.Init(&receiver.instance, nullptr, nullptr, 1.0f, 4.0f);
        for (int i = 0; i < count; ++i)
            layer.AppendVertex({{float(i), 0.0f, 0.0f}, 0.0f, 0.0f, 0, 0xFFFFFFFFu, 0.0f});
        layer.m_Strips.push_back({0, count, 0});
        m_Rasterizer.TakeLog();
        layer.RenderAsQuads(m_Context);
        const std::vector<std::string> log = m_Rasterizer.TakeLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "DrawQuad"), quads);
        const std::vector<CQuadVertex>& last = m_Rasterizer.m_QuadVertices;
        ASSERT_EQ(last.size(), 4u);
        const float firstX = receiver.instance.GetWorldXForm().position.x;
        EXPECT_NEAR(last[0].x, firstX, 0.1f) << "fanned from vertex 0";
        EXPECT_EQ(last[2].x == last[3].x, count % 2 == 1);
    }
}

// The hardware builder: one layer per instance; a section and the whole
// instance met together keep the first mode with a warning; the caster's
// own root never receives.
TEST_F(MeshLayerTest, TheHardwareBuilderKeepsTheFirstModeAndSkipsTheCaster)
{
    const CCameraView view = ViewAlong({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    PlacedShape& receiver = AddTiltedQuad(0.0f);
    receiver.object.SetOwner(&receiver.instance);
    receiver.object.SetFlags(0x100);
    PlacedShape& caster = AddTiltedQuad(0.0f);
    caster.object.SetOwner(&caster.instance);
    caster.object.SetFlags(0x100);
    CMeshSection section;
    section.Init(&receiver.instance, 0);
    section.SetFlags(0x100 | kBoundedDrawAtOnce);
    section.SetBounds(receiver.object.GetBounds());
    m_Octree.Insert(&receiver.object, true);
    m_Octree.Insert(&caster.object, true);
    m_Octree.Insert(&section, true);

    testing_support::LogCapture log;
    std::vector<CMeshLayerBase*> layers;
    CreateGPULayersFromProjection(view, &m_Octree, nullptr, CColor::FromWord(0xFF808080u), nullptr,
                                  layers, 0x100, &caster.instance, false);
    ASSERT_EQ(layers.size(), 1u);
    auto* layer = static_cast<CGPUMeshLayer*>(layers[0]);
    EXPECT_EQ(layer->m_pReceiver, &receiver.instance);
    EXPECT_EQ(receiver.instance.m_MeshLayers, (std::vector<CMeshLayerBase*>{layer}));
    const bool sectionFirst = layer->m_bSelectSections;
    EXPECT_TRUE(log.Contains(
        sectionFirst ? "CMeshLayer::Waring! Mixed Section Select and Whole Meshes 2!\n"
                     : "CMeshLayer::Waring! Mixed Section Select and Whole Meshes 1!\n"));
    EXPECT_EQ(layer->GetBatchCount(), sectionFirst ? 1 : receiver.instance.GetBatchCount());
    CMatrix4 projection;
    EXPECT_TRUE(layer->GetPassMatrix(0, CGPUMeshLayer::kProjectedChannel, projection));
    CMatrix4 generation;
    EXPECT_TRUE(layer->GetTextureGenMatrix(CGPUMeshLayer::kProjectedChannel, generation));
    // The receiver's local origin lands where the view's matrix puts its
    // world place.
    CVector4 fromLocal, fromWorld;
    CVector4{0.0f, 0.0f, 0.0f, 1.0f}.TransformByMatrix4(generation, fromLocal);
    const CVector3 origin = receiver.instance.GetWorldXForm().position;
    CVector4{origin.x, origin.y, origin.z, 1.0f}.TransformByMatrix4(
        view.GetTextureProjectionMatrix(), fromWorld);
    EXPECT_NEAR(fromLocal.x, fromWorld.x, 1e-4f);
    EXPECT_NEAR(fromLocal.y, fromWorld.y, 1e-4f);
    for (CMeshLayerBase* made : layers)
        delete made;
    EXPECT_TRUE(receiver.instance.m_MeshLayers.empty());
    m_Octree.Remove(&section);
}

// A level deletes its octree before its shadows: the layers registered in
// it must not reach back into the deleted tree.
TEST_F(MeshLayerTest, LayersOutliveTheirOctree)
{
    CFlatPatches patches;
    CListedFaces source;
    source.m_pTerrain = &patches;
    source.m_PatchFaces = {0, 1u << 16, (1u << 17) | (1u << 19)};
    const CCameraView view = ViewAlong({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    std::vector<CMeshLayerBase*> layers;
    {
        auto octree = std::make_unique<COctree>();
        octree->CreateRoot({{-64.0f, -64.0f, -64.0f}, {64.0f, 64.0f, 64.0f}});
        CreateLayersFromProjection(view, &source, 0x10, nullptr, CColor::FromWord(0xFFFFFFFFu),
                                   CColor::FromWord(0xFF000000u), 1.0f, layers, true, octree.get());
        ASSERT_EQ(layers.size(), 1u);
        auto* layer = static_cast<CMeshLayer*>(layers[0]);
        EXPECT_NE(layer->GetFlags() & kBoundedRegistered, 0u);
        EXPECT_EQ(layer->GetFlags() & kBoundedDrawAtOnce, 0u);
        // Two faces of the first cell reach into the 4 m view at the origin.
        EXPECT_EQ(layer->m_Strips.size(), 2u);
        EXPECT_TRUE(layer->GetBounds().ContainsPoint({0.5f, 0.5f, 0.0f}));
    }
    // The octree let go of what it held.
    EXPECT_EQ(layers[0]->GetFlags() & kBoundedRegistered, 0u);
    static_cast<CMeshLayer*>(layers[0])->Clear();
    delete layers[0];
}
} // namespace
