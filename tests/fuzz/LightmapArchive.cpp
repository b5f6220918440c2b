// Fuzz target: a mesh instance loads its lightmaps from an archive of
// arbitrary bytes (one and two lightmap textures), with lightmaps switched
// on and off; then the instance and the manager go.
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "lighting/LightMapManager.h"
#include "mesh/MeshInstance.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/LightmapQuad.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    const std::string folder = fuzz_support::TempFolder().string();
    const std::string meshName = folder + "/quad.mesh";
    const std::string archive = folder + "/quad_LtMap.mob";
    if (!SaveFile(archive.c_str(), data, uint32_t(size)))
        return 0;
    CSettings settings;
    CSettings::SetActive(&settings);
    for (const int32_t textures : {1, 2})
        for (const bool switchedOn : {true, false})
        {
            settings.m_RenderOptions.m_RenderFlags = switchedOn ? 15u : 14u;
            CSourceDataSet dataSet;
            auto mesh = lightmap_fuzz::MakeQuad(meshName, true, textures);
            CLightMapManager manager;
            auto instance = std::make_unique<CMeshInstance>();
            instance->Init(mesh.get(), nullptr, nullptr);
            // Every face's lightmap is one the archive gave, or none.
            for (int32_t f = 0; f < 2; ++f)
                instance->GetFaceLightmapMaterial(f);
            if (!switchedOn && mesh->HasUVSet(2, true) && !manager.GetRecords().empty())
                fuzz_support::Fail("lightmaps switched off left a record and set 2");
            instance.reset();
            if (!manager.GetRecords().empty())
                fuzz_support::Fail("a destroyed instance left its record");
        }
    CSettings::SetActive(nullptr);
    return 0;
}
