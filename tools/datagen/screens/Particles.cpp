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
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

// What a definition sets besides its modules: its name, its texture (named
// relative to the definition, which it lies beside), its colour range, the
// size, life and count of its particles, and the box its volume generator
// emits them in with the box of their velocities.
struct DefinitionLook
{
    const char* name;
    const char* bitmap;
    uint32_t colourRange1;
    uint32_t colourRange2;
    float size;
    float sizeVariance;
    float life;
    float lifeVariance;
    int32_t maxHighDetail;
    int32_t maxLowDetail;
    CBox emitBox;
    CBox velocityBox;
};

// A definition of the modules, in order, with the look; its generator emits
// at a steady full rate. `more` then sets what is the definition's own
// (false: it has failed the set). Its parameter text goes to `text`.
bool MakeDefinitionText(CDataSet& set, std::initializer_list<const char*> moduleTypes,
                        const DefinitionLook& look,
                        const std::function<bool(PSD& def, void* value)>& more, std::string& text)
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
    for (const char* type : moduleTypes)
        def->AddModule(value, manager->GetModuleTypeIndex(type));
    def->DeriveAfterRead(value);

    const std::string name = look.name;
    ParamReplaceText(ParamOffset(value, def->Offset(PSD::kName)), look.name);
    ParamReplaceText(def->MaterialField(value, PSD::kSourceBitmap), look.bitmap);
    ParamStore(def->MaterialField(value, PSD::kColorRange1), look.colourRange1);
    ParamStore(def->MaterialField(value, PSD::kColorRange2), look.colourRange2);
    ParamStore(def->SpawnField(value, PSD::kParticleSize), look.size);
    ParamStore(def->SpawnField(value, PSD::kSizeVariance), look.sizeVariance);
    ParamStore(def->SpawnField(value, PSD::kLifeSpan), look.life);
    ParamStore(def->SpawnField(value, PSD::kLifeVariance), look.lifeVariance);
    ParamStore(def->SpawnField(value, PSD::kMaxParticlesHighDetail), look.maxHighDetail);
    ParamStore(def->SpawnField(value, PSD::kMaxParticlesLowDetail), look.maxLowDetail);

    void* generator = ModuleConstants(*def, value, "VolumeGenerator");
    auto* generatorDef =
        dynamic_cast<CParticleConstantsParamDef*>(FindParamDefByName("VolumeGenerator"));
    if (!generator || !generatorDef)
        return set.Fail("the " + name + " has no generator");
    using namespace ParticleGeneratorMembers;
    ParamStore(ParamOffset(generator, generatorDef->Offset(kEmitBox)), look.emitBox);
    auto* velocityDef = dynamic_cast<CParticleConstantsParamDef*>(
        generatorDef->GetMemberDef(nullptr, kVelocityEnvelope));
    if (!velocityDef)
        return set.Fail("the " + name + "'s generator has no velocity envelope");
    ParamStore(
        ParamOffset(generator, generatorDef->Offset(kVelocityEnvelope) +
                                   velocityDef->Offset(ParticleVelocityMembers::kBoundaryBox)),
        look.velocityBox);
    // A fresh generator's timing emits nothing: a steady full rate.
    void* timing = ParamOffset(generator, generatorDef->Offset(kTiming));
    if (CPolyParamDef::GetTypeIndex(timing) != 0 || !CPolyParamDef::GetData(timing))
        return set.Fail("the " + name + "'s timing is not a constant");
    ParamStore(CPolyParamDef::GetData(timing), 1.0f);

    if (!more(*def, value))
        return false;
    return WriteParameterText(def, value, text);
}

