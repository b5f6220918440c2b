// The wind controller mesh's texts: the input is its "NumPrecipTypes" text
// (the precipitation count and its "Precip%d" keys), and each of its first
// lines names one of its sequences, the weather's wind types. The weather's
// types are registered from the controller, which a weather manager then
// loads and plays each wind type on. Whatever the texts, the types stay
// within their limits and the wind stays a number.

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "render/WeatherEventDef.h"
#include "render/WeatherManager.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

constexpr size_t kMostWindTypes = 8;

// The controller as the data set holds it: the text on its root and a table
// of one header record per named line.
CShadedMesh* BuildController(const std::string& text)
{
    auto* mesh = new CShadedMesh();
    mesh->SetName(kWindControllerMesh);
    auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
    point->m_Matrix.SetIdentity();
    point->m_Text = text;
    mesh->AddAttachPoint(point, false, -1);

    auto* table = static_cast<CAnimationInfo*>(CreateAttachPoint(AttachTypes::kAnimationInfo));
    table->m_Matrix.SetIdentity();
    size_t start = 0;
    while (start < text.size() && table->m_Records.size() < kMostWindTypes)
    {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        CAnimationSequence record;
        record.SetDefaults();
        record.m_Kind = CAnimationSequence::kKindHeader;
        // A name may fill its whole field, with no end inside it.
        std::memset(record.m_Name, 0, sizeof(record.m_Name));
        std::memcpy(record.m_Name, text.data() + start,
                    std::min(end - start, sizeof(record.m_Name)));
        record.m_Duration = 1.0f;
        record.m_InvDuration = 1.0f;
        table->m_Records.push_back(record);
        start = end + 1;
    }
    mesh->AddAttachPoint(table, false, -1);
    return mesh;
}

int32_t EnumCount(CParamManager& manager, const char* name)
{
    auto* def = dynamic_cast<CEnumParamDef*>(manager.FindParamDef(name));
    if (!def)
        fuzz_support::Fail("a weather enumeration is missing");
    for (int32_t i = 0; i < def->GetNumValues(); ++i)
        if (!def->GetValueName(i))
            fuzz_support::Fail("a weather type without a name");
    return def->GetNumValues();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const std::string text = fuzz_support::Text(data, size);
    CSourceDataSet assets;
    CShadedMesh* mesh = BuildController(text.c_str());
    assets.AddObject(mesh, false);
    if (!assets.RegisterReferenceName(mesh, kWindControllerMesh))
        fuzz_support::Fail("the controller's name did not register");
    SetWorldDataSet(&assets);
    CParamManager manager;
    manager.RegisterBasicTypes();
    SetParamManager(&manager);

    if (!RegisterWeatherParamDefs())
        fuzz_support::Fail("the weather types did not register");
    const int32_t windTypes = EnumCount(manager, "WindTypes");
    const int32_t precipTypes = EnumCount(manager, "PrecipTypes");
    if (windTypes < 1 || windTypes > int32_t(kMostWindTypes))
        fuzz_support::Fail("wind types beyond the controller's sequences");
    if (precipTypes < 1 || precipTypes > int32_t(kMaxPrecipTypes) + 1)
        fuzz_support::Fail("precipitation types beyond their limit");
    if (ReadPrecipTypeCount(text.c_str()) > kMaxPrecipTypes)
        fuzz_support::Fail("a precipitation count beyond its limit");

    {
        CWeatherManager weather;
        weather.LoadWindController(kWindControllerMesh);
        if (!weather.HasWindController())
            fuzz_support::Fail("the registered controller did not load");
        for (int32_t type = 0; type <= windTypes; ++type)
        {
            CWeatherEvent event;
            event.m_WindType = type;
            event.m_PrecipType = type % (precipTypes + 1);
            event.m_PrecipStrength = 0.5f;
            event.m_TransitionTime = 0.5f;
            weather.QueueWeatherEvent(event, true);
            for (float dt : {0.1f, 0.4f, 2.0f})
            {
                weather.Tick(dt);
                const CVector3& wind = weather.GetWind();
                if (!std::isfinite(wind.x) || !std::isfinite(wind.y) || !std::isfinite(wind.z))
                    fuzz_support::Fail("the wind is not a number");
            }
        }
    }
    SetParamManager(nullptr);
    SetWorldDataSet(nullptr);
    return 0;
}
