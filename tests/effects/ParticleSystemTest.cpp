/*
 * Runs particle systems without drawing them and checks their numbers: capacity, spawning,
 * emission, ageing, range, tag lists, registration and loading from disk. A test builds a
 * definition in memory, writes its parameters through field offsets and hands it to Init; after
 * that SpawnParticle or the generator module fills slots, and Update ages, moves and frees them.
 * Slots are named by index, with -1 for none, and a live list and a free list run through them.
 * Parameters have to be in place before Init, since capacity, material and priming are settled
 * there. Counts, rates and steps are chosen so that the expected values can be worked out by hand.
 */
#include "effects/ParticleSystem.h"
#include "assets/SourceDataSet.h"
#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMBitmap.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/GameClock.h"
#include "core/Random.h"
#include "effects/ParticleGenerator.h"
#include "effects/ParticleModuleConstants.h"
#include "mesh/Material.h"
#include "render/RenderContext.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

using particle_testing::ParticleFixture;
using PSD = CParticleSystemParamDef;

namespace
{
CXForm Identity()
{
    // SetIdentity is called outright, so no test leans on what a default-constructed transform
    // holds.
    CXForm xform;
    xform.SetIdentity();
    return xform;
}

CXForm At(float x, float y, float z)
{
    // Starting from identity leaves the position as the sole difference, so the coordinates in a
    // test read as world coordinates.
    CXForm xform = Identity();
    xform.position = {x, y, z};
    return xform;
}

// Shorthands for editing a definition and spawning by hand. The setters write into the definition,
// not into a running system, so tests call them before Init or before a reload.
class ParticleSystems : public ParticleFixture
{
protected:
    // Sets the two ends of the capacity scale: detail level 0 gives high, level 1 gives low, and
    // levels between are interpolated. Equal values pin the capacity whatever the level between
    // them.
    void SetCounts(void* definition, int32_t high, int32_t low)
    {
        Store(m_pDef->SpawnField(definition, PSD::kMaxParticlesHighDetail), high);
        Store(m_pDef->SpawnField(definition, PSD::kMaxParticlesLowDetail), low);
    }
    // A generator that emits count particles at a time at a steady rate.
    void* Emitting(void* definition, int32_t count, int32_t shape, float timing = 1.0f)
    {
        auto* def = ConstantsDef("VolumeGenerator");
        void* constants = Constants(definition, "VolumeGenerator");
        using namespace ParticleGeneratorMembers;
        // The count is the size of one burst, paid for as a whole from the generator's
        // accumulator. The timing multiplies the emit rate; fresh constants hold 0 there, so a
        // generator stays silent until it is set.
        Store(ParamOffset(constants, def->Offset(kEmitCount)), count);
        Store(ParamOffset(constants, def->Offset(kGeometryType)), shape);
        SetConstantFunction(ParamOffset(constants, def->Offset(kTiming)), timing);
        return constants;
    }
    // Returns the slot index, or -1 when the spawn is refused. The velocity is zero and there is
    // no tag, so without a generator's velocity envelope the particle stays where it is put.
    static int32_t Spawn(CParticleSystem& system, const CXForm& at)
    {
        return system.SpawnParticle(at, {0.0f, 0.0f, 0.0f}, 1.0f, nullptr, kColorOpaqueWhite);
    }
};
} // namespace

