/*
 * Exercises the particle modules by building a definition from module names, writing settings
 * straight into its parameter storage, starting a particle system on it, and reading back
 * particles, logs or draw calls. Settings are stored before Init, and particles are mostly placed
 * by hand so that a single update gives a result that can be worked out on paper. The fixtures
 * stack: the first writes definitions, the second adds a recording render context with a twin for
 * drawing the expected shape, and the third adds a level with a camera and weather. Global hooks
 * such as the data set, tick source and render context are reset once used, because they point at
 * objects local to a test or fixture.
 */
#include "ai/Cameras.h"
#include "assets/SourceDataSet.h"
#include "core/GameClock.h"
#include "effects/MotionBlurRenderer.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSpawner.h"
#include "effects/ParticleSystem.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "render/WeatherManager.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using particle_testing::ParticleFixture;
using PSD = CParticleSystemParamDef;

namespace
{
// The identity orientation leaves a pure translation, so velocities and directions in the tests
// can be read as world axes.
CXForm ModuleTestAt(float x, float y, float z)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = {x, y, z};
    return xform;
}

// Set and SetFunction are public because the case tables call them from lambdas through a
// ParticleModules reference, and a test class derived from this one may not reach protected
// members that way.
class ParticleModules : public ParticleFixture
{
public:
    // A member of the definition's constants of that module type.
    template <class T>
    void Set(void* definition, const char* type, unsigned member, T v)
    {
        // T is deduced from the argument, so the literal decides the stored type: 1 is written as
        // an int and 1.0f as a float. Callers have to match the member's type.
        ParamStore(Field(definition, type, member), v);
    }
    void SetFunction(void* definition, const char* type, unsigned member, float v)
    {
        SetConstantFunction(Field(definition, type, member), v);
    }

protected:
    // A system of the named modules with room for 100 long-lived particles.
    void* Roomy(std::initializer_list<const char*> modules)
    {
        // Both detail levels get the same limit, so the capacity does not depend on the detail
        // setting. Zero variances make size and lifetime exact, which the tests rely on when they
        // compute results. Callers may overwrite any of these values before Init.
        void* definition = MakeDefinition(modules);
        Store(m_pDef->SpawnField(definition, PSD::kMaxParticlesHighDetail), 100);
        Store(m_pDef->SpawnField(definition, PSD::kMaxParticlesLowDetail), 100);
        Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 10.0f);
        Store(m_pDef->SpawnField(definition, PSD::kSizeVariance), 0.0f);
        Store(m_pDef->SpawnField(definition, PSD::kLifeVariance), 0.0f);
        // Both ends of the range are opaque white, so a colour picked between them is white with
        // alpha 255, the value the alpha checks start from.
        Store(m_pDef->MaterialField(definition, PSD::kColorRange1), 0xFFFFFFFFu);
        Store(m_pDef->MaterialField(definition, PSD::kColorRange2), 0xFFFFFFFFu);
        return definition;
    }
    // Finds the address of a member in three steps: type name to module index, index to the
    // registered constants record, and the record's offset added to the definition's constants
    // block. The type has to be registered and be one of the modules the definition was made with.
    void* Field(void* definition, const char* type, unsigned member)
    {
        // Module types may share a record type ("3DRotation" reads "2DRotation").
        const auto* record = dynamic_cast<const CParticleConstantsParamDef*>(
            m_pManager->GetModuleType(m_pManager->GetModuleTypeIndex(type))
                ->GetRegisteredConstants());
        return ParamOffset(Constants(definition, type), record->Offset(member));
    }
    // Returns the new particle's index, or a negative number when the system refuses to make one.
    // The particle goes on no tag list.
    static int32_t SpawnAt(CParticleSystem& system, const CVector3& at,
                           const CVector3& velocity = {0.0f, 0.0f, 0.0f})
    {
        return system.SpawnParticle(ModuleTestAt(at.x, at.y, at.z), velocity, 1.0f, nullptr,
                                    kColorOpaqueWhite);
    }
};
} // namespace

// A source particle whose counter passes 5 in one update spawns its whole
// allowance (MaxSpawnCount 4 x NumSpawnedAtOnce 2) at once and nothing
// after, not even at its death: its counter is already past the death bonus.
TEST_F(ParticleModules, SpawnerSpendsItsAllowanceOnceEvenWithSpawnOnDeath)
{
    using namespace ParticleSpawnerMembers;
    // The renderer is listed first, yet the spawner is found as module 0 below, so a module's
    // index is not its place in this list.
    void* definition = Roomy({"StandardRenderer", "ParticleSpawner"});
    // The system bears the name its own spawner looks for, differing in case only. The spawner
    // therefore targets this very system, and spawned particles show up in the same live count.
    ParamReplaceText(ParamOffset(definition, m_pDef->Offset(PSD::kName)), "Sparks");
    // Three seconds is chosen against the updates below, 1 + 5 x 0.75 = 4.75 s in total. The
    // source dies at 3.25 s and its offspring, born in the first update, by the end. A particle
    // spawned at the source's death would still be alive and spoil the final count of 0.
    Store(m_pDef->SpawnField(definition, PSD::kLifeSpan), 3.0f);
    ParamReplaceText(Field(definition, "ParticleSpawner", kSpawnSystemName), "sparks");
    // One update of 1 s brings the counter to 5.5, beyond the 4 spawns allowed and the extra one
    // for death.
    Store(Field(definition, "ParticleSpawner", kSpawnRate), 5.5f);
    Store(Field(definition, "ParticleSpawner", kMaxSpawnCount), 4);
    Store(Field(definition, "ParticleSpawner", kNumSpawnedAtOnce), 2);
    Store(Field(definition, "ParticleSpawner", kSpawnOnDeath), 1);
    // The spawned particles take their source's counter, so they too are
    // past their allowance.
    Store(Field(definition, "ParticleSpawner", kInheritSpawnCounter), 1);
    SetConstantFunction(Field(definition, "ParticleSpawner", kSpawnRateModifier), 1.0f);

    CParticleSystem system;
    system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 1.0f, false);
    auto* spawner = dynamic_cast<CParticleSpawner*>(system.GetModule(0));
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->GetTarget(), &system) << "the name is matched without letter case";
    // The target is the system that holds the spawner, so owning it would mean the system
    // destroying itself.
    EXPECT_FALSE(spawner->OwnsTarget());
    ASSERT_EQ(SpawnAt(system, {1, 2, 3}), 0);
    system.Update(1.0f);
    // The source itself plus 4 x 2 spawned particles.
    EXPECT_EQ(system.GetLiveCount(), 9u);
    // Walks the live list through m_Next until a negative index. The source rests at z = 3, so the
    // same z on the others shows that they were made at its position.
    for (int32_t i = system.GetLiveHead(); i >= 0; i = system.GetParticle(i)->m_Next)
        EXPECT_EQ(system.GetParticle(i)->m_Position.z, 3.0f);
    // The source dies within the next updates; nothing more is spawned.
    for (int i = 0; i < 5; ++i)
    {
        system.Update(0.75f);
        EXPECT_LE(system.GetLiveCount(), 9u) << i;
    }
    EXPECT_EQ(system.GetLiveCount(), 0u);
}

