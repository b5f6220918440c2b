#include "effects/EffectKinds.h"
#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "core/GameObject.h"
#include "core/InputMan.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "core/Win32KeyboardSampler.h"
#include "effects/AdPanel.h"
#include "effects/AdPanelConstants.h"
#include "effects/AttachParticleSystem.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"
#include "effects/SpriteEmitterInfo.h"
#include "effects/TriggeredSound.h"
#include "effects/TriggeredSoundConstants.h"
#include "effects/TriggeredText.h"
#include "effects/TriggeredTextConstants.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/effects/RecordingSoundMan.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LevelHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "ui/UIMeshCarrier.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using effect_testing::CRecordingSoundMan;

namespace
{
// A carrier whose triggers a test sets; unset IDs answer as the base does.
class CTriggerCarrier : public CAttachObjectCarrier
{
public:
    float GetTriggerValue(uint32_t id) const override
    {
        const auto it = m_Values.find(id);
        return it != m_Values.end() ? it->second : CAttachObjectCarrier::GetTriggerValue(id);
    }
    std::map<uint32_t, float> m_Values;
};

struct ShownLine
{
    std::string text;
    int line;
};
std::vector<ShownLine>& ShownLines()
{
    static std::vector<ShownLine> lines;
    return lines;
}
void RecordShownLine(const char* text, int line)
{
    ShownLines().push_back({text, line});
}

// The kinds registered, triggered text recorded, and a mesh of one node
// whose effect attach point holds the effects of a property text.
class EffectKinds : public particle_testing::ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        RegisterEffectKinds();
        m_PreviousSink = SetTriggeredTextSink(RecordShownLine);
        ShownLines().clear();
    }
    void TearDown() override
    {
        m_Carrier.Release();
        m_Mesh.reset();
        SetTriggeredTextSink(m_PreviousSink);
        UnregisterEffectKinds();
        SetWorldDataSet(nullptr);
        ParticleFixture::TearDown();
    }

    // The carrier's effects from the text on a node whose attach point sits
    // at (10, 0, 0); the node's shape is a 2 x 1 rectangle in y and z.
    void Carry(const char* text)
    {
        m_Carrier.Release();
        m_Mesh = std::make_unique<CShadedMesh>();
        m_Mesh->SetName("board");
        auto* point = static_cast<CEffectAttachPoint*>(CreateAttachPoint(AttachTypes::kEffect));
        point->m_Matrix.SetIdentity();
        point->m_Matrix.position = {10.0f, 0.0f, 0.0f};
        const CVector3 corners[4] = {
            {10, -1, -0.5f}, {10, 1, -0.5f}, {10, -1, 0.5f}, {10, 1, 0.5f}};
        CAttachNodeShape shape;
        shape.m_pPoints = corners;
        shape.m_PointCount = 4;
        shape.m_Radius = 1.5f;
        shape.m_MaterialIndex = 0;
        point->ParseProperties(text, shape);
        m_Mesh->AddAttachPoint(point, false, -1);
        ASSERT_TRUE(m_Carrier.InitFromMesh(m_Mesh.get()));
    }
    template <class T>
    T* Effect(size_t index = 0)
    {
        const auto& objects = m_Carrier.GetAttachedObjects();
        return index < objects.size() ? dynamic_cast<T*>(objects[index]) : nullptr;
    }

    CTriggerCarrier m_Carrier;
    std::unique_ptr<CShadedMesh> m_Mesh;
    TriggeredTextSink m_PreviousSink = nullptr;
};

// A render context over a recording rasterizer taking world quads.
class EffectRendering : public EffectKinds
{
protected:
    void SetUp() override
    {
        EffectKinds::SetUp();
        m_Rasterizer.m_bHardwareTransform = true;
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
        m_Rasterizer.TakeLog();
    }
    void TearDown() override
    {
        m_Context.DetachRasterizer();
        EffectKinds::TearDown();
    }
    // The quads the carrier's effects draw, with the colour of the last.
    int Draw(uint32_t* color = nullptr)
    {
        m_Carrier.RenderAttachedObjects(m_Context);
        const auto log = m_Rasterizer.TakeLog();
        if (color && !m_Rasterizer.m_QuadVertices.empty())
            *color = m_Rasterizer.m_QuadVertices[0].color;
        return int(std::count(log.begin(), log.end(), std::string("DrawQuad")));
    }

    testing_support::CRecordingRasterizer m_Rasterizer;
    CRenderContext m_Context;
};
} // namespace