// Capacity is high + (low - high) * level, cut to a whole number. For 100 and 20 at level 0.5 that
// is 100 - 40 = 60; for 10 and 11 it is 10.5, which becomes 10. Results below zero and NaN end as
// 0, and results too large for an int32_t stop at INT_MAX: at level -1e30 the formula gives about
// 8e31.
TEST_F(ParticleSystems, CapacityFollowsTheDetailLevel)
{
    const struct
    {
        int32_t high, low;
        bool tagRender;
        float level;
        uint32_t capacity;
    } cases[] = {
        {100, 20, false, 1.0f, 20},
        {100, 20, false, 0.5f, 60},
        {100, 20, false, 0.0f, 100},
        {10, 11, false, 0.5f, 10}, // truncated toward zero
        // Negative counts give no room, never a huge unsigned capacity, and
        // a link array beyond memory leaves no room with a note.
        {-5, -5, false, 1.0f, 0},
        {-5, -5, true, 1.0f, 0},
        {INT_MAX, INT_MAX, true, 1.0f, 0},
        {INT_MIN, INT_MAX, false, 0.0f, 0},
        {100, 20, false, -1e30f, INT_MAX}, // a wild level stays a count
        {100, 20, false, __builtin_nanf(""), 0},
    };
    for (const auto& c : cases)
    {
        void* definition = MakeDefinition({"StandardRenderer"});
        SetCounts(definition, c.high, c.low);
        Store(m_pDef->EmitterField(definition, PSD::kTagRender), c.tagRender ? 1 : 0);
        // Created before the system, so it catches notes from Init and SetDetail and is still
        // there when the system is destroyed.
        testing_support::LogCapture log;
        CParticleSystem system;
        system.Init(definition, nullptr, Identity(), 1.0f, false);
        system.SetDetail(c.level);
        EXPECT_EQ(system.GetCapacity(), c.capacity) << c.high << " " << c.low << " " << c.level;
        // Tag rendering needs one link node per slot; without it no nodes are kept. When the node
        // array cannot be had, the capacity drops to 0 with it, so the two counts still agree.
        EXPECT_EQ(system.GetLinkNodeCount(), c.tagRender ? c.capacity : 0u);
        EXPECT_EQ(Spawn(system, Identity()) >= 0, c.capacity > 0);
        system.SetDetail(1.0f);
        if (c.high == INT_MAX)
        {
            EXPECT_TRUE(log.Contains("no room for"));
        }
    }
}

// Two slots are filled, so the third spawn has to fail with -1 and leave the live count, the head
// of the live list and the stored bytes as they were. The live head is 1 because new particles go
// to the front of the list.
TEST_F(ParticleSystems, AFullSystemRefusesSpawnsUnchanged)
{
    void* definition = MakeDefinition({"StandardRenderer"});
    SetCounts(definition, 2, 2);
    CParticleSystem system;
    system.Init(definition, nullptr, Identity(), 1.0f, false);
    EXPECT_EQ(Spawn(system, At(1, 0, 0)), 0);
    EXPECT_EQ(Spawn(system, At(2, 0, 0)), 1);
    // The bytes are copied raw from slot 0 on, so a refused spawn that wrote into any field there
    // would show, not just one in a field the test thought of.
    std::vector<uint8_t> before(64);
    std::memcpy(before.data(), system.GetParticle(0), 64);
    EXPECT_EQ(Spawn(system, At(3, 0, 0)), -1);
    EXPECT_EQ(system.GetLiveCount(), 2u);
    EXPECT_EQ(system.GetLiveHead(), 1);
    EXPECT_EQ(std::memcmp(before.data(), system.GetParticle(0), 64), 0);
    // Valid indices run from 0 to capacity - 1, so index 2 is one past the end.
    EXPECT_EQ(system.GetParticle(2), nullptr);

    // A dead particle's slot is reused.
    system.GetParticle(0)->m_Life = 0.0f;
    // A life of 0 is enough for Update to unlink the particle and put its slot on the free list,
    // from which the next spawn takes index 0 again.
    system.Update(0.01f);
    EXPECT_EQ(system.GetLiveCount(), 1u);
    EXPECT_EQ(Spawn(system, At(4, 0, 0)), 0);
    EXPECT_FLOAT_EQ(system.GetParticle(0)->m_Position.x, 4.0f);
}