TEST_F(ParticleModules, SpawnerAndCollisionWithoutTheirTargetSpawnNothing)
{
    // Both modules look up a system by name at Init. When the name is not found they have to log
    // it and stay idle instead of spawning into nothing.
    for (const char* type : {"ParticleSpawner", "ParticleCollision"})
    {
        void* definition = Roomy({"StandardRenderer", type});
        // The two types number their members separately, so the index of the name member has to
        // come from the enum that belongs to the type.
        const unsigned nameMember = std::string(type) == "ParticleSpawner"
                                        ? unsigned(ParticleSpawnerMembers::kSpawnSystemName)
                                        : unsigned(ParticleCollisionMembers::kSpawnSystemName);
        ParamReplaceText(Field(definition, type, nameMember), "nowhere.pfx");
        // The member number now tells the two types apart, which works as long as the two name
        // members have different numbers.
        if (nameMember == ParticleCollisionMembers::kSpawnSystemName)
            Store(Field(definition, type, ParticleCollisionMembers::kSpawnCount), 1);
        else
            Store(Field(definition, type, ParticleSpawnerMembers::kSpawnRate), 100.0f);
        // Has to exist before Init, since that is where the failed lookup is logged.
        testing_support::LogCapture log;
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 1.0f, false);
        EXPECT_TRUE(log.Contains("Spawn System nowhere.pfx not found!")) << type;
        SpawnAt(system, {0, 0, 0});
        system.Update(0.5f);
        // A rate of 100 a second over 0.5 s would have added many particles had the spawner found
        // a target. Just the one placed by hand remains.
        EXPECT_EQ(system.GetLiveCount(), 1u) << type;
    }
}

// Two definitions whose spawners name each other start a bounded chain of
// systems, not one without end.
TEST_F(ParticleModules, SpawnersInARingStopNesting)
{
    // The definitions name each other by bare file name, so the working directory is moved to the
    // temporary folder for both writing and loading.
    testing_support::TempDir folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    // Writes a.psys whose spawner names b.psys, and b.psys whose spawner names a.psys.
    for (const auto& [file, other] : {std::pair{"a.psys", "b.psys"}, {"b.psys", "a.psys"}})
    {
        void* definition = Roomy({"StandardRenderer", "ParticleSpawner"});
        ParamReplaceText(
            Field(definition, "ParticleSpawner", ParticleSpawnerMembers::kSpawnSystemName), other);
        std::string text;
        WriteParameterText(m_pDef, definition, text);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete before anything loads it.
        std::ofstream(file) << text;
    }
    {
        CSourceDataSet dataSet;
        dataSet.SetParamManager(m_Params.get());
        // Systems named by file are loaded through the world's data set. It is a local object, so
        // the hook is cleared below before it goes out of scope, and the inner block ends the
        // systems first.
        SetWorldDataSet(&dataSet);
        testing_support::LogCapture log;
        {
            CParticleSystem system;
            // Starting still succeeds: the nesting limit cuts the chain somewhere below and does
            // not fail the outermost system.
            EXPECT_TRUE(system.StartByName("a.psys", nullptr, ModuleTestAt(0, 0, 0), 1.0f, false));
            auto* spawner = dynamic_cast<CParticleSpawner*>(system.GetModule(0));
            ASSERT_NE(spawner, nullptr);
            // Here the target is a different system started for this spawner, so the spawner owns
            // it, unlike the one that names its own system. Each link owning the next is what
            // makes a ring dangerous without a limit.
            EXPECT_TRUE(spawner->OwnsTarget());
        }
        EXPECT_TRUE(log.Contains("nested too deeply"));
        SetWorldDataSet(nullptr);
    }
    // Goes back before the temporary folder is destroyed at the end of the test, so the process is
    // not left in a deleted directory.
    std::filesystem::current_path(previous);
}

