// The imposter set asks the level's visibility queries about its tree's
// boxes: what a query hides never becomes an imposter.
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/VisQueryNode.h"
#include "lighting/ImposterSet.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(ImposterVisibility, NodesAQueryHidesAreNotSelected)
{
    // Eight points of objects, four ahead of the camera and four behind.
    CShadedMesh mesh;
    // Owns the instances, while the set is handed raw pointers. Declared before the set, it is
    // destroyed after it.
    std::vector<std::unique_ptr<CMeshInstance>> objects;
    CImposterSet set(8, 2, 8, 10.0f, 0.1f, "");
    // Four x values times two y values make the eight objects; the negative x values lie behind
    // the camera.
    for (float x : {-300.0f, -200.0f, 200.0f, 300.0f})
        for (float y : {-50.0f, 50.0f})
        {
            auto instance = std::make_unique<CMeshInstance>();
            CXForm place;
            place.SetIdentity();
            place.position = {x, y, 0.0f};
            instance->Init(&mesh, &place, nullptr);
            set.AddObject(instance.get());
            objects.push_back(std::move(instance));
        }
    set.SetupImposters();
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    // A quarter turn in radians, 90 degrees. At x = 200 an offset of 50 is well inside the view,
    // and 300 is nearer than the far distance.
    camera.SetFieldOfView(1.5707964f);
    camera.m_Far = 1000.0f;
    // Must come before the frustum query is set up, which takes the polyhedron built here.
    ASSERT_TRUE(camera.UpdateFrustumPolyhedron(false));

    CVisQueryNode hidden;
    hidden.Init(CVisQueryNode::kHidden, nullptr, nullptr, nullptr, 0);
    CVisQueryNode frustum;
    frustum.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, camera.GetFrustumPolyhedron(), 0);
    std::vector<ImposterTreeNode*> out;
    set.SelectNodes(&set.GetTree()[0], 8, -1.0f, nullptr, camera, out);
    EXPECT_EQ(out.size(), 8u) << "without a query every object shows";
    // The vector still holds eight nodes, so finding it empty also shows that a call replaces
    // earlier results.
    set.SelectNodes(&set.GetTree()[0], 8, -1.0f, &hidden, camera, out);
    EXPECT_TRUE(out.empty());
    set.SelectNodes(&set.GetTree()[0], 8, -1.0f, &frustum, camera, out);
    ASSERT_EQ(out.size(), 4u);
    for (ImposterTreeNode* node : out)
        EXPECT_GT(node->m_TestBox.m_Box.min.x, 0.0f) << "only those ahead";
}
