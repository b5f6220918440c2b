/*
 * Builds small levels out of named convex boxes, lets a visibility network turn them into regions,
 * links, portals and occluders, and checks first that graph and then what a camera sees through
 * it. Shapes go into a mesh before Build reads them; BuildQuery then turns a camera into a node
 * tree, which the octree evaluates to list objects. Each query also leaves its items and frame
 * occluders in the network for the tests to inspect. The last tests draw the listed objects and
 * read pixels back, tying the query to the picture.
 */
#include "level/visibility/VisibilityNetwork.h"
#include "core/math/CameraView.h"
#include "level/GameLevel.h"
#include "level/visibility/Octree.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "render/EnvironmentContext.h"
#include "render/RenderContext.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using level_testing::Box;
using level_testing::CTestObject;

namespace network_testing
{
// A level of 100 units; its terrain mesh carries the visibility shapes as
// convex attach points.
class VisibilityNetworkTest : public ::testing::Test
{
protected:
    VisibilityNetworkTest()
    {
        // The root gives the network its world region and must exist before Build or an insertion.
        m_Tree.CreateRoot(Box(0, 0, 0, 100, 100, 100));
        // The instance only points at the mesh, so shapes added to the mesh afterwards still reach
        // Build.
        m_Instance.m_pSourceMesh = &m_Mesh;
    }
    // The region list belongs to the network, so the loop runs here, in the destructor body,
    // before the members are destroyed.
    ~VisibilityNetworkTest() override
    {
        // The level deletes the regions with its other bounded objects.
        if (m_pNetwork)
            for (CVisRegion* region : m_pNetwork->GetRegions())
                delete region;
    }

    // The text carries both the kind of shape and its settings, as in "portal closed=1". Shapes
    // must be added before Build, and their order matters: tests find regions by index, with the
    // world at 0 and the shapes' regions after it. A failed ASSERT leaves only this helper, not
    // the calling test.
    void AddShape(const char* text, const CBox& box)
    {
        CVector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = box.GetCorner(i);
        CAttachNodeShape node;
        node.m_pPoints = corners;
        node.m_PointCount = 8;
        auto* convex = static_cast<CConvexAttachment*>(CreateAttachPoint(AttachTypes::kConvex));
        ASSERT_TRUE(convex);
        // With an identity matrix the corners keep the level coordinates given in the box.
        convex->m_Matrix.SetIdentity();
        ASSERT_TRUE(convex->InitFromNode(text, node));
        m_Mesh.AddAttachPoint(convex, false, -1);
    }

    // Meant to be called once per test: a second call would replace the network, and the
    // destructor deletes the regions of the last one only. Without the mesh the network gets an
    // empty list and has no shapes to read.
    CVisibilityNetwork& Build(bool withMesh = true)
    {
        m_pNetwork = std::make_unique<CVisibilityNetwork>();
        std::vector<CMeshInstance*> meshes;
        if (withMesh)
            meshes.push_back(&m_Instance);
        EXPECT_TRUE(m_pNetwork->Build(&m_Tree, meshes));
        return *m_pNetwork;
    }

    // The region whose shape's bounds hold the point.
    CVisRegion* RegionAt(const CVector3& p, int32_t depth)
    {
        // The depth is needed because a point in a nested region lies in its parents too: {15, 25,
        // 4} is in both the box 10..30 and the nested box 14..18, and depth 2 picks the latter.
        // The first match wins; callers must check for null.
        for (CVisRegion* region : m_pNetwork->GetRegions())
            if (region->m_Depth == depth && region->m_Shape.ContainsPoint(p))
                return region;
        return nullptr;
    }

    // Declared first and so destroyed last, after the network, the instance and the mesh that were
    // used with it.
    COctree m_Tree;
    CShadedMesh m_Mesh;
    CMeshInstance m_Instance;
    std::unique_ptr<CVisibilityNetwork> m_pNetwork;
    // Exists from construction on, so it is in place before Build logs its warnings.
    testing_support::LogCapture m_Log;
};

// A camera at the eye looking along +x.
CCameraView CameraAt(const CVector3& eye)
{
    CCameraView camera;
    // Under the identity, row 0 of the orientation is the view direction, +x. Tests turn the
    // camera by writing rows 0 and 1 together, which keeps row 2, +z, as it is.
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = eye;
    camera.m_Near = 0.5f;
    // Farther than the diagonal of the 100-unit level, about 173, so the far plane never decides
    // what is seen inside it.
    camera.m_Far = 300.0f;
    return camera;
}
} // namespace network_testing