// What one update of 0.5 s does to a particle's velocity, by module.
TEST_F(ParticleModules, AccelerationsAndDragsChangeVelocities)
{
    using namespace ParticleAccelerationMembers;
    using Setup = std::function<void(ParticleModules&, void*)>;
    const struct
    {
        const char* what;
        const char* type;
        // The fixture is passed in because the lambdas in the table capture nothing and so have no
        // access to the test object.
        Setup setup;
        // Position and velocity are those at spawning, and expected is the velocity 0.5 s later.
        // Linear drag of -1, for example, takes 0.5 x 1 x 4 from a speed of 4 and leaves 2, while
        // a positive constant changes nothing.
        CVector3 position, velocity, expected;
    } cases[] = {
        {"planar",
         "PlanarAcceleration",
         [](ParticleModules& t, void* d)
         {
             // -4 x timing 1 x 0.5 s adds -2 to z, and the sideways speed of 1 is kept.
             t.Set(d, "PlanarAcceleration", kPlanarDirection, CVector3{0, 0, -4});
             t.SetFunction(d, "PlanarAcceleration", kPlanarTiming, 1.0f);
         },
         {0, 0, 0},
         {1, 0, 0},
         {1, 0, -2}},
        {"point outside the particle",
         "PointAcceleration",
         [](ParticleModules& t, void* d)
         {
             // The pull is 2 x 0.5 s = 1 along the line to the point, whatever the distance of 3.
             t.Set(d, "PointAcceleration", kPointRelativeToEmitter, 0);
             t.SetFunction(d, "PointAcceleration", kPointTiming, 2.0f);
         },
         {3, 0, 0},
         {0, 0, 0},
         {-1, 0, 0}},
        {"point inside the particle's size",
         "PointAcceleration",
         [](ParticleModules& t, void* d)
         {
             // The distance of 0.2 is less than the particle size of 0.25 set below, so there is
             // no pull and the small starting velocity must come out unchanged.
             t.Set(d, "PointAcceleration", kPointRelativeToEmitter, 0);
             t.SetFunction(d, "PointAcceleration", kPointTiming, 2.0f);
         },
         {0.2f, 0, 0},
         {0, 0.1f, 0},
         {0, 0.1f, 0}},
        {"pole without direction pulls to its location",
         "PoleAcceleration",
         [](ParticleModules& t, void* d)
         {
             // Location and direction keep their defaults. The expected +1 along z means that the
             // default location lies above the particle at the origin, which is why the next case
             // stores a location of its own.
             t.Set(d, "PoleAcceleration", kPoleRelativeToEmitter, 0);
             t.SetFunction(d, "PoleAcceleration", kPoleTiming, 2.0f);
         },
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 1}},
        {"pole pulls across its line",
         "PoleAcceleration",
         [](ParticleModules& t, void* d)
         {
             t.Set(d, "PoleAcceleration", kPoleRelativeToEmitter, 0);
             // The pole is the z axis. A particle at (0, 4, 7) is pulled to the nearest point on
             // it, (0, 0, 7), so its height plays no part and the change is -1 in y.
             t.Set(d, "PoleAcceleration", kPoleLocation, CVector3{0, 0, 0});
             t.Set(d, "PoleAcceleration", kPoleDirection, CVector3{0, 0, 1});
             t.SetFunction(d, "PoleAcceleration", kPoleTiming, 2.0f);
         },
         {0, 4, 7},
         {0, 0, 0},
         {0, -1, 0}},
        {"negative linear drag slows",
         "LinearDrag",
         [](ParticleModules& t, void* d)
         { t.Set(d, "LinearDrag", ParticleDragMembers::kDragConstant, -1.0f); },
         {0, 0, 0},
         {4, 2, 0},
         {2, 1, 0}},
        {"positive linear drag leaves speeds",
         "LinearDrag",
         [](ParticleModules& t, void* d)
         { t.Set(d, "LinearDrag", ParticleDragMembers::kDragConstant, 3.0f); },
         {0, 0, 0},
         {4, 2, 0},
         {4, 2, 0}},
        {"wind drag works on x and y only",
         "WindDrag",
         [](ParticleModules& t, void* d)
         {
             // The change is constant x time x (velocity - wind). For x that is 0.5 x (4 - 2) = 1,
             // giving 5, and for y 0.5 x 2 = 1, giving 3. The 9 in the wind's z must have no
             // effect.
             t.Set(d, "WindDrag", ParticleDragMembers::kDragConstant, 1.0f);
             t.Set(d, "WindDrag", ParticleDragMembers::kWindOffset, CVector3{2, 0, 9});
         },
         {0, 0, 0},
         {4, 2, 1},
         {5, 3, 1}},
        {"negative wind drag draws toward the wind",
         "WindDrag",
         [](ParticleModules& t, void* d)
         {
             // The same amounts with the sign turned: 4 - 1 = 3 and 2 - 1 = 1, each nearer to the
             // wind's 2 and 0.
             t.Set(d, "WindDrag", ParticleDragMembers::kDragConstant, -1.0f);
             t.Set(d, "WindDrag", ParticleDragMembers::kWindOffset, CVector3{2, 0, 9});
         },
         {0, 0, 0},
         {4, 2, 1},
         {3, 1, 1}},
        {"strong negative wind drag takes the wind's speed",
         "WindDrag",
         [](ParticleModules& t, void* d)
         {
             // 4 x 0.5 s is a factor of 2, which would carry x from 4 past the wind's 2 down to 0.
             // The step is limited so that the velocity stops at the wind's.
             t.Set(d, "WindDrag", ParticleDragMembers::kDragConstant, -4.0f);
             t.Set(d, "WindDrag", ParticleDragMembers::kWindOffset, CVector3{2, 0, 9});
         },
         {0, 0, 0},
         {4, 2, 1},
         {2, 0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        void* definition = Roomy({"StandardRenderer", c.type});
        // This size matters to the point acceleration, which leaves a particle alone when the
        // point lies within it.
        Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.25f);
        c.setup(*this, definition);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        const int32_t index = SpawnAt(system, c.position, c.velocity);
        ASSERT_GE(index, 0);
        system.Update(0.5f);
        const CVector3& v = system.GetParticle(index)->m_Velocity;
        EXPECT_NEAR(v.x, c.expected.x, 0.05f);
        EXPECT_NEAR(v.y, c.expected.y, 0.05f);
        EXPECT_NEAR(v.z, c.expected.z, 0.05f);
    }
}

