#include "core/math/BoundedObject.h"
#include "level/visibility/Octree.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "render/EnvironmentContext.h"
#include "tests/level/LevelTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// A drawn object of the level: its box in the octree, its mesh instance
// and the instance's lighting record.
struct LitObject
{
    explicit LitObject(const CBox& box) : object(box, kBoundedRenderable)
    {
        instance.m_pLighting = &record;
        object.SetOwner(&instance);
    }
    ~LitObject() { instance.m_pLighting = nullptr; }

    CMeshInstance instance;
    CObjectLighting record;
    level_testing::CTestObject object;
};
} // namespace

// With a spatial hierarchy, lights are registered in it, queries test their
// bounds, and a light that moves sends only the records around its old and
// new bounds to refresh their links.
TEST(LightManagerOctree, MovedLightsRefreshTheRecordsAroundThem)
{
    COctree tree;
    tree.CreateRoot(level_testing::Box(-64, -64, -64, 64, 64, 64));
    CEnvironmentContext environment;
    environment.m_SpatialHierarchy = &tree;
    CLightManager manager(&environment);

    std::vector<std::unique_ptr<LitObject>> objects;
    for (const CBox& box :
         {level_testing::Box(-42, -2, -2, -38, 2, 2), level_testing::Box(38, -2, -2, 42, 2, 2),
          level_testing::Box(-2, 38, -2, 2, 42, 2)})
    {
        objects.push_back(std::make_unique<LitObject>(box));
        tree.Insert(&objects.back()->object, false);
        objects.back()->record.m_RefreshedVersion = 1;
    }
    LitObject& old = *objects[0];
    LitObject& fresh = *objects[1];
    LitObject& far = *objects[2];

    auto* light = new CPointLight(
        {1, 1, 1}, {-40, 0, 0},
        CLight::kFlagEnabled | CLight::kFlagExplicitRanges | CLight::kFlagDynamic, 5.0f, 5.0f, 2);
    manager.AddLight(light);
    EXPECT_TRUE(light->GetFlags() & kBoundedRegistered);
    // Adding it sends the records it reaches to refresh.
    EXPECT_EQ(old.record.m_RefreshedVersion, 0);
    EXPECT_EQ(fresh.record.m_RefreshedVersion, 1);
    EXPECT_EQ(far.record.m_RefreshedVersion, 1);
    old.record.m_RefreshedVersion = 1;
    ASSERT_TRUE(light->CheckMoved()); // its first check counts

    // The light moves across: the records by its old and its new place
    // refresh, the one far from both does not.
    old.record.m_RefreshedVersion = 1;
    light->SetTransform(
        []
        {
            CXForm xform;
            xform.SetIdentity();
            xform.position = {40, 0, 0};
            return xform;
        }());
    ASSERT_TRUE(light->CheckMoved());
    EXPECT_EQ(old.record.m_RefreshedVersion, 0);
    EXPECT_EQ(fresh.record.m_RefreshedVersion, 0);
    EXPECT_EQ(far.record.m_RefreshedVersion, 1);
    // The hierarchy holds it at its new place.
    std::vector<CBoundedObject*> found;
    tree.QueryBox(level_testing::Box(39, -1, -1, 41, 1, 1), &found, kBoundedLight);
    EXPECT_NE(std::find(found.begin(), found.end(), light), found.end());

    // Queries test the lights' bounds now.
    manager.GatherLightsInBox(level_testing::Box(39, -1, -1, 41, 1, 1), CLight::kFlagEnabled);
    EXPECT_EQ(GetGatheredLightList(), (std::vector<CLight*>{light}));
    manager.GatherLightsInBox(level_testing::Box(-1, 39, -1, 1, 41, 1), CLight::kFlagEnabled);
    EXPECT_TRUE(GetGatheredLightList().empty());
    manager.GatherLightsAtPoint({-40, 0, 0}, CLight::kFlagEnabled, false,
                                CLight::kRayFilterNoShadows);
    EXPECT_TRUE(GetGatheredLightList().empty());

    // Deleting the light takes it out of the hierarchy.
    manager.RemoveLight(light, true);
    found.clear();
    tree.QueryBox(level_testing::Box(-64, -64, -64, 64, 64, 64), &found, kBoundedLight);
    EXPECT_TRUE(found.empty());
}
