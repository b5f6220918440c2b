// The grass window's per-frame update after the camera has moved one
// section (one column of the 8 x 8 sections refilled) against a move of a
// whole window, which refills all 64 sections: the plain way of keeping the
// grass around the camera, doing the same filling for every section. Target:
// the one-section move at most 0.25x the full refill. Sections go to no
// renderer here, so the figures are those of the filling.
#include "terrain/GroundDetail.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "bench/BenchSupport.h"
#include "mesh/Material.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/TerrainTypeGrid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kTag = "bench_GroundDetail";
constexpr uint32_t kSide = 64;        // terrain cells a side, 3 units each
// Must agree with SectionSize in kRecord, which is plain text and does not follow this constant.
// The benchmarks derive their camera steps from it, so a mismatch would move the window by
// something other than whole sections.
constexpr float kSectionSize = 6.0f;  // 8 x 8 sections: a 48-unit window
// Used only in the printed summary. The number of attempts really made is set by the record's
// MaxQuads values, so change both together.
constexpr int kQuadsPerSection = 200; // placement attempts

const char* kRecord = R"(GroundDetailConst =
{
	DetailObjects =
	{
		NumElements = 1
		Elem0 =
		{
			Name = "Grass"
			SourceTexture = "art/grass.tga"
			MinNormalZ = 0.3
			MaxNormalZ = 0.9
		}
	}
	DetailMapping =
	{
		NumElements = 2
		Elem0 =
		{
			Density = 3
			ObjectEntries =
			{
				NumElements = 1
				Elem0 =
				{
					ObjectType = 0
					Percent = 1
					SizeScalar = 1
				}
			}
		}
		Elem1 =
		{
			Density = 1
			ObjectEntries =
			{
				NumElements = 1
				Elem0 =
				{
					ObjectType = 0
					Percent = 1
					SizeScalar = 0.5
				}
			}
		}
	}
	SectionSize = 6
	NumSectionsPerSideHighDetail = 8
	NumSectionsPerSideLowDetail = 8
	MaxQuadsHighDetail = 200
	MaxQuadsLowDetail = 200
	TextureSize = 64
	PackedEntriesX = 1
	PackedEntriesY = 1
}
)";

// The indices double as world x and y, since control points lie one unit apart. Heights stay
// within -1.5 to 1.5, below the camera's 3.
float Height(uint32_t i, uint32_t j)
{
    return 1.5f * std::sin(float(i) * 0.21f) * std::cos(float(j) * 0.17f);
}

struct Scene
{
    Scene()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaro-grass-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable buffer. If it fails, m_Folder
        // stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data()))
            m_Folder = pattern;

        std::vector<CVector3> points;
        // Three control points per cell plus the closing edge: 3 * 64 + 1 = 193 a side, x running
        // fastest. SetFromControlPoints gets a bare pointer and the cell counts, so the vector
        // must hold exactly this layout.
        for (uint32_t j = 0; j <= 3 * kSide; ++j)
            for (uint32_t i = 0; i <= 3 * kSide; ++i)
                points.push_back({float(i), float(j), Height(i, j)});
        static_cast<CGridStructureBase*>(m_Terrain.GetGridStructure())
            ->SetFromControlPoints(points.data(), kSide, kSide);
        m_Terrain.RebuildTree();
        m_Terrain.SetDirectGrid(true);
        m_Terrain.SetMapping(0.0f, 0.0f, 1.0f / 3.0f, 0.0f, 0.0f, 1.0f / 3.0f);

        m_Types.Resize(int32_t(kSide), int32_t(kSide));
        // The bounds are read from the terrain's root, so the terrain has to be set up before
        // this.
        m_Types.SetBounds(m_Terrain.GetRoot()->GetBox());
        // Alternates types 0 and 1 in blocks of 5 x 7 cells: (4, 0) gives 0, (5, 0) gives 1 and
        // (5, 7) gives (1 + 1) % 2 = 0.
        for (int32_t y = 0; y < int32_t(kSide); ++y)
            for (int32_t x = 0; x < int32_t(kSide); ++x)
                m_Types.SetSquareType(x, y, uint8_t((x / 5 + y / 7) % 2), false, false);

