/*
 * Builds the layout of a "ParticleSystem" definition: four nested records of constants, a name, a
 * hidden state size and a vector of modules. Values are raw memory, and the accessors reach into
 * them by adding offsets taken from this layout. Some fields are computed rather than authored:
 * reciprocals are refreshed just before a value is written, while the particle state size and the
 * module order are worked out after it is read. Those steps, and the filling of the default
 * modules, are skipped unless IsComplete holds.
 */
#include "effects/ParticleSystemParamDef.h"

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "assets/VectorParamDef.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleModule.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// All four bytes are full, so this is opaque white whatever order the channels are stored in.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Shared by SizeVariance and LifeVariance, so an edit changes the help shown for both.
const char* const kVarianceText =
    "Variance, in percent, of the size (1.0 == up to double, -0.5 == up to a half)";
const char* const kColorRangeText = "The initial color is a random color between color1 and color2";

// The Add calls here and in the three functions below pass no enumerator, while the accessors ask
// for fields by MaterialMember, SpawnMember and so on. The order of the calls is the only link
// between the two, so a field that is inserted or moved needs the same change in its enum.
CParticleConstantsParamDef* MakeMaterialConstants()
{
    auto* blend = new CEnumParamDef("TextureBlendMode");
    // The default given for this enum below is the number 0 and not a name, so the order of this
    // list decides what stored numbers mean. Add new modes at the end to keep existing data
    // readable.
    for (const char* name : {"Normal", "Additive", "Darken", "Lighten"})
        blend->AddValue(name);
    auto* def = new CParticleConstantsParamDef("MaterialConstants", nullptr);
    def->AddPlain("SourceBitmap", "String",
                  "Path of Source TGA file. Specify relative to the PSYS file. For animating "
                  "textures, use a '*.tga' where '*' replaces a number.");
    def->AddOwnedEnum("TextureBlendMode",
                      "Texture Blend Mode. Use additive for light producing effects.", blend, 0);
    def->AddBoolean("LightOnCreation",
                    "Initially light the particle on creation. The light value is an "
                    "approximation of lightness, so emitters in shadow will be darker, but do not "
                    "take the direction of the light into account.",
                    false);
    def->AddColor("ColorRange1", kColorRangeText, kWhite);
    def->AddColor("ColorRange2", kColorRangeText, kWhite);
    def->AddBoolean("InterpolateColorsLinear", "True to straight-line interpolate colors.", false);
    def->AddBoolean("AnimateTextures",
                    "If source is a list of files (image1.tga, image2.tga, specified as "
                    "'image*.tga'), then the particle animates over its lifespan.",
                    false);
    def->AddBoolean("AnimateTexturesPingPong",
                    "Loop the animation by reversing the direction at the end to go back to the "
                    "start",
                    false);
    def->AddInteger("NumTextureAnimationLoops",
                    "Repeat the animation loop x times over the life of the particle.", 1);
    def->AddBoolean("SortAsCluster", "Sort into clusters (nothing sorts in between particles)",
                    true);
    // Phrased in the negative, unlike CParticleSystem::Settings, which holds m_bSortWithinCluster.
    // False here agrees with the default of true there.
    def->AddBoolean("DisableSortWithinCluster", "Do not sort particles if using clusters (decal).",
                    false);
    return def;
}

