/*
 * Describes the weather event record to the parameter system and fills the two enumerations it
 * refers to from the wind controller mesh. Registration runs in dependency order: wind types from
 * the mesh's animation headers, precipitation types from its attach-point text, then fog, and last
 * the record itself, whose constructor looks up its member types by name. A definition the manager
 * refuses is deleted here, and one that is already registered is left as it is.
 */
#include "render/WeatherEventDef.h"

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/PropertyText.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "render/FogParamDef.h"

#include <cstdio>
#include <cstring>
#include <string>

// The order of these calls is the record's layout: the member index constants in the header must
// match it, because InitValue and CWeatherEvent::ReadValue find their bytes through them. Adding
// or moving a member means changing those constants, the count and the value size together.
CWeatherEventDef::CWeatherEventDef() : CMultiParamDef("WeatherEvent")
{
    AddMember(FindParamDefByName("Boolean"), "AffectFog", "True to change the level fog", 0);
    AddMember(FindParamDefByName("Boolean"), "FogColorFromAmbientLight",
              "True to set fog color to ambient light", 0);
    AddMember(FindParamDefByName("Number"), "SkyFogStrength", "Sky fog strengh.", 0);
    AddMember(FindParamDefByName("FogParams"), "FogParams",
              "Fog Parameters including visibility distance", 0);
    AddMember(FindParamDefByName("PrecipTypes"), "PrecipType",
              "Precipitation Particles to display on the screen. These are referenced in the wind "
              "controller.",
              0);
    AddMember(FindParamDefByName("Number"), "PrecipStrength",
              "Value between 0 and 1 to scale precipitation effects.", 0);
    AddMember(FindParamDefByName("Orientation"), "WindOrientation",
              "Use the forward vector (red) in the XY plane to set the wind direction", 0);
    AddMember(FindParamDefByName("WindTypes"), "WindType",
              "Animation in the WindController to use - indicates strength and strength variation "
              "over time.",
              0);
    AddMember(FindParamDefByName("Number"), "Temperature", "Heat in degrees celcius.", 0);
    AddMember(FindParamDefByName("String"), "SkyAnim",
              "Animation Sequence to play on the sky mesh.", 0);
    AddMember(FindParamDefByName("String"), "TerrainAnim",
              "Animation Sequence to play on the terrain mesh.", 0);
    AddMember(FindParamDefByName("Number"), "ForecastTime",
              "Time in the future that this event will occur", 0);
    AddMember(FindParamDefByName("Number"), "TransitionTime", "Time to fade in this event", 0);
}

void CWeatherEventDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    // The two flags are stored only into a record of the expected size; a definition whose members
    // add up to something else keeps what the base class wrote.
    if (GetDataSize() != kValueSize)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(value);
    ParamStore<uint32_t>(bytes + GetMemberOffset(kAffectFog), 0);
    ParamStore<uint32_t>(bytes + GetMemberOffset(kFogColorFromAmbient), 0);
}

unsigned ReadPrecipTypeCount(const char* text)
{
    // A missing key gives 0. For example 3.9 gives 3 and -0.5 gives 0, while -2, 100 and 250 all
    // give 100. The range is tested before the cast because converting an out-of-range float to an
    // integer is undefined.
    const float count = ReadPropertyFloat(text, "NumPrecipTypes", 0.0f);
    // Truncated toward zero; a negative count reads as a huge unsigned one.
    if (count > -1.0f && count < float(kMaxPrecipTypes))
        return static_cast<unsigned>(static_cast<int>(count));
    return kMaxPrecipTypes;
}

unsigned AddPrecipTypeValues(CEnumParamDef& precipTypes, const char* text)
{
    if (!text)
        return 0;
    const unsigned count = ReadPrecipTypeCount(text);
    unsigned added = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        char key[32];
        // The count is at most 100, so the longest key is "Precip99" and fits the buffer easily.
        std::snprintf(key, sizeof(key), "Precip%u", i);
        const char* value = GetPropertyString(text, key, false, false, nullptr);
        if (!value || !*value)
        {
            DebugPrintf("RegisterWeatherParamDefs: the wind controller names no precipitation "
                        "type under \"%s\"; skipped\n",
                        key);
            continue;
        }
        // Values are appended, so a skipped key leaves no gap: with Precip1 missing, Precip2
        // directly follows Precip0.
        precipTypes.AddValue(GetFileNameFromPath(value));
        ++added;
    }
    return added;
}