TEST_F(ParticleModules, SizeAlphaAndStretchFollowTheirFunctions)
{
    const struct
    {
        const char* what;
        const char* type;
        // Stored for GrowthRate rows and ignored for the rest, where the 0 is a filler.
        int32_t growthType;
        // The function's constant value. With 1.0 over 0.5 s, growth in metres gives 0.25 + 0.5 =
        // 0.75 and growth by fraction gives 0.25 x 1.5 = 0.375.
        float f;
        float ParticleState::*field; // null: the alpha byte
        float expected;
        // Checked in every row, so the size and stretch rows also prove that alpha is left at 255.
        // Half alpha is 127.5 and is cut to 127, not rounded up.
        int expectedAlpha;
    } cases[] = {
        {"fixed size", "GrowthRate", 0, 0.7f, &ParticleState::m_Size, 0.7f, 255},
        {"metres per second", "GrowthRate", 1, 1.0f, &ParticleState::m_Size, 0.25f + 0.5f, 255},
        {"fraction per second", "GrowthRate", 2, 1.0f, &ParticleState::m_Size, 0.25f * 1.5f, 255},
        {"unknown growth", "GrowthRate", 3, 1.0f, &ParticleState::m_Size, 0.25f, 255},
        {"stretch", "StretchAmount", 0, 1.5f, &ParticleState::m_Stretch, 1.5f, 255},
        {"half alpha", "AlphaFunction", 0, 0.5f, nullptr, 0.0f, 127},
        // trunc(1.2 x 255) is 306: its low byte is kept.
        {"alpha past one wraps", "AlphaFunction", 0, 1.2f, nullptr, 0.0f, 50},
        // Past any integer: the low byte of so large a whole number is 0.
        {"alpha past every integer", "AlphaFunction", 0, 1e30f, nullptr, 0.0f, 0},
        {"alpha not a number", "AlphaFunction", 0, std::numeric_limits<float>::quiet_NaN(), nullptr,
         0.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        void* definition = Roomy({"StandardRenderer", c.type});
        Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.25f);
        // For StretchAmount and AlphaFunction the function is written at the very start of the
        // constants, which relies on it being their first member. GrowthRate has a growth type as
        // well, so its function is reached by member number.
        void* constants = Constants(definition, c.type);
        if (std::string(c.type) == "GrowthRate")
        {
            Store(Field(definition, c.type, ParticleGrowthMembers::kGrowthType), c.growthType);
            SetConstantFunction(Field(definition, c.type, ParticleGrowthMembers::kTiming), c.f);
        }
        else
            SetConstantFunction(constants, c.f);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        const int32_t index = SpawnAt(system, {0, 0, 0});
        ASSERT_GE(index, 0);
        system.Update(0.5f);
        const ParticleState& p = *system.GetParticle(index);
        if (c.field)
        {
            EXPECT_FLOAT_EQ(p.*c.field, c.expected);
        }
        EXPECT_EQ(p.m_Color.a, c.expectedAlpha);
    }
}

TEST_F(ParticleModules, ThreeDRotationKeepsAnOrthonormalFrame)
{
    void* definition = Roomy({"StandardRenderer", "3DRotation"});
    using namespace ParticleRotationMembers;
    // Equal limits leave no room for a random speed. The direction of turning may still go either
    // way, hence the absolute value in the last check.
    Store(Field(definition, "3DRotation", kMinVelocity), 3.0f);
    Store(Field(definition, "3DRotation", kMaxVelocity), 3.0f);
    CParticleSystem system;
    system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
    const int32_t index = SpawnAt(system, {0, 0, 0});
    ASSERT_GE(index, 0);
    // A copy, not a reference, because the updates change the particle's frame in place and the
    // start is needed for comparison.
    const COrientation start = system.GetParticle(index)->m_Orientation;
    EXPECT_TRUE(start.IsOrthonormal(1e-5f));
    for (int i = 0; i < 20; ++i)
        system.Update(0.05f);
    const COrientation& o = system.GetParticle(index)->m_Orientation;
    // The tolerance is ten times that of the start, to allow for rounding gathered over 20
    // successive turns.
    EXPECT_TRUE(o.IsOrthonormal(1e-4f));
    EXPECT_FALSE(Matrix3NearlyEqual(o, start)) << "the frame turned";
    EXPECT_NEAR(std::fabs(system.GetParticle(index)->m_AngularVelocity), 3.0f, 1e-5f);
}

namespace
{
// A render context in a pass over a recording rasterizer that takes world
// quads, with the render tests' camera.
class ParticleRenderers : public ParticleModules
{
protected:
    void SetUp() override
    {
        ParticleModules::SetUp();
        // Both recorders report hardware transform so that the tested and the expected drawing
        // take the same path and their logs can be compared entry by entry.
        m_Rasterizer.m_bHardwareTransform = true;
        m_Expected.m_bHardwareTransform = true;
        // The two contexts differ in their rasterizer alone. Camera, viewport and pass have to
        // match, or equal shapes would give different vertices.
        for (auto* pair : {&m_Context, &m_ExpectedContext})
        {
            pair->Init(pair == &m_Context ? &m_Rasterizer : &m_Expected, nullptr);
            pair->SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
            pair->BeginPass(nullptr, nullptr, true);
        }
        // Setting up the passes may itself be recorded, so both logs are emptied to let a test
        // start with nothing in them.
        m_Rasterizer.TakeLog();
        m_Expected.TakeLog();
    }
    void TearDown() override
    {
        // The contexts let go of the rasterizers while these still exist.
        m_Context.DetachRasterizer();
        m_ExpectedContext.DetachRasterizer();
        ParticleModules::TearDown();
    }
    int DrawCount(const std::vector<std::string>& log)
    {
        // Counts entries that equal "DrawQuad" exactly. TakeLog also empties the log, so a count
        // covers what was drawn since the last call.
        return int(std::count(log.begin(), log.end(), std::string("DrawQuad")));
    }
    static void ExpectSameQuad(const std::vector<CQuadVertex>& got,
                               const std::vector<CQuadVertex>& want)
    {
        // Stops this helper before the loop reads past the end when no quad was recorded.
        // Positions are compared with a tolerance because the two sides compute them differently,
        // colours exactly.
        ASSERT_EQ(got.size(), 4u);
        ASSERT_EQ(want.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(got[k].x, want[k].x, 1e-4f) << k;
            EXPECT_NEAR(got[k].y, want[k].y, 1e-4f) << k;
            EXPECT_NEAR(got[k].z, want[k].z, 1e-4f) << k;
            EXPECT_EQ(got[k].color, want[k].color) << k;
        }
    }

    // Each rasterizer is declared before the context that points to it, so it is destroyed after
    // it.
    testing_support::CRecordingRasterizer m_Rasterizer;
    CRenderContext m_Context;
    testing_support::CRecordingRasterizer m_Expected;
    CRenderContext m_ExpectedContext;
};
} // namespace