// Life is stored as a fraction that starts at 1 and falls by m_LifeRate per second, so a span of 4
// s gives 1 / 4 = 0.25. Both colour ends are equal, which leaves the colour pick a single possible
// result.
TEST_F(ParticleSystems, SpawnedParticleTakesTheDefinitionsSettings)
{
    void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
    Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.5f);
    Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 4.0f);
    Store(m_pDef->MaterialField(definition, PSD::kColorRange1), 0xFF2040C0u);
    Store(m_pDef->MaterialField(definition, PSD::kColorRange2), 0xFF2040C0u);
    Store(m_pDef->EmitterField(definition, PSD::kMinEmitScalar), 0.5f);
    CParticleSystem system;
    system.Init(definition, nullptr, Identity(), 0.0f, false);
    // The scalar of 5.0 passes the minimum of 0.5 and does not scale the size, which stays 0.5.
    // The last spawn in this test passes 0.25 and is refused.
    const int32_t index =
        system.SpawnParticle(At(1, 2, 3), {1.0f, 0.0f, 0.0f}, 5.0f, nullptr, kColorOpaqueWhite);
    ASSERT_GE(index, 0);
    const ParticleState& p = *system.GetParticle(index);
    EXPECT_FLOAT_EQ(p.m_Life, 1.0f);
    EXPECT_FLOAT_EQ(p.m_LifeRate, 0.25f);
    EXPECT_FLOAT_EQ(p.m_Size, 0.5f);
    EXPECT_EQ(p.m_Color.GetWord(), 0xFF2040C0u);
    EXPECT_EQ(p.m_Position.z, 3.0f);
    EXPECT_EQ(system.GetStateSize(), 44u);
    // The generator's velocity envelope adds to the given velocity.
    EXPECT_GT(p.m_Velocity.z, 0.0f);
    // Below the minimum emit scalar nothing is spawned.
    EXPECT_EQ(system.SpawnParticle(Identity(), {}, 0.25f, nullptr, kColorOpaqueWhite), -1);
}

TEST_F(ParticleSystems, GeneratorEmitsWholeBurstsOnly)
{
    void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
    SetCounts(definition, 5, 5);
    Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 10.0f);
    Emitting(definition, 4, kEnvelopeBox, 100.0f);
    CParticleSystem system;
    system.Init(definition, nullptr, Identity(), 1.0f, false);
    // Module 0 is the generator even though the definition names the renderer first.
    auto* generator = dynamic_cast<CParticleGenerator*>(system.GetModule(0));
    ASSERT_NE(generator, nullptr);
    // Two particles placed by hand leave 5 - 2 = 3 free slots, one short of a burst of 4.
    ASSERT_EQ(Spawn(system, Identity()), 0);
    ASSERT_EQ(Spawn(system, Identity()), 1);
    // Room for 3: a burst of 4 waits, and what is owed is kept.
    const float owed = system.GetEmitRate() * 100.0f * 0.5f;
    ASSERT_GT(owed, 4.0f);
    // With 5 particles over a 10 s life the rate is 0.5 a second; times the timing of 100 and the
    // step of 0.5 s, 25 are owed. None of that may be lost or paid out in part while the burst
    // does not fit.
    system.Update(0.5f);
    EXPECT_EQ(system.GetLiveCount(), 2u);
    EXPECT_EQ(generator->GetEmittedCount(), 0u);
    EXPECT_FLOAT_EQ(generator->GetAccumulator(), owed);

    // With room, whole bursts go out and the accumulator pays for them.
    CParticleSystem roomy;
    // The same definition is changed for a second system. The first one is not updated again after
    // this, so its results above are unaffected.
    SetCounts(definition, 100, 100);
    Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 1.0f);
    Emitting(definition, 4, kEnvelopeBox, 1.0f);
    roomy.Init(definition, nullptr, Identity(), 1.0f, false);
    auto* second = dynamic_cast<CParticleGenerator*>(roomy.GetModule(0));
    roomy.Update(0.1f); // 100 particles over a 1 s life: 10 owed
    // From the 10 owed, two bursts of 4 go out. The 2 left are fewer than a burst, so they stay in
    // the accumulator for later updates.
    EXPECT_EQ(roomy.GetLiveCount(), 8u);
    EXPECT_EQ(second->GetEmittedCount(), 8u);
    EXPECT_NEAR(second->GetAccumulator(), 2.0f, 1e-4f);
}

