#include "core/GameClock.h"
#include "effects/EffectKinds.h"
#include "effects/SoundTriggerFile.h"
#include "effects/SoundTriggerGroup.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "tests/effects/RecordingSoundMan.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using effect_testing::CRecordingSoundMan;

namespace
{
// A record with every field away from its default.
CSoundTriggerFileRecord FullRecord(const char* cue, const char* animation, float time)
{
    CSoundTriggerFileRecord r;
    std::strncpy(r.m_WavFilename, cue, sizeof(r.m_WavFilename) - 1);
    std::strncpy(r.m_AnimationName, animation, sizeof(r.m_AnimationName) - 1);
    r.m_LocalAnimationTriggerTime = time;
    r.m_AttachPosition = {1.0f, 2.0f, 3.0f};
    r.m_bOnScreenOnly = 0;
    r.m_bEndWithAnimation = 1;
    r.m_bStackablePlayedSound = 1;
    r.m_VolumeScalar = 0.75f;
    r.m_OrthoRadius = 4.0f;
    r.m_MinOrthoRadius = 2.0f;
    r.m_EventID = 7;
    return r;
}

const CSoundTriggerFileRecord& RecordOf(const CShadedMesh& node, size_t index)
{
    return *static_cast<const CSoundTriggerFileRecord*>(node.m_SoundTriggers[index].get());
}

class SoundTriggerFiles : public ::testing::Test
{
protected:
    CRecordingSoundMan m_Sounds{{{"click"}, {"hum", true, true, 20.0f}}};
};
} // namespace

