// Seeds for the renderer's readers: compiled-shader cache files made by our
// own shader generator.

#include "render/DynamicShader.h"
#include "render/ShaderLinker.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

FUZZ_SEEDS(ShaderCacheFile)
{
    char pattern[] = "/tmp/tessaro-seeds-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    CDynamicShader::SetDataRoot(dir.c_str());
    LoadShaderLinker();
    // bones, point lights, directional lights, fog, vertex kind
    const uint8_t records[][5] = {{0, 0, 0, 1, 0}, {2, 1, 1, 1, 3}, {4, 2, 2, 2, 3}};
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
        if (!shader.Generate())
            continue;
        std::ifstream in(dir / shader.GetCacheFileName(), std::ios::binary);
        seeds.push_back({"seed" + std::to_string(n++),
                         std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    UnloadShaderLinker();
    CDynamicShader::SetDataRoot(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