TEST_F(ParticleSystems, GeneratorWithoutRateOrBurstEmitsNothing)
{
    const struct
    {
        const char* what;
        int32_t emitCount;
        bool timing;
    } cases[] = {
        {"fresh constants: Timing is 0", 1, false},
        {"no burst", 0, true},
        // A burst of fewer than none never pays back what is owed.
        {"negative burst", -3, true},
    };
    for (const auto& c : cases)
    {
        void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
        // Skipping Emitting leaves the constants as they were made, so the count in the first row
        // is not written anywhere.
        if (c.timing)
            Emitting(definition, c.emitCount, kEnvelopeBox);
        CParticleSystem system;
        system.Init(definition, nullptr, Identity(), 1.0f, false);
        // Ten steps of 0.5 s make 5 s, long enough for a rate above zero to add up to a burst.
        for (int i = 0; i < 10; ++i)
            system.Update(0.5f);
        EXPECT_EQ(system.GetLiveCount(), 0u) << c.what;
    }
}

// Envelope points lie in the unit cube and are stretched over the emit box. With a box from -1 to
// 1, a shell of radius 0.5 around (0.5, 0.5, 0.5) becomes a sphere of radius 1 around the emitter.
TEST_F(ParticleSystems, SphericalShellStartsParticlesOnTheUnitSphere)
{
    void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
    void* constants = Emitting(definition, 1, kEnvelopeSphericalShell);
    auto* def = ConstantsDef("VolumeGenerator");
    Store(ParamOffset(constants, def->Offset(ParticleGeneratorMembers::kEmitBox)),
          CBox{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}});
    CParticleSystem system;
    system.Init(definition, nullptr, At(5, 0, 0), 1.0f, false);
    // One update only, so the particles are checked at their birth points, before a later step
    // carries them along their velocity.
    system.Update(0.5f);
    ASSERT_GT(system.GetLiveCount(), 10u);
    // The live list is walked through m_Next until a negative index ends it; slot order says
    // nothing about which particles are alive.
    for (int32_t i = system.GetLiveHead(); i >= 0; i = system.GetParticle(i)->m_Next)
    {
        const CVector3 d = system.GetParticle(i)->m_Position - CVector3{5.0f, 0.0f, 0.0f};
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 2e-3f);
    }
    // Every other shape stays inside its box.
    for (int32_t shape = 0; shape <= 9; ++shape)
        for (int i = 0; i < 50; ++i)
        {
            const CVector3 p = GetEnvelopePoint(shape);
            EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1 && p.z >= 0 && p.z <= 1)
                << shape;
        }
    EXPECT_EQ(GetEnvelopePoint(9).x, 0.0f);
    EXPECT_EQ(GetEnvelopePoint(0).y, 0.5f);
}

// Priming happens inside Init and covers one life span: 20 steps of 2.0 / 20 = 0.1 s. At 100
// particles over 2 s that emits close to the full 100, hence the bound of 80 on the live count.
TEST_F(ParticleSystems, PrimedSystemRunsTwentyUpdatesBeforeTheFirstFrame)
{
    void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
    Emitting(definition, 1, kEnvelopePoint);
    Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 2.0f);
    Store(m_pDef->SpawnField(definition, PSD::kKeepEmitterPrimed), 1);
    CParticleSystem system;
    system.Init(definition, nullptr, Identity(), 1.0f, false);
    EXPECT_NEAR(system.GetTotalTime(), 2.0f, 1e-5f);
    EXPECT_GT(system.GetLiveCount(), 80u);
}

