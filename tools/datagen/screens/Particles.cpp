// The particle definitions that the meshes' effect points name, each with
// its texture beside it: a small golden sparkle for the main menu; and the
// rain that the wind controller names as its precipitation.
#include "tools/datagen/Particles.h"
#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/math/Box.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystemParamDef.h"
#include "tools/datagen/UIMesh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace datagen
{
namespace
{
using PSD = CParticleSystemParamDef;

// The particle types live in a parameter manager. In the generator no world
// made one, so the definitions get a manager of their own for the run; a
// running world's registration is used as it is.
class CParticleTypes
{
public:
    CParticleTypes()
    {
        CParamManager* current = GetParamManager();
        if (current && current->FindParamDef("ParticleSystem"))
        {
            CParticleManager* manager = GetParticleManager();
            m_pDef = manager ? manager->GetSystemDef() : nullptr;
            return;
        }
        m_pPrevious = current;
        m_Own = std::make_unique<CParamManager>();
        m_Own->RegisterBasicTypes();
        SetParamManager(m_Own.get());
        InitContactMaterials();
        if (CParticleManager* manager = GetParticleManager())
        {
            manager->RegisterParamDefs(*m_Own);
            m_pDef = manager->GetSystemDef();
        }
    }
    ~CParticleTypes()
    {
        if (!m_Own)
            return;
        // The manager's prototypes point into our registry: both go.
        DestroyParticleManager();
        SetParamManager(m_pPrevious);
    }
    CParticleTypes(const CParticleTypes&) = delete;
    CParticleTypes& operator=(const CParticleTypes&) = delete;

    PSD* GetDef() const { return m_pDef; }

private:
    std::unique_ptr<CParamManager> m_Own;
    CParamManager* m_pPrevious = nullptr;
    PSD* m_pDef = nullptr;
};

// The constants of the definition's module of that type, or null.
void* ModuleConstants(const PSD& def, void* value, const char* type)
{
    CParticleManager* manager = GetParticleManager();
    const int32_t index = manager ? manager->GetModuleTypeIndex(type) : -1;
    for (uint32_t i = 0; i < def.GetModuleCount(value); ++i)
        if (def.GetModuleType(value, i) == index)
            return def.GetModuleConstants(value, i);
    return nullptr;
}

// A four-pointed star with a soft round glow, white, its shape in the alpha.
CImage MakeSparkle(int size)
{
    CImage image;
    image.width = size;
    image.height = size;
    image.texels.resize(size_t(size) * size_t(size));
    const float centre = float(size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = std::fabs(float(x) - centre) / centre;
            const float dy = std::fabs(float(y) - centre) / centre;
            const float glow = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const float rays = std::max(0.0f, 1.0f - dx * 8.0f) * (1.0f - dy) +
                               std::max(0.0f, 1.0f - dy * 8.0f) * (1.0f - dx);
            const float alpha = std::min(1.0f, glow * glow + rays);
            const uint32_t a = uint32_t(std::lround(alpha * 255.0f));
            image.texels[size_t(y) * size_t(size) + size_t(x)] = (a << 24) | 0x00FFFFFFu;
        }
    return image;
}

bool BuildParticles(CDataSet& set)
{
    const auto start = std::chrono::steady_clock::now();
    CParticleTypes types;
    PSD* def = types.GetDef();
    if (!def)
        return set.Fail("the particle types could not be registered");
    void* value = def->CreateValue();
    if (!value)
        return set.Fail("no particle definition could be made");
    struct Deleter
    {
        PSD* def;
        void* value;
        ~Deleter() { def->DeleteValue(value); }
    } deleter{def, value};

    auto* modules = static_cast<CVectorParamDef*>(def->GetMemberDef(nullptr, PSD::kModules));
    modules->Clear(ParamOffset(value, def->Offset(PSD::kModules)));
    CParticleManager* manager = GetParticleManager();
    def->AddModule(value, manager->GetModuleTypeIndex("VolumeGenerator"));
    def->AddModule(value, manager->GetModuleTypeIndex("StandardRenderer"));
    def->DeriveAfterRead(value);

    ParamReplaceText(ParamOffset(value, def->Offset(PSD::kName)), "sparkle");
    // The texture is named relative to the definition, which it lies beside.
    ParamReplaceText(def->MaterialField(value, PSD::kSourceBitmap), "sparkle.tga");
    ParamStore(def->MaterialField(value, PSD::kTextureBlendMode), int32_t(1)); // additive
    ParamStore(def->MaterialField(value, PSD::kColorRange1), 0xFFFFE9A0u);
    ParamStore(def->MaterialField(value, PSD::kColorRange2), 0xFFFFFFFFu);
    // Sizes and speeds in the units of the screen meshes (a pixel each).
    ParamStore(def->SpawnField(value, PSD::kParticleSize), 14.0f);
    ParamStore(def->SpawnField(value, PSD::kSizeVariance), -0.5f);
    ParamStore(def->SpawnField(value, PSD::kLifeSpan), 1.2f);
    ParamStore(def->SpawnField(value, PSD::kLifeVariance), -0.4f);
    ParamStore(def->SpawnField(value, PSD::kMaxParticlesHighDetail), int32_t(40));
    ParamStore(def->SpawnField(value, PSD::kMaxParticlesLowDetail), int32_t(16));

    void* generator = ModuleConstants(*def, value, "VolumeGenerator");
    auto* generatorDef =
        dynamic_cast<CParticleConstantsParamDef*>(FindParamDefByName("VolumeGenerator"));
    if (!generator || !generatorDef)
        return set.Fail("the sparkle has no generator");
    using namespace ParticleGeneratorMembers;
    // A flat band across the title, in front of it.
    ParamStore(ParamOffset(generator, generatorDef->Offset(kEmitBox)),
               CBox{{-2.0f, -220.0f, -50.0f}, {2.0f, 220.0f, 50.0f}});
    auto* velocityDef = dynamic_cast<CParticleConstantsParamDef*>(
        generatorDef->GetMemberDef(nullptr, kVelocityEnvelope));
    if (!velocityDef)
        return set.Fail("the sparkle's generator has no velocity envelope");
    ParamStore(
        ParamOffset(generator, generatorDef->Offset(kVelocityEnvelope) +
                                   velocityDef->Offset(ParticleVelocityMembers::kBoundaryBox)),
        CBox{{0.0f, -6.0f, 4.0f}, {0.0f, 6.0f, 24.0f}});
    // A fresh generator's timing emits nothing: a steady full rate.
    void* timing = ParamOffset(generator, generatorDef->Offset(kTiming));
    if (CPolyParamDef::GetTypeIndex(timing) != 0 || !CPolyParamDef::GetData(timing))
        return set.Fail("the sparkle's timing is not a constant");
    ParamStore(CPolyParamDef::GetData(timing), 1.0f);

    std::string text;
    WriteParameterText(def, value, text);
    set.AddTime(EKind::kText,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return set.WriteText(kSparklePath, text, EKind::kText) &&
           WriteTarga(set, "data/particles/sparkle.tga", MakeSparkle(32));
}

// A thin streak, brightest along its middle, its shape in the alpha.
CImage MakeRainStreak(int width, int height)
{
    CImage image;
    image.width = width;
    image.height = height;
    image.texels.resize(size_t(width) * size_t(height));
    const float centre = float(width - 1) * 0.5f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float across = std::max(0.0f, 1.0f - std::fabs(float(x) - centre) / centre);
            const float along = std::sin(3.14159265f * (float(y) + 0.5f) / float(height));
            const uint32_t a =
                uint32_t(std::lround(std::clamp(across * along, 0.0f, 1.0f) * 255.0f));
            image.texels[size_t(y) * size_t(width) + size_t(x)] = (a << 24) | 0x00FFFFFFu;
        }
    return image;
}

} // namespace

bool WriteRainParticles(CDataSet& set)
{
    CParticleTypes types;
    PSD* def = types.GetDef();
    if (!def)
        return set.Fail("the particle types could not be registered");
    void* value = def->CreateValue();
    if (!value)
        return set.Fail("no particle definition could be made");
    struct Deleter
    {
        PSD* def;
        void* value;
        ~Deleter() { def->DeleteValue(value); }
    } deleter{def, value};

    auto* modules = static_cast<CVectorParamDef*>(def->GetMemberDef(nullptr, PSD::kModules));
    modules->Clear(ParamOffset(value, def->Offset(PSD::kModules)));
    CParticleManager* manager = GetParticleManager();
    def->AddModule(value, manager->GetModuleTypeIndex("VolumeGenerator"));
    def->AddModule(value, manager->GetModuleTypeIndex("StretchAmount"));
    def->AddModule(value, manager->GetModuleTypeIndex("DirectedRenderer"));
    def->DeriveAfterRead(value);

    ParamReplaceText(ParamOffset(value, def->Offset(PSD::kName)), "rain");
    ParamReplaceText(def->MaterialField(value, PSD::kSourceBitmap), "rain.tga");
    ParamStore(def->MaterialField(value, PSD::kColorRange1), 0xB0C8D4E6u);
    ParamStore(def->MaterialField(value, PSD::kColorRange2), 0xD0E4ECF8u);
    // Drops a few centimetres across, drawn as streaks about as long as
    // they fall in a frame or two, in a box that follows the camera.
    ParamStore(def->SpawnField(value, PSD::kParticleSize), 0.03f);
    ParamStore(def->SpawnField(value, PSD::kSizeVariance), -0.3f);
    ParamStore(def->SpawnField(value, PSD::kLifeSpan), 1.2f);
    ParamStore(def->SpawnField(value, PSD::kLifeVariance), -0.2f);
    ParamStore(def->SpawnField(value, PSD::kMaxParticlesHighDetail), int32_t(1500));
    ParamStore(def->SpawnField(value, PSD::kMaxParticlesLowDetail), int32_t(400));
    // Rain falls everywhere round the camera, whatever its size on screen.
    ParamStore(def->SpawnField(value, PSD::kFullGenerateRatePixelSize), 0.0f);
    ParamStore(def->SpawnField(value, PSD::kKeepEmitterPrimed), int32_t(1));
    ParamStore(def->RangeField(value, PSD::kRange), 20.0f);
    ParamStore(def->RangeField(value, PSD::kWrapParticlesWithinRange), int32_t(1));

    void* generator = ModuleConstants(*def, value, "VolumeGenerator");
    auto* generatorDef =
        dynamic_cast<CParticleConstantsParamDef*>(FindParamDefByName("VolumeGenerator"));
    void* renderer = ModuleConstants(*def, value, "DirectedRenderer");
    auto* rendererDef =
        dynamic_cast<CParticleConstantsParamDef*>(FindParamDefByName("DirectedRenderer"));
    if (!generator || !generatorDef || !renderer || !rendererDef)
        return set.Fail("the rain has no generator or renderer");
    using namespace ParticleGeneratorMembers;
    // Ahead of the camera (its forward axis is x), from above its head.
    ParamStore(ParamOffset(generator, generatorDef->Offset(kEmitBox)),
               CBox{{0.0f, -18.0f, 4.0f}, {30.0f, 18.0f, 14.0f}});
    auto* velocityDef = dynamic_cast<CParticleConstantsParamDef*>(
        generatorDef->GetMemberDef(nullptr, kVelocityEnvelope));
    if (!velocityDef)
        return set.Fail("the rain's generator has no velocity envelope");
    ParamStore(
        ParamOffset(generator, generatorDef->Offset(kVelocityEnvelope) +
                                   velocityDef->Offset(ParticleVelocityMembers::kBoundaryBox)),
        CBox{{-0.5f, -0.5f, -16.0f}, {0.5f, 0.5f, -12.0f}});
    void* timing = ParamOffset(generator, generatorDef->Offset(kTiming));
    if (CPolyParamDef::GetTypeIndex(timing) != 0 || !CPolyParamDef::GetData(timing))
        return set.Fail("the rain's timing is not a constant");
    ParamStore(CPolyParamDef::GetData(timing), 1.0f);
    void* stretch = ModuleConstants(*def, value, "StretchAmount");
    if (!stretch || CPolyParamDef::GetTypeIndex(stretch) != 0 || !CPolyParamDef::GetData(stretch))
        return set.Fail("the rain's stretch is not a constant");
    ParamStore(CPolyParamDef::GetData(stretch), 20.0f);
    // Streaks along the fall, facing the camera.
    ParamStore(ParamOffset(renderer, rendererDef->Offset(ParticleDirectedMembers::kOrientType)),
               int32_t(1));
    ParamStore(ParamOffset(renderer, rendererDef->Offset(ParticleDirectedMembers::kPlaneDirection)),
               CVector3{1.0f, 0.0f, 0.0f});

    std::string text;
    WriteParameterText(def, value, text);
    return set.WriteText(kRainPath, text, EKind::kText) &&
           WriteTarga(set, "data/particles/rain.tga", MakeRainStreak(8, 32));
}

namespace
{
const CBuilderRecord g_ParticlesRecord("Particles", BuildParticles);
} // namespace
} // namespace datagen
