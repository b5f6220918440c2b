// A particle system's Update over 10,000 live particles per frame with the
// planar acceleration, linear drag, alpha, growth and 2D rotation modules,
// against a plain loop over a struct of arrays doing the same arithmetic on
// the same particles, in the same run: "ratio" is Update's time over the
// plain loop's. The particles live for the whole run.

#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "assets/VectorParamDef.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Sets up a particle system definition by hand, fills one CParticleSystem from it and copies every
// spawned particle into PlainModuleParticles, then steps both by the same frame length and sums
// the seconds each side takes. The copy is taken once, so it has to happen before the first
// Update. The module constants go both into the definition and into the plain loop, so changing
// one here changes both sides. The param manager is made active before the particle manager is
// used, and both are taken down only after the system is gone.
constexpr uint32_t kModuleParticles = 10000;
constexpr float kModuleFrame = 1.0f / 60.0f;
constexpr float kGravity = -4.0f;
// Negative, so the factor 1 + kDrag * dt * inverse mass falls below one and slows the particle.
constexpr float kDrag = -0.5f;
constexpr float kAlpha = 0.8f;
constexpr float kGrowth = 0.1f;
using PSD = CParticleSystemParamDef;

// Read from a steady clock, which never steps back, so the difference of two readings cannot be
// negative.
double ModuleNowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The plain side: the same particles as arrays.
struct PlainModuleParticles
{
    // Parallel arrays: index i is the same particle in each, and Add extends them all together.
    // Note that mass holds the inverse mass.
    std::vector<float> life, rate, px, py, pz, vx, vy, vz, mass, size, angle, spin;
    std::vector<uint8_t> alpha;

    void Add(const ParticleState& p)
    {
        life.push_back(p.m_Life);
        rate.push_back(p.m_LifeRate);
        px.push_back(p.m_Position.x);
        py.push_back(p.m_Position.y);
        pz.push_back(p.m_Position.z);
        vx.push_back(p.m_Velocity.x);
        vy.push_back(p.m_Velocity.y);
        vz.push_back(p.m_Velocity.z);
        mass.push_back(p.m_InverseMass);
        size.push_back(p.m_Size);
        angle.push_back(p.m_Angle);
        spin.push_back(p.m_AngularVelocity);
        alpha.push_back(p.m_Color.a);
    }
    // One pass for ageing and moving, then one per module in the order the definition lists them.
    // Positions move before gravity and drag touch the velocity, so a frame's acceleration shows
    // in the position one frame later. Nothing is removed when life runs out.
    void Update(float dt)
    {
        const size_t n = life.size();
        for (size_t i = 0; i < n; ++i)
        {
            life[i] -= dt * rate[i];
            px[i] += vx[i] * dt;
            py[i] += vy[i] * dt;
            pz[i] += vz[i] * dt;
        }
        for (size_t i = 0; i < n; ++i)
            vz[i] += kGravity * dt;
        const float k = kDrag * dt;
        for (size_t i = 0; i < n; ++i)
        {
            // With an inverse mass of 1, k is -0.5 / 60 = -0.0083 and the factor is 0.9917. The
            // clamp stops a very light particle from reversing: an inverse mass of 200 would give
            // -0.67 and gets 0.
            const float f = std::clamp(1.0f + k * mass[i], 0.0f, 1.0f);
            vx[i] *= f;
            vy[i] *= f;
            vz[i] *= f;
        }
        // 0.8 * 255 gives 204. The mask wraps instead of clamping, so an alpha of 1.1 would become
        // 280 and then 24.
        for (size_t i = 0; i < n; ++i)
            alpha[i] = uint8_t(uint32_t(int64_t(kAlpha * 255.0f)) & 0xFFu);
        for (size_t i = 0; i < n; ++i)
            size[i] += dt * kGrowth;
        for (size_t i = 0; i < n; ++i)
            angle[i] += dt * spin[i];
    }
};

// Writes the value only if the parameter currently holds type index 0; with another type it is
// left as it was.
void SetModuleFunction(void* function, float value)
{
    if (CPolyParamDef::GetTypeIndex(function) == 0)
        ParamStore(CPolyParamDef::GetData(function), value);
}