TEST_F(EffectKinds, TriggerKeysReadAsTheArtistWroteThem)
{
    const struct
    {
        const char* text;
        uint32_t trigger, local, anim;
    } cases[] = {
        {"type = text", 0, 0, 0},
        {"eventType = 4", 0, 4, 0},
        {"eventType = 4, localTriggerID = 9", 0, 9, 0}, // the later key wins
        {"localTriggerID = 9\neventType = 4", 0, 9, 0},
        {"globalTriggerID = 0\ntriggerID = 0\ntrigger = 12.7", 12, 0, 0},
        {"globalTriggerID = 3\ntrigger = 12", 3, 0, 0},
        {"animTriggerID = 21", 0, 0, 21},
    };
    for (const auto& c : cases)
    {
        CTriggerRecord record;
        record.m_Reserved[0] = 5;
        record.ReadTriggerProperties(c.text);
        EXPECT_EQ(record.m_TriggerID, c.trigger) << c.text;
        EXPECT_EQ(record.m_LocalTriggerID, c.local) << c.text;
        EXPECT_EQ(record.m_AnimTriggerID, c.anim) << c.text;
        EXPECT_EQ(record.m_Version, 1000);
        EXPECT_EQ(record.m_Reserved[0], 0u);
    }
}

// No trigger keys: the trigger is on, so the text shows at the first tick,
// once (maxCount 1).
TEST_F(EffectKinds, TextWithoutTriggerShowsOnceAtTheFirstTick)
{
    Carry("type = text, region = 2, text = \"Hello there\"");
    auto* text = Effect<CTriggeredText>();
    ASSERT_NE(text, nullptr);
    m_Carrier.Tick(0.1f);
    ASSERT_EQ(ShownLines().size(), 1u);
    EXPECT_EQ(ShownLines()[0].text, "Hello there");
    EXPECT_EQ(ShownLines()[0].line, 2);
    for (int i = 0; i < 300; ++i)
        m_Carrier.Tick(0.1f);
    EXPECT_EQ(ShownLines().size(), 1u);
    EXPECT_EQ(text->GetShownCount(), 1u);
}

// A local trigger never fires on a carrier that keeps the base answer (UI
// meshes); once the carrier raises it the text shows, at most maxCount
// times, waitTime apart.
TEST_F(EffectKinds, LocalTriggerTextShowsAtMostMaxCountTimesWaitTimeApart)
{
    Carry("type = text, eventType = 4, localTriggerID = 6, maxCount = 3, waitTime = 2, "
          "text = \"Go\"");
    for (int i = 0; i < 50; ++i)
        m_Carrier.Tick(0.25f);
    EXPECT_TRUE(ShownLines().empty()) << "trigger 6 is 0 on a plain carrier";
    m_Carrier.m_Values[4] = 1.0f;
    for (int i = 0; i < 50; ++i)
        m_Carrier.Tick(0.25f);
    EXPECT_TRUE(ShownLines().empty()) << "eventType gave way to localTriggerID";

    m_Carrier.m_Values[6] = 1.0f;
    std::vector<float> shownAt;
    float now = 0.0f;
    for (int i = 0; i < 80; ++i)
    {
        const size_t before = ShownLines().size();
        m_Carrier.Tick(0.25f);
        now += 0.25f;
        if (ShownLines().size() != before)
            shownAt.push_back(now);
    }
    ASSERT_EQ(shownAt.size(), 3u);
    for (size_t i = 1; i < shownAt.size(); ++i)
        EXPECT_GE(shownAt[i] - shownAt[i - 1], 2.0f - 1e-4f);
}

TEST_F(EffectRendering, SpriteColourFollowsTheTrigger)
{
    const struct
    {
        const char* what;
        const char* text;
        float trigger; // of local trigger 5; < 0: no trigger key
        int quads;
        uint32_t color;
    } cases[] = {
        {"no trigger: full colorOn", "colorOn = 255, 0, 0, 255, colorOff = 0, 0, 255, 255", -1, 1,
         0xFFFF0000u},
        {"half way", "colorOn = 200, 0, 0, 200, colorOff = 0, 0, 100, 0, localTriggerID = 5", 0.5f,
         1, 0x64640032u},
        {"trigger off", "colorOn = 255, 0, 0, 255, localTriggerID = 5", 0.0f, 0, 0},
        {"alpha lerped to 0", "colorOn = 255, 0, 0, 0, colorOff = 0, 0, 0, 0, localTriggerID = 5",
         1.0f, 0, 0},
        {"other orient types", "orientType = 1, colorOn = 255, 255, 255, 255", -1, 1, ~0u},
        {"", "orientType = 2, colorOn = 255, 255, 255, 255", -1, 1, ~0u},
        {"unknown orient type", "orientType = 7", -1, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Carry((std::string("type = sprite, ") + c.text).c_str());
        if (c.trigger >= 0.0f)
            m_Carrier.m_Values[5] = c.trigger;
        uint32_t color = 0;
        EXPECT_EQ(Draw(&color), c.quads);
        if (c.quads)
        {
            EXPECT_EQ(color, g_pColorCompress(c.color));
        }
        m_Carrier.m_Values.clear();
    }
    // The sprite's size comes from the node's rectangle seen from the point.
    auto* info = dynamic_cast<CSpriteEmitterInfo*>(
        static_cast<CEffectAttachPoint*>(m_Mesh->GetAttachPoint(0))->GetEffect(0));
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info->m_HalfWidth, 1.0f);
    EXPECT_FLOAT_EQ(info->m_HalfHeight, 0.5f);
    EXPECT_FLOAT_EQ(info->m_DepthOffset, 0.0f);
    EXPECT_EQ(info->m_MaterialIndex, 0);
}

