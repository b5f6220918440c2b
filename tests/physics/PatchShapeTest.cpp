#include "physics/shapes/PatchShape.h"
#include "core/math/RayInfo.h"
#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightModulation.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/RenderableInstance.h"
#include "terrain/GridStructure.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using physics_test::At;
using physics_test::Segment;
using physics_test::WorldScope;

namespace
{
// Patches side by side along x, each a unit square whose corners stand at
// heights of their own, bulging between them; it counts surface samples.
class StripSource : public CPatchShapeSource
{
public:
    explicit StripSource(int32_t count) : m_Count(count) {}
    int32_t GetPatchShapeCount() override { return m_Count; }
    CBox GetPatchShapeBounds(int32_t patch) override
    {
        CBox box;
        box.FromCorners(Corner(patch, 0, 0), Corner(patch, 1, 1));
        box.AddPoint(Corner(patch, 1, 0)).AddPoint(Corner(patch, 0, 1));
        box.max.z += 0.5f;
        return box;
    }
    CVector3 EvaluatePatchShapePoint(int32_t patch, float u, float v) override
    {
        ++m_Samples;
        const CVector3 bottom = Corner(patch, 0, 0) * (1 - u) + Corner(patch, 1, 0) * u;
        const CVector3 top = Corner(patch, 0, 1) * (1 - u) + Corner(patch, 1, 1) * u;
        CVector3 p = bottom * (1 - v) + top * v;
        p.z += 4.0f * u * (1 - u) * v * (1 - v) * 0.25f;
        return p;
    }
    CRenderableInstance* GetPatchShapeOwner() override { return &m_Owner; }

    // Stored corners: the heights are awkward floats on purpose.
    CVector3 Corner(int32_t patch, int i, int j) const
    {
        return {float(patch + i), float(j),
                0.1f * float(patch) + 0.37f * float(i) + 0.21f * float(j)};
    }

    int32_t m_Count;
    int m_Samples = 0;
    CRenderableInstance m_Owner;
};

float g_PatchLevelTime = 0.0f;
float PatchLevelTime()
{
    return g_PatchLevelTime;
}
} // namespace

TEST(PatchShapes, TessellationLayoutAndFlags)
{
    WorldScope scope;
    StripSource source(3);
    CCachedPatchShape patch(&source, 1);
    EXPECT_EQ(patch.GetFlags(), kShapeIsContainer | kShapePolygonSoup | kShapeOwnerNotMesh);
    ASSERT_EQ(patch.GetChildCount(), 32u);
    CPatchShape* working = GetPatchShapeSlot(uint32_t(patch.GetWorkingSlot()));
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working->m_Vertices.size(), 25u);
    EXPECT_EQ(working->m_Normals.size(), 32u);
    EXPECT_EQ(working->GetCellOrder().size(), 16u);
    EXPECT_EQ(working->GetDepth(), 5);

    // The corners are the stored points, bit for bit.
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= 1; ++i)
        {
            const CVector3& v = working->m_Vertices[size_t(j * 4 * 5 + i * 4)];
            const CVector3 corner = source.Corner(1, i, j);
            EXPECT_EQ(v.x, corner.x);
            EXPECT_EQ(v.y, corner.y);
            EXPECT_EQ(v.z, corner.z);
        }

    // Edge flags by (column, row) of the cell each triangle pair covers,
    // read back from the owner index (patch | triangle << 16).
    struct Case
    {
        int column, row;
        uint32_t first, second;
    } cases[] = {{0, 0, 247, 63}, {2, 0, 71, 63}, {0, 3, 147, 63}, {2, 2, 3, 63}};
    for (const Case& c : cases)
    {
        const int32_t q = c.column + c.row * 4;
        int found = 0;
        for (int32_t t = 0; t < 32; ++t)
        {
            const CIndexedPolygonCollsionShape& triangle = working->GetTriangle(t);
            const int32_t index = triangle.GetOwnerReference().m_Index;
            EXPECT_EQ(index & 0xFFFF, 1);
            EXPECT_EQ(triangle.GetOwnerReference().m_pObject, &source.m_Owner);
            if ((index >> 16) == 2 * q)
            {
                EXPECT_EQ(triangle.GetEdgeFlags(), c.first) << c.column << "," << c.row;
                ++found;
            }
            else if ((index >> 16) == 2 * q + 1)
            {
                EXPECT_EQ(triangle.GetEdgeFlags(), c.second) << c.column << "," << c.row;
                ++found;
            }
        }
        EXPECT_EQ(found, 2);
    }

    // A ray down through the patch's middle meets the bulge.
    RayInfo down = Segment({1.5f, 0.5f, 3}, {1.5f, 0.5f, -3}, kQueryLong | kQueryNearest);
    ASSERT_TRUE(patch.Intersect(down));
    EXPECT_NEAR(down.m_Hit.m_Point.z, source.EvaluatePatchShapePoint(1, 0.5f, 0.5f).z, 1e-4f);
}