void BM_ParticleModulesAgainstPlain(benchmark::State& state)
{
    CParamManager params;
    params.RegisterBasicTypes();
    // The active manager is a local of this function, so the pointer has to be cleared before
    // returning.
    SetParamManager(&params);
    InitContactMaterials();
    CParticleManager* manager = GetParticleManager();
    manager->RegisterParamDefs();
    PSD* def = manager->GetSystemDef();
    void* definition = def->CreateValue();
    // Emptied first, so that the list holds just the modules named below and no defaults add work
    // the plain loop lacks.
    auto* list = static_cast<CVectorParamDef*>(def->GetMemberDef(nullptr, PSD::kModules));
    list->Clear(ParamOffset(definition, def->Offset(PSD::kModules)));
    for (const char* name : {"StandardRenderer", "PlanarAcceleration", "LinearDrag",
                             "AlphaFunction", "GrowthRate", "2DRotation"})
        def->AddModule(definition, manager->GetModuleTypeIndex(name));
    def->DeriveAfterRead(definition);
    ParamStore(def->SpawnField(definition, PSD::kMaxParticlesHighDetail),
               int32_t(kModuleParticles));
    ParamStore(def->SpawnField(definition, PSD::kMaxParticlesLowDetail), int32_t(kModuleParticles));
    // The plain loop has no branch for death, so no particle may expire while timing runs. At 1/60
    // a frame this span lasts 6,000,000 frames.
    ParamStore(def->SpawnField(definition, PSD::kLifeSpan), 100000.0f);
    ParamStore(def->MaterialField(definition, PSD::kSortAsCluster), 0);
    // Finds the first module of the given type in the definition and answers the address of one
    // member of its constants. If the registered constants are not a record, member is ignored and
    // the whole block is answered; a type the definition lacks gives null.
    const auto constantsOf = [&](const char* type, unsigned member) -> void*
    {
        const int32_t index = manager->GetModuleTypeIndex(type);
        for (uint32_t i = 0; i < def->GetModuleCount(definition); ++i)
            if (def->GetModuleType(definition, i) == index)
            {
                void* constants = def->GetModuleConstants(definition, i);
                auto* record = dynamic_cast<CParticleConstantsParamDef*>(
                    manager->GetModuleType(index)->GetRegisteredConstants());
                return record ? ParamOffset(constants, record->Offset(member)) : constants;
            }
        return nullptr;
    };
    using namespace ParticleAccelerationMembers;
    ParamStore(constantsOf("PlanarAcceleration", kPlanarDirection), CVector3{0, 0, kGravity});
    SetModuleFunction(constantsOf("PlanarAcceleration", kPlanarTiming), 1.0f);
    ParamStore(constantsOf("LinearDrag", ParticleDragMembers::kDragConstant), kDrag);
    SetModuleFunction(constantsOf("AlphaFunction", 0), kAlpha);
    ParamStore(constantsOf("GrowthRate", ParticleGrowthMembers::kGrowthType), int32_t(1));
    SetModuleFunction(constantsOf("GrowthRate", ParticleGrowthMembers::kTiming), kGrowth);

    CXForm at;
    at.SetIdentity();
    double engineSeconds = 0.0, plainSeconds = 0.0;
    {
        // Lives in an inner scope so that it is destroyed before the definition and the managers
        // it was built from.
        CParticleSystem system;
        system.Init(definition, nullptr, at, 0.0f, false);
        PlainModuleParticles plain;
        for (uint32_t i = 0; i < kModuleParticles; ++i)
        {
            const int32_t index =
                system.SpawnParticle(at, {1.0f, 0.5f, 0.25f}, 1.0f, nullptr, kColorOpaqueWhite);
            if (index < 0)
                break;
            plain.Add(*system.GetParticle(index));
        }
        // Raised before the loop, this error makes the loop run no iterations, so a system that
        // came up short is never timed.
        if (system.GetLiveCount() != kModuleParticles || system.GetStateSize() < 60)
            state.SkipWithError("the system did not take its particles and modules");
        for (auto _ : state)
        {
            const double start = ModuleNowSeconds();
            system.Update(kModuleFrame);
            // One reading ends the engine's share and starts the plain loop's, so no time falls
            // between them.
            const double middle = ModuleNowSeconds();
            plain.Update(kModuleFrame);
            const double end = ModuleNowSeconds();
            engineSeconds += middle - start;
            plainSeconds += end - middle;
            benchmark::DoNotOptimize(plain.px.data());
            benchmark::DoNotOptimize(plain.alpha.data());
        }
    }
    // The guards here and below give 0 when no iteration ran, as after the error above.
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["update us"] =
        state.iterations() ? engineSeconds * 1e6 / double(state.iterations()) : 0.0;
    state.counters["plain us"] =
        state.iterations() ? plainSeconds * 1e6 / double(state.iterations()) : 0.0;
    // Deleted while the particle manager, which handed out def, still exists.
    def->DeleteValue(definition);
    SetParamManager(nullptr);
    DestroyParticleManager();
}
BENCHMARK(BM_ParticleModulesAgainstPlain);
} // namespace