using network_testing::CameraAt;
using network_testing::VisibilityNetworkTest;

TEST_F(VisibilityNetworkTest, WithoutMeshesOnlyTheWorldRegion)
{
    // The shape sits in the mesh, but the mesh is not handed to Build, so no region may come of
    // it.
    AddShape("region", Box(10, 10, 10, 20, 20, 20));
    CVisibilityNetwork& network = Build(false);
    ASSERT_EQ(network.GetRegions().size(), 1u);
    EXPECT_TRUE(network.GetLinks().empty());
    EXPECT_TRUE(network.GetOccluders().empty());
    const CVisRegion* world = network.GetRegions()[0];
    EXPECT_EQ(world->m_HintSlot, 0);
    EXPECT_EQ(world->m_Depth, 0);
    // Masked, so the three bits must be set while other flags are left unchecked.
    EXPECT_EQ(world->GetFlags() & (kBoundedVisibilityShape | kBoundedRegistered | kBoundedStatic),
              kBoundedVisibilityShape | kBoundedRegistered | kBoundedStatic);
    // Its bounds grow by a thousandth of their approximate size.
    EXPECT_NEAR(world->GetBounds().min.x, -0.15f, 1e-4f);

    // Without a tree there is no world to take bounds from, and Build reports failure.
    CVisibilityNetwork none;
    EXPECT_FALSE(none.Build(nullptr, {}));
}

TEST_F(VisibilityNetworkTest, NestingDepthsAndTheBoundaryWarning)
{
    // The three region texts differ in case and in where the word stands, yet each gives a region.
    // With the world that makes four; the plain shape gives none.
    AddShape("Region A", Box(10, 10, 1, 30, 30, 20));
    AddShape("nested REGION", Box(14, 24, 3, 18, 28, 8));
    // Touches the level's faces x = 0 and z = 0. It still becomes a region, the fourth, but gets
    // depth -1 and no parent, and the warning is logged.
    AddShape("region at the edge", Box(0, 80, 0, 10, 90, 10));
    AddShape("a plain shape", Box(40, 40, 40, 50, 50, 50));
    CVisibilityNetwork& network = Build();
    ASSERT_EQ(network.GetRegions().size(), 4u);
    CVisRegion* a = RegionAt({11, 11, 2}, 1);
    CVisRegion* nested = RegionAt({15, 25, 4}, 2);
    ASSERT_TRUE(a && nested);
    EXPECT_EQ(a->m_Parents, std::vector<CVisRegion*>{network.GetRegions()[0]});
    EXPECT_EQ(nested->m_Parents, std::vector<CVisRegion*>{a});
    // The world holds the nested region through A only.
    EXPECT_EQ(network.GetRegions()[0]->m_Children.size(), 1u);
    EXPECT_EQ(network.GetRegions()[3]->m_Depth, -1);
    EXPECT_TRUE(network.GetRegions()[3]->m_Parents.empty());
    EXPECT_TRUE(
        m_Log.Contains("CVisibilityNetwork: Warning! Nested Regions Do Not Form a Tree!\n"));
}

