// Seeds for the renderer's readers: compiled-shader cache files made by our
// own shader generator.

#include "core/MemoryIOStream.h"
#include "mesh/BonePalette.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"
#include "render/DynamicShader.h"
#include "render/PackedGeometry.h"
#include "render/ShaderLinker.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Runs the renderer's own writers and keeps the bytes they produce as seeds. Shader seeds go
// through the disk: a temporary folder serves as both data root and cache folder, each feature set
// is generated there, and its cache file is read back. Packed geometry stays in memory: the same
// square is converted once with a lightmap set and once with bone palettes, and each conversion is
// serialized in both byte orders.
FUZZ_SEEDS(ShaderCacheFile)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tessaro-seeds-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    CDynamicShader::SetDataRoot(dir.c_str());
    CDynamicShader::SetCacheFolder(dir.c_str());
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
        // A feature set that does not generate takes no number, so names stay consecutive: if the
        // second record failed, the third would become seed1.
        if (!shader.Generate())
            continue;
        std::ifstream in(CDynamicShader::FindCacheFile(shader.GetCacheFileName()),
                         std::ios::binary);
        seeds.push_back({"seed" + std::to_string(n++),
                         std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    // The linker is unloaded and both static folder settings are cleared before the folder they
    // name is deleted.
    UnloadShaderLinker();
    CDynamicShader::SetDataRoot(nullptr);
    CDynamicShader::SetCacheFolder(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Packed geometry converted from a square with a lightmap set and from a
// skinned square with normals, in both byte orders.
FUZZ_SEEDS(PackedGeometry)
{
    for (bool skinned : {false, true})
    {
        CShadedMesh source;
        source.m_BoundingRadius = 1.5f;
        source.m_InvBoundingRadius = 1.0f / 1.5f;
        source.m_AttributeRange = source.m_InvAttributeRange = 1.0f;
        CMeshGeometry mesh;
        mesh.m_VertexCount = 4;
        mesh.m_FrameCount = 1;
        mesh.m_FaceCount = 2;
        mesh.m_Positions = {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}};
        // Two triangles, 0-2-1 and 0-3-2, share the diagonal from vertex 0 to vertex 2.
        mesh.m_FaceIndices = {0, 2, 1, 0, 3, 2};
        for (int32_t set : {0, 2})
        {
            if (set == 2 && skinned)
                continue;
            mesh.AddUVSet(set, CUVSet::kFormatFloat, 2, -1);
            for (int32_t i = 0; i < 6; ++i)
            {
                // There is one element for each face corner, six in all, not one for each vertex.
                // The integer division picks the face: i = 4 gives u = 0 and v = 0.5.
                const float uv[2] = {float(i % 2), float(i / 3) * 0.5f};
                mesh.GetUVSet(set)->SetElementUV(i, uv);
            }
        }
        if (skinned)
            mesh.m_pBonePalettes = std::make_unique<CBonePalette>();
        CPackedGeometry packed(&source, &mesh);
        for (bool swap : {false, true})
        {
            CMemoryIOStream out;
            out.SetByteSwap(swap);
            packed.Serialize(out, true);
            seeds.push_back(
                {std::string(skinned ? "skinned" : "lightmapped") + (swap ? "-swapped" : ""),
                 std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize())});
        }
    }
}