TEST(PatchShapes, ContactsAndTheCache)
{
    WorldScope scope;
    StripSource source(140);
    std::unique_ptr<CBSPContainerShape> terrain(CreatePatchContainerShape(source));
    EXPECT_EQ(terrain->GetChildCount(), 140u);
    EXPECT_EQ(terrain->GetFlags(), kShapeIsContainer | kShapePolygonSoup | kShapeOwnerNotMesh);

    // A contact naming another patch is refused before any tessellation.
    CCachedPatchShape patch(&source, 7);
    const int samples = source.m_Samples;
    CHitRecord contact;
    const CVector3 middle = source.EvaluatePatchShapePoint(7, 0.3f, 0.1f);
    EXPECT_FALSE(patch.TestContact(middle, {&source.m_Owner, 8}, contact));
    EXPECT_EQ(patch.GetWorkingSlot(), -1);
    EXPECT_EQ(source.m_Samples, samples + 1);
    // Naming the patch but no triangle of it under the point finds nothing;
    // the right triangle does.
    bool touched = false;
    for (int32_t t = 0; t < 32 && !touched; ++t)
        touched = patch.TestContact(middle, {&source.m_Owner, 7 | (t << 16)}, contact);
    EXPECT_TRUE(touched);

    // More than 128 patches queried in one frame after 10 s warn.
    g_PatchLevelTime = 12.0f;
    SetPhysicsLevelHooks(PatchLevelTime, nullptr);
    testing_support::LogCapture log;
    std::vector<OMCollisionShape*> gathered;
    terrain->GatherShapes(terrain->GetBounds(), gathered);
    SetPhysicsLevelHooks(nullptr, nullptr);
    EXPECT_TRUE(log.Contains("CCachedPatchShape: (1 hits) Warning, Dumping recently used "
                             "entries, perhaps time to grow cache!\n"));
}

namespace
{
// A patch grid over w x h squares of a lattice of control points one unit
// apart (a square spans 3 x 3 units), heights from the lattice position.
template <typename Height>
std::unique_ptr<CRenderablePatchGrid> MakeGrid(uint32_t w, uint32_t h, Height height)
{
    auto grid = std::make_unique<CRenderablePatchGrid>(8, 0, 512, 289, 16, 32, false, 16);
    std::vector<CVector3> points;
    for (uint32_t j = 0; j <= 3 * h; ++j)
        for (uint32_t i = 0; i <= 3 * w; ++i)
            points.push_back({float(i), float(j), height(float(i), float(j))});
    auto& structure = *static_cast<CGridStructureBase*>(grid->GetGridStructure());
    EXPECT_TRUE(structure.SetFromControlPoints(points.data(), w, h));
    grid->RebuildTree();
    return grid;
}
} // namespace