// The defaults repeat the initializers of CParticleSystem::Settings, for example size 0.25, life
// span 1 and 100 particles at either detail. Keep both places in step when changing one.
CParticleConstantsParamDef* MakeSpawnConstants()
{
    auto* def = new CParticleConstantsParamDef("SpawnConstants", nullptr);
    def->AddLimitedNumber("ParticleSize", "Size, in meters of the particle sprites", 0.0f, 0.25f);
    // The first number is the lower limit and the second the default. A variance may thus go down
    // to -1.0, a reduction of up to the whole value, and starts at 0.0, which means no variation.
    def->AddLimitedNumber("SizeVariance", kVarianceText, -1.0f, 0.0f);
    def->AddLimitedNumber("LifeSpan", "Lifespan, in seconds, of the particle", 0.0f, 1.0f);
    def->AddLimitedNumber("LifeVariance", kVarianceText, -1.0f, 0.0f);
    def->AddInteger("MaxParticlesHighDetail",
                    "Max particles alive at once (high detail). The emit rate is automatically "
                    "adjusted to match this output.",
                    100);
    def->AddInteger("MaxParticlesLowDetail",
                    "Max particles low detail. Medium detail is halfway in between low and high.",
                    100);
    def->AddLimitedNumber("ZeroGenerateRatePixelSize",
                          "Distance LOD: If a particle at the initial size is less than this "
                          "size onscreen, then no particles are generated.",
                          0.0f, 1.0f);
    def->AddLimitedNumber("FullGenerateRatePixelSize",
                          "Distance LOD: If a particle at the initial size is this size or "
                          "larger onscreen, then the generation rate is at full.",
                          0.0f, 4.0f);
    // Hidden because DeriveBeforeWrite computes it from the two pixel sizes above. The default
    // fits theirs: 1 / (4 - 1) is one third.
    def->AddNumber("OneOverDeltaPixels", nullptr, 1.0f / 3.0f, CParticleConstantsParamDef::kHidden);
    def->AddLimitedNumber("MaxScreenPercent",
                          "If a particle is to be rendered onscreen larger than this percentage, "
                          "then it is clipped to this size.",
                          0.0f, 0.1f);
    def->AddBoolean("KeepEmitterPrimed",
                    "Prime the generator to keep the maximum number of particles active.", false);
    return def;
}

CParticleConstantsParamDef* MakeRangeConstants()
{
    auto* def = new CParticleConstantsParamDef("RangeConstants", nullptr);
    def->AddNumber("Range",
                   "Maximum Range (in a box) from the emitter before a particle is either clipped "
                   "or wrapped.",
                   25.0f);
    def->AddBoolean("ClipParticlesWithinRange", "Kill the particle if it goes beyond the range. ",
                    false);
    def->AddBoolean("WrapParticlesWithinRange",
                    "Wrap the particle around to the other side of the box if it goes beyond the "
                    "range. This is useful for precip effects when the emitter is centered on "
                    "the camera.",
                    false);
    def->AddBoolean("VisCheckOnCreation",
                    "If the emitter is not visible, then do not generate the particle.", false);
    def->AddNumber("VisCheckExtraRange",
                   "Extra range added to the vis check so that particles close to being visible "
                   "will begin to be generated.",
                   5.0f);
    return def;
}

CParticleConstantsParamDef* MakeEmitterConstants()
{
    auto* def = new CParticleConstantsParamDef("EmitterConstants", nullptr);
    def->AddBoolean("IsGlobal", nullptr, false, CParticleConstantsParamDef::kHidden);
    def->AddBoolean("TagRender",
                    "For global systems where the emitter is attached to many different physics "
                    "objects, only render the particles when their attached objects are rendered.",
                    false);
    def->AddBoolean("TickGeneratorsSeparate",
                    "For global systems, the generators are ticked separately for each object "
                    "that they reference, and the other modules are processed independently.",
                    false);
    def->AddBoolean("ShadeWithEmitterColor", "Scale the particle color by the emitter color.",
                    false);
    def->AddBoolean("ScaleInitialSizeByEmitter",
                    "Scale the particle size by the emit reference value.", false);
    def->AddBoolean("AddEmitterVelocity",
                    "Add emitter velocity to the initial velocity of the particles.", false);
    def->AddNumber("EmitScalarReference",
                   "A reference to a programatically set value (i.e. collision speed). Several "
                   "settings (initial velocity and scale) will go up or down based on the ratio "
                   "of the actual programmitic value and this reference value.",
                   1.0f);
    // Hidden and derived like OneOverDeltaPixels. The default of 1 is the reciprocal of the
    // default reference above, so a fresh value is consistent before its first write.
    def->AddNumber("OneOverEmitScalarReference", nullptr, 1.0f,
                   CParticleConstantsParamDef::kHidden);
    def->AddNumber("MinEmitScalar", "Minimum value to clamp the programatic reference to.", 0.0f);
    def->AddNumber("MaxEmitScalar", "Maxumim value to clamp the programatic reference to.", 1.0f);
    return def;
}
} // namespace