// The standard renderer's primitive by record size: billboards, camera
// plane quads (stretched, then turned) and view-aligned quads on the
// particle's own frame.
TEST_F(ParticleRenderers, StandardPrimitiveFollowsTheStateSize)
{
    const CVector3 centre = {10, 1, 2};
    const float size = 0.5f, stretch = 2.0f, angle = 0.5f;
    COrientation frame;
    frame.SetIdentity();
    // A slight turn keeps the frame off the world axes, so mixing up its rows and columns would
    // show in the vertices.
    frame.RotateAboutAxis({0, 0, 1}, 0.3f);
    const struct
    {
        const char* extra;
        // The size of one particle record, which grows as modules need more fields. The renderer
        // picks its primitive from it.
        uint32_t stateSize;
        std::function<void(CRenderContext&)> expected;
    } cases[] = {
        {nullptr, 32, [&](CRenderContext& c) { c.DrawBillboard(centre, size, nullptr, ~0u); }},
        {"StretchAmount", 52,
         [&](CRenderContext& c) {
             // Stretch lengthens the first axis alone: half extents of 2 x 0.5 = 1 and 0.5.
             c.DrawCameraPlaneQuad(centre, {-stretch * size, 0}, {0, -size}, nullptr, ~0u);
         }},
        {"2DRotation", 60,
         [&](CRenderContext& c)
         {
             // The same two axes as in the stretched case, each turned by the angle: (-1, 0)
             // becomes (-co, -si) and (0, -0.5) becomes (0.5 si, -0.5 co).
             const float co = std::cos(angle), si = std::sin(angle);
             c.DrawCameraPlaneQuad(centre, {-co * stretch * size, -si * stretch * size},
                                   {si * size, -co * size}, nullptr, ~0u);
         }},
        {"3DRotation", 108,
         [&](CRenderContext& c)
         {
             // Taking one component from each row gives the second and third columns of the frame.
             // The second carries the stretch.
             const CVector3 second = {frame.row[0].y, frame.row[1].y, frame.row[2].y};
             const CVector3 third = {frame.row[0].z, frame.row[1].z, frame.row[2].z};
             c.DrawViewAlignedQuad(centre, second * (stretch * size), third * size, nullptr, ~0u);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stateSize);
        // The StretchAmount row names that module twice and still expects a record of 52 bytes. In
        // the rotation rows it adds a stretch to the turn.
        void* definition = c.extra ? Roomy({"StandardRenderer", c.extra, "StretchAmount"})
                                   : Roomy({"StandardRenderer"});
        Store(m_pDef->SpawnField(definition, PSD::kParticleSize), size);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        // An assertion, not an expectation, because the writes below trust this size to decide
        // which fields exist.
        ASSERT_EQ(system.GetStateSize(), c.stateSize);
        const int32_t index = SpawnAt(system, centre);
        ParticleState& p = *system.GetParticle(index);
        // Fields are set directly and no update runs before rendering, so no module can change
        // them in between.
        p.m_Size = size;
        // A smaller record ends before the later fields, and writing them would spill into memory
        // beyond the particle. Each larger size includes the fields of the smaller ones.
        if (c.stateSize >= kStateWithStretch)
            p.m_Stretch = stretch;
        if (c.stateSize >= kStateWith2DRotation)
            p.m_Angle = angle;
        if (c.stateSize >= kStateWith3DRotation)
            p.m_Orientation = frame;
        system.Render(m_Context);
        c.expected(m_ExpectedContext);
        EXPECT_EQ(m_Rasterizer.TakeLog(), m_Expected.TakeLog());
        ExpectSameQuad(m_Rasterizer.m_QuadVertices, m_Expected.m_QuadVertices);
    }
}

// With TagRender, only particles their owner stamped for the frame are
// drawn; a system nobody stamps draws nothing, whatever its renderer.
TEST_F(ParticleRenderers, TagRenderWithoutStampsDrawsNothing)
{
    for (const char* renderer :
         {"StandardRenderer", "FixedDirectionRenderer", "DirectedRenderer", "MotionBlurRenderer"})
    {
        SCOPED_TRACE(renderer);
        for (bool tagRender : {false, true})
        {
            void* definition = Roomy({renderer});
            // Both settings run with the same spawned particle, so the untagged round proves that
            // the renderer would have drawn it.
            Store(m_pDef->EmitterField(definition, PSD::kTagRender), tagRender ? 1 : 0);
            ParticleTagList tag; // outlives the system, which unlinks its particles from it
            CParticleSystem system;
            system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
            // Being on a tag list is not enough: the particle is linked to the list here but never
            // stamped for a frame.
            ASSERT_GE(system.SpawnParticle(ModuleTestAt(10, 0, 0), {0, 1, 0}, 1.0f, &tag,
                                           kColorOpaqueWhite),
                      0);
            system.Render(m_Context);
            EXPECT_EQ(DrawCount(m_Rasterizer.TakeLog()) > 0, !tagRender);
        }
    }
}

// A "Camera" fixed-direction sprite has its axes in view space: turning the
// camera moves the sprite with it.
TEST_F(ParticleRenderers, CameraFixedSpriteIsTheSameForEveryCamera)
{
    void* definition = Roomy({"FixedDirectionRenderer"});
    using namespace ParticleFixedDirectionMembers;
    // Selects the camera's axes for the two vectors below, so they are read in view space and not
    // in the world's.
    Store(Field(definition, "FixedDirectionRenderer", kOrientType), 1);
    Store(Field(definition, "FixedDirectionRenderer", kUpVector), CVector3{0, 1, 0});
    Store(Field(definition, "FixedDirectionRenderer", kLeftVector), CVector3{1, 0, 0});
    Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.5f);
    CParticleSystem system;
    system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
    const CVector3 centre = {6, 1, 1};
    SpawnAt(system, centre);
    std::vector<std::vector<CVector3>> seen;
    // The first camera is unturned and serves as the reference for the other two. The position
    // moves along with the angle, so a sprite that depended on the camera's place would be noticed
    // too.
    for (float turn : {0.0f, 0.7f, -1.9f})
    {
        CCameraView camera = testing_support::MakeTestCamera();
        camera.m_XForm.orientation.RotateAboutAxis({0, 0, 1}, turn);
        camera.m_XForm.position = {turn, 0, 0};
        m_Context.SetCameraAndViewport(camera, nullptr);
        system.Render(m_Context);
        EXPECT_EQ(DrawCount(m_Rasterizer.TakeLog()), 1);
        // Subtracting the centre leaves offsets, and turning those into the camera's axes removes
        // the camera's own rotation. Corners fixed in view space therefore come out equal in each
        // round.
        std::vector<CVector3> corners;
        for (const CQuadVertex& v : m_Rasterizer.m_QuadVertices)
            corners.push_back(camera.m_XForm.WorldToLocalVector(CVector3{v.x, v.y, v.z} - centre));
        seen.push_back(corners);
    }
    for (size_t i = 1; i < seen.size(); ++i)
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(seen[i][k].x, seen[0][k].x, 1e-4f);
            EXPECT_NEAR(seen[i][k].y, seen[0][k].y, 1e-4f);
            EXPECT_NEAR(seen[i][k].z, seen[0][k].z, 1e-4f);
        }
}