namespace
{
// The wind controller as the data set holds it now; null when there is none.
CShadedMesh* FindWindControllerMesh()
{
    // An object of that name that is not a shaded mesh also ends as null, through the cast.
    if (!AssetOrFileExists(kWindControllerMesh))
        return nullptr;
    CSourceDataSet* dataSet = GetWorldDataSet();
    return dataSet ? dynamic_cast<CShadedMesh*>(dataSet->GetObjectByName(kWindControllerMesh))
                   : nullptr;
}

// The names of the controller's sequences, in the order of its table.
void AddWindTypesFromController(CEnumParamDef& windTypes, CShadedMesh* mesh)
{
    if (!mesh)
        return;
    const int32_t point = mesh->FindAttachPointByType(AttachTypes::kAnimationInfo);
    const auto* table =
        point >= 0 ? dynamic_cast<const CAnimationInfo*>(mesh->GetAttachPoint(point)) : nullptr;
    if (!table)
        return;
    // Only header records name a sequence; the others are passed over and take no index. The name
    // is measured within its field because it may fill it without a terminating zero.
    for (const CAnimationSequence& record : table->m_Records)
        if (record.m_Kind == CAnimationSequence::kKindHeader)
            windTypes.AddValue(
                std::string(record.m_Name, strnlen(record.m_Name, sizeof(record.m_Name))).c_str());
}

// The pointer leads into the attach point's own string, so it must be used while the mesh is alive
// and the text unchanged.
const char* GetControllerPrecipText(CShadedMesh* mesh)
{
    const int32_t point = mesh ? mesh->FindAttachPointByName("NumPrecipTypes") : -1;
    const auto* text =
        point >= 0 ? dynamic_cast<const CStringAttach*>(mesh->GetAttachPoint(point)) : nullptr;
    return text ? text->m_Text.c_str() : nullptr;
}
} // namespace

CParamDef* RegisterWeatherParamDefs()
{
    CParamManager* manager = GetParamManager();
    if (!manager)
    {
        DebugPrintf("RegisterWeatherParamDefs: no parameter manager\n");
        return nullptr;
    }
    if (!manager->FindParamDef("WindTypes"))
    {
        auto* windTypes = new CEnumParamDef("WindTypes");
        AddWindTypesFromController(*windTypes, FindWindControllerMesh());
        // Keeps the enumeration from being empty, so wind type 0 has a name even without a
        // controller.
        if (windTypes->GetNumValues() == 0)
            windTypes->AddValue("Idle");
        if (!manager->RegisterParamDef(windTypes))
            delete windTypes;
    }
    if (!manager->FindParamDef("PrecipTypes"))
    {
        auto* precipTypes = new CEnumParamDef("PrecipTypes");
        // Added first so that index 0 means no precipitation and the controller's types start at
        // 1, which CWeatherManager::PlacePrecipitation counts on when it subtracts 1.
        precipTypes->AddValue("None");
        AddPrecipTypeValues(*precipTypes, GetControllerPrecipText(FindWindControllerMesh()));
        if (!manager->RegisterParamDef(precipTypes))
            delete precipTypes;
    }
    // Tested only after the enumerations, so a repeated call still adds one of those that is
    // absent, but does not reach the fog definition.
    if (CParamDef* existing = manager->FindParamDef("WeatherEvent"))
        return existing;
    if (!manager->FindParamDef("FogParams"))
    {
        auto* fog = new CFogParamDef();
        if (!manager->RegisterParamDef(fog))
            delete fog;
    }
    // Built after the registrations above, since the constructor can only find member types that
    // the manager already knows.
    auto* weather = new CWeatherEventDef();
    if (!manager->RegisterParamDef(weather))
    {
        delete weather;
        return nullptr;
    }
    return weather;
}