// A range of 1 allows -1 to 1 around the emitter, an extent of 2. Wrapping moves a particle by
// whole extents: x = 6 lies 5 past the edge, or 2.5 extents, so it goes back 3 * 2 = 6 and lands
// on 0.
TEST_F(ParticleSystems, RangeClipsOrWraps)
{
    const struct
    {
        bool clip, wrap;
        float x, wrappedX;
        bool clipped;
    } cases[] = {
        {true, true, 6.0f, 6.0f, true},   // with both on only the clip applies
        {false, true, 6.0f, 0.0f, false}, // 2.5 extents out: 3 extents back
        {false, true, -6.0f, 0.0f, false}, {false, true, 0.5f, 0.5f, false},
        {true, false, -1.5f, -1.5f, true}, {false, false, 6.0f, 6.0f, false},
    };
    for (const auto& c : cases)
    {
        void* definition = MakeDefinition({"StandardRenderer"});
        Store(m_pDef->RangeField(definition, PSD::kRange), 1.0f);
        Store(m_pDef->RangeField(definition, PSD::kClipParticlesWithinRange), c.clip ? 1 : 0);
        Store(m_pDef->RangeField(definition, PSD::kWrapParticlesWithinRange), c.wrap ? 1 : 0);
        CParticleSystem system;
        system.Init(definition, nullptr, Identity(), 1.0f, false);
        ASSERT_EQ(Spawn(system, At(c.x, 0, 0)), 0);
        system.Update(0.01f);
        const ParticleState& p = *system.GetParticle(0);
        EXPECT_FLOAT_EQ(p.m_Position.x, c.wrappedX) << c.x;
        // A clipped particle is not freed at once. Its life is cut to 0.0001 and its rate set to
        // 1, so the next step of 0.01 s takes it below zero and the normal ageing path removes it.
        EXPECT_EQ(p.m_LifeRate == 1.0f && p.m_Life == 0.0001f, c.clipped) << c.x;
        system.Update(0.01f);
        EXPECT_EQ(system.GetLiveCount(), c.clipped ? 0u : 1u) << c.x;
    }
}

// A step of 0.25 s takes a life of 1 to 0.75 and moves a particle of speed 2 by 0.5. The next step
// of 0.75 s brings the life to exactly 0, which already counts as dead.
TEST_F(ParticleSystems, ParticlesAgeMoveAndDie)
{
    void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
    Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 1.0f);
    CParticleSystem system;
    system.Init(definition, nullptr, Identity(), 0.0f, false);
    const int32_t index =
        system.SpawnParticle(Identity(), {2.0f, 0.0f, 0.0f}, 1.0f, nullptr, kColorOpaqueWhite);
    // The generator's velocity envelope has added to the velocity at spawn, so it is overwritten
    // here to make the distance exact.
    system.GetParticle(index)->m_Velocity = {2.0f, 0.0f, 0.0f};
    system.Update(0.25f);
    EXPECT_FLOAT_EQ(system.GetParticle(index)->m_Life, 0.75f);
    EXPECT_FLOAT_EQ(system.GetParticle(index)->m_Position.x, 0.5f);
    const CBox bounds = system.GetBounds();
    EXPECT_FLOAT_EQ(bounds.max.x, 0.5f);
    system.Update(0.75f);
    EXPECT_EQ(system.GetLiveCount(), 0u);
    // The slot freed last is at the head of the free list, ready for the next spawn.
    EXPECT_EQ(system.GetFreeHead(), index);

    // Without a definition nothing runs.
    CParticleSystem empty;
    empty.Update(1.0f);
    EXPECT_EQ(Spawn(empty, Identity()), -1);
    testing_support::LogCapture log;
    EXPECT_FALSE(empty.StartByName("data/particles/missing.psys", nullptr, Identity(), 1.0f, true));
    EXPECT_TRUE(log.Contains("Particle System 'data/particles/missing.psys' not found!"));
}

