// Loading a mesh file of 50,000 triangles with its materials archive (two
// 256 x 256 materials), as a level or a UI screen loads its meshes. The
// rate counts the bytes of the mesh file and the archive together.

#include "core/Files.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// 125 x 200 quads of two triangles each.
constexpr int kColumns = 125;
// The grid needs 126 x 201 = 25,326 vertices. A larger grid must stay within 65,536 of them,
// because MakeGrid stores vertex indices as uint16_t.
constexpr int kRows = 200;

// The caller holds the reference that comes back and must give it up with Release.
CMaterial* MakeMaterial(const char* name, uint32_t tint)
{
    std::vector<uint32_t> pixels(256 * 256);
    // The top byte is 0xFF in each pixel, under the fourth mask below. The rest is a pattern that
    // differs by tint: for i = 0x123 and tint 2, 0x12 * 2 = 0x24, and OR with 0x23 gives 0x27.
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (tint * ((i >> 4) & 0xFF)) | (i & 0xFF);
    auto* material = new CMaterial;
    material->InitFromPixels(pixels.data(), 4, 256, 256, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             name);
    return material;
}

std::unique_ptr<CShadedMesh> MakeGrid()
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("grid");
    const int vertices = (kColumns + 1) * (kRows + 1);
    const int faces = kColumns * kRows * 2;
    auto* g = new CMeshGeometry(root.get(), vertices, faces, 1, 0);
    g->AddUVSet(0, CUVSet::kFormatFloat, 2, vertices);
    CUVSet* uv = g->GetUVSet(0);
    for (int y = 0; y <= kRows; ++y)
    {
        for (int x = 0; x <= kColumns; ++x)
        {
            const int v = y * (kColumns + 1) + x;
            // Vertices run row by row, 126 to a row. The third coordinate steps between 0 and 0.4,
            // so the surface is not flat: x = 1, y = 2 gives 13 % 5 = 3, or 0.3.
            g->m_Positions[size_t(v)] = {float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f};
            const float value[2] = {float(x) / kColumns, float(y) / kRows};
            uv->SetElementUV(v, value);
        }
    }
    int face = 0;
    for (int y = 0; y < kRows; ++y)
    {
        for (int x = 0; x < kColumns; ++x)
        {
            // The corners go round the quad and both triangles share the diagonal a-c. For x = 0,
            // y = 1 they are a = 126, b = 127, c = 253 and d = 252.
            const uint16_t a = uint16_t(y * (kColumns + 1) + x);
            const uint16_t b = uint16_t(a + 1), c = uint16_t(a + kColumns + 2),
                           d = uint16_t(a + kColumns + 1);
            const uint16_t corners[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& tri : corners)
            {
                CUVFace& uvFace = uv->m_Faces[size_t(face)];
                // Columns 0 to 61 use material 0 and columns 62 to 124 use material 1, so both
                // materials are referred to.
                uvFace.m_MapIndex = uint16_t(x < kColumns / 2 ? 0 : 1);
                for (int k = 0; k < 3; ++k)
                {
                    g->m_FaceIndices[size_t(face) * 3 + size_t(k)] = tri[k];
                    // There is one UV element per vertex, in the same order, so the vertex index
                    // serves for both.
                    uvFace.m_Elements[k] = tri[k];
                }
                ++face;
            }
        }
    }
    uv->UpdateRange();
    g->ComputeFaceNormals();
    g->ComputeVertexNormals();
    g->BuildNormals(0.5f);
    root->SetGeometryBuffer(g, true);
    const char* names[] = {"grid_a", "grid_b"};
    for (int i = 0; i < 2; ++i)
    {
        CMaterial* material = MakeMaterial(names[i], uint32_t(i + 1));
        root->SetMaterial(i, material);
        // Drops the reference from MakeMaterial; from here the mesh's own hold must keep the
        // material alive until the save.
        material->Release();
    }
    root->m_nCoverageCount = 2;
    root->UpdateBounds();
    root->ComputeTextureCoverage();
    root->UpdateMaterialFlags();
    return root;
}

struct CGridFiles
{
    std::filesystem::path folder;
    std::string mesh;
    int64_t bytes = 0;

    CGridFiles()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaro-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // string.
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        mesh = (folder / "grid.mesh").string();
        if (!MakeGrid()->SaveToFile(mesh.c_str(), true))
            std::abort();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            bytes += int64_t(entry.file_size());
    }
    ~CGridFiles()
    {
        std::error_code error;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::filesystem::remove_all(folder, error);
    }
};

void BM_LoadMeshWithMaterials(benchmark::State& state)
{
    // Static, so the files are written once even when the library calls this function again with
    // other iteration counts.
    static const CGridFiles files;
    for (auto _ : state)
    {
        CShadedMesh mesh;
        // Asking for the second material checks that the archive was read too, not just the
        // geometry.
        if (!mesh.LoadFromFile(files.mesh.c_str(), true) || mesh.GetMaterial(1) == nullptr)
        {
            state.SkipWithError("the mesh did not load");
            break;
        }
        benchmark::DoNotOptimize(mesh.GetGeometry());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * files.bytes);
    state.counters["triangles"] = kColumns * kRows * 2;
}
BENCHMARK(BM_LoadMeshWithMaterials)->Unit(benchmark::kMillisecond);

} // namespace