// Every kind's body writes and reads back whole, after its 24-byte trigger
// record (sounds: after their version).
// A UI mesh is seen at one distance: its particle effects are never thinned
// by their definition's distance level of detail, not even on the first
// carrier of that definition, whose effects start before the values go.
TEST_F(EffectKinds, AUIMeshsParticlesAreNotThinnedByDistance)
{
    using PSD = CParticleSystemParamDef;
    // Full rate from 50 pixels, none at 5 or fewer.
    void* definition = MakeDefinition({"StandardRenderer"});
    Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.25f);
    Store(m_pDef->SpawnField(definition, PSD::kZeroGenerateRatePixelSize), 5.0f);
    Store(m_pDef->SpawnField(definition, PSD::kFullGenerateRatePixelSize), 50.0f);
    Store(m_pDef->SpawnField(definition, PSD::kOneOverDeltaPixels), 1.0f / 45.0f);
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "thin.psys").string();
    std::string text;
    WriteParameterText(m_pDef, definition, text);
    ASSERT_TRUE(SaveFile(path.c_str(), text.data(), uint32_t(text.size())));
    CSourceDataSet dataSet;
    dataSet.SetParamManager(m_Params.get());
    SetWorldDataSet(&dataSet);
    // Seen from where a particle covers its 5 pixels.
    test_support::StandInLevelHost level;
    level.m_Level.m_PixelsPerMetre = 5.0f / 0.25f;

    Carry(("attach = { type = particlesystem, source = " + path + " }").c_str());
    for (int n = 0; n < 2; ++n)
    {
        CUIMeshCarrier carrier;
        ASSERT_TRUE(carrier.InitFromMesh(m_Mesh.get()));
        ASSERT_EQ(carrier.GetAttachedObjects().size(), 1u);
        auto* effect = dynamic_cast<CAttachParticleSystem*>(carrier.GetAttachedObjects()[0]);
        ASSERT_NE(effect, nullptr);
        CParticleSystem* system = effect->GetParticleSystem();
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(system->HasDefinition());
        EXPECT_FLOAT_EQ(system->GetParticleSizeSetting(), 0.25f);
        EXPECT_EQ(system->GetDistanceRateScale(), 1.0f) << "carrier " << n;
        carrier.Release();
    }
}

TEST_F(EffectKinds, BodiesRoundTrip)
{
    const char* const texts[] = {
        "attach = { type = text, trigger = 3, localTriggerID = 4, animTriggerID = 5, region = 1, "
        "maxCount = 2, waitTime = 1.5, text = \"Line one\" }",
        "attach = { type = sprite, colorOn = 1, 2, 3, 4, colorOff = 5, 6, 7, 8, orientType = 2 }",
        "attach = { type = particlesystem, source = data/particles/sparkle.psys }",
        "attach = { type = sound, positional = true, maxRadius = 12, height = 2, maxCount = 3, "
        "playTime = 1.5, random = true, filename = a, filename0 = b, probability0 = 2, delay0 = "
        "0.5, filename1 = c }",
        "attach = { type = advertisement, name = Billboard }",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        CEffectAttachPoint point;
        point.ParseProperties(text, CAttachNodeShape());
        ASSERT_EQ(point.GetEffectCount(), 1);
        CMemoryIOStream first;
        ASSERT_TRUE(point.Serialize(first, true, -1));
        CMemoryIOStream in;
        in.SetMemory(first.GetMemory(), int(first.GetSize()), true);
        CEffectAttachPoint read;
        ASSERT_TRUE(read.Serialize(in, false, -1));
        EXPECT_EQ(in.RemainingBytes(), 0);
        CMemoryIOStream second;
        ASSERT_TRUE(read.Serialize(second, true, -1));
        ASSERT_EQ(second.GetSize(), first.GetSize());
        EXPECT_EQ(std::memcmp(first.GetMemory(), second.GetMemory(), first.GetSize()), 0);
        // Every shorter body is refused.
        for (int cut = 0; cut < int(first.GetSize()); ++cut)
        {
            CMemoryIOStream part;
            part.SetMemory(first.GetMemory(), cut, true);
            CEffectAttachPoint broken;
            EXPECT_FALSE(broken.Serialize(part, false, -1)) << cut;
        }
    }
    // The particle source without "source" is empty.
    CParticleEmitterInfo info;
    std::memset(info.m_Source, 'x', sizeof(info.m_Source));
    info.ReadProperties("type = particlesystem, localTriggerID = 2", CAttachNodeShape(), CXForm{});
    EXPECT_STREQ(info.m_Source, "");
}