TEST_F(ParticleRenderers, LockedTailStreaksFromTheBirthPosition)
{
    // The acceleration (of strength 0) gives the records their velocity.
    void* definition = Roomy({"MotionBlurRenderer", "PlanarAcceleration"});
    using namespace ParticleMotionBlurMembers;
    // The tail stays where the particle was born, so the streak's length does not depend on how
    // much history is kept.
    Store(Field(definition, "MotionBlurRenderer", kLockTailPos), 1);
    Store(Field(definition, "MotionBlurRenderer", kUseHeadColor), 1);
    Store(Field(definition, "MotionBlurRenderer", kHeadColor), 0xFF00FF00u);
    CParticleSystem system;
    system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
    // At 1 m/s the five updates of 0.2 s take y from -1 to 0, which the assertion below confirms
    // before anything is drawn.
    const CVector3 birth = {10, -1, 0};
    const int32_t index = SpawnAt(system, birth, {0, 1, 0});
    for (int i = 0; i < 5; ++i)
        system.Update(0.2f);
    const ParticleState& p = *system.GetParticle(index);
    ASSERT_NEAR(p.m_Position.y, 0.0f, 1e-5f);
    system.Render(m_Context);
    // The beam runs from the birth place to the present position, with the particle's own colour
    // passed first and the fixed head colour second.
    m_ExpectedContext.DrawBeam(birth, p.m_Position, p.m_Size, nullptr, p.m_Color.GetWord(),
                               0xFF00FF00u, 0, 0, 1, 1);
    EXPECT_EQ(m_Rasterizer.TakeLog(), m_Expected.TakeLog());
    ExpectSameQuad(m_Rasterizer.m_QuadVertices, m_Expected.m_QuadVertices);
}

TEST_F(ParticleRenderers, MotionTrailNeverDrawsMoreThanMaxSegments)
{
    using namespace ParticleMotionBlurMembers;
    const struct
    {
        int32_t maxSegments;
        float speed;
        // Number of quads, the head included. At 2 m/s the points at 0.32, 0.64 and 0.96 m fit in
        // the 1 m trail, so with the head there are 4. At 20 m/s the trail is 10 m long and the
        // limit decides.
        int expected;
    } cases[] = {
        {3, 20.0f, 3}, // a long trail is cut at MaxSegments
        {3, 0.0f, 1},  // a particle at rest is its head alone
        // 1 m of trail in 0.1 m steps at 0.32 m spacing: 3 more points.
        {8, 2.0f, 4},
        {0, 20.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maxSegments);
        void* definition = Roomy({"MotionBlurRenderer", "PlanarAcceleration"});
        Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.25f);
        // Draws the trail as separate quads along the path in place of one beam, which is what
        // makes counting draws meaningful.
        Store(Field(definition, "MotionBlurRenderer", kRenderAsStreak), 0);
        Store(Field(definition, "MotionBlurRenderer", kStreakDelay), 1.0f);
        // Together with the particle size of 0.25 this gives the spacing of 0.32 m used in the
        // table.
        Store(Field(definition, "MotionBlurRenderer", kSegmentSpacing), 0.64f);
        Store(Field(definition, "MotionBlurRenderer", kMaxSegments), c.maxSegments);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        // The renderer is listed first in the definition but ends up behind the acceleration, at
        // index 1.
        auto* blur = dynamic_cast<CMotionBlurRenderer*>(system.GetModule(1));
        ASSERT_NE(blur, nullptr);
        // Thirty entries are ample for the ten updates below, so a short trail cannot be blamed on
        // lost history.
        EXPECT_GE(blur->GetHistoryLength(), 30u);
        SpawnAt(system, {10, 0, 0}, {0, c.speed, 0});
        // Half a second of history: at 2 m/s 0.1 m per update.
        for (int i = 0; i < 10; ++i)
            system.Update(0.05f);
        system.Render(m_Context);
        EXPECT_EQ(DrawCount(m_Rasterizer.TakeLog()), c.expected);
    }
}

// The history spans StreakDelay in the world's ticks: ceil(delay / tick),
// at least one entry.
TEST_F(ParticleRenderers, MotionBlurHistorySpansTheDelayInWorldTicks)
{
    using namespace ParticleMotionBlurMembers;
    const struct
    {
        float tick;
        float delay;
        // 0.99 / 0.05 = 19.8 gives 20, 1 / 0.128 = 7.8 gives 8, and 0.1 / 0.032 = 3.1 gives 4. A
        // delay of 0 would give 0 and is raised to 1.
        uint32_t length;
    } cases[] = {{0.05f, 0.99f, 20u}, {0.128f, 1.0f, 8u}, {0.032f, 0.1f, 4u}, {0.05f, 0.0f, 1u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tick);
        const float rate = 1.0f / c.tick;
        // Takes pointers, so tick and rate must stay alive while the source is in use. It is set
        // before Init so that the history is sized from this tick.
        SetCurrentTickSource(&c.tick, &rate);
        void* definition = Roomy({"MotionBlurRenderer", "PlanarAcceleration"});
        Store(Field(definition, "MotionBlurRenderer", kStreakDelay), c.delay);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        auto* blur = dynamic_cast<CMotionBlurRenderer*>(system.GetModule(1));
        ASSERT_NE(blur, nullptr);
        EXPECT_EQ(blur->GetHistoryLength(), c.length);
    }
    // Drops the pointers to the loop's variables, which no longer exist.
    SetCurrentTickSource(nullptr, nullptr);
}

