// Effects carried by a creature: its ".sndt" footsteps and its animation
// triggers follow what its biped controller shows, the walk cycle it
// blends to as it moves.

#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "effects/EffectKinds.h"
#include "effects/SoundTriggerFile.h"
#include "effects/TriggerRecord.h"
#include "mesh/AnimationInfo.h"
#include "mesh/BipedAnimController.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CollisionBody.h"
#include "physics/CreatureBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/objects/Creature.h"
#include "physics/shapes/CollisionShape.h"
#include "tests/effects/RecordingSoundMan.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/physics/SlopeSurface.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using effect_testing::CRecordingSoundMan;
using Kind = mesh_tool::PhysicsAttachPoint::EKind;

namespace
{
// Channel 5 of the walk is on from 0.2 s to 0.6 s of each step cycle.
constexpr int32_t kStrideChannel = 5;

// The biped sequences, the walk with its stride channel.
std::vector<mesh_tool::StripSequence> WalkerSequences()
{
    std::vector<mesh_tool::StripSequence> sequences = mesh_tool::BipedStripSequences();
    for (mesh_tool::StripSequence& sequence : sequences)
        if (sequence.name == "walk")
            sequence.events = {{kStrideChannel, 0.2f, 0.6f}};
    return sequences;
}

// A walker on a floor of a physics world in a stand-in level: its biped
// animation idles standing and walks (cycle "walk", 1 s) at speed 1, and
// its ".sndt" file plays "step" as the walk passes half a cycle.
class CreatureEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params.RegisterBasicTypes();
        SetParamManager(&m_Params);
        InitContactMaterials();
        RegisterCreatureConstantsDef();
        RegisterEffectKinds();
        m_DataSet.SetParamManager(&m_Params);
        SetWorldDataSet(&m_DataSet);
        m_Host.m_Level.m_pPhysics = &m_World.World();
        m_pFloor = std::make_unique<physics_test::SlopeSurface>(m_World.World(), 1000.0f, 0.0f);

        std::ofstream("biped.param")
            << "BipedAnimConst = {\n MixLevels = {\n NumElements = 1\n Elem0 = {\n"
               " WalkCylces = { NumElements = 2 Elem0 = { SequenceName = \"idle\" Speed = 0 }"
               " Elem1 = { SequenceName = \"walk\" Speed = 1 } }\n"
               " MaxBlendAcceleration = 10\n }\n }\n}\n";
        CParamDef* def = GetCreatureConstantsDef();
        void* value = def->CreateValue();
        std::string text;
        WriteParameterText(def, value, text);
        def->DeleteValue(value);
        m_Constants = (m_Here.Path() / "walker.cconst").string();
        std::ofstream(m_Constants) << text;
    }
    void TearDown() override
    {
        m_pCreature.reset();
        m_pFloor.reset();
        SetWorldDataSet(nullptr);
        UnregisterEffectKinds();
        SetParamManager(nullptr);
    }

    // The walker standing on the floor, its footsteps read as its mesh's
    // ".sndt" file would give them.
    void MakeWalker()
    {
        m_pMesh = mesh_tool::BuildAnimatedStrip({WalkerSequences(), "biped.param"});
        mesh_tool::AddPhysicsAttachPoints(*m_pMesh, {{Kind::kString, "creature = " + m_Constants},
                                                     {Kind::kSphere, "bounds", {0, 0, 0}, 0.5f}});
        CSoundTriggerFileRecord step;
        std::strcpy(step.m_WavFilename, "step");
        std::strcpy(step.m_AnimationName, "walk");
        step.m_LocalAnimationTriggerTime = 0.5f;
        step.m_bStackablePlayedSound = 1;
        step.m_VolumeScalar = 1.0f;
        ParseSoundTriggerText(WriteSoundTriggerText({step}, 1.8f).c_str(), m_pMesh.get());
        ASSERT_EQ(m_pMesh->m_SoundTriggers.size(), 1u);
        m_pCreature = std::make_unique<CCreature>();
        ASSERT_NE(m_pCreature->InitFromMesh(m_pMesh.get(), physics_test::At(0, 0, 0.5f), ""),
                  nullptr);
        ASSERT_NE(m_pCreature->GetCreatureInterface(), nullptr);
        ASSERT_NE(m_pCreature->GetAnimController(), nullptr);
    }
    // Steps the world and the walker for that long, moving it by the input.
    void Walk(const CVector3& input, float seconds)
    {
        constexpr float kStep = 1.0f / 30.0f;
        for (float t = 0.0f; t < seconds; t += kStep)
        {
            m_pCreature->GetCreatureInterface()->SetMoveInput(input);
            m_World.World().Step(kStep);
            m_pCreature->Tick(kStep);
        }
    }
    const char* Shown() const
    {
        const CKeySequenceXForm* keys = m_pCreature->GetAnimController()->GetCurrentSequence();
        return keys && keys->m_pSequence ? keys->m_pSequence->m_Name : "";
    }

    testing_support::ScopedWorkingDir m_Here;
    std::string m_Constants;
    CParamManager m_Params;
    CSourceDataSet m_DataSet;
    physics_test::WorldScope m_World;
    test_support::StandInLevelHost m_Host;
    CRecordingSoundMan m_Sounds{{{"step"}}};
    std::unique_ptr<physics_test::SlopeSurface> m_pFloor;
    std::unique_ptr<CShadedMesh> m_pMesh;
    std::unique_ptr<CCreature> m_pCreature;
};
} // namespace