CParticleSystemParamDef::CParticleSystemParamDef()
    : CParticleConstantsParamDef("ParticleSystem", nullptr)
{
    // The nested definitions have to exist before the AddRecord calls below, which take them as
    // the types of their fields.
    m_pMaterial = MakeMaterialConstants();
    m_pSpawn = MakeSpawnConstants();
    m_pRange = MakeRangeConstants();
    m_pEmitter = MakeEmitterConstants();
    // Looked up by name, so "ParticleModVector" must be registered before this constructor runs.
    // The cast gives null when the name is unknown or belongs to another kind of definition, and
    // the module methods that go through m_pModules need it non-null.
    m_pModules = dynamic_cast<CVectorParamDef*>(FindParamDefByName("ParticleModVector"));
    AddPlain("Name", "String", nullptr);
    // The last argument is true for the four records created above with new, and false for the
    // module vector, which was looked up and not created here.
    AddRecord("MaterialSettings", "Textures, colors, light, and animation.", m_pMaterial, true);
    AddRecord("SpawnSettings", "Spawn count, life, size, and detail settings.", m_pSpawn, true);
    AddRecord("RangeSettings", "Set maximum range and visibility checks.", m_pRange, true);
    AddRecord("EmitterReference", "Reference to programatically set inputs to the emitter.",
              m_pEmitter, true);
    // Not meant for editing: DeriveAfterRead overwrites whatever was read with the size the listed
    // modules need.
    AddInteger("ParticleStateSize", nullptr, 0, kHidden);
    AddRecord("Modules",
              "An array of modules that characterize the behavior of the particles over time, as "
              "well as generation and rendering characteristics. There are optional and may be "
              "added or deleted at will. Try to cull any modules that are not contributing "
              "significantly to the final effect, as each module used will incur a processing "
              "overhead.",
              m_pModules, false);
}

// The nested record lies inline in the definition, so its own offset and the member's offset
// simply add up: a record at 16 with a member at 8 gives byte 24. The three accessors below work
// the same way. The pointer leads into value, so storing through it changes the definition itself.
void* CParticleSystemParamDef::MaterialField(void* value, MaterialMember member) const
{
    return ParamOffset(value, Offset(kMaterialSettings) + m_pMaterial->Offset(member));
}

void* CParticleSystemParamDef::SpawnField(void* value, SpawnMember member) const
{
    return ParamOffset(value, Offset(kSpawnSettings) + m_pSpawn->Offset(member));
}

void* CParticleSystemParamDef::RangeField(void* value, RangeMember member) const
{
    return ParamOffset(value, Offset(kRangeSettings) + m_pRange->Offset(member));
}

void* CParticleSystemParamDef::EmitterField(void* value, EmitterMember member) const
{
    return ParamOffset(value, Offset(kEmitterReference) + m_pEmitter->Offset(member));
}

const char* CParticleSystemParamDef::GetName(const void* value) const
{
    return ParamTextOf(ParamOffset(value, Offset(kName)));
}

uint32_t CParticleSystemParamDef::GetModuleCount(const void* value) const
{
    return CVectorParamDef::GetCount(ParamOffset(value, Offset(kModules)));
}

// Each vector element is a polymorphic value, a type index with that type's data. The index is the
// one CParticleManager::GetModuleType takes; an entry without a type has all bits set, which is -1
// here.
int32_t CParticleSystemParamDef::GetModuleType(const void* value, uint32_t index) const
{
    const void* modules = ParamOffset(value, Offset(kModules));
    return CPolyParamDef::GetTypeIndex(m_pModules->GetElement(modules, index));
}

void* CParticleSystemParamDef::GetModuleConstants(const void* value, uint32_t index) const
{
    const void* modules = ParamOffset(value, Offset(kModules));
    return CPolyParamDef::GetData(m_pModules->GetElement(modules, index));
}

// Appends at the end and updates neither ParticleStateSize nor the sorted order; DeriveAfterRead
// does both.
void CParticleSystemParamDef::AddModule(void* value, int32_t typeIndex) const
{
    void* modules = ParamOffset(value, Offset(kModules));
    const uint32_t count = CVectorParamDef::GetCount(modules);
    m_pModules->InsertElement(modules, count);
    // InsertElement's outcome is judged by the count. Unless it grew by exactly one, there is no
    // new element at index count to give a type to.
    if (CVectorParamDef::GetCount(modules) != count + 1)
        return;
    auto* poly = dynamic_cast<CPolyParamDef*>(m_pModules->GetElementDef());
    if (poly)
        poly->SetType(m_pModules->GetElement(modules, count), typeIndex);
}

void CParticleSystemParamDef::InitValue(void* value) const
{
    // Must come first: the base call sets up the fields, including the module vector that
    // AddModule then appends to.
    CParticleConstantsParamDef::InitValue(value);
    if (!IsComplete())
        return;
    // The default definition draws and emits: a standard renderer and a
    // volume generator with its default constants.
    if (CParticleManager* manager = GetParticleManager())
    {
        AddModule(value, manager->GetModuleTypeIndex("StandardRenderer"));
        AddModule(value, manager->GetModuleTypeIndex("VolumeGenerator"));
    }
}

