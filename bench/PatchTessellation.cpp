// Tessellating a 16 x 16 section of terrain patches at level 8, each patch
// sharing the vertices of its edges and corners with the neighbours above
// and to its left, against writing a plain (L + 1)^2 grid of vertices and
// 2L^2 triangles per patch. Printed as the ratio of the two (target: at
// most 2).
#include "bench/BenchSupport.h"
#include "terrain/PatchTessellator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// Fills one set of vertex and face buffers in two ways and compares the cost. Both benchmarks go
// through Measure, which hands the single static Section to TessellateShared or WritePlain and
// records the time and the vertex count under a scene name. main looks the figures up by those
// same names, so it can only do so after the benchmarks have run.
constexpr const char* kTag = "bench_PatchTessellation";
constexpr int kSide = 16;
constexpr int kLevel = 8;
constexpr int kPatches = kSide * kSide;
constexpr int kPatchVertices = (kLevel + 1) * (kLevel + 1);
constexpr int kPatchFaces = 2 * kLevel * kLevel;

// Buffers sized for the unshared case, the larger of the two: 256 patches of 81 vertices make
// 20,736 vertices, and 256 x 128 triangles make 98,304 indices. Every vertex number therefore fits
// in 16 bits.
struct Section
{
    std::vector<PatchTessellationRecord> records = std::vector<PatchTessellationRecord>(kPatches);
    std::vector<uint16_t> table = std::vector<uint16_t>(size_t(kPatches) * kPatchVertices);
    std::vector<float> vertices = std::vector<float>(size_t(kPatches) * kPatchVertices * 2);
    std::vector<uint16_t> faces = std::vector<uint16_t>(size_t(kPatches) * kPatchFaces * 3);
};

// Tessellates the section with sharing; answers the vertices made.
int TessellateShared(Section& s)
{
    // Wipes the indices the previous run left, which would otherwise be taken for vertices of this
    // one. 0xFFFF cannot be mistaken for a real index, since the vertex buffer ends at 20,735.
    std::fill(s.table.begin(), s.table.end(), uint16_t(0xFFFF));
    int32_t next = 0;
    size_t faceAt = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const int patch = x + y * kSide;
            PatchTessellationRecord& record = s.records[size_t(patch)];
            for (uint8_t& level : record.m_Levels)
                level = kLevel;
            PatchNeighbourRecord neighbours;
            neighbours.m_NextVertex = next;
            neighbours.m_VertexLimit = 0xFFFF;
            neighbours.m_pIndexTable = s.table.data();
            neighbours.m_pRecord = &record;
            // Each patch has its own 81 entries in the shared index table; patch 17 starts at
            // 1,377.
            neighbours.m_Base = patch * kPatchVertices;
            auto link = [&](int slot, int nx, int ny)
            {
                // A patch on the section's border has no neighbour there, and its slot keeps what
                // the record was constructed with.
                if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide)
                    return;
                const int other = nx + ny * kSide;
                neighbours.m_pNeighbours[slot] = &s.records[size_t(other)];
                neighbours.m_NeighbourBases[slot] = other * kPatchVertices;
            };
            // Slots 0 to 3 are the edge neighbours, clockwise from above; 4 to 7 are the corners,
            // clockwise from the upper left. For patch 17 at (1, 1), slot 3 is patch 16 and slot 4
            // is patch 0. Patches to the right and below are linked too, although this run reaches
            // them later.
            link(0, x, y - 1);
            link(1, x + 1, y);
            link(2, x, y + 1);
            link(3, x - 1, y);
            link(4, x - 1, y - 1);
            link(5, x + 1, y - 1);
            link(6, x + 1, y + 1);
            link(7, x - 1, y + 1);
            TessellatePatch(record, s.faces.data() + faceAt, 6, s.vertices.data(), 8, true,
                            &neighbours);
            // Vertex numbers run on through the whole section, so the counter is carried from
            // patch to patch; this is also why every call gets the start of the vertex array,
            // while the face pointer advances.
            next = neighbours.m_NextVertex;
            faceAt += size_t(record.m_FaceCount) * 3;
        }
    return next;
}

// The plain grid: every patch writes its own vertices and triangles.
int WritePlain(Section& s)
{
    int vertex = 0;
    size_t faceAt = 0;
    const float step = 1.0f / float(kLevel);
    for (int patch = 0; patch < kPatches; ++patch)
    {
        // The patch's first vertex; its triangles count from here, so no index reaches into
        // another patch.
        const int base = vertex;
        for (int j = 0; j <= kLevel; ++j)
            for (int i = 0; i <= kLevel; ++i)
            {
                s.vertices[size_t(vertex) * 2] = float(i) * step;
                s.vertices[size_t(vertex) * 2 + 1] = float(j) * step;
                ++vertex;
            }
        for (int j = 0; j < kLevel; ++j)
            for (int i = 0; i < kLevel; ++i)
            {
                // The cell's corners: a, b beside it, c one row of nine further on, d beside c. In
                // patch 1 (base 81), cell i = 0, j = 1 gives a = 90, b = 91, c = 99, d = 100,
                // hence triangles 90, 99, 100 and 100, 91, 90, both wound the same way.
                const uint16_t a = uint16_t(base + i + j * (kLevel + 1));
                const uint16_t b = uint16_t(a + 1), c = uint16_t(a + kLevel + 1),
                               d = uint16_t(c + 1);
                uint16_t* f = s.faces.data() + faceAt;
                f[0] = a;
                f[1] = c;
                f[2] = d;
                f[3] = d;
                f[4] = b;
                f[5] = a;
                faceAt += 6;
            }
    }
    return vertex;
}

Section& GetSection()
{
    // Built on the first call and kept, so later runs reuse the buffers instead of allocating them
    // again.
    static Section section;
    return section;
}

template <typename Body>
void Measure(benchmark::State& state, const char* scene, Body body)
{
    bench_support::MeasureMedian(state, "section_us", scene, "vertices",
                                 [&]
                                 {
                                     const int made = body(GetSection());
                                     // Keeps the compiler from treating the index writes as
                                     // unused, as nothing here reads them back.
                                     benchmark::DoNotOptimize(GetSection().faces.data());
                                     return made;
                                 });
}

void BM_SharedSection(benchmark::State& state)
{
    Measure(state, "shared", TessellateShared);
}

void BM_PlainSection(benchmark::State& state)
{
    Measure(state, "plain", WritePlain);
}

BENCHMARK(BM_SharedSection);
BENCHMARK(BM_PlainSection);
} // namespace

int main(int argc, char** argv)
{
    if (!bench_support::RunBenchmarks(argc, argv, kTag))
        return 1;
    const bench_support::Figures& figures = bench_support::Recorded();
    const double shared = bench_support::Find(figures, "section_us", "shared");
    const double plain = bench_support::Find(figures, "section_us", "plain");
    // The ratio is shared over plain, so 30 us against 20 us prints 1.500. Missing the target does
    // not change the exit code; only a failed benchmark run does.
    std::printf("\n%s: a %d x %d section at level %d: shared %.1f us (%.0f vertices) against plain "
                "%.1f us (%.0f vertices): ratio %.3f (target at most 2)\n",
                kTag, kSide, kSide, kLevel, shared,
                bench_support::Find(figures, "vertices", "shared"), plain,
                bench_support::Find(figures, "vertices", "plain"), shared / plain);
    return 0;
}
