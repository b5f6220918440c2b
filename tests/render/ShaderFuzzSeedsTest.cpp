// Writes the seed inputs of the shader cache fuzz target with our own
// shader generator. Run by hand when the format changes:
//   TESSARO_FUZZ_CORPUS=$PWD/tests/fuzz/corpus build/test/render_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds'
#include "render/DynamicShader.h"
#include "render/ShaderLinker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(ShaderFuzzSeeds, DISABLED_WriteFuzzSeeds)
{
    const char* corpus = std::getenv("TESSARO_FUZZ_CORPUS");
    ASSERT_NE(corpus, nullptr) << "set TESSARO_FUZZ_CORPUS to tests/fuzz/corpus";
    const std::filesystem::path folder = std::filesystem::path(corpus) / "ShaderCacheFile";
    std::filesystem::create_directories(folder);
    testing_support::TempDir dir;
    CDynamicShader::SetDataRoot(dir.Path().c_str());
    LoadShaderLinker();
    const uint8_t records[][5] = {
        // bones, point lights, directional lights, fog, vertex kind
        {0, 0, 0, 1, 0},
        {2, 1, 1, 1, 3},
        {4, 2, 2, 2, 3},
    };
    int n = 0;
    for (const auto& r : records)
    {
        CShaderFeatures f;
        f.Clear();
        f[CShaderFeatures::kBones] = r[0];
        f[CShaderFeatures::kPointLights] = r[1];
        f[CShaderFeatures::kDirLights] = r[2];
        f[CShaderFeatures::kFog] = r[3];
        f[CShaderFeatures::kVertexKind] = r[4];
        CDynamicShader shader(f);
        ASSERT_TRUE(shader.Generate());
        const std::filesystem::path made = dir.Path() / shader.GetCacheFileName();
        std::filesystem::copy_file(made, folder / ("seed" + std::to_string(n++) + ".bin"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    UnloadShaderLinker();
    CDynamicShader::SetDataRoot(nullptr);
}