// The sound body: version 1003 stores names with lengths; 1002 after the
// entries; older ones are refused, as are file counts the bytes cannot hold.
TEST_F(EffectKinds, SoundBodiesByVersion)
{
    CTriggeredSoundConstants sound;
    sound.ReadProperties("filename = one, filename0 = two, delay0 = 0.25", CAttachNodeShape(),
                         CXForm{});
    ASSERT_EQ(sound.m_Files.size(), 2u);
    CMemoryIOStream current;
    ASSERT_TRUE(sound.Serialize(current, true));
    EXPECT_EQ(ParamLoad<int32_t>(current.GetMemory()), 1003);

    // The same data as a 1002 body: placeholders, then the names.
    const auto body1002 = [&](int32_t version, int32_t count)
    {
        CMemoryIOStream out;
        SerializeInt32(&version, out, true);
        CTriggerRecord trigger;
        trigger.Serialize(out, true);
        int32_t cls = 0;
        SerializeInt32(&cls, out, true);
        for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 360.0f, 360.0f})
            SerializeInt32(&f, out, true);
        uint8_t flag = 0;
        SerializeByteBlock(&flag, 1, out, true);
        SerializeByteBlock(&flag, 1, out, true);
        float playTime = -1.0f;
        SerializeInt32(&playTime, out, true);
        int32_t maxCount = -1;
        SerializeInt32(&maxCount, out, true);
        SerializeInt32(&count, out, true);
        SerializeByteBlock(&flag, 1, out, true);
        float total = 2.0f;
        SerializeInt32(&total, out, true);
        for (int i = 0; i < 2; ++i)
        {
            int32_t placeholder = 0;
            float probability = 1.0f, delay = 0.25f * float(i);
            SerializeInt32(&placeholder, out, true);
            SerializeInt32(&probability, out, true);
            SerializeInt32(&delay, out, true);
        }
        for (std::string name : {"one", "two"})
            SerializeZString(&name, out, true);
        return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* message;
    } cases[] = {
        {"1003", std::vector<uint8_t>(current.GetMemory(), current.GetMemory() + current.GetSize()),
         true, nullptr},
        {"1002", body1002(1002, 2), true, nullptr},
        {"1001", body1002(1001, 2), false, "old version of CTriggeredSoundConstants"},
        {"negative count", body1002(1002, -1), false, "do not fit"},
        {"count beyond the data", body1002(1002, 100000), false, "do not fit"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::LogCapture log;
        CMemoryIOStream in;
        in.SetMemory(c.bytes.data(), int(c.bytes.size()), true);
        CTriggeredSoundConstants read;
        EXPECT_EQ(read.Serialize(in, false), c.ok);
        if (c.ok)
        {
            ASSERT_EQ(read.m_Files.size(), 2u);
            EXPECT_EQ(read.m_Files[1].m_Name, "two");
            EXPECT_FLOAT_EQ(read.m_Files[1].m_Delay, 0.25f);
        }
        else
        {
            EXPECT_TRUE(log.Contains(c.message));
        }
    }
}

TEST_F(EffectKinds, SoundPropertiesTakeTheirDefaults)
{
    const struct
    {
        const char* text;
        float volume;
        uint32_t maxCount;
        float playTime;
    } cases[] = {
        {"filename = a", 1.0f, 0xFFFFFFFFu, -1.0f},
        {"filename = a, volume = 0", 1.0f, 0xFFFFFFFFu, -1.0f},
        {"filename = a, volume = 2", 1.0f, 0xFFFFFFFFu, -1.0f},
        {"filename = a, volume = 0.25, maxCount = 2, playTime = 3", 0.25f, 2, 3.0f},
    };
    for (const auto& c : cases)
    {
        CTriggeredSoundConstants sound;
        sound.ReadProperties(c.text, CAttachNodeShape(), CXForm{});
        EXPECT_FLOAT_EQ(sound.m_Volume, c.volume) << c.text;
        EXPECT_EQ(sound.m_MaxCount, c.maxCount) << c.text;
        EXPECT_FLOAT_EQ(sound.m_PlayTime, c.playTime) << c.text;
    }
    testing_support::LogCapture log;
    CTriggeredSoundConstants none;
    none.ReadProperties("type = sound, volume = 1", CAttachNodeShape(), CXForm{});
    EXPECT_TRUE(none.m_Files.empty());
    EXPECT_TRUE(log.Contains("Zero Files in Sound Attachment!"));
}

namespace
{
// The sound effects against a recording sound manager of three cues.
class TriggeredSounds : public EffectKinds
{
protected:
    CRecordingSoundMan m_Sounds{{{"c0"}, {"c1"}, {"c2", true, false, 30.0f}}};
};
} // namespace