// Stores into the value being written, so saving a definition also refreshes its reciprocals in
// memory.
void CParticleSystemParamDef::DeriveBeforeWrite(void* value) const
{
    const float reference = LoadParticleFloat(EmitterField(value, kEmitScalarReference), 0);
    // A reference of 4 gives 0.25. A reference of 0 gives 0 instead of a division by zero, so
    // anything multiplied by it becomes 0.
    ParamStore(EmitterField(value, kOneOverEmitScalarReference),
               reference == 0.0f ? 0.0f : 1.0f / reference);
    const float zero = LoadParticleFloat(SpawnField(value, kZeroGenerateRatePixelSize), 0);
    const float full = LoadParticleFloat(SpawnField(value, kFullGenerateRatePixelSize), 0);
    // Slope of the rate between the two pixel sizes: 1 and 4 give one third per pixel. Equal sizes
    // leave no ramp to divide by, so a very large slope makes the change practically a step.
    ParamStore(SpawnField(value, kOneOverDeltaPixels),
               full == zero ? 1000000.0f : 1.0f / (full - zero));
}

// Takes the largest state size among the modules, not the sum, because they all work on the same
// particle record: sizes 48, 64 and 56 give 64. Modules whose type can't be resolved add nothing,
// and with no manager the result is 0. CParticleSystem keeps its modules in definition order, so
// the sort that follows also settles their order there.
void CParticleSystemParamDef::DeriveAfterRead(void* value) const
{
    CParticleManager* manager = GetParticleManager();
    const uint32_t count = GetModuleCount(value);
    int32_t stateSize = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const CParticleModule* module =
                manager ? manager->GetModuleType(GetModuleType(value, i)) : nullptr)
            stateSize = std::max(stateSize, int32_t(module->GetStateSize()));
    ParamStore(ParamOffset(value, Offset(kParticleStateSize)), stateSize);

    // Exchange sort by unsigned type index: entries without a type (all
    // ones) go last. Values move by plain byte copies.
    void* modules = ParamOffset(value, Offset(kModules));
    const uint32_t size = m_pModules->GetElementDef()->GetDataSize();
    std::vector<uint8_t> scratch(size);
    // Types 7, -1, 2 become 2, -1, 7 in the first pass and 2, 7, -1 in the second. Writing i + 1 <
    // count keeps an empty list from wrapping below zero. Modules of equal type may change their
    // relative order when a smaller one is swapped past them.
    for (uint32_t i = 0; i + 1 < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
        {
            void* a = m_pModules->GetElement(modules, i);
            void* b = m_pModules->GetElement(modules, j);
            if (uint32_t(CPolyParamDef::GetTypeIndex(b)) < uint32_t(CPolyParamDef::GetTypeIndex(a)))
            {
                // After the three copies each element's bytes are again in exactly one slot, so
                // whatever an element refers to is neither duplicated nor lost, and no element has
                // to be created or destroyed.
                std::memcpy(scratch.data(), a, size);
                std::memcpy(a, b, size);
                std::memcpy(b, scratch.data(), size);
            }
        }
}

// The derived fields must be current before the base class turns the value into text, hence the
// order. This is also why value isn't const.
void CParticleSystemParamDef::WriteValueText(void* value, std::string& text, int level) const
{
    if (IsComplete())
        DeriveBeforeWrite(value);
    CParticleConstantsParamDef::WriteValueText(value, text, level);
}

// The base reader reports no result here, so the derivation runs on whatever the value holds
// afterwards.
void CParticleSystemParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    CParticleConstantsParamDef::ReadValueTextAt(value, reader);
    if (IsComplete())
        DeriveAfterRead(value);
}

// Serves both directions, with the derivation on opposite sides of the base call: reciprocals
// before writing, state size and module order after reading. A failed read skips the latter,
// leaving the value as the base class left it, and the caller gets the base class's result.
bool CParticleSystemParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    if (write && IsComplete())
        DeriveBeforeWrite(value);
    const bool ok = CParticleConstantsParamDef::SerializeBinary(value, stream, write);
    if (!write && ok && IsComplete())
        DeriveAfterRead(value);
    return ok;
}
