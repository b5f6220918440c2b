// The patch texture composer's quads for one patch of 8 x 8 squares with
// four ground types (classification, seeded picks and coordinates; quads
// counted, not drawn) against a plain loop that emits one full-square quad
// per square and ground type present around it, in the same run (target:
// at most 3x the plain loop).
#include "bench/BenchSupport.h"
#include "bench/TerrainBench.h"
#include "mesh/Material.h"
#include "render/RasterizerInterface.h"
#include "terrain/PatchSquare.h"
#include "terrain/PatchTextureSet.h"
#include "terrain/TerrainTypeGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Builds one small terrain scene and times two ways of turning it into quads: the grid's
// BuildPatchQuads and a direct loop over the squares. Both benchmarks take the same Scene from
// GetScene and go through Measure, which files their time and quad count under the names
// "composer" and "plain". main runs them first and then looks the figures up by those names, so
// the strings in both places have to agree.
constexpr const char* kTag = "bench_PatchComposer";
constexpr uint32_t kSide = 8;
constexpr int kTypes = 4;

// Sets only the texture and its rectangle; other fields, such as the weight, keep their defaults
// unless the caller changes them.
CPatchTextureEntry Entry(CMaterial* texture, float u0, float v0, float u1, float v1)
{
    CPatchTextureEntry e;
    e.m_Texture = texture;
    e.m_U0 = u0, e.m_V0 = v0, e.m_U1 = u1, e.m_V1 = v1;
    return e;
}

struct Scene
{
    Scene()
    {
        m_Group = bench_support::MakeFlatPatchTerrain(kSide);

        for (int t = 0; t < kTypes; ++t)
        {
            auto set = std::make_unique<CPatchTextureSet>();
            set->m_Index = uint32_t(t);
            // Both point at a member of this Scene, so the Scene must not be moved. GetScene keeps
            // it as a static for that long.
            set->m_GroundAtlas = set->m_BlendAtlas = &m_Atlas;
            set->m_RotateGroundTextures = t % 2 == 1;
            // Two entries leave a choice to be made for the ground, while each blend list below
            // has just one candidate.
            set->m_GroundTextures = {Entry(&m_Atlas, 0.0f, 0.0f, 0.5f, 1.0f),
                                     Entry(&m_Atlas, 0.5f, 0.0f, 1.0f, 1.0f)};
            set->m_GroundTextures[0].m_Weight = 0.5f;
            set->m_FullMasks = {Entry(&m_Atlas, 0.0f, 0.0f, 0.25f, 0.25f)};
            set->m_CornerBlends = {Entry(&m_Atlas, 0.25f, 0.0f, 0.5f, 0.25f)};
            set->m_InvCornerBlends = {Entry(&m_Atlas, 0.5f, 0.0f, 0.75f, 0.25f)};
            set->m_EdgeBlends = {Entry(&m_Atlas, 0.75f, 0.0f, 1.0f, 0.25f)};
            set->m_DoubleCornerBlends = {Entry(&m_Atlas, 0.0f, 0.25f, 0.25f, 0.5f)};
            set->m_DoubleInvCornerBlends = {Entry(&m_Atlas, 0.25f, 0.25f, 0.5f, 0.5f)};
            // Ownership passes to the grid, so set is empty from here on.
            m_Grid.AddTextureSet(std::move(set));
        }
        // The grid needs its size before squares are written. As an example of the pattern, square
        // (5, 2) gets 2 * 3 + 0 + 10 % 3 = 7, and 7 % 4 makes it type 3.
        m_Grid.Resize(int32_t(kSide), int32_t(kSide));
        // Patches of ground in a pattern that gives every blend kind.
        for (int32_t y = 0; y < int32_t(kSide); ++y)
            for (int32_t x = 0; x < int32_t(kSide); ++x)
                m_Grid.SetSquareType(x, y, uint8_t(((x / 2) * 3 + (y / 3) + (x * y) % 3) % kTypes),
                                     false, false);
        // The one patch takes in every square of the group. The leaves are plain pointers, so
        // m_Group has to outlive their use.
        for (int32_t i = 0; i < m_Group->GetSquareCount(); ++i)
            m_Patch.m_Leaves.push_back(m_Group->GetSquare(i));
        m_Switches.m_bLatticeColoursOff = true;
    }

    // Declared before m_Grid and so destroyed after it, since the grid's texture sets hold its
    // address.
    CMaterial m_Atlas;
    std::unique_ptr<CPatchGroup> m_Group;
    CTerrainTypeGrid m_Grid;
    CTerrainPatch m_Patch;
    CPatchTerrainSwitches m_Switches;
};