TEST_F(TriggeredSounds, EntriesPlayInTurnUpToMaxCount)
{
    const struct
    {
        const char* text;
        std::vector<int32_t> played;
    } cases[] = {
        {"filename0 = c0, filename1 = c1, filename2 = c2", {0, 1, 2, 0}},
        {"filename = c1, filename0 = c0, filename1 = c0", {1, 0, 0, 1}},
        {"filename0 = c0, filename1 = c1, maxCount = 2", {0, 1}},
        // A missing cue still takes its turn and counts as a play.
        {"filename0 = missing, filename1 = c1, maxCount = 4", {1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_Sounds.m_Plays.clear();
        Carry((std::string("type = sound, ") + c.text).c_str());
        // Each sound ends at once; the next fire follows once it is over.
        for (int i = 0; i < 40 && m_Sounds.m_Plays.size() < 4; ++i)
        {
            m_Carrier.Tick(0.1f);
            if (!m_Sounds.m_Alive.empty())
                m_Sounds.End(m_Sounds.m_Alive.back());
        }
        EXPECT_EQ(m_Sounds.PlayedCues(), c.played);
    }
}

// playTime 0 (none): the sound stops when the trigger falls to 0; playTime 3
// plays on until 3 s have passed.
TEST_F(TriggeredSounds, PlayTimeDecidesWhetherATriggerDropStopsTheSound)
{
    for (const char* playTime : {"0", "3"})
    {
        SCOPED_TRACE(playTime);
        m_Sounds.m_Stopped.clear();
        Carry(
            (std::string("type = sound, localTriggerID = 2, filename = c0, playTime = ") + playTime)
                .c_str());
        auto* sound = Effect<CTriggeredSound>();
        ASSERT_NE(sound, nullptr);
        m_Carrier.m_Values[2] = 1.0f;
        m_Carrier.Tick(0.1f);
        const int32_t handle = sound->GetPlayingHandle();
        ASSERT_NE(handle, -1);
        m_Carrier.m_Values[2] = 0.0f;
        m_Carrier.Tick(0.5f);
        if (std::string(playTime) == "0")
        {
            EXPECT_EQ(m_Sounds.m_Stopped, std::vector<int32_t>{handle});
            EXPECT_EQ(sound->GetPlayingHandle(), -1);
            continue;
        }
        EXPECT_TRUE(m_Sounds.m_Stopped.empty());
        m_Carrier.Tick(2.0f);
        EXPECT_EQ(sound->GetPlayingHandle(), handle);
        m_Carrier.Tick(0.6f); // 3.1 s
        EXPECT_EQ(m_Sounds.m_Stopped, std::vector<int32_t>{handle});
    }
}

// A positional cue makes the effect positional: it plays at the attach
// point; with a height the emitter is never moved after.
TEST_F(TriggeredSounds, PositionalSoundsFollowTheirPointUnlessTheyHaveAHeight)
{
    for (const char* height : {"0", "2"})
    {
        SCOPED_TRACE(height);
        m_Sounds.m_Plays.clear();
        m_Sounds.m_EmitterMoves.clear();
        Carry((std::string("type = sound, positional = true, filename = c2, height = ") + height)
                  .c_str());
        auto* sound = Effect<CTriggeredSound>();
        ASSERT_NE(sound, nullptr);
        m_Carrier.Tick(0.1f);
        ASSERT_EQ(m_Sounds.m_Plays.size(), 1u);
        EXPECT_FLOAT_EQ(m_Sounds.m_Plays[0].position.x, 10.0f);
        EXPECT_EQ(m_Sounds.m_Plays[0].emitter, sound->GetEmitterKey());
        CXForm moved;
        moved.SetIdentity();
        moved.position = {0.0f, 4.0f, 0.0f};
        m_Carrier.GetMeshInstance()->SetLocalMatrix(moved);
        m_Carrier.Tick(0.5f);
        if (std::string(height) == "2")
        {
            EXPECT_TRUE(m_Sounds.m_EmitterMoves.empty());
            continue;
        }
        ASSERT_EQ(m_Sounds.m_EmitterMoves.size(), 2u);
        EXPECT_FLOAT_EQ(m_Sounds.m_EmitterMoves[1].position.y, 4.0f);
        EXPECT_FLOAT_EQ(m_Sounds.m_EmitterMoves[1].velocity.y, 8.0f);
        CBox bounds;
        sound->GetBounds(bounds);
        EXPECT_FLOAT_EQ(bounds.max.x - bounds.min.x, 60.0f);
    }
}

// An effect that chose no entry (no plays allowed) has no delay to wait:
// it stays idle rather than reading an entry that is not there.
TEST_F(TriggeredSounds, AnEffectWithoutAChosenEntryStaysIdle)
{
    Carry("type = sound, filename = c0, delay = 5, maxCount = 0");
    auto* sound = Effect<CTriggeredSound>();
    ASSERT_NE(sound, nullptr);
    for (int i = 0; i < 10; ++i)
        m_Carrier.Tick(0.5f);
    EXPECT_EQ(sound->GetCurrentEntry(), -1);
    EXPECT_FLOAT_EQ(sound->GetElapsed(), -1.0f);
    EXPECT_TRUE(m_Sounds.m_Plays.empty());
}

namespace
{
// A player of the world: local player 1.
class CTestPlayer : public CGameObject
{
public:
    CGameObject* GetInterface(int kind) override
    {
        return kind == kInterfacePlayer ? this : CGameObject::GetInterface(kind);
    }
};

// A world that knows one object, that player, by ID 7.
class CPlayerHost : public testing_support::LevelHost
{
public:
    CPlayerHost() : LevelHost(nullptr) {}
    CGameObject* FindObject(uint32_t id) override { return id == 7 ? &m_Player : nullptr; }
    int32_t GetLocalPlayerIndex(CGameObject* player) override
    {
        return player == &m_Player ? 1 : -1;
    }
    CTestPlayer m_Player;
};

// A carrier that is a game object, owned by the player.
class COwnedCarrier : public CGameObject, public CAttachObjectCarrier
{
public:
    COwnedCarrier() { m_OwnerID = 7; }
};
} // namespace

// A sound plays for the player its carrier belongs to; a carrier that is no
// game object (a UI mesh's) plays for none.
TEST_F(TriggeredSounds, PlayForTheirCarriersPlayer)
{
    CPlayerHost host;
    for (const char* text :
         {"type = sound, filename = c0", "type = sound, positional = true, filename = c2"})
    {
        SCOPED_TRACE(text);
        m_Sounds.m_Plays.clear();
        Carry(text);
        m_Carrier.Tick(0.1f);
        COwnedCarrier owned;
        ASSERT_TRUE(owned.InitFromMesh(m_Mesh.get()));
        owned.TickAttachedObjects(0.1f);
        ASSERT_EQ(m_Sounds.m_Plays.size(), 2u);
        EXPECT_EQ(m_Sounds.m_Plays[0].player, -1);
        EXPECT_EQ(m_Sounds.m_Plays[1].player, 1);
    }
}

namespace
{
// Writes down each line with the colour its caller gave (the context hands
// lines on at half brightness, losing each channel's lowest bit).
class CLineRecorder : public testing_support::CRecordingRasterizer
{
public:
    struct Line
    {
        uint32_t color;
        CVector3 from;
        CVector3 to;
    };
    CLineRecorder() { m_bHardwareTransform = true; }
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& color,
                  const CColor&) override
    {
        m_Lines.push_back({((color.GetWord() * 2) & 0x00FEFEFEu) | 0xFF000000u, from, to});
    }
    // The lines of a colour given as 0xAARRGGBB, and how far their ends
    // reach from a centre.
    int Count(uint32_t color, const CVector3& centre, float* reach = nullptr) const
    {
        int count = 0;
        float far = 0.0f;
        for (const Line& line : m_Lines)
            if (line.color == (color & 0xFFFEFEFEu))
            {
                ++count;
                far = std::max({far, (line.from - centre).Length(), (line.to - centre).Length()});
            }
        if (reach)
            *reach = far;
        return count;
    }
    std::vector<Line> m_Lines;
};

// Triggered sounds drawn through a context over that rasterizer, with the
// keyboard read through the input manager.
class TriggeredSoundViews : public TriggeredSounds
{
protected:
    void SetUp() override
    {
        TriggeredSounds::SetUp();
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        m_Context.BeginPass(nullptr, nullptr, true);
        m_pKeyboard = new CWin32KeyboardSampler(&m_Input);
        m_Input.SetDevice(CInputMan::kKeyboardSlot, m_pKeyboard);
        ASSERT_TRUE(m_pKeyboard->IsHookInstalled());
        m_WasDebugging = GetDebugSwitches().m_bEngineDebugging;
    }
    void TearDown() override
    {
        GetDebugSwitches().m_bEngineDebugging = m_WasDebugging;
        HoldS(false);
        m_Input.SetDevice(CInputMan::kKeyboardSlot, nullptr);
        testing_support::DrainSdlEvents();
        m_Context.DetachRasterizer();
        TriggeredSounds::TearDown();
    }
    // One input tick with S pressed or released.
    void HoldS(bool held)
    {
        testing_support::PushKey(SDL_SCANCODE_S, held);
        m_Input.Tick(0.032f);
        m_Input.ClearEvents();
    }

    CLineRecorder m_Rasterizer;
    CRenderContext m_Context;
    CInputMan m_Input;
    CWin32KeyboardSampler* m_pKeyboard = nullptr;
    uint8_t m_WasDebugging = 0;
};
} // namespace

// With engine debugging on and S held, a positional sound shows its radii
// round its point (at 10, 0, 0): the minimum in green, the maximum (its
// cue's range) in red, and with a height the pair again at the top and a
// purple line up to it.
TEST_F(TriggeredSoundViews, ShowTheRadiiWhileDebuggingWithSHeld)
{
    constexpr const char* kPositional =
        "type = sound, filename = c2, positional = true, maxRadius = 10, minRadius = 40";
    const struct
    {
        const char* what;
        bool debugging;
        bool held;
        std::string text;
        int spheres;
    } cases[] = {
        {"held", true, true, kPositional, 1},
        {"with a height", true, true, std::string(kPositional) + ", height = 2", 2},
        {"S not held", true, false, kPositional, 0},
        {"debugging off", false, true, kPositional, 0},
        {"not positional", true, true, "type = sound, filename = c0", 0},
    };
    constexpr uint32_t kGreen = 0xFF00FF00u;
    constexpr uint32_t kRed = 0xFFFF0000u;
    constexpr uint32_t kPurple = 0xFF7F007Fu;
    const CVector3 point = {10.0f, 0.0f, 0.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Carry(c.text.c_str());
        HoldS(c.held);
        GetDebugSwitches().m_bEngineDebugging = c.debugging ? 1 : 0;
        m_Rasterizer.m_Lines.clear();
        m_Carrier.RenderAttachedObjects(m_Context);
        float reach = 0.0f;
        // A wire sphere is three circles of eight lines.
        EXPECT_EQ(m_Rasterizer.Count(kGreen, point, &reach), 24 * c.spheres);
        if (c.spheres == 1)
        {
            EXPECT_NEAR(reach, 4.0f, 1e-4f);
        }
        EXPECT_EQ(m_Rasterizer.Count(kRed, point, &reach), 24 * c.spheres);
        if (c.spheres == 1)
        {
            EXPECT_NEAR(reach, 30.0f, 1e-4f);
        }
        const int purple = m_Rasterizer.Count(kPurple, point, &reach);
        EXPECT_EQ(purple, c.spheres == 2 ? 1 : 0);
        if (purple == 1)
        {
            EXPECT_NEAR(reach, 2.0f, 1e-5f);
            const auto line = std::find_if(m_Rasterizer.m_Lines.begin(), m_Rasterizer.m_Lines.end(),
                                           [](const CLineRecorder::Line& l)
                                           { return l.color == (kPurple & 0xFFFEFEFEu); });
            EXPECT_NEAR(line->to.z, 2.0f, 1e-5f);
        }
    }
}

namespace
{
// A particle definition in a data set under a short relative name.
class ParticleEffects : public EffectKinds
{
protected:
    void SetUp() override
    {
        EffectKinds::SetUp();
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder.Path());
        void* definition = MakeDefinition({"StandardRenderer"});
        std::string text;
        WriteParameterText(m_pDef, definition, text);
        std::ofstream("glow.psys") << text;
        m_DataSet = std::make_unique<CSourceDataSet>();
        m_DataSet->SetParamManager(m_Params.get());
        SetWorldDataSet(m_DataSet.get());
    }
    void TearDown() override
    {
        // The systems use the data set's definitions, which use the types.
        m_Carrier.Release();
        SetWorldDataSet(nullptr);
        m_DataSet.reset();
        EffectKinds::TearDown();
        std::filesystem::current_path(m_Previous);
    }

    testing_support::TempDir m_Folder;
    std::filesystem::path m_Previous;
    std::unique_ptr<CSourceDataSet> m_DataSet;
};
} // namespace