namespace
{
// A loaded level round the systems: its active camera sees what the render
// context sees, and its weather blows along +x once a wave of the size of a
// quad drives it.
class ParticlesInALevel : public ParticleRenderers
{
protected:
    void SetUp() override
    {
        ParticleRenderers::SetUp();
        // Makes the fixture's context the current one for code that looks it up globally. TearDown
        // clears it again.
        SetCurrentRenderContext(&m_Context);
        m_pHost = std::make_unique<test_support::StandInLevelHost>();
        m_pCamera = new CObserverCam();
        // The level's camera starts with the same view as the render context. A test that moves
        // the camera has to set both.
        m_pCamera->GetView() = m_Context.GetCamera();
        m_pHost->m_Level.m_Cameras.push_back(m_pCamera);
        m_pHost->m_Level.m_ActiveCamera = 0;
        m_pHost->m_Level.m_pWeather = &m_Weather;
        m_pWave = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        m_WaveInstance.Init(m_pWave.get(), nullptr, nullptr);
        // The node is attached before the tick, which then works out a wind from it. Without the
        // tick the wind would not yet reflect the wave.
        m_Weather.GetWindLayer(0)->m_pNode = &m_WaveInstance;
        m_Weather.Tick(0.0f);
    }
    void TearDown() override
    {
        // The fixture deletes the camera itself, so it is taken off the level's list first and the
        // host is never left with a pointer to freed memory. The host goes before the weather,
        // which it refers to as well.
        m_pHost->m_Level.m_Cameras.clear();
        delete m_pCamera;
        m_pHost.reset();
        SetCurrentRenderContext(nullptr);
        ParticleRenderers::TearDown();
    }
    // Hides or shows the level without destroying it, so a test can compare both states with the
    // same camera and weather.
    void SetLevelLoaded(bool loaded) { m_pHost->m_bHasLevel = loaded; }

    std::unique_ptr<test_support::StandInLevelHost> m_pHost;
    CObserverCam* m_pCamera = nullptr;
    CWeatherManager m_Weather;
    std::unique_ptr<CShadedMesh> m_pWave;
    CMeshInstance m_WaveInstance;
};
} // namespace

TEST_F(ParticlesInALevel, WindDragPullsByTheLevelsWindAndTheOffset)
{
    const CVector3 wind = m_Weather.GetWind();
    // The wind has to be strong enough that the loaded and unloaded results differ by more than
    // 0.5, well outside the tolerance of 0.05.
    ASSERT_GT(wind.x, 1.0f);
    for (const bool loaded : {true, false})
    {
        SCOPED_TRACE(loaded);
        SetLevelLoaded(loaded);
        void* definition = Roomy({"StandardRenderer", "WindDrag"});
        Set(definition, "WindDrag", ParticleDragMembers::kDragConstant, 1.0f);
        Set(definition, "WindDrag", ParticleDragMembers::kWindOffset, CVector3{2, 0, 9});
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        const int32_t index = SpawnAt(system, {5, 0, 0}, {4, 2, 1});
        ASSERT_GE(index, 0);
        system.Update(0.5f);
        // The offset is added to the level's wind, and without a level it stands alone.
        const float targetX = 2.0f + (loaded ? wind.x : 0.0f);
        const CVector3& v = system.GetParticle(index)->m_Velocity;
        // Start + 0.5 s x constant 1 x (start - wind). Without a level x is 4 + 0.5 x (4 - 2) = 5.
        EXPECT_NEAR(v.x, 4.0f + 0.5f * (4.0f - targetX), 0.05f);
        // The flag counts as 1 or 0 here, which removes the level's wind when none is loaded.
        EXPECT_NEAR(v.y, 2.0f + 0.5f * (2.0f - wind.y * loaded), 0.05f);
        EXPECT_NEAR(v.z, 1.0f, 1e-5f);
    }
}

TEST_F(ParticlesInALevel, GeneratorsEmitByTheSizeOnScreenTheLevelReports)
{
    // Zero at 1 pixel, full from 4: a quarter-metre particle.
    const struct
    {
        bool loaded;
        float pixelsPerMetre;
        // Share of the full rate. 0.25 m at 40 pixels per metre is 10 pixels, so full. At 10 it is
        // 2.5 pixels, and (2.5 - 1) / (4 - 1) = 0.5. At 2 it is half a pixel, so nothing. Without
        // a level the size is not considered and the rate stays full.
        float share;
    } cases[] = {{false, 0.0f, 1.0f}, {true, 40.0f, 1.0f}, {true, 10.0f, 0.5f}, {true, 2.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pixelsPerMetre);
        SetLevelLoaded(c.loaded);
        m_pHost->m_Level.m_PixelsPerMetre = c.pixelsPerMetre;
        void* definition = Roomy({"VolumeGenerator", "StandardRenderer"});
        Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.25f);
        SetFunction(definition, "VolumeGenerator", ParticleGeneratorMembers::kTiming, 1.0f);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(5, 0, 0), 1.0f, false);
        // Ten a second at the full rate (100 particles living 10 s).
        for (int i = 0; i < 40; ++i)
            system.Update(0.1f);
        // 40 updates of 0.1 s are 4 s, so 40 particles at the full rate. They live 10 s, so none
        // has died and the live count equals the number emitted.
        EXPECT_NEAR(float(system.GetLiveCount()), 40.0f * c.share, 2.0f);
    }
}

TEST_F(ParticlesInALevel, ParticlesTooSmallToSeeAreNotMadeWithVisCheckOnCreation)
{
    void* definition = Roomy({"StandardRenderer"});
    Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.25f);
    Store(m_pDef->RangeField(definition, PSD::kVisCheckOnCreation), 1);
    // The camera looks along +x: about 1.5 pixels this far ahead.
    const float limit = 0.25f * m_Context.GetFocalLength() * 0.66f;
    // At this depth the particle covers 0.25 x focal length / depth = 1 / 0.66, about 1.5 pixels.
    // The cases go a tenth nearer, about 1.7 pixels, and a tenth farther, about 1.4.
    ASSERT_GT(limit, 2.0f);
    const struct
    {
        bool loaded;
        float depth;
        // The far particle is refused with a level and made without one, since there is then no
        // camera to judge it by.
        bool made;
    } cases[] = {
        {true, limit * 0.9f, true}, {true, limit * 1.1f, false}, {false, limit * 1.1f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        SetLevelLoaded(c.loaded);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        EXPECT_EQ(SpawnAt(system, {c.depth, 0.5f, 0}) >= 0, c.made);
    }
}