// Shows which portals make a link: one that meets exactly two sibling regions does, while one
// meeting three or none is reported and dropped.
TEST_F(VisibilityNetworkTest, PortalsLinkRegionsOncePerPair)
{
    AddShape("region", Box(10, 10, 1, 30, 30, 20));
    AddShape("region", Box(30, 10, 1, 50, 30, 20));
    // The rooms share the face x = 30, and both portals span 29..31 across it, so they end up in
    // one link, in the order added.
    AddShape("portal", Box(29, 18, 8, 31, 22, 12));
    AddShape("portal closed=1", Box(29, 12, 2, 31, 14, 4));
    // Three regions of one depth around a corner.
    AddShape("region", Box(60, 60, 1, 70, 70, 10));
    AddShape("region", Box(70, 60, 1, 80, 70, 10));
    AddShape("region", Box(60, 70, 1, 70, 80, 10));
    // The three boxes meet at the edge x = 70, y = 70, so a portal spanning 69..71 on both axes
    // enters each of them.
    AddShape("portal", Box(69, 69, 4, 71, 71, 6));
    // In the world region only.
    AddShape("portal", Box(90, 90, 90, 92, 92, 92));
    CVisibilityNetwork& network = Build();
    EXPECT_TRUE(m_Log.Contains("CVisibilityNetwork: Portal Intersects Too Many Regions!\n"));
    EXPECT_TRUE(m_Log.Contains("CVisibilityNetwork: Portal Must Intersect 2 Regions!\n"));
    CVisRegion* a = RegionAt({11, 11, 2}, 1);
    CVisRegion* b = RegionAt({49, 11, 2}, 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->m_SiblingLinks.size(), 1u);
    CRegionLink* link = a->m_SiblingLinks[0];
    EXPECT_EQ(link->GetOther(a), b);
    EXPECT_EQ(link->GetOther(b), a);
    ASSERT_EQ(link->m_Portals.size(), 2u);
    EXPECT_EQ(link->m_Portals[0]->m_bOpen, 1);
    EXPECT_EQ(link->m_Portals[1]->m_bOpen, 0);
    // Both ends hold the same link object, not one each; the vectors compare pointers.
    EXPECT_EQ(b->m_SiblingLinks, a->m_SiblingLinks);
    // The corner regions touch but do not overlap: no link among them.
    EXPECT_EQ(network.GetLinks().size(), 1u);
}

// Two overlapping siblings get one open portal, their overlap; an explicit
// portal between them stands in its place.
TEST_F(VisibilityNetworkTest, OverlappingSiblingsLinkAutomaticallyOnce)
{
    // These two overlap in x from 70 to 75 with no portal given, so the network must make one of
    // that extent.
    AddShape("region", Box(60, 10, 1, 75, 25, 10));
    AddShape("region", Box(70, 10, 1, 85, 25, 10));
    AddShape("region", Box(10, 60, 1, 25, 75, 10));
    AddShape("region", Box(20, 60, 1, 35, 75, 10));
    // Lies inside the second pair's overlap, x 20..25. Being closed, it can be told from an
    // automatic portal, which would be open.
    AddShape("portal closed=1", Box(22, 64, 2, 23, 66, 4));
    CVisibilityNetwork& network = Build();
    ASSERT_EQ(network.GetLinks().size(), 2u);
    // Region 0 is the world, so 1 and 2 are the first pair and 3 and 4 the second. The at() call
    // throws when a link is absent, which fails the test instead of reading past the end.
    const CRegionLink* automatic = network.GetRegions()[1]->m_SiblingLinks.at(0);
    ASSERT_EQ(automatic->m_Portals.size(), 1u);
    EXPECT_EQ(automatic->m_Portals[0]->m_bOpen, 1);
    const CBox& overlap = automatic->m_Portals[0]->m_Shape.GetBounds();
    EXPECT_NEAR(overlap.min.x, 70.0f, 1e-3f);
    EXPECT_NEAR(overlap.max.x, 75.0f, 1e-3f);
    const CRegionLink* explicitLink = network.GetRegions()[3]->m_SiblingLinks.at(0);
    ASSERT_EQ(explicitLink->m_Portals.size(), 1u);
    EXPECT_EQ(explicitLink->m_Portals[0]->m_bOpen, 0);
}

TEST_F(VisibilityNetworkTest, OccludersRegisterInTheirInnermostRegion)
{
    AddShape("region", Box(10, 10, 1, 30, 30, 20));
    AddShape("region", Box(14, 24, 3, 18, 28, 8));
    // Lies in both regions, so it must go to the deeper one alone. The next occluder starts at x =
    // 20, past the inner region's end at 18, and stays with the outer one.
    AddShape("occluder", Box(15, 25, 4, 16, 26, 5));
    AddShape("occluder", Box(20, 12, 4, 22, 14, 6));
    CVisibilityNetwork& network = Build();
    ASSERT_EQ(network.GetOccluders().size(), 2u);
    const CVisRegion* outer = RegionAt({11, 11, 2}, 1);
    const CVisRegion* inner = RegionAt({15, 25, 4}, 2);
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(inner->m_Occluders, std::vector<COccluder*>{network.GetOccluders()[0]});
    EXPECT_EQ(outer->m_Occluders, std::vector<COccluder*>{network.GetOccluders()[1]});
    EXPECT_TRUE(network.GetRegions()[0]->m_Occluders.empty());
    // Compared whole: unlike the world region, an occluder carries neither kBoundedRegistered nor
    // kBoundedStatic.
    EXPECT_EQ(network.GetOccluders()[0]->GetFlags(), kBoundedVisibilityShape | kBoundedRenderable);
}