// A particle effect starts silent; each rise of its trigger from 0 starts
// the system's time again, and the emit scale follows the trigger.
TEST_F(ParticleEffects, EachRiseOfTheTriggerRestartsTheSystemsTime)
{
    Carry("type = particlesystem, source = glow.psys, localTriggerID = 3");
    auto* effect = Effect<CAttachParticleSystem>();
    ASSERT_NE(effect, nullptr);
    CParticleSystem* system = effect->GetParticleSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->HasDefinition());
    EXPECT_FLOAT_EQ(system->GetEmitRateScale(), 0.0f);
    const float triggers[] = {0.0f, 0.5f, 0.5f, 0.0f, 0.5f};
    const float times[] = {1.0f, 1.0f, 2.0f, 3.0f, 1.0f};
    for (size_t i = 0; i < 5; ++i)
    {
        m_Carrier.m_Values[3] = triggers[i];
        m_Carrier.Tick(1.0f);
        EXPECT_FLOAT_EQ(system->GetTotalTime(), times[i]) << i;
        EXPECT_FLOAT_EQ(system->GetEmitRateScale(), triggers[i]) << i;
    }
}

TEST_F(ParticleEffects, AMissingDefinitionIsReportedWithTheMesh)
{
    testing_support::LogCapture log;
    Carry("type = particlesystem, source = nothing.psys");
    EXPECT_TRUE(log.Contains("Error - missing particle system nothing.psys on mesh"));
    auto* effect = Effect<CAttachParticleSystem>();
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(effect->GetParticleSystem()->HasDefinition());
    m_Carrier.Tick(0.5f); // nothing to drive, nothing breaks
}