bool BuildParticles(CDataSet& set)
{
    const auto start = std::chrono::steady_clock::now();
    // Golden to white; sizes and speeds in the units of the screen meshes (a
    // pixel each), in a flat band across the title, in front of it.
    const DefinitionLook sparkle = {
        .name = "sparkle",
        .bitmap = "sparkle.tga",
        .colourRange1 = 0xFFFFE9A0u,
        .colourRange2 = 0xFFFFFFFFu,
        .size = 14.0f,
        .sizeVariance = -0.5f,
        .life = 1.2f,
        .lifeVariance = -0.4f,
        .maxHighDetail = 40,
        .maxLowDetail = 16,
        .emitBox = {{-2.0f, -220.0f, -50.0f}, {2.0f, 220.0f, 50.0f}},
        .velocityBox = {{0.0f, -6.0f, 4.0f}, {0.0f, 6.0f, 24.0f}},
    };
    auto additive = [](PSD& def, void* value)
    {
        ParamStore(def.MaterialField(value, PSD::kTextureBlendMode), int32_t(1));
        return true;
    };
    std::string text;
    if (!MakeDefinitionText(set, {"VolumeGenerator", "StandardRenderer"}, sparkle, additive, text))
        return false;
    set.AddTime(EKind::kText,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return set.WriteText(kSparklePath, text, EKind::kText) &&
           WriteTarga(set, "data/particles/sparkle.tga", MakeSparkle(32)) &&
           WriteConvertedDefinitions(set, {kSparklePath});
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

// The definitions convert through the data set as the game loads them, so
// their types are registered while they do (their pictures converted as
// they were written).
bool WriteConvertedDefinitions(CDataSet& set, std::initializer_list<const char*> sources)
{
    CParticleTypes types;
    for (const char* source : sources)
        if (!set.WriteConvertedForm(source))
            return false;
    return true;
}

bool WriteRainParticles(CDataSet& set)
{
    // Drops a few centimetres across, drawn as streaks about as long as they
    // fall in a frame or two, in a box that follows the camera: ahead of it
    // (its forward axis is x), from above its head.
    const DefinitionLook rain = {
        .name = "rain",
        .bitmap = "rain.tga",
        .colourRange1 = 0xB0C8D4E6u,
        .colourRange2 = 0xD0E4ECF8u,
        .size = 0.03f,
        .sizeVariance = -0.3f,
        .life = 1.2f,
        .lifeVariance = -0.2f,
        .maxHighDetail = 1500,
        .maxLowDetail = 400,
        .emitBox = {{0.0f, -18.0f, 4.0f}, {30.0f, 18.0f, 14.0f}},
        .velocityBox = {{-0.5f, -0.5f, -16.0f}, {0.5f, 0.5f, -12.0f}},
    };
    auto streaks = [&set](PSD& def, void* value)
    {
        // Rain falls everywhere round the camera, whatever its size on
        // screen.
        ParamStore(def.SpawnField(value, PSD::kFullGenerateRatePixelSize), 0.0f);
        ParamStore(def.SpawnField(value, PSD::kKeepEmitterPrimed), int32_t(1));
        ParamStore(def.RangeField(value, PSD::kRange), 20.0f);
        ParamStore(def.RangeField(value, PSD::kWrapParticlesWithinRange), int32_t(1));
        void* renderer = ModuleConstants(def, value, "DirectedRenderer");
        auto* rendererDef =
            dynamic_cast<CParticleConstantsParamDef*>(FindParamDefByName("DirectedRenderer"));
        if (!renderer || !rendererDef)
            return set.Fail("the rain has no renderer");
        void* stretch = ModuleConstants(def, value, "StretchAmount");
        if (!stretch || CPolyParamDef::GetTypeIndex(stretch) != 0 ||
            !CPolyParamDef::GetData(stretch))
            return set.Fail("the rain's stretch is not a constant");
        ParamStore(CPolyParamDef::GetData(stretch), 20.0f);
        // Streaks along the fall, facing the camera.
        ParamStore(ParamOffset(renderer, rendererDef->Offset(ParticleDirectedMembers::kOrientType)),
                   int32_t(1));
        ParamStore(
            ParamOffset(renderer, rendererDef->Offset(ParticleDirectedMembers::kPlaneDirection)),
            CVector3{1.0f, 0.0f, 0.0f});
        return true;
    };
    std::string text;
    return MakeDefinitionText(set, {"VolumeGenerator", "StretchAmount", "DirectedRenderer"}, rain,
                              streaks, text) &&
           set.WriteText(kRainPath, text, EKind::kText) &&
           WriteTarga(set, "data/particles/rain.tga", MakeRainStreak(8, 32)) &&
           WriteConvertedDefinitions(set, {kRainPath});
}

namespace
{
const CBuilderRecord g_ParticlesRecord("Particles", BuildParticles);
} // namespace
} // namespace datagen