// A hint slot picks the byte of a box's m_PlaneHints in which a polyhedron test keeps its
// separating face. Neighbours sharing a slot would overwrite each other's hint, so linked regions
// and a region's own occluders need different ones.
TEST_F(VisibilityNetworkTest, HintSlotsDifferAroundEachRegion)
{
    // Three mutually overlapping regions.
    AddShape("region", Box(60, 40, 1, 75, 55, 10));
    AddShape("region", Box(70, 40, 1, 85, 55, 10));
    // Overlaps the first in x 65..75 and the second in x 70..80, both in y 50..55, so each of the
    // three must avoid the other two: slots 0, 1 and 2.
    AddShape("region", Box(65, 50, 1, 80, 60, 10));
    // A lone region with two occluders.
    AddShape("region", Box(10, 10, 1, 30, 30, 20));
    AddShape("occluder", Box(12, 12, 2, 14, 14, 4));
    AddShape("occluder", Box(20, 20, 2, 22, 22, 4));
    CVisibilityNetwork& network = Build();
    ASSERT_EQ(network.GetRegions().size(), 5u);
    EXPECT_EQ(network.GetRegions()[0]->m_HintSlot, 0);
    EXPECT_EQ(network.GetRegions()[1]->m_HintSlot, 0);
    EXPECT_EQ(network.GetRegions()[2]->m_HintSlot, 1);
    EXPECT_EQ(network.GetRegions()[3]->m_HintSlot, 2);
    // Slot 0 is free again here: the lone region overlaps no sibling, and sharing a slot with the
    // world is allowed. Its occluders then take 1 and 2.
    EXPECT_EQ(network.GetRegions()[4]->m_HintSlot, 0);
    EXPECT_EQ(network.GetOccluders()[0]->m_HintSlot, 1);
    EXPECT_EQ(network.GetOccluders()[1]->m_HintSlot, 2);
}

namespace network_testing
{
// Two rooms side by side joined by a small portal, an occluder in the first
// room, and objects to be seen or hidden.
class VisibilityQueryTest : public VisibilityNetworkTest
{
protected:
    // The rooms meet at x = 30 and the portal is a 4 by 4 opening around y = 20, z = 10. The
    // objects are inserted after Build, so the network is made from the shapes alone.
    void BuildRooms(bool portalOpen)
    {
        AddShape("region", Box(10, 10, 1, 30, 30, 20));
        AddShape("region", Box(30, 10, 1, 50, 30, 20));
        AddShape(portalOpen ? "portal" : "portal closed=1", Box(29, 18, 8, 31, 22, 12));
        AddShape("occluder", Box(20, 10, 4, 22, 17, 16));
        Build();
        for (CTestObject* object : {&m_InB, &m_BesideThePortal, &m_BehindTheOccluder, &m_InA})
            m_Tree.Insert(object, false);
    }

    // Builds the query afresh for the camera as it now stands, which also refreshes the query
    // items and frame occluders that tests read afterwards. A null root gives an empty list.
    std::vector<CBoundedObject*> Visible(CCameraView& camera)
    {
        CVisQueryNode* root = m_pNetwork->BuildQuery(camera);
        CSpacialHeirarchy::ObjectList found;
        if (root)
            m_Tree.QueryVisible(root, &found, kBoundedRenderable);
        // Sorted by address, as Sorted does with the expected list, so the octree's visiting order
        // does not matter.
        std::sort(found.begin(), found.end());
        return found;
    }