// Standing, the walker shows its idle and its footsteps stay silent; once
// it walks, the walk cycle it shows takes the place of what its mesh plays
// and each cycle's half-way point plays a step.
TEST_F(CreatureEffects, FootstepsPlayAsTheCreatureWalks)
{
    MakeWalker();
    Walk({0.0f, 0.0f, 0.0f}, 2.0f);
    EXPECT_STREQ(Shown(), "idle");
    EXPECT_TRUE(m_Sounds.m_Plays.empty());

    Walk({1.0f, 0.0f, 0.0f}, 4.0f);
    ASSERT_STREQ(Shown(), "walk");
    EXPECT_GT(m_pCreature->GetMeshInstance()->GetWorldXForm().position.x, 1.0f);
    // A step per cycle of walking, not one per tick.
    EXPECT_GE(m_Sounds.m_Plays.size(), 2u);
    EXPECT_LE(m_Sounds.m_Plays.size(), 5u);

    // Stopped, it idles again and its steps end.
    Walk({0.0f, 0.0f, 0.0f}, 3.0f);
    ASSERT_STREQ(Shown(), "idle");
    const size_t steps = m_Sounds.m_Plays.size();
    Walk({0.0f, 0.0f, 0.0f}, 2.0f);
    EXPECT_EQ(m_Sounds.m_Plays.size(), steps);
}

// An effect keyed to an animation channel reads it from the sequence the
// creature's controller shows: the walk's stride channel, on for 0.2 s to
// 0.6 s of each cycle, off while the creature idles.
TEST_F(CreatureEffects, AnimationTriggersReadTheWalkTheControllerShows)
{
    MakeWalker();
    const CAttachObjectCarrier& carrier = *m_pCreature;
    EXPECT_EQ(carrier.GetOwnerObject(), static_cast<CGameObject*>(m_pCreature.get()));
    CTriggerRecord record;
    record.m_AnimTriggerID = kStrideChannel;
    CKeySequenceXForm* keys = m_pCreature->GetAnimController()->GetCurrentSequence();
    ASSERT_NE(keys, nullptr);
    keys->SetTime(0.4f);
    EXPECT_EQ(record.EvaluateTrigger(m_pCreature.get(), m_pCreature->GetMeshInstance()), 0.0f)
        << "the idle has no such channel";

    Walk({1.0f, 0.0f, 0.0f}, 3.0f);
    ASSERT_STREQ(Shown(), "walk");
    keys = m_pCreature->GetAnimController()->GetCurrentSequence();
    const struct
    {
        float time;
        float value;
    } cases[] = {{1.1f, 0.0f}, {1.3f, 1.0f}, {1.55f, 1.0f}, {1.7f, 0.0f}, {2.4f, 1.0f}};
    for (const auto& c : cases)
    {
        keys->SetTime(c.time);
        EXPECT_EQ(record.EvaluateTrigger(m_pCreature.get(), m_pCreature->GetMeshInstance()),
                  c.value)
            << c.time;
    }
}