        std::vector<uint32_t> pixels(32 * 32, 0xFF30A030u);
        auto* art = new CMaterial;
        art->InitFromPixels(pixels.data(), 4, 32, 32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                            "art/grass.tga");
        m_DataSet.AddObject(art, false);
        // The name has to match SourceTexture in kRecord.
        m_DataSet.RegisterReferenceName(art, "art/grass.tga");

        m_Params.RegisterBasicTypes();
        CMultiParamDef* def = GetGroundDetailConstDef(m_Params);
        void* value = m_Params.ParseParameterText(def, kRecord, false);
        const std::string name = (m_Folder / "Meadow.ini").string();
        m_Grass = std::make_unique<CGroundDetail>(*def, value, nullptr, name.c_str());
        // Fills the window once here, so that the first timed move does not pay for the initial
        // fill.
        Prepare(0);
    }
    ~Scene()
    {
        // Members are destroyed only after this body has run, so without the reset the grass would
        // outlive its folder.
        m_Grass.reset();
        std::error_code error;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, error);
    }

    // The camera `step` units along x from the terrain's middle.
    size_t Prepare(float step)
    {
        // The terrain is 3 * 64 = 192 units wide, so its middle is at 96.
        const float middle = 1.5f * float(kSide);
        m_Grass->PrepareForRender(nullptr, {middle + step, middle, 3.0f}, nullptr, m_Terrain,
                                  &m_Types);
        return m_Grass->GetRefilledSections().size();
    }

    std::filesystem::path m_Folder;
    CSourceDataSet m_DataSet;
    CParamManager m_Params;
    CPatchGroup m_Terrain;
    CTerrainTypeGrid m_Types;
    std::unique_ptr<CGroundDetail> m_Grass;
};

Scene& GetScene()
{
    // Built on the first call, which Measure makes before its timed loop, and then shared by both
    // benchmarks.
    static Scene scene;
    return scene;
}

// Each iteration moves the camera to and fro by `step`, timing one prepare.
void Measure(benchmark::State& state, const char* scene, float step)
{
    Scene& s = GetScene();
    std::vector<double> times;
    size_t refilled = 0;
    bool away = false;
    for (auto _ : state)
    {
        // The first iteration goes out and the next comes back, so every timed prepare covers the
        // same distance.
        away = !away;
        const auto start = std::chrono::steady_clock::now();
        refilled = s.Prepare(away ? step : 0.0f);
        times.push_back(bench_support::Seconds(std::chrono::steady_clock::now() - start));
    }
    // An odd number of iterations ends away from the middle. Left there after a 6-unit run, the
    // camera's first whole-window move would be 42 units instead of 48.
    s.Prepare(0.0f);
    const double median = bench_support::Median(times) * 1e6;
    bench_support::Record("prepare_us", scene, median);
    bench_support::Record("refilled", scene, double(refilled));
    state.counters["prepare_us"] = median;
}

void BM_OneSectionMove(benchmark::State& state)
{
    Measure(state, "one_section", kSectionSize);
}

void BM_WholeWindowRefill(benchmark::State& state)
{
    // 6 * 8 = 48 units is the full window width, so the old and new windows share no section.
    Measure(state, "whole_window", kSectionSize * 8.0f);
}

BENCHMARK(BM_OneSectionMove);
BENCHMARK(BM_WholeWindowRefill);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_support::PrintFigures(kTag);
    const bench_support::Figures& f = bench_support::Recorded();
    const double one = bench_support::Find(f, "prepare_us", "one_section");
    const double all = bench_support::Find(f, "prepare_us", "whole_window");
    // A whole-window time of zero prints a ratio of 0 instead of dividing by it.
    std::printf("\n%s: prepare after a one-section move %.1f us (%.0f sections refilled) against a "
                "whole-window refill %.1f us (%.0f sections, %d attempts each): %.3fx (target at "
                "most 0.25x)\n",
                kTag, one, bench_support::Find(f, "refilled", "one_section"), all,
                bench_support::Find(f, "refilled", "whole_window"), kQuadsPerSection,
                all > 0.0 ? one / all : 0.0);
    return 0;
}