    static std::vector<CBoundedObject*> Sorted(std::vector<CBoundedObject*> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    // Straight behind the portal as seen from (12, 20, 10). These objects belong to the derived
    // class and are destroyed before the base's octree.
    CTestObject m_InB{Box(40, 19, 9, 42, 21, 11), kBoundedRenderable};
    // In the second room but outside the portal's cone: the opening is 2 to each side at 17 units
    // from the eye, so at most 4 at 34 units, or y up to 24, and this box starts at 27.
    CTestObject m_BesideThePortal{Box(44, 27, 17, 46, 29, 19), kBoundedRenderable};
    // Hidden from (12, 20, 10): the occluder's edge at x = 22, y = 17 drops 3 in 10 units, so at x
    // = 28 the shadow covers y up to 15.2, and this box ends at 13.
    CTestObject m_BehindTheOccluder{Box(27, 12, 9, 28, 13, 11), kBoundedRenderable};
    CTestObject m_InA{Box(25, 24, 9, 26, 25, 10), kBoundedRenderable};
};
} // namespace network_testing

using network_testing::VisibilityQueryTest;

TEST_F(VisibilityQueryTest, AnOpenPortalShowsTheNextRoomThroughItsCone)
{
    BuildRooms(true);
    CCameraView camera = CameraAt({12, 20, 10});
    EXPECT_EQ(Visible(camera), Sorted({&m_InB, &m_InA}));
    ASSERT_GE(m_pNetwork->GetQueryItems().size(), 2u);
    // Item 0 is the camera's own room; item 1 was reached from it through the portal, hence parent
    // 0.
    const CVisQueryItem& through = m_pNetwork->GetQueryItems()[1];
    ASSERT_TRUE(through.m_pPortal);
    EXPECT_EQ(through.m_Parent, 0);
    // The occluder was taken once and hides what lies wholly behind it.
    ASSERT_EQ(m_pNetwork->GetFrameOccluders().size(), 1u);
    EXPECT_GT(m_pNetwork->GetFrameOccluders()[0]->m_Volume.GetFaceCount(), 0);

    // Looking away, the portal is not followed.
    camera.m_XForm.orientation.row[0] = {-1, 0, 0};
    // Half a turn about z. From x = 28 the portal at 29 is now behind the eye.
    camera.m_XForm.orientation.row[1] = {0, -1, 0};
    camera.m_XForm.position = {28, 20, 10};
    Visible(camera);
    EXPECT_EQ(m_pNetwork->GetQueryItems().size(), 1u);
}

TEST_F(VisibilityQueryTest, AClosedPortalIsNeverFollowed)
{
    BuildRooms(false);
    CCameraView camera = CameraAt({12, 20, 10});
    EXPECT_EQ(Visible(camera), Sorted({&m_InA}));
    EXPECT_EQ(m_pNetwork->GetQueryItems().size(), 1u);
}

namespace
{
// A level seen through a network of the test's own.
class CNetworkLevel : public CGameLevel
{
public:
    void SeeThrough(CVisibilityNetwork* network) { m_pVisibilityNetwork = network; }
    // Runs after the fixture has freed its network, since LevelMadeFirst is destroyed last.
    // Clearing the pointer keeps the CGameLevel destructor from meeting a dangling one.
    ~CNetworkLevel() override { m_pVisibilityNetwork = nullptr; }
};
// A base and not a member, because bases are built before members and in the order listed. It must
// stay first in LevelVisibilityTest's list.
struct LevelMadeFirst
{
    CNetworkLevel m_Level;
};
// The level is made before the rooms' octree, which is then the current
// hierarchy that the rooms' objects leave when they go.
class LevelVisibilityTest : protected LevelMadeFirst, public VisibilityQueryTest
{
};
} // namespace

// The level tells whether a sphere can be seen by the query of the frame
// last drawn: with none yet, any sphere may be.
TEST_F(LevelVisibilityTest, TheLevelTellsWhetherASphereLiesWhereTheLastFrameSaw)
{
    BuildRooms(false);
    m_Level.SeeThrough(m_pNetwork.get());
    EXPECT_TRUE(m_Level.IsSphereVisible({41, 20, 10}, 1.0f)) << "no frame yet";
    CCameraView camera = CameraAt({12, 20, 10});
    // Stands in for drawing a frame: the level consults the query that the network last built.
    ASSERT_NE(m_pNetwork->BuildQuery(camera), nullptr);
    struct Case
    {
        CVector3 point;
        float radius;
        bool visible;
    };
    // The rooms meet at x = 30. The second sphere spans x 40..42 and stays in the far room, while
    // the third spans 27..43 and so reaches 3 units into the camera's.
    const Case cases[] = {
        {{25, 24.5f, 9.5f}, 0.5f, true}, // in the camera's room
        {{41, 20, 10}, 1.0f, false},     // beyond the closed portal
        {{35, 20, 10}, 8.0f, true},      // reaching back into the room
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Level.IsSphereVisible(c.point, c.radius), c.visible) << c.point.x;
}

TEST_F(VisibilityQueryTest, OutsideEveryRegionTheWholeFrustumClips)
{
    BuildRooms(true);
    CCameraView camera = CameraAt({60, 20, 10});
    camera.m_XForm.orientation.row[0] = {-1, 0, 0};
    camera.m_XForm.orientation.row[1] = {0, -1, 0};
    // Every object ahead is seen: the rooms are not entered from outside.
    CTestObject ahead(Box(55, 19, 9, 56, 21, 11), kBoundedRenderable);
    m_Tree.Insert(&ahead, false);
    const std::vector<CBoundedObject*> seen = Visible(camera);
    EXPECT_NE(std::find(seen.begin(), seen.end(), &ahead), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), &m_InB), seen.end());
    // A single item with as many faces as the frustum means that no portal narrowed the view.
    ASSERT_EQ(m_pNetwork->GetQueryItems().size(), 1u);
    EXPECT_EQ(m_pNetwork->GetQueryItems()[0].m_ClipVolume.GetFaceCount(),
              camera.GetFrustumPolyhedron()->GetFaceCount());
    // The object is a local and dies before the fixture's octree, so it is taken out while it
    // still exists.
    m_Tree.Remove(&ahead);
}