// The creation check first asks the level whether the particle's sphere,
// widened by the definition's extra range, lies where its camera can see.
TEST_F(ParticlesInALevel, VisCheckOnCreationAsksWhetherTheParticlesSphereCanBeSeen)
{
    void* definition = Roomy({"StandardRenderer"});
    Store(m_pDef->SpawnField(definition, PSD::kParticleSize), 0.25f);
    Store(m_pDef->RangeField(definition, PSD::kVisCheckOnCreation), 1);
    Store(m_pDef->RangeField(definition, PSD::kVisCheckExtraRange), 3.0f);
    std::vector<std::pair<CVector3, float>> asked;
    bool visible = true;
    // Replaces the level's visibility answer with one the test controls, and records each
    // question. Both variables are captured by reference, so changing visible takes effect on the
    // next spawn.
    m_pHost->m_Level.m_SphereVisible = [&](const CVector3& point, float radius)
    {
        asked.emplace_back(point, radius);
        return visible;
    };
    CParticleSystem system;
    system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
    EXPECT_GE(SpawnAt(system, {2.0f, 0.5f, 0.0f}), 0);
    visible = false;
    EXPECT_LT(SpawnAt(system, {2.0f, 0.5f, 0.0f}), 0) << "hidden from the camera";
    // One question per spawn, the refused one included. The assertion also guards the reads of the
    // first entry.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first.x, 2.0f);
    EXPECT_EQ(asked[0].first.y, 0.5f);
    // Particle size 0.25 plus the extra range of 3.
    EXPECT_FLOAT_EQ(asked[0].second, 3.25f);

    // Without the check, or without a level, nothing is asked.
    Store(m_pDef->RangeField(definition, PSD::kVisCheckOnCreation), 0);
    // A new system is started after the definition has changed, so that it begins with the check
    // switched off.
    CParticleSystem unchecked;
    unchecked.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
    EXPECT_GE(SpawnAt(unchecked, {2.0f, 0.5f, 0.0f}), 0);
    // The check is switched on again, which leaves the missing level as the one reason why nothing
    // is asked.
    Store(m_pDef->RangeField(definition, PSD::kVisCheckOnCreation), 1);
    SetLevelLoaded(false);
    CParticleSystem unloaded;
    unloaded.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
    EXPECT_GE(SpawnAt(unloaded, {2.0f, 0.5f, 0.0f}), 0);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ParticlesInALevel, SpinLinkedToSpeedTakesTheSpeedAcrossTheCamera)
{
    using namespace ParticleRotationMembers;
    const struct
    {
        bool loaded;
        CVector3 velocity;
        // A sideways speed of 3 x 2 per unit of speed gives 6. The camera looks along +x, and the
        // second case shows that neither motion along the view nor upward motion adds spin.
        // Without a level there is no camera to measure against.
        float spin;
    } cases[] = {{true, {0, 3, 0}, 6.0f}, {true, {3, 0, 3}, 0.0f}, {false, {0, 3, 0}, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.spin);
        SetLevelLoaded(c.loaded);
        void* definition = Roomy({"StandardRenderer", "2DRotation"});
        Set(definition, "2DRotation", kLinkToLinearSpeed, 1);
        Set(definition, "2DRotation", kVelocityPerSpeed, 2.0f);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        const int32_t index = SpawnAt(system, {5, 0, 0}, c.velocity);
        ASSERT_GE(index, 0);
        // Read straight after spawning with no update, so the spin has to be set when the particle
        // is created.
        EXPECT_NEAR(system.GetParticle(index)->m_AngularVelocity, c.spin, 1e-4f);
    }
}

// With CameraBlur the trail is kept where the camera saw it: a particle at
// rest streaks from where it would be had it moved with the camera.
TEST_F(ParticlesInALevel, CameraBlurKeepsTheTrailInTheCamerasView)
{
    using namespace ParticleMotionBlurMembers;
    for (const int32_t cameraBlur : {1, 0})
    {
        SCOPED_TRACE(cameraBlur);
        void* definition = Roomy({"MotionBlurRenderer", "PlanarAcceleration"});
        Store(Field(definition, "MotionBlurRenderer", kCameraBlur), cameraBlur);
        Store(Field(definition, "MotionBlurRenderer", kStreakDelay), 1.0f);
        // The previous round left the camera moved, so level and context go back to the starting
        // view before the particle is born. The first trail entry is to be recorded from there.
        CCameraView camera = testing_support::MakeTestCamera();
        m_pCamera->GetView() = camera;
        m_Context.SetCameraAndViewport(camera, nullptr);
        CParticleSystem system;
        system.Init(definition, nullptr, ModuleTestAt(0, 0, 0), 0.0f, false);
        const CVector3 at = {10, -1, 0};
        const int32_t index = SpawnAt(system, at);
        ASSERT_GE(index, 0);
        // The camera moves 2 m to the left (+y) and the trail is drawn from
        // where it now stands.
        camera.m_XForm.position = {0, 2, 0};
        m_pCamera->GetView() = camera;
        m_Context.SetCameraAndViewport(camera, nullptr);
        m_ExpectedContext.SetCameraAndViewport(camera, nullptr);
        // The update comes after the camera's move, so the head belongs to the new view and the
        // stored tail to the old one.
        system.Update(0.05f);
        // Discards whatever the camera changes recorded, leaving just the drawing to compare.
        m_Rasterizer.TakeLog();
        m_Expected.TakeLog();
        system.Render(m_Context);
        const ParticleState& p = *system.GetParticle(index);
        // Seen from the first camera the particle was 1 m to the right. Keeping that place while
        // the camera moves 2 m along y puts the tail at -1 + 2 = 1. Without CameraBlur the tail
        // stays at the birth place, where the resting particle still is.
        const CVector3 tail = cameraBlur ? CVector3{10, 1, 0} : at;
        // No head colour is switched on here, so both ends take the particle's own colour.
        m_ExpectedContext.DrawBeam(tail, p.m_Position, p.m_Size, nullptr, p.m_Color.GetWord(),
                                   p.m_Color.GetWord(), 0, 0, 1, 1);
        EXPECT_EQ(m_Rasterizer.TakeLog(), m_Expected.TakeLog());
        ExpectSameQuad(m_Rasterizer.m_QuadVertices, m_Expected.m_QuadVertices);
    }
}