TEST(PatchGridShape, BallsRestOnTheGridAndRaysMeetItsSurface)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    EXPECT_EQ(world.CreatePatchGridShape(nullptr, 0), nullptr);

    // Rays straight down meet an uneven grid where the grid's own surface
    // lies, and name the grid and the square they hit.
    {
        auto hills =
            MakeGrid(3, 2,
                     [](float x, float y)
                     { return 0.3f * std::sin(0.7f * x) + 0.2f * std::cos(0.9f * y) + 1.0f; });
        std::unique_ptr<OMCollisionShape> shape(world.CreatePatchGridShape(hills.get(), 0));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(static_cast<CContainerShapeBase&>(*shape).GetChildCount(), 6u);
        const struct
        {
            float x, y;
        } cases[] = {{0.5f, 0.5f}, {4.2f, 1.7f}, {7.9f, 5.1f}, {3.4f, 3.6f}};
        for (const auto& c : cases)
        {
            RayInfo down = Segment({c.x, c.y, 5}, {c.x, c.y, -5}, kQueryLong | kQueryNearest);
            ASSERT_TRUE(shape->Intersect(down)) << c.x << "," << c.y;
            const CVector3 surface = hills->GetSurfacePoint(c.x, c.y);
            EXPECT_NEAR(down.m_Hit.m_Point.z, surface.z, 0.02f) << c.x << "," << c.y;
            EXPECT_EQ(down.m_Hit.m_pObject, static_cast<CRenderableInstance*>(hills.get()));
            CPatchSquare* square = hills->FindSquareAt(c.x, c.y);
            ASSERT_NE(square, nullptr);
            EXPECT_EQ(down.m_Hit.m_Id & 0xFFFF, square - hills->GetSquare(0)) << c.x << "," << c.y;
        }
        RayInfo beside = Segment({-1, 1, 5}, {-1, 1, -5}, kQueryLong | kQueryNearest);
        EXPECT_FALSE(shape->Intersect(beside));
    }

    // A ball dropped on a flat grid at height 2 settles on it as a static
    // body of the world, the way the level holds its terrain.
    auto flat = MakeGrid(2, 2, [](float, float) { return 2.0f; });
    CRigidBodyDescription ground;
    ground.m_Transform = At(0, 0, 0);
    ground.m_MotionType = kMotionStatic;
    ground.m_pShape = world.CreatePatchGridShape(flat.get(), 0);
    ASSERT_NE(ground.m_pShape, nullptr);
    CCollisionObject terrain;
    terrain.SetCollisionBody(world.CreateRigidBody(ground));
    ASSERT_NE(terrain.GetCollisionBody(), nullptr);

    CSimpleBodyDescription description;
    description.m_Transform = At(2.5f, 3.5f, 4.0f);
    description.m_pShape = world.CreateSphereShape({0.0f, 0.0f, 0.0f}, 0.5f);
    description.m_Constants.Damping = 0.0f;
    description.m_Constants.Mass = 1.0f;
    CCollisionObject ball;
    auto* body = static_cast<CSimpleBody*>(world.CreateSimpleBody(description));
    ball.SetCollisionBody(body);
    for (int step = 0; step < 120; ++step)
        world.Step(1.0f / 60.0f);
    EXPECT_NEAR(body->GetPosition().z, 2.5f, 0.02f);
    EXPECT_NEAR(body->GetVelocity().z, 0.0f, 0.05f);
    EXPECT_NEAR(body->GetPosition().x, 2.5f, 1e-3f);
    ASSERT_NE(body->GetContacts(), nullptr);
    ASSERT_FALSE(body->GetContacts()->empty());
    EXPECT_EQ(body->GetContacts()->front().m_pOther, terrain.GetCollisionBody());
}

TEST(PatchGridShape, TheTerrainsFacetedSurfaceIsTheOneRaysMeet)
{
    WorldScope scope;
    auto hills = MakeGrid(2, 2,
                          [](float x, float y)
                          { return 2.0f * std::sin(1.3f * x) * std::cos(0.8f * y) + 0.3f * x; });
    std::unique_ptr<OMCollisionShape> shape(scope.World().CreatePatchGridShape(hills.get(), 0));
    ASSERT_NE(shape, nullptr);
    // Parameters inside facets of both kinds, on a diagonal and on edges.
    const float params[][2] = {{0.1f, 0.05f}, {0.2f, 0.2f}, {0.37f, 0.61f}, {0.125f, 0.125f},
                               {0.5f, 0.9f},  {0.9f, 0.3f}, {0.75f, 0.25f}, {0.0f, 0.6f}};
    for (int32_t cell = 0; cell < 4; ++cell)
    {
        const CPatchSquare* square = hills->GetSquareAtCell(cell % 2, cell / 2);
        ASSERT_NE(square, nullptr);
        for (const auto& [u, v] : params)
        {
            const CVector3 facet = square->EvaluateFacetedPoint(u, v);
            RayInfo down = Segment({facet.x, facet.y, facet.z + 20.0f},
                                   {facet.x, facet.y, facet.z - 20.0f}, kQueryLong | kQueryNearest);
            ASSERT_TRUE(shape->Intersect(down)) << cell << ": " << u << ", " << v;
            EXPECT_NEAR(down.m_Hit.m_Point.z, facet.z, 1e-4f) << cell << ": " << u << ", " << v;
        }
    }
}