// An occluder the eye nearly touches has no volume this frame: it hides
// nothing and adds no node.
TEST_F(VisibilityQueryTest, AnOccluderAtTheEyeHidesNothing)
{
    BuildRooms(false);
    // The eye is 0.05 in front of the occluder's face at x = 20, well inside the near distance of
    // 0.5.
    CCameraView camera = CameraAt({19.95f, 13, 10});
    const std::vector<CBoundedObject*> seen = Visible(camera);
    // The occluder is still collected for the frame; only its volume is empty, so the object
    // straight behind it is listed.
    ASSERT_EQ(m_pNetwork->GetFrameOccluders().size(), 1u);
    EXPECT_EQ(m_pNetwork->GetFrameOccluders()[0]->m_Volume.GetFaceCount(), 0);
    EXPECT_NE(std::find(seen.begin(), seen.end(), &m_BehindTheOccluder), seen.end());
}

TEST_F(VisibilityQueryTest, AnOrthographicOccludersImportanceIsItsSize)
{
    BuildRooms(false);
    CCameraView camera = CameraAt({12, 20, 10});
    camera.SetOrthographic(true);
    camera.SetOrthographicWidth(30.0f);
    Visible(camera);
    ASSERT_EQ(m_pNetwork->GetFrameOccluders().size(), 1u);
    // The pointer stays good for the second query: the occluder belongs to the network, and its
    // importance is updated in place.
    const COccluder* occluder = m_pNetwork->GetFrameOccluders()[0];
    EXPECT_FLOAT_EQ(occluder->m_Importance, Vec3ApproxLength(occluder->GetBounds().GetExtent()));

    // In perspective, its size over its distance.
    camera.SetOrthographic(false);
    Visible(camera);
    const float size = Vec3ApproxLength(occluder->GetBounds().GetExtent());
    // Measured to the occluder's near side by taking half its size off the distance to its centre.
    // That can reach zero or less for a close eye, so the divisor below is held to at least 1.
    const float distance =
        Vec3ApproxLength(BoxCenter(occluder->GetBounds()) - camera.m_XForm.position) - size / 2;
    EXPECT_FLOAT_EQ(occluder->m_Importance, size / std::max(distance, 1.0f));
}

// An occluder in two rooms is taken in the first one reached and not again.
TEST_F(VisibilityQueryTest, AnOccluderIsTakenOncePerFrame)
{
    AddShape("region", Box(10, 10, 1, 30, 30, 20));
    AddShape("region", Box(30, 10, 1, 50, 30, 20));
    AddShape("portal", Box(29, 12, 2, 31, 28, 18));
    // Spans x 28..32 across the shared face, so both rooms hold it. At least two query items prove
    // that the second room was reached, yet the occluder is listed once.
    AddShape("occluder", Box(28, 25, 3, 32, 27, 6));
    Build();
    ASSERT_EQ(m_pNetwork->GetOccluders().size(), 1u);
    CCameraView camera = CameraAt({12, 20, 10});
    ASSERT_TRUE(m_pNetwork->BuildQuery(camera));
    EXPECT_GE(m_pNetwork->GetQueryItems().size(), 2u);
    EXPECT_EQ(m_pNetwork->GetFrameOccluders().size(), 1u);
}