TEST_F(EffectKinds, AdPanelPropertiesTakeTheNodesBoxAndFirstMaterial)
{
    const struct
    {
        const char* text;
        int32_t nodeMaterial;
        const char* name;
        int32_t material;
    } cases[] = {
        {"type = advertisement, name = Cola", 3, "Cola", 3},
        {"type = advertisement", 2, "default", 2},
        {"type = advertisement, name = Cola", -1, "Cola", 0}, // a node without sections
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CAttachNodeShape shape;
        shape.m_Box = {{0, -2, -1}, {0.5f, 2, 1}};
        shape.m_MaterialIndex = c.nodeMaterial;
        CAdPanelConstants constants;
        ASSERT_TRUE(constants.ReadProperties(c.text, shape, CXForm{}));
        EXPECT_EQ(constants.m_Name, c.name);
        EXPECT_EQ(constants.m_MaterialIndex, c.material);
        EXPECT_EQ(constants.m_Box.min.y, -2.0f);
        EXPECT_EQ(constants.m_Box.max.x, 0.5f);
    }
    EXPECT_EQ(GetAdManager(), nullptr);
}

namespace
{
// A panel 2 wide and 1 high ten units ahead of the test camera, its face
// (the box's minimum-x side) toward the camera or turned away.
class AdPanels : public EffectRendering
{
protected:
    CAdPanel* CarryPanel(bool towardCamera)
    {
        m_Carrier.Release();
        m_Mesh = std::make_unique<CShadedMesh>();
        m_Mesh->SetName("hoarding");
        m_Mesh->m_BoundingRadius = 1.2f; // a mesh of no size is never drawn
        auto* point = static_cast<CEffectAttachPoint*>(CreateAttachPoint(AttachTypes::kEffect));
        point->m_Matrix.SetIdentity();
        if (towardCamera)
        {
            point->m_Matrix.orientation.row[0] = {-1, 0, 0};
            point->m_Matrix.orientation.row[1] = {0, -1, 0};
        }
        point->m_Matrix.position = {10.0f, 0.0f, 0.0f};
        CAttachNodeShape shape;
        shape.m_Box = {{0, -1, -0.5f}, {0.25f, 1, 0.5f}};
        shape.m_Radius = 1.2f;
        shape.m_MaterialIndex = 0;
        point->ParseProperties("type = advertisement, name = Cola", shape);
        m_Mesh->AddAttachPoint(point, false, -1);
        EXPECT_TRUE(m_Carrier.InitFromMesh(m_Mesh.get()));
        return Effect<CAdPanel>();
    }
};
} // namespace