// The light lattice of a grid whose collision shape stands in the physics
// world, as a level's does, lit from -x and 45 degrees up. A block's rising
// side curves up between its facets' corners, so that the curved surface
// lies under the faceted one the shadow rays meet; the side still faces the
// light, and only what stands between it and the light shades it.
TEST(PatchGridShape, TheLightLatticeLightsSlopesOverTheirFacets)
{
    SetLightMultiplier(1);
    const float s = std::sqrt(0.5f);
    // Flat ground facing the light at 45 degrees, halved in the lattice.
    const int flat = int(s * 0.5f * 255.0f);
    struct Case
    {
        const char* mapping;
        bool spatial;
        float height;
    };
    const Case cases[] = {
        {"spatial", true, 2.0f},
        {"spatial", true, 90.0f},
        {"per leaf", false, 2.0f},
        {"per leaf", false, 90.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mapping) + " " + std::to_string(c.height));
        WorldScope scope;
        CLightManager lights;
        test_support::StandInLevelHost host(&lights);
        CXForm xform;
        xform.SetIdentity();
        xform.orientation.row[0] = {s, 0.0f, -s};
        xform.orientation.row[2] = {s, 0.0f, s};
        xform.position = {-300.0f, 9.0f, 300.0f};
        auto* light = new CDirectionalLight({1.0f, 1.0f, 1.0f}, xform,
                                            CLight::kFlagEnabled | CLight::kFlagCastsShadows |
                                                CLight::kFlagExplicitRanges,
                                            2000.0f, 2000.0f, 2000.0f, 2000.0f);
        light->SetTransform(xform);
        lights.AddLight(light);

        // Six squares a side, 18 units; the block's control points are x and
        // y 6 to 12, so its sides rise over x 3 to 6 (as the cube of the
        // parameter) and fall over 12 to 15.
        const float height = c.height;
        auto grid = MakeGrid(6, 6,
                             [height](float x, float y)
                             {
                                 const bool block =
                                     x >= 6.0f && x <= 12.0f && y >= 6.0f && y <= 12.0f;
                                 return block ? height : 0.0f;
                             });
        grid->SizeTerrainTypeGrid(false, c.spatial, 1.5f);
        CRigidBodyDescription ground;
        ground.m_Transform = At(0, 0, 0);
        ground.m_MotionType = kMotionStatic;
        ground.m_pShape = scope.World().CreatePatchGridShape(grid.get(), 0);
        CCollisionObject terrain;
        terrain.SetCollisionBody(scope.World().CreateRigidBody(ground));
        SetLightingSegmentTest(&scope.World());
        grid->ComputeTerrainLighting();
        SetLightingSegmentTest(nullptr);

        // The lattice's row through the block's middle (y 9).
        const CTerrainTypeGrid& types = *grid->GetTypeGrid();
        const int32_t columns = types.GetLatticeColumns();
        const int32_t row = (types.GetLatticeRows() - 1) / 2;
        for (int32_t i = 0; i < columns; ++i)
        {
            const float x = 18.0f * float(i) / float(columns - 1);
            const int lit = types.GetLatticePoint(i, row).r;
            // The ground before the block, its rising side (which faces the
            // light at least as squarely as the ground) and its top.
            if (x < 12.0f)
                EXPECT_GE(lit, flat - 1) << "x " << x;
            // The falling side faces away, and the tall block's shadow
            // covers the ground behind it: the terrain still shades itself.
            if (x > 12.5f && c.height > 50.0f)
                EXPECT_EQ(lit, 0) << "x " << x;
        }
    }
}