// Rooms that see each other round a ring: the walk ends (empty volumes or
// the node limit).
TEST_F(VisibilityQueryTest, ACycleOfRoomsEnds)
{
    // Each pair of these boxes overlaps, which gives three links without a portal shape and lets a
    // walk return to where it began.
    AddShape("region", Box(10, 10, 1, 40, 40, 20));
    AddShape("region", Box(35, 10, 1, 70, 40, 20));
    AddShape("region", Box(20, 35, 1, 60, 70, 20));
    Build();
    ASSERT_EQ(m_pNetwork->GetLinks().size(), 3u);
    CCameraView camera = CameraAt({12, 12, 10});
    camera.m_XForm.orientation.row[0] = {0.7071f, 0.7071f, 0};
    camera.m_XForm.orientation.row[1] = {-0.7071f, 0.7071f, 0};
    // Repeated so that nodes piling up from frame to frame would break the limit.
    for (int frame = 0; frame < 3; ++frame)
    {
        CVisQueryNode* root = m_pNetwork->BuildQuery(camera);
        ASSERT_TRUE(root);
        EXPECT_LT(m_pNetwork->GetQueryNodeCount(), 400u);
        CBoundedBase probe;
        // Straight ahead on the camera's diagonal and inside the third room only, since the other
        // two end at y = 40.
        probe.m_Box = Box(50, 50, 5, 51, 51, 6);
        SetQueryTestBox(&probe);
        // With both flags clear, the evaluation neither reads cached answers nor logs new ones.
        // The test box is reset afterwards because the probe dies with each pass of the loop.
        SetQueryCacheFlags(false, false);
        EXPECT_TRUE(root->Evaluate());
        SetQueryTestBox(nullptr);
    }
}

