// Preparing a mesh's shaders when the compiled-shader cache already holds
// them: a new shader manager (as after a start) chooses the shader of a
// skinned, lit mesh, its simplified shader and its pass variant, each read
// from its cache file. No fragments are joined and no GL program is built:
// the shader text is not touched and no device is present. Time per
// prepared mesh; shaders are never made per frame, so this is the cost a
// mesh pays once when it is loaded.

#include "mesh/GeometryBuffer.h"
#include "render/DynamicShader.h"
#include "render/RenderableSource.h"
#include "render/ShaderLinker.h"
#include "render/VertexShaderManager.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class CSkinnedGeometry : public CGeometryBuffer
{
public:
    void GetPosition(int32_t, CVector3& out) override { out = {0, 0, 0}; }
    void GetNormal(int32_t, CVector3& out) override { out = {0, 0, 1}; }
    int32_t GetFaceCount() override { return 100; }
    int32_t GetVertexCount() override { return 300; }
    int32_t GetFaceVertex(int32_t, int32_t corner) override { return corner; }
    int32_t GetNormalCount() override { return 0; }
    int32_t GetFaceNormal(int32_t, int32_t) override { return -1; }
    void ListUVSets(std::vector<int32_t>& out) override { out.push_back(0); }
    int32_t GetUVCount(int32_t set) override { return set == 0 ? 300 : 0; }
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) override
    {
        return set == 0 ? face * 3 + corner : -1;
    }
    int32_t GetMaxInfluences() override { return 3; }
};

struct CacheFolder
{
    std::filesystem::path path;
    CacheFolder()
    {
        char pattern[] = "/tmp/tessaro-bench-XXXXXX";
        path = mkdtemp(pattern);
        CDynamicShader::SetDataRoot(path.c_str());
        CDynamicShader::SetCacheFolder(path.c_str());
    }
    ~CacheFolder()
    {
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void PrepareMesh(CVertexShaderManager& manager, CRenderableSource& source)
{
    const std::vector<CRenderableSource*> sources{&source};
    CShaderInterface* shader = manager.SelectShaderForMesh(sources);
    std::vector<CShaderListEntry> list;
    manager.BuildShaderLodChain(sources, shader, list);
    if (CShaderInterface* variant = manager.GetShaderVariant(shader, 1))
        list.push_back({variant, FLT_MAX, 1});
    benchmark::DoNotOptimize(list.data());
}

void BM_PrepareMeshShadersFromCache(benchmark::State& state)
{
    CacheFolder folder;
    CRenderableSource source;
    source.m_pGeometry = new CSkinnedGeometry();
    {
        // The first run writes the cache files.
        CVertexShaderManager writer(nullptr);
        writer.Init();
        PrepareMesh(writer, source);
    }
    UnloadShaderLinker(); // from here on only the files can give shaders
    for (auto _ : state)
    {
        CVertexShaderManager manager(nullptr);
        PrepareMesh(manager, source);
        if (manager.GetShaderCount() < 10)
            state.SkipWithError("a shader was not read from the cache");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PrepareMeshShadersFromCache)->Unit(benchmark::kMicrosecond);
} // namespace