// Two registered systems share a name, and the one without the global flag registers first, so a
// lookup that ignored the flag would return the wrong one. The lookup does not mind case: "rain"
// finds "Rain".
TEST_F(ParticleSystems, RegisteredSystemsFollowTheManager)
{
    void* definition = MakeDefinition({"StandardRenderer"});
    SetCounts(definition, 100, 20);
    Store(m_pDef->EmitterField(definition, PSD::kIsGlobal), 1);
    ParamReplaceText(ParamOffset(definition, m_pDef->Offset(PSD::kName)), "Rain");
    void* local = MakeDefinition({"StandardRenderer"});
    ParamReplaceText(ParamOffset(local, m_pDef->Offset(PSD::kName)), "Rain");
    {
        CParticleSystem localSystem;
        localSystem.Init(local, nullptr, Identity(), 1.0f, true);
        CParticleSystem global;
        global.Init(definition, nullptr, Identity(), 1.0f, true);
        CParticleSystem unregistered;
        unregistered.Init(definition, nullptr, Identity(), 1.0f, false);
        EXPECT_EQ(m_pManager->GetSystems().size(), 2u);
        EXPECT_EQ(m_pManager->FindGlobalSystem("rain"), &global);
        EXPECT_EQ(m_pManager->FindGlobalSystem("snow"), nullptr);

        Spawn(global, Identity());
        Spawn(unregistered, Identity());
        // A new level reaches registered systems only. It drops their particles and sizes them
        // anew: 100 - 80 * 0.5 = 60. The unregistered system keeps its one particle.
        m_pManager->SetDetailLevel(0.5f);
        EXPECT_EQ(global.GetLiveCount(), 0u);
        EXPECT_EQ(global.GetCapacity(), 60u);
        EXPECT_EQ(unregistered.GetLiveCount(), 1u);
        // Shutdown takes a system off the manager's list while the object still exists; leaving
        // the scope does the same for the local one.
        global.Shutdown();
        EXPECT_EQ(m_pManager->GetSystems().size(), 1u);
    }
    EXPECT_TRUE(m_pManager->GetSystems().empty());
}

// The emitter's velocity is its move over the world's tick, whatever step
// the system is updated by (a step of 0 included); AddEmitterVelocity adds
// it to a spawned particle's own.
TEST_F(ParticleSystems, EmitterVelocityIsTheMoveOverTheWorldsTick)
{
    void* definition = MakeDefinition({"StandardRenderer", "PlanarAcceleration"});
    Store(m_pDef->EmitterField(definition, PSD::kAddEmitterVelocity), 1);
    const float tick = 0.05f;
    const float rate = 20.0f;
    // The tick source is given the addresses of two locals, so it is cleared at the end of the
    // test. The rate is the inverse of the tick, 1 / 0.05 = 20, and a move of 1 unit is therefore
    // a velocity of 20.
    SetCurrentTickSource(&tick, &rate);
    for (const float dt : {0.1f, 0.0f})
    {
        SCOPED_TRACE(dt);
        CParticleSystem system;
        system.Init(definition, nullptr, Identity(), 1.0f, false);
        // The move has to come after Init and before Update, which measures the velocity from it.
        // Dividing by the step instead would give 10 for a dt of 0.1, and a division by zero for
        // 0.
        system.SetEmitterXform(At(1, 0, 0));
        system.Update(dt);
        EXPECT_NEAR(system.GetEmitterVelocity().x, 20.0f, 1e-4f);
        // No generator is in this definition, so the emitter's 20 along x is the sole addition and
        // z keeps the given 3.
        const int32_t index =
            system.SpawnParticle(At(1, 0, 0), {0.0f, 0.0f, 3.0f}, 1.0f, nullptr, kColorOpaqueWhite);
        ASSERT_GE(index, 0);
        EXPECT_NEAR(system.GetParticle(index)->m_Velocity.x, 20.0f, 1e-4f);
        EXPECT_NEAR(system.GetParticle(index)->m_Velocity.z, 3.0f, 1e-6f);
    }
    SetCurrentTickSource(nullptr, nullptr);
}