namespace network_testing
{
// The rooms drawn on Mesa: each object the octree lists through the
// network's tree draws a white quad facing the camera; nothing else is
// drawn.
class VisibilityPixelsTest : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        RasterizerFixture::SetUp();
        m_Tree.CreateRoot(Box(0, 0, 0, 100, 100, 100));
        m_Instance.m_pSourceMesh = &m_Mesh;
    }
    void TearDown() override
    {
        // The regions go first, while the network can still list them, then the network, then the
        // objects leave the octree. The rasterizer is shut down last.
        if (m_pNetwork)
            for (CVisRegion* region : m_pNetwork->GetRegions())
                delete region;
        m_pNetwork.reset();
        for (CTestObject* object : {&m_InB, &m_BehindTheOccluder, &m_InA})
            m_Tree.Remove(object);
        RasterizerFixture::TearDown();
    }

    // Does the same as the network fixture's helper; this class derives from RasterizerFixture and
    // cannot inherit it.
    void AddShape(const char* text, const CBox& box)
    {
        CVector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = box.GetCorner(i);
        CAttachNodeShape node;
        node.m_pPoints = corners;
        node.m_PointCount = 8;
        auto* convex = static_cast<CConvexAttachment*>(CreateAttachPoint(AttachTypes::kConvex));
        convex->m_Matrix.SetIdentity();
        ASSERT_TRUE(convex->InitFromNode(text, node));
        m_Mesh.AddAttachPoint(convex, false, -1);
    }

    // Draws the frame; returns the back buffer.
    std::vector<uint32_t> Draw(bool portalOpen)
    {
        AddShape("region", Box(10, 10, 1, 30, 30, 20));
        AddShape("region", Box(30, 10, 1, 50, 30, 20));
        AddShape(portalOpen ? "portal" : "portal closed=1", Box(29, 18, 8, 31, 22, 12));
        AddShape("occluder", Box(20, 10, 4, 22, 17, 16));
        m_pNetwork = std::make_unique<CVisibilityNetwork>();
        EXPECT_TRUE(m_pNetwork->Build(&m_Tree, {&m_Instance}));
        for (CTestObject* object : {&m_InB, &m_BehindTheOccluder, &m_InA})
            m_Tree.Insert(object, false);

        StartWindowed();
        // The first argument is 90 degrees in radians, which At relies on when it projects without
        // a field-of-view factor.
        CCameraView camera = CameraAlongX(1.5707964f, 0.5f, 200.0f);
        camera.m_XForm.position = {12, 20, 10};
        CSpacialHeirarchy::ObjectList visible;
        CVisQueryNode* root = m_pNetwork->BuildQuery(camera);
        EXPECT_TRUE(root);
        if (root)
            m_Tree.QueryVisible(root, &visible, kBoundedRenderable);

        CRenderContext context;
        CEnvironmentContext environment;
        environment.CreateEnvironment(false);
        context.Init(m_Rasterizer.get(), &environment);
        context.SetCameraAndViewport(camera, nullptr);
        m_Rasterizer->SetCullMode(false);
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        // Opaque black: with alpha masked off, an undrawn pixel reads exactly 0.
        context.Clear(true, true, 0xFF000000);
        // Neither walls nor the occluder are drawn, so a missing quad can only be the query's
        // doing.
        for (const CBoundedObject* object : visible)
        {
            const CBox& b = object->GetBounds();
            const float x = b.min.x;
            context.DrawTriangle({x, b.min.y, b.min.z}, {x, b.max.y, b.min.z},
                                 {x, b.max.y, b.max.z}, 0xFFFFFFFF, nullptr);
            context.DrawTriangle({x, b.min.y, b.min.z}, {x, b.max.y, b.max.z},
                                 {x, b.min.y, b.max.z}, 0xFFFFFFFF, nullptr);
        }
        context.EndPass();
        std::vector<uint32_t> frame = ReadBackBuffer();
        // The environment is declared after the context and is destroyed before it, so the context
        // must let go of it first.
        context.SetEnvironmentContext(nullptr);
        context.DetachRasterizer();
        return frame;
    }

    // The pixel where the centre of the object's camera-facing side shows
    // (the camera at (12, 20, 10) looks along x with a 90-degree view).
    static uint32_t At(const std::vector<uint32_t>& frame, const CBoundedObject& object)
    {
        const CBox& b = object.GetBounds();
        // The object's near face relative to the eye. For m_InA this is (13, 4.5, -0.5), so clipX
        // is -4.5 / 13, about -0.35; for the object behind the occluder it is (15, -7.5, 0),
        // giving 0.5.
        const CVector3 centre = {b.min.x - 12.0f, (b.min.y + b.max.y) * 0.5f - 20.0f,
                                 (b.min.z + b.max.z) * 0.5f - 10.0f};
        const float aspect = float(kWindowWidth) / float(kWindowHeight);
        // Looking along +x with z up, +y lies to the left, hence the minus sign. The tangent of
        // half of 90 degrees is 1, so only the height needs scaling, by the aspect.
        const float clipX = -centre.y / centre.x;
        const float clipY = centre.z / centre.x * aspect;
        return AtClip(frame, clipX, clipY) & 0xFFFFFF;
    }

    COctree m_Tree;
    CShadedMesh m_Mesh;
    CMeshInstance m_Instance;
    std::unique_ptr<CVisibilityNetwork> m_pNetwork;
    CTestObject m_InB{Box(40, 19, 9, 42, 21, 11), kBoundedRenderable};
    CTestObject m_BehindTheOccluder{Box(27, 12, 9, 28, 13, 11), kBoundedRenderable};
    CTestObject m_InA{Box(25, 24, 9, 26, 25, 10), kBoundedRenderable};
};
} // namespace network_testing

using network_testing::VisibilityPixelsTest;

TEST_F(VisibilityPixelsTest, AQuadShowsThroughAnOpenPortalOnly)
{
    const std::vector<uint32_t> frame = Draw(true);
    ASSERT_FALSE(frame.empty());
    // One channel is enough for a white quad, and the limit of 0xF0 leaves a little room below
    // full white.
    EXPECT_GE(At(frame, m_InB) & 0xFF, 0xF0u);
    EXPECT_GE(At(frame, m_InA) & 0xFF, 0xF0u);
    EXPECT_EQ(At(frame, m_BehindTheOccluder), 0u);
}

TEST_F(VisibilityPixelsTest, AClosedPortalShowsBackground)
{
    const std::vector<uint32_t> frame = Draw(false);
    ASSERT_FALSE(frame.empty());
    // m_InB projects to the centre of the screen, where no other object's quad falls, so 0 means
    // that it was not listed.
    EXPECT_EQ(At(frame, m_InB), 0u);
    EXPECT_GE(At(frame, m_InA) & 0xFF, 0xF0u);
    EXPECT_EQ(At(frame, m_BehindTheOccluder), 0u);
}
