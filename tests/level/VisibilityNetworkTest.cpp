#include "level/visibility/VisibilityNetwork.h"
#include "core/math/CameraView.h"
#include "level/visibility/Octree.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "tests/level/LevelTestObjects.h"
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
        m_Tree.CreateRoot(Box(0, 0, 0, 100, 100, 100));
        m_Instance.m_pSourceMesh = &m_Mesh;
    }
    ~VisibilityNetworkTest() override
    {
        // The level deletes the regions with its other bounded objects.
        if (m_pNetwork)
            for (CVisRegion* region : m_pNetwork->GetRegions())
                delete region;
    }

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
        convex->m_Matrix.SetIdentity();
        ASSERT_TRUE(convex->InitFromNode(text, node));
        m_Mesh.AddAttachPoint(convex, false, -1);
    }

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
        for (CVisRegion* region : m_pNetwork->GetRegions())
            if (region->m_Depth == depth && region->m_Shape.ContainsPoint(p))
                return region;
        return nullptr;
    }

    COctree m_Tree;
    CShadedMesh m_Mesh;
    CMeshInstance m_Instance;
    std::unique_ptr<CVisibilityNetwork> m_pNetwork;
    testing_support::LogCapture m_Log;
};

// A camera at the eye looking along +x.
CCameraView CameraAt(const CVector3& eye)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = eye;
    camera.m_Near = 0.5f;
    camera.m_Far = 300.0f;
    return camera;
}
} // namespace network_testing

using network_testing::CameraAt;
using network_testing::VisibilityNetworkTest;

TEST_F(VisibilityNetworkTest, WithoutMeshesOnlyTheWorldRegion)
{
    AddShape("region", Box(10, 10, 10, 20, 20, 20));
    CVisibilityNetwork& network = Build(false);
    ASSERT_EQ(network.GetRegions().size(), 1u);
    EXPECT_TRUE(network.GetLinks().empty());
    EXPECT_TRUE(network.GetOccluders().empty());
    const CVisRegion* world = network.GetRegions()[0];
    EXPECT_EQ(world->m_HintSlot, 0);
    EXPECT_EQ(world->m_Depth, 0);
    EXPECT_EQ(world->GetFlags() & (kBoundedVisibilityShape | kBoundedRegistered | kBoundedStatic),
              kBoundedVisibilityShape | kBoundedRegistered | kBoundedStatic);
    // Its bounds grow by a thousandth of their approximate size.
    EXPECT_NEAR(world->GetBounds().min.x, -0.15f, 1e-4f);

    CVisibilityNetwork none;
    EXPECT_FALSE(none.Build(nullptr, {}));
}

TEST_F(VisibilityNetworkTest, NestingDepthsAndTheBoundaryWarning)
{
    AddShape("Region A", Box(10, 10, 1, 30, 30, 20));
    AddShape("nested REGION", Box(14, 24, 3, 18, 28, 8));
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

TEST_F(VisibilityNetworkTest, PortalsLinkRegionsOncePerPair)
{
    AddShape("region", Box(10, 10, 1, 30, 30, 20));
    AddShape("region", Box(30, 10, 1, 50, 30, 20));
    AddShape("portal", Box(29, 18, 8, 31, 22, 12));
    AddShape("portal closed=1", Box(29, 12, 2, 31, 14, 4));
    // Three regions of one depth around a corner.
    AddShape("region", Box(60, 60, 1, 70, 70, 10));
    AddShape("region", Box(70, 60, 1, 80, 70, 10));
    AddShape("region", Box(60, 70, 1, 70, 80, 10));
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
    EXPECT_EQ(b->m_SiblingLinks, a->m_SiblingLinks);
    // The corner regions touch but do not overlap: no link among them.
    EXPECT_EQ(network.GetLinks().size(), 1u);
}

// Two overlapping siblings get one open portal, their overlap; an explicit
// portal between them stands in its place.
TEST_F(VisibilityNetworkTest, OverlappingSiblingsLinkAutomaticallyOnce)
{
    AddShape("region", Box(60, 10, 1, 75, 25, 10));
    AddShape("region", Box(70, 10, 1, 85, 25, 10));
    AddShape("region", Box(10, 60, 1, 25, 75, 10));
    AddShape("region", Box(20, 60, 1, 35, 75, 10));
    AddShape("portal closed=1", Box(22, 64, 2, 23, 66, 4));
    CVisibilityNetwork& network = Build();
    ASSERT_EQ(network.GetLinks().size(), 2u);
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
    EXPECT_EQ(network.GetOccluders()[0]->GetFlags(), kBoundedVisibilityShape | kBoundedRenderable);
}

TEST_F(VisibilityNetworkTest, HintSlotsDifferAroundEachRegion)
{
    // Three mutually overlapping regions.
    AddShape("region", Box(60, 40, 1, 75, 55, 10));
    AddShape("region", Box(70, 40, 1, 85, 55, 10));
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
    EXPECT_EQ(network.GetRegions()[4]->m_HintSlot, 0);
    EXPECT_EQ(network.GetOccluders()[0]->m_HintSlot, 1);
    EXPECT_EQ(network.GetOccluders()[1]->m_HintSlot, 2);
}
