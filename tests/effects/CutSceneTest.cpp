// Cut scenes of mesh-tool meshes in a stand-in level with a camera list.
#include "ai/CutScene.h"
#include "ai/Cameras.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/InputEvent.h"
#include "effects/EffectKinds.h"
#include "effects/GlowEmitter.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/StandInLevel.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class CutScenes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params.RegisterBasicTypes();
        SetParamManager(&m_Params);
        m_DataSet.SetParamManager(&m_Params);
        SetWorldDataSet(&m_DataSet);
        RegisterEffectKinds();
        CGlowEmitter::ResetShared();
        m_Host.m_Level.AddCamera(&m_First);
        m_Host.m_Level.AddCamera(&m_Second);
        m_Host.m_Level.SetActiveCameraIndex(1);
    }
    void TearDown() override
    {
        m_Host.m_Level.m_Cameras.clear();
        UnregisterEffectKinds();
        CGlowEmitter::ResetShared();
        SetWorldDataSet(nullptr);
        SetParamManager(nullptr);
    }

    // A panel that plays "idle" (once, half a second) seen through a root
    // camera point; the data set holds it under the name.
    void AddSceneMesh(const char* name, bool idle = true, float nearPlane = 0.005f)
    {
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        mesh_tool::UIPanel panel{"quad", {}, 0.0f, 0.0f, 1.0f, 0xFFFF0000u};
        panel.animations = {{idle ? "idle" : "spin", 0.5f, 0, 0.0f, 0.0f, 0.0f, 1.0f}};
        desc.panels = {panel};
        std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildUIMesh(desc);
        std::vector<uint32_t> lenses;
        mesh->CollectAttachPointsByType(AttachTypes::kCamera, lenses);
        EXPECT_EQ(lenses.size(), 1u);
        auto* lens = dynamic_cast<CCameraAttachInfo*>(mesh->GetAttachPoint(int32_t(lenses[0])));
        lens->m_CameraValue = 1;
        lens->m_Near = nearPlane;
        CShadedMesh* added = mesh.release();
        m_DataSet.AddObject(added, false);
        ASSERT_TRUE(m_DataSet.RegisterReferenceName(added, name));
    }

    static void TickUntilEnded(CCutScene& scene)
    {
        for (int i = 0; i < 100 && scene.GetState() != CCutScene::kStateEnded; ++i)
            scene.Tick(0.1f);
    }

    CParamManager m_Params;
    CSourceDataSet m_DataSet;
    test_support::StandInLevelHost m_Host;
    CObserverCam m_First;
    CObserverCam m_Second;
};

void Press(CCutScene& scene, int control, bool& consumed)
{
    CInputEvent event;
    event.m_Control = control;
    scene.OnInput(&event);
    consumed = event.IsConsumed();
}
} // namespace

TEST_F(CutScenes, ScenesTakeTurnsAndHandTheViewBack)
{
    AddSceneMesh("one.mesh");
    AddSceneMesh("two.mesh");
    auto first = std::make_unique<CCutScene>("one.mesh", 0, true, true, true);
    CCutScene second("two.mesh", 0, true, true, false);
    IGameLevel& level = m_Host.m_Level;

    first->Tick(0.1f);
    second.Tick(0.1f);
    ASSERT_TRUE(first->IsPlaying());
    EXPECT_EQ(CCutScene::GetPlaying(), first.get());
    EXPECT_EQ(second.GetState(), CCutScene::kStateLoaded) << "waits while the first plays";
    EXPECT_EQ(level.GetActiveCamera(), first->GetCamera());
    EXPECT_FLOAT_EQ(first->GetCamera()->GetView().m_Near, 0.5f);
    // The scene's camera looks through the root point at -5 along x.
    EXPECT_NEAR(first->GetCamera()->GetView().m_XForm.position.x, -5.0f, 1e-5f);

    // The glows fade out for a scene that asks it, and back in after.
    EXPECT_EQ(CGlowEmitter::GetMasterFadeRate(), -1.0f);

    // An earlier camera leaves the list while the scene plays.
    level.RemoveCamera(&m_First);
    TickUntilEnded(*first);
    EXPECT_EQ(level.GetActiveCamera(), &m_Second) << "the camera active before, where it is now";
    EXPECT_EQ(CCutScene::GetPlaying(), nullptr);
    EXPECT_EQ(CGlowEmitter::GetMasterFadeRate(), 1.0f);
    second.Tick(0.1f);
    ASSERT_TRUE(second.IsPlaying());

    // A finished scene goes, and its camera with it: the second's camera
    // moves down the list, and its end still restores the right camera.
    first.reset();
    EXPECT_EQ(level.GetActiveCamera(), second.GetCamera());
    bool consumed = false;
    Press(second, 17, consumed);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(second.GetState(), CCutScene::kStateEnded);
    EXPECT_EQ(level.GetActiveCamera(), &m_Second);
}

TEST_F(CutScenes, SkippingMissingMeshesAndMissingIdle)
{
    AddSceneMesh("fixed.mesh");
    CCutScene fixed("fixed.mesh", 0, false, false, false);
    fixed.Tick(0.1f);
    ASSERT_TRUE(fixed.IsPlaying());
    bool consumed = false;
    Press(fixed, 17, consumed);
    EXPECT_TRUE(consumed) << "offered events are taken even when not skipped";
    EXPECT_TRUE(fixed.IsPlaying());
    fixed.End();
    EXPECT_EQ(m_Host.m_Level.GetActiveCamera(), &m_Second);

    CCutScene missing("nowhere.mesh", 0, false, true, false);
    missing.Tick(0.1f);
    missing.Tick(0.1f);
    EXPECT_EQ(missing.GetState(), CCutScene::kStateWaitingToLoad);

    AddSceneMesh("still.mesh", false);
    CCutScene still("still.mesh", 0, false, true, false);
    still.Tick(0.1f);
    still.Tick(0.1f);
    EXPECT_EQ(still.GetState(), CCutScene::kStateLoaded);
    EXPECT_EQ(m_Host.m_Level.GetActiveCamera(), &m_Second);
}