TEST_F(AdPanels, MeasureTheirProjectedDiagonalWhileFacingTheCamera)
{
    testing_support::LogCapture log;
    CAdPanel* panel = CarryPanel(true);
    ASSERT_NE(panel, nullptr);
    m_Carrier.TickAttachedObjects(0.1f);
    m_Carrier.RenderAttachedObjects(m_Context);
    EXPECT_FLOAT_EQ(panel->GetFacing(), 1.0f);
    // 800 pixels across a 90-degree view: 400 pixels per unit at distance 1,
    // so the 2 x 1 face at 10 spans 80 x 40 pixels.
    EXPECT_NEAR(panel->GetScreenSize(), std::sqrt(80.0f * 80.0f + 40.0f * 40.0f), 0.01f);
    CBox bounds;
    panel->GetBounds(bounds);
    EXPECT_NEAR(bounds.min.x, 9.75f, 1e-5f);
    EXPECT_NEAR(bounds.max.x, 10.0f, 1e-5f);
    // Measuring draws nothing and nothing logs.
    EXPECT_EQ(m_Rasterizer.TakeLog().size(), 0u);
    EXPECT_EQ(log.Text(), "");

    panel = CarryPanel(false);
    ASSERT_NE(panel, nullptr);
    m_Carrier.RenderAttachedObjects(m_Context);
    EXPECT_EQ(panel->GetFacing(), 0.0f);
    EXPECT_EQ(panel->GetScreenSize(), 0.0f);
}

TEST_F(AdPanels, DebugViewDrawsTheBoxAndItsFacingOnChannelFour)
{
    CAdPanel* panel = CarryPanel(true);
    ASSERT_NE(panel, nullptr);
    CDebugSwitches& switches = GetDebugSwitches();
    const uint8_t wasDebugging = switches.m_bEngineDebugging;
    switches.m_bEngineDebugging = 1;
    for (int32_t channel : {3, 4})
    {
        SetDebugChannelSource(&channel);
        m_Carrier.RenderAttachedObjects(m_Context);
        const auto calls = m_Rasterizer.TakeLog();
        // Twelve box edges and an arrow of three lines.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("DrawLine")),
                  channel == 4 ? 15 : 0)
            << channel;
    }
    SetDebugChannelSource(nullptr);
    switches.m_bEngineDebugging = wasDebugging;
}