// New particles go to the front of their tag's list, and a link node has the same index as its
// particle. Update and ClearParticles change tag.m_Head without being passed the tag, so the
// system reaches it through the address given at spawn, and a tag must outlive its particles.
TEST_F(ParticleSystems, TagRenderedParticlesJoinAndLeaveTheirTagsList)
{
    void* definition = MakeDefinition({"StandardRenderer"});
    Store(m_pDef->EmitterField(definition, PSD::kTagRender), 1);
    CParticleSystem system;
    system.Init(definition, nullptr, Identity(), 1.0f, false);
    ParticleTagList tag;
    const int32_t a = system.SpawnParticle(Identity(), {}, 1.0f, &tag, kColorOpaqueWhite);
    const int32_t b = system.SpawnParticle(Identity(), {}, 1.0f, &tag, kColorOpaqueWhite);
    EXPECT_EQ(tag.m_Head, b);
    EXPECT_EQ(system.GetLinkNodes()[b].m_Next, a);
    system.GetParticle(b)->m_Life = 0.0f;
    // The dead particle is unlinked from the tag as well as from the live list; its slot can be
    // reused, and a stale link would tie the next owner to this tag.
    system.Update(0.01f);
    EXPECT_EQ(tag.m_Head, a);
    system.ClearParticles();
    EXPECT_EQ(tag.m_Head, -1);
}

TEST_F(ParticleSystems, StartsFromADefinitionFileWithItsTextureBesideIt)
{
    testing_support::TempDir folder;
    const std::string psys = (folder.Path() / "sparks.psys").string();
    void* definition = MakeDefinition({"StandardRenderer", "VolumeGenerator"});
    ParamReplaceText(m_pDef->MaterialField(definition, PSD::kSourceBitmap), "sparks.tga");
    Store(m_pDef->MaterialField(definition, PSD::kTextureBlendMode), 1);
    std::string text;
    WriteParameterText(m_pDef, definition, text);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before StartByName reads it.
    std::ofstream(psys) << text;
    CBitmapHandle image = CreateGenericBitmap({4, 4}, 24);
    const std::vector<uint8_t> tga =
        WriteTargaImage(*static_cast<OMGenericDibImpl*>(image.Get()), false);
    std::ofstream((folder.Path() / "sparks.tga").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));

    CSourceDataSet dataSet;
    dataSet.SetParamManager(m_Params.get());
    SetWorldDataSet(&dataSet);
    {
        // The inner scope ends the systems before the world's data set is taken away and
        // destroyed.
        CParticleSystem system;
        ASSERT_TRUE(system.StartByName(psys.c_str(), nullptr, Identity(), 1.0f, true));
        EXPECT_GE(system.GetDefinitionSlot(), 0);
        EXPECT_EQ(system.GetStateSize(), 44u);
        EXPECT_TRUE(system.IsRegistered());
        // The texture is found beside the definition and takes its blend
        // mode and the particle mark.
        CMaterial* material = system.GetMaterial();
        ASSERT_NE(material, nullptr);
        // The blend mode sits in the two bits under 0x300000, so mode 1 reads as 1 << 20 =
        // 0x100000.
        EXPECT_EQ(material->m_MaterialFlags & 0x300000u, 0x100000u);
        EXPECT_EQ(material->m_MaterialFlags & 0x1000u, 0x1000u);

        // A definition without a texture found draws with none.
        CParticleSystem plain;
        plain.Init(MakeDefinition({"StandardRenderer"}), nullptr, Identity(), 1.0f, false);
        EXPECT_EQ(plain.GetMaterial(), nullptr);
        // Both a missing file and a missing base path give -1 rather than an index.
        EXPECT_EQ(FindAssetIndexRelativeTo(psys.c_str(), "missing.tga"), -1);
        EXPECT_EQ(FindAssetIndexRelativeTo(nullptr, "sparks.tga"), -1);

        // An edited file is read again for every registered system that
        // came from it; others are left alone.
        SetCounts(definition, 7, 7);
        text.clear();
        WriteParameterText(m_pDef, definition, text);
        std::ofstream(psys, std::ios::trunc) << text;
        Spawn(plain, Identity());
        // Still 100, because the running system works from what was loaded from the file, not from
        // the definition edited in memory. Only the reload brings in the 7.
        EXPECT_EQ(system.GetCapacity(), 100u);
        m_pManager->ReloadAllSystems();
        EXPECT_EQ(system.GetCapacity(), 7u);
        EXPECT_TRUE(system.IsRegistered());
        EXPECT_EQ(plain.GetLiveCount(), 1u);
    }
    SetWorldDataSet(nullptr);
}
