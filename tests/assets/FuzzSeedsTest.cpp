// Writes the seed inputs of the asset fuzz targets with our own writers. Run
// by hand when the formats change:
//   TESSARO_FUZZ_CORPUS=$PWD/tests/fuzz/corpus build/test/assets_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds'
#include "assets/MobFile.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/ParameterAsset.h"
#include "assets/SourceDataSet.h"
#include "tests/assets/AssetTestSupport.h"

#include <cstdlib>
#include <cstring>

using namespace asset_test;

namespace
{

// The DISABLED_ prefix keeps ordinary test runs from writing to the corpus; it takes the extra
// flag to run this.
TEST(AssetFuzzSeeds, DISABLED_WriteFuzzSeeds)
{
    const char* corpus = std::getenv("TESSARO_FUZZ_CORPUS");
    // Stops here when the variable is unset, before a path is built from the null pointer.
    ASSERT_NE(corpus, nullptr) << "set TESSARO_FUZZ_CORPUS to tests/fuzz/corpus";
    const std::filesystem::path root(corpus);
    // Declared before the data set, so it is destroyed after the data set that points to it.
    CParamManager manager;
    manager.RegisterBasicTypes();
    CParamDef* number = manager.FindParamDef("Number");

    CSourceDataSet dataSet;
    dataSet.SetParamManager(&manager);
    std::vector<std::vector<uint8_t>> entries;
    for (int i = 0; i < 2; ++i)
    {
        void* data = number->CreateValue();
        const float value = float(i) + 0.5f;
        std::memcpy(data, &value, sizeof(value));
        // The asset is given the value's memory, so it is not freed here. The two numbers are 0.5
        // and 1.5.
        auto* asset = new CParameterAsset(number, data);
        asset->SetParamManager(&manager);
        asset->AddName(("data/p" + std::to_string(i) + ".param").c_str());
        // The archive is built from these serialized bytes, while the object sets are saved from
        // the assets themselves, so all the seeds hold the same two parameters.
        entries.push_back(AssetBytes(*asset, false, true));
        dataSet.AddObject(asset, false);
    }

    const std::string mob = (root / "LoadMobfile" / "two-parameters.mob").string();
    ASSERT_TRUE(UpdateMobfile(mob.c_str(), {entries[0].data(), entries[1].data()},
                              {uint32_t(entries[0].size()), uint32_t(entries[1].size())}, {0, 1},
                              nullptr, nullptr));
    const std::string plain = (root / "LoadObjectSet" / "two-parameters.omb").string();
    ASSERT_TRUE(dataSet.SaveObjectSetToFile(plain.c_str(), nullptr, false, "data/"));
    const std::string packed = (root / "LoadObjectSet" / "two-parameters-bzip2.omb").string();
    // The same data set is saved again with only the packing flag changed, which gives one seed
    // for each form.
    ASSERT_TRUE(dataSet.SaveObjectSetToFile(packed.c_str(), nullptr, true, "data/"));
}

} // namespace
