// The generator's sample level loaded through the world: its dynamic
// shadows cut their processor layers from the level's collision, the
// terrain mesh's faces and the patch terrain's triangles below a caster.

#include "core/math/BoundedObject.h"
#include "level/GameLevel.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/MeshLayer.h"
#include "lighting/ShadowManager.h"
#include "lighting/TerrainSurface.h"
#include "mesh/MeshInstance.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/world/SampleLevelWorld.h"
#include "tools/datagen/SampleLevel.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Loads the sample level once, then moves one of its dynamic shadows over two spots and checks
// which ground it cuts into layers. A light pointing straight down and a small caster are written
// into the shadow's view, after which the projection fills its layer list. The terrain mesh and
// the patch grid are different kinds of receiver, so each spot must yield a layer that points back
// to its own kind.
class SampleLevelShadows : public testing_support::SampleLevelWorld
{
};
} // namespace

TEST_F(SampleLevelShadows, AShadowOverTheGroundCutsTheFacesBelowItsCaster)
{
    ASSERT_TRUE(m_World.LoadLevel(datagen::kSampleLevelPath, 0, false));
    CGameLevel* level = Level();
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->GetPhysicsWorld(), nullptr);
    CShadowManager* shadows = level->GetShadowManager();
    ASSERT_NE(shadows, nullptr);
    ASSERT_NE(shadows->m_pReceiverSource, nullptr) << "the level wires the receivers";
    ASSERT_FALSE(shadows->GetShadows().empty());
    ASSERT_EQ(level->GetTerrainMeshes().size(), 1u);
    CMeshInstance* terrainMesh = level->GetTerrainMeshes().front();
    CRenderablePatchGrid* grid = level->GetPatchGrid();
    ASSERT_NE(grid, nullptr);

    // Straight down.
    CXForm lightXForm;
    lightXForm.SetIdentity();
    // Row 0 is the facing direction, here down along z. The other two rows complete a right-handed
    // frame: row 0 cross row 1 gives (1, 0, 0), which is row 2.
    lightXForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    lightXForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
    lightXForm.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    lightXForm.position = {0.0f, 0.0f, 30.0f};
    CDirectionalLight light({1.0f, 1.0f, 1.0f}, lightXForm,
                            CLight::kFlagEnabled | CLight::kFlagExplicitRanges |
                                CLight::kFlagCastsShadows | CLight::kFlagNoShadowRays,
                            100.0f, 100.0f, 50.0f, 50.0f);

    // A caster of radius 1 a metre above the terrain mesh's grass, and one
    // above the patch terrain.
    struct Place
    {
        const char* name;
        CVector3 ground;
        bool patch;
    };
    const Place places[] = {
        {"terrain mesh", {40.0f, 40.0f, 0.0f}, false},
        {"patch terrain", grid->GetSurfacePoint(150.0f, 50.0f), true},
    };
    // One shadow serves both places. Since exactly one filled layer is expected each time, strips
    // left over from the first place would make the second count fail.
    CDynamicShadow& shadow = *shadows->GetShadows()[0];
    for (const Place& place : places)
    {
        SCOPED_TRACE(place.name);
        CXForm caster;
        caster.SetIdentity();
        // With radius 1 and its centre one metre up, the caster just touches the ground point.
        caster.position = place.ground + CVector3{0.0f, 0.0f, 1.0f};
        BuildProjectionView(shadow.m_View, light, caster, 1.0f, 4.0f);
        shadow.ProjectShadowOnEnvironment();
        ASSERT_FALSE(shadow.m_bHardwareLayers);

        std::vector<CMeshLayer*> cut;
        // The list can hold other kinds of layer and layers without strips, so neither counts as a
        // cut receiver.
        for (CMeshLayerBase* base : shadow.m_Layers)
            if (auto* layer = dynamic_cast<CMeshLayer*>(base); layer && !layer->m_Strips.empty())
                cut.push_back(layer);
        ASSERT_EQ(cut.size(), 1u) << "one receiver below the caster";
        CMeshLayer& layer = *cut.front();
        EXPECT_FALSE(layer.m_Faces.empty());
        // Ground layers are drawn by the level's object pass.
        EXPECT_TRUE(layer.GetFlags() & kBoundedRegistered);
        if (place.patch)
        {
            EXPECT_EQ(layer.m_pReceiver, nullptr);
            EXPECT_EQ(layer.m_pTerrain, static_cast<ITerrainSurface*>(grid));
            // The patch's triangles, clipped to the caster's 2 m square.
            const CBox bounds = layer.ComputeBounds();
            // For a ground point at x = 150 the layer must span 149 to 151, with 5 cm to spare.
            // Height gets half a metre, as the patch surface need not be level across the square.
            EXPECT_NEAR(bounds.min.x, place.ground.x - 1.0f, 0.05f);
            EXPECT_NEAR(bounds.max.x, place.ground.x + 1.0f, 0.05f);
            EXPECT_NEAR(bounds.min.y, place.ground.y - 1.0f, 0.05f);
            EXPECT_NEAR(bounds.max.y, place.ground.y + 1.0f, 0.05f);
            EXPECT_NEAR(bounds.min.z, place.ground.z, 0.5f);
        }
        else
        {
            EXPECT_EQ(layer.m_pReceiver, terrainMesh);
        }
    }
}