// Built on the first call, which both benchmarks make before measuring, so setup stays out of the
// timings.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// The body does one full build and returns its number of quads, which is recorded next to the
// median time.
template <typename Body>
void Measure(benchmark::State& state, const char* scene, Body body)
{
    bench_support::MeasureMedian(state, "patch_us", scene, "quads", body);
}

void BM_ComposerQuads(benchmark::State& state)
{
    Scene& s = GetScene();
    // Kept outside the measured body, so that their storage can carry over from one call to the
    // next.
    std::vector<CPatchLayerQuads> layers;
    CPatchQuadList quads;
    Measure(state, "composer",
            [&]
            {
                s.m_Grid.BuildPatchQuads(*s.m_Group, s.m_Switches, s.m_Patch, layers, quads);
                return quads.size() / 4;
            });
}

// One full-square quad per square and type present around it, corners from
// the square's cell.
void BM_PlainQuads(benchmark::State& state)
{
    Scene& s = GetScene();
    CBaseStructure& grid = *s.m_Group->GetGridStructure();
    std::vector<CQuadVertex> quads;
    Measure(state, "plain",
            [&]
            {
                // Clearing keeps the capacity, so later calls need not allocate again.
                quads.clear();
                for (CPatchSquare* leaf : s.m_Patch.m_Leaves)
                {
                    int32_t x = 0, y = 0;
                    grid.GetCellCoordinates(leaf->m_CellIndex, x, y);
                    const CPatchCellEntry* cell = grid.GetCell(leaf->m_CellIndex);
                    if (!cell)
                        continue;
                    // One bit per ground type found in the 3 x 3 block around the square, itself
                    // included, with cells beyond the border left out. Types 0, 2 and 3 give
                    // binary 1101, hence three quads; a type seen several times still gives one.
                    uint32_t present = 0;
                    for (int32_t ny = y - 1; ny <= y + 1; ++ny)
                        for (int32_t nx = x - 1; nx <= x + 1; ++nx)
                            if (nx >= 0 && ny >= 0 && nx < int32_t(kSide) && ny < int32_t(kSide))
                                present |= 1u << s.m_Grid.GetType(nx, ny);
                    // The cell's 16 points form a 4 x 4 net, so these are its four corners, taken
                    // around the edge.
                    const CVector3* corners[4] = {&cell->m_Points[0], &cell->m_Points[3],
                                                  &cell->m_Points[15], &cell->m_Points[12]};
                    for (int t = 0; t < kTypes; ++t)
                        if (present & (1u << t))
                            for (int k = 0; k < 4; ++k)
                                quads.push_back({corners[k]->x, corners[k]->y, corners[k]->z,
                                                 0xFF808080u, float(k & 1), float(k >> 1),
                                                 float(k & 1), float(k >> 1)});
                }
                // Four vertices make a quad. With 64 squares and four types the count cannot pass
                // 256.
                return quads.size() / 4;
            });
}

BENCHMARK(BM_ComposerQuads);
BENCHMARK(BM_PlainQuads);
} // namespace

int main(int argc, char** argv)
{
    // Leaves before any lookup if the run failed, as the figures below come from it.
    if (!bench_support::RunBenchmarks(argc, argv, kTag))
        return 1;
    const bench_support::Figures& f = bench_support::Recorded();
    const double composer = bench_support::Find(f, "patch_us", "composer");
    const double plain = bench_support::Find(f, "patch_us", "plain");
    const double composerQuads = bench_support::Find(f, "quads", "composer");
    const double plainQuads = bench_support::Find(f, "quads", "plain");
    // Two ratios, because the sides emit different numbers of quads. If the composer took 30 us
    // for 300 quads and the plain loop 10 us for 200, this prints 3.00x overall and 2.00x per
    // quad. The floor of 1 avoids dividing by a count of zero.
    std::printf("\n%s: %u x %u squares, %d ground types: composer %.1f us (%.0f quads) against "
                "the plain loop %.1f us (%.0f quads): %.2fx (target at most 3x); per quad %.2fx\n",
                kTag, kSide, kSide, kTypes, composer, composerQuads, plain, plainQuads,
                composer / plain,
                (composer / std::max(composerQuads, 1.0)) / (plain / std::max(plainQuads, 1.0)));
    // The target is only printed; missing it does not change the exit code.
    return 0;
}