// Each version has the lines of the fields it knows; the others take their
// defaults. Versions compare as floats, so "1.4" itself counts as 1.4.
TEST_F(SoundTriggerFiles, VersionsReadTheirOwnLines)
{
    const struct
    {
        float version;
        bool position, onScreen, endWith, eventId;
    } cases[] = {
        {1.3f, false, false, false, false}, {1.4f, true, false, false, false},
        {1.5f, true, true, false, false},   {1.7f, true, true, true, false},
        {1.8f, true, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        const std::string text = WriteSoundTriggerText(
            {FullRecord("hum", "spin", 0.5f), FullRecord("click", "b", 1.0f)}, c.version);
        CShadedMesh node;
        ParseSoundTriggerText(text.c_str(), &node);
        ASSERT_EQ(node.m_SoundTriggers.size(), 2u);
        const CSoundTriggerFileRecord& r = RecordOf(node, 0);
        EXPECT_STREQ(r.m_WavFilename, "hum");
        EXPECT_STREQ(r.m_AnimationName, "spin");
        EXPECT_FLOAT_EQ(r.m_LocalAnimationTriggerTime, 0.5f);
        EXPECT_FLOAT_EQ(r.m_AttachPosition.z, c.position ? 3.0f : 0.0f);
        EXPECT_EQ(r.m_bOnScreenOnly, c.onScreen ? 0 : 1);
        EXPECT_EQ(r.m_bEndWithAnimation, c.endWith ? 1 : 0);
        EXPECT_EQ(r.m_EventID, c.eventId ? 7 : 0);
        EXPECT_EQ(r.m_bStackablePlayedSound, 1);
        EXPECT_FLOAT_EQ(r.m_VolumeScalar, 0.75f);
        EXPECT_FLOAT_EQ(r.m_MinOrthoRadius, 2.0f);
        // The cue's own settings.
        EXPECT_EQ(r.m_bPositional, 1);
        EXPECT_EQ(r.m_bLooping, 1);
        EXPECT_FLOAT_EQ(r.m_Radius, 20.0f);
        EXPECT_EQ(RecordOf(node, 1).m_bLooping, 0);
        // Each record holds a generic attach point at its position.
        ASSERT_EQ(node.GetAttachPointCount(), 2);
        EXPECT_EQ(r.m_AttachIndex, 0);
        EXPECT_EQ(r.m_pNode, &node);
        EXPECT_FLOAT_EQ(node.GetAttachPointMatrix(0).position.y, c.position ? 2.0f : 0.0f);
        EXPECT_EQ(node.GetAttachPoint(0)->m_AttachType, AttachTypes::kGeneric);
    }
}

// Broken files give what they hold and never more: names are cut to their
// fields, missing names are empty, a count beyond the text stops at its end.
TEST_F(SoundTriggerFiles, DamagedTextsKeepWithinTheirFields)
{
    const std::string longCue(300, 'c');
    const std::string longAnimation(300, 'a');
    CSoundTriggerFileRecord record = FullRecord("", "", 0.25f);
    const std::string text = WriteSoundTriggerText({record}, 1.8f);

    struct Case
    {
        const char* what;
        std::string text;
        size_t records;
        size_t cueLength, animationLength;
    };
    std::string longNames = text;
    longNames.replace(longNames.find("m_WavFilename = ") + 16, 0, longCue);
    longNames.replace(longNames.find("m_AnimationName = ") + 18, 0, longAnimation);
    std::string missing = text;
    missing.replace(missing.find("m_AnimationName"), 15, "m_Other");
    std::string claimsMore = text;
    claimsMore.replace(claimsMore.find("NumTriggers = 1"), 15, "NumTriggers = 9000000");
    const Case cases[] = {
        {"long names", longNames, 1, 259, 255},
        {"missing key", missing, 1, 0, 0},
        {"count beyond the text", claimsMore, 1, 0, 0},
        {"no count", "SOUND_TRIGGER_VERSION = 1.8\nNumTriggers = -3\n", 0, 0, 0},
        {"empty", "", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CShadedMesh node;
        ParseSoundTriggerText(c.text.c_str(), &node);
        ASSERT_EQ(node.m_SoundTriggers.size(), c.records);
        if (!c.records)
            continue;
        EXPECT_EQ(std::strlen(RecordOf(node, 0).m_WavFilename), c.cueLength);
        EXPECT_EQ(std::strlen(RecordOf(node, 0).m_AnimationName), c.animationLength);
        EXPECT_EQ(std::strlen(RecordOf(node, 0).m_JointName), 0u);
    }
}

TEST_F(SoundTriggerFiles, TheFileBesideTheMeshIsReadOnce)
{
    testing_support::TempDir folder;
    const std::string mesh = (folder.Path() / "board.mesh").string();
    std::ofstream(folder.Path() / "board.sndt")
        << WriteSoundTriggerText({FullRecord("click", "spin", 0.5f)}, 1.8f);

    auto root = std::make_unique<CShadedMesh>();
    root->SetName("board");
    auto* joint = new CShadedMesh();
    joint->SetName("node_lid");
    root->AddChild(joint, uint32_t(root->AddAttachPoint(new CGenericAttachPoint(), false, -1)));
    ReadSoundTriggerFile(root.get(), mesh.c_str());
    ASSERT_EQ(root->m_SoundTriggers.size(), 1u);
    ReadSoundTriggerFile(root.get(), mesh.c_str());
    EXPECT_EQ(root->m_SoundTriggers.size(), 1u) << "a node with records is not read again";

    // A joint name puts the record (and its point) on that node.
    CSoundTriggerFileRecord onLid = FullRecord("click", "spin", 0.5f);
    std::strcpy(onLid.m_JointName, "node_lid");
    std::ofstream(folder.Path() / "lid.sndt") << WriteSoundTriggerText({onLid}, 1.8f);
    root->m_SoundTriggers.clear();
    ReadSoundTriggerFile(root.get(), (folder.Path() / "lid.mesh").string().c_str());
    EXPECT_TRUE(root->m_SoundTriggers.empty());
    ASSERT_EQ(joint->m_SoundTriggers.size(), 1u);
    EXPECT_EQ(RecordOf(*joint, 0).m_pNode, joint);
    EXPECT_FLOAT_EQ(joint->GetAttachPointMatrix(RecordOf(*joint, 0).m_AttachIndex).position.x,
                    1.0f);

    // Names without room for an extension, missing files: nothing.
    for (const char* name : {"abc", "", "nothing.mesh"})
    {
        CShadedMesh node;
        ReadSoundTriggerFile(&node, name);
        EXPECT_TRUE(node.m_SoundTriggers.empty()) << name;
    }
}

namespace
{
// A carrier of a mesh whose ".sndt" records are those given, playing the
// looping one-second sequence "spin" (or others) on its instance, with its
// time set by the test.
class SoundTriggerGroups : public SoundTriggerFiles
{
protected:
    void SetUp() override
    {
        RegisterEffectKinds();
        SetCurrentGameTimeSource(&m_GameTime);
        for (const char* name : {"spin", "other"})
        {
            CAnimationSequence sequence;
            sequence.SetDefaults();
            std::strcpy(sequence.m_Name, name);
            sequence.m_Mode = CAnimationSequence::kModeLoop;
            sequence.m_Duration = 1.0f;
            sequence.m_InvDuration = 1.0f;
            m_Sequences.push_back(sequence);
        }
    }
    void TearDown() override
    {
        m_Carrier.Release();
        SetCurrentGameTimeSource(nullptr);
        UnregisterEffectKinds();
    }
    void Carry(const std::vector<CSoundTriggerFileRecord>& records)
    {
        // The group refers to the records of the mesh it was made for.
        m_Carrier.Release();
        m_Mesh = std::make_unique<CShadedMesh>();
        m_Mesh->SetName("board");
        ParseSoundTriggerText(WriteSoundTriggerText(records, 1.8f).c_str(), m_Mesh.get());
        ASSERT_TRUE(m_Carrier.InitFromMesh(m_Mesh.get()));
        ASSERT_EQ(m_Carrier.GetAttachedObjects().size(), 1u);
        m_pGroup = dynamic_cast<CSoundTriggerGroup*>(m_Carrier.GetAttachedObjects()[0]);
        ASSERT_NE(m_pGroup, nullptr);
        Play(0);
    }
    // Replaces what the instance plays by the sequence.
    void Play(size_t sequence)
    {
        CMeshInstance* instance = m_Carrier.GetMeshInstance();
        instance->RemoveAllOperations(false);
        m_pPlaying = new CKeySequenceXForm(&m_Sequences[sequence], 0.0f, 1.0f);
        instance->AddOwnedOperation(m_pPlaying);
        instance->PushOperation(m_pPlaying, -1, false, false);
    }
    // Sets the play time and ticks the group; answers the sounds started.
    size_t TickAt(float time)
    {
        const size_t before = m_Sounds.m_Plays.size();
        m_pPlaying->m_Time = time;
        m_pGroup->Render(m_Context);
        m_pGroup->Tick(0.05f);
        return m_Sounds.m_Plays.size() - before;
    }

    double m_GameTime = 10.0;
    std::vector<CAnimationSequence> m_Sequences;
    std::unique_ptr<CShadedMesh> m_Mesh;
    CAttachObjectCarrier m_Carrier;
    CSoundTriggerGroup* m_pGroup = nullptr;
    CKeySequenceXForm* m_pPlaying = nullptr;
    CRenderContext m_Context;
};

CSoundTriggerFileRecord Plain(const char* cue, float time, bool stackable)
{
    CSoundTriggerFileRecord r = FullRecord(cue, "spin", time);
    r.m_EventID = 0;
    r.m_bEndWithAnimation = 0;
    r.m_bStackablePlayedSound = stackable ? 1 : 0;
    return r;
}
} // namespace

// The cue fires when the local time crosses the trigger time: once per
// loop; the frame that wraps fires nothing, and a step back of 0.1 s or less
// is no wrap (nothing fires, the time follows).
TEST_F(SoundTriggerGroups, LoopingAnimationFiresOncePerLoop)
{
    const struct
    {
        const char* what;
        float trigger;
        std::vector<float> times;
        std::vector<size_t> fired;
    } cases[] = {
        {"two loops",
         0.5f,
         {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f},
         {0, 0, 0, 1, 0, 0, 0, 1}},
        {"the wrap frame fires nothing",
         0.05f,
         {0.0f, 0.25f, 0.5f, 0.95f, 1.1f, 1.3f},
         {0, 1, 0, 0, 0, 1}},
        {"a small step back is no wrap", 0.1f, {0.15f, 0.25f, 0.17f, 0.3f}, {1, 0, 0, 0}},
        {"a larger one is", 0.1f, {0.15f, 0.25f, 0.12f, 0.3f}, {1, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Carry({Plain("click", c.trigger, true)});
        std::vector<size_t> fired;
        for (float t : c.times)
            fired.push_back(TickAt(t));
        EXPECT_EQ(fired, c.fired);
    }
}

// A non-stackable trigger does not fire again while its sound plays; a
// stackable one does.
TEST_F(SoundTriggerGroups, NonStackableTriggersWaitForTheirSound)
{
    for (bool stackable : {false, true})
    {
        SCOPED_TRACE(stackable);
        m_Sounds.m_Plays.clear();
        Carry({Plain("click", 0.5f, stackable)});
        size_t fired = 0;
        for (float t : {0.0f, 0.75f, 1.25f, 1.75f})
            fired += TickAt(t);
        EXPECT_EQ(fired, stackable ? 2u : 1u);
        for (int32_t handle : std::vector<int32_t>(m_Sounds.m_Alive))
            m_Sounds.End(handle);
        fired = TickAt(2.25f) + TickAt(2.75f);
        EXPECT_EQ(fired, 1u) << "once the sound has ended";
    }
}

// A looping record's sound stops when another animation replaces its own.
TEST_F(SoundTriggerGroups, LoopingSoundStopsWhenItsAnimationIsReplaced)
{
    Carry({Plain("hum", 0.1f, false)});
    ASSERT_EQ(TickAt(0.0f) + TickAt(0.3f), 1u);
    const int32_t handle = m_Sounds.m_Plays.back().handle;
    EXPECT_EQ(m_pGroup->GetActiveCount(), 1u);
    TickAt(0.6f);
    EXPECT_TRUE(m_Sounds.m_Stopped.empty());
    Play(1);
    TickAt(0.2f);
    EXPECT_EQ(m_Sounds.m_Stopped, std::vector<int32_t>{handle});
    EXPECT_EQ(m_pGroup->GetActiveCount(), 0u);
    EXPECT_EQ(m_pGroup->GetFinishingCount(), 0u);
}

// A mesh that is not drawn for more than a second stops its sounds.
TEST_F(SoundTriggerGroups, SoundsStopAfterASecondUnrendered)
{
    Carry({Plain("click", 0.1f, true)});
    ASSERT_EQ(TickAt(0.0f) + TickAt(0.3f), 1u);
    const int32_t handle = m_Sounds.m_Plays.back().handle;
    m_GameTime += 0.9;
    m_pPlaying->m_Time = 0.4f;
    m_pGroup->Tick(0.05f);
    EXPECT_TRUE(m_Sounds.m_Stopped.empty());
    m_GameTime += 0.2; // 1.1 s since the last draw
    m_pGroup->Tick(0.05f);
    EXPECT_EQ(m_Sounds.m_Stopped, std::vector<int32_t>{handle});
}

// The ending check compares each playing sequence with the record's own
// animation: a looping sound whose animation plays above another one keeps
// playing, whatever sequence lies at the bottom of the stack.
TEST_F(SoundTriggerGroups, LoopingSoundKeepsPlayingAboveAnotherAnimation)
{
    CSoundTriggerFileRecord onTop = Plain("hum", 0.1f, false);
    std::strcpy(onTop.m_AnimationName, "other");
    Carry({onTop});
    CMeshInstance* instance = m_Carrier.GetMeshInstance();
    m_pPlaying = new CKeySequenceXForm(&m_Sequences[1], 0.0f, 1.0f);
    instance->AddOwnedOperation(m_pPlaying);
    instance->PushOperation(m_pPlaying, -1, false, false);
    ASSERT_EQ(instance->m_OpStack.size(), 2u);
    ASSERT_EQ(TickAt(0.0f) + TickAt(0.3f), 1u);
    TickAt(0.5f);
    TickAt(0.7f);
    EXPECT_TRUE(m_Sounds.m_Stopped.empty());
}
