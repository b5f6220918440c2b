// The patch terrain's debug keys on the generator's sample level, pressed
// on the running application's keyboard (the input manager's watch of it)
// while the engine's debug switch is on: the marked-patch highlight, the
// relight, the preparation's report and profile sections, and the section
// textures saved while O is held.

#include "ai/Cameras.h"
#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "core/Profiler.h"
#include "level/GameLevel.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "terrain/GridStructure.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/support/LogCapture.h"
#include "tests/world/StartedApp.h"
#include "tools/datagen/SampleLevel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
// One load of the level, shared by the suite's tests, each of which leaves
// the level, the keyboard and the debug switch as it found them.
class SamplePatchKeys : public StartedAppFixture
{
protected:
    void WriteData() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
    }
    void SetUp() override
    {
        if (!s_pShared)
        {
            StartedAppFixture::SetUp();
            if (HasFatalFailure())
                return;
            s_pShared = m_pStarted;
            ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
        }
        Adopt(s_pShared);
        m_pLevel = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
        ASSERT_NE(m_pLevel, nullptr);
        m_pLevel->SetSkyInstance(nullptr);
        m_pGrid = m_pLevel->GetPatchGrid();
        ASSERT_NE(m_pGrid, nullptr);
        m_SavedDebugging = GetDebugSwitches().m_bEngineDebugging;
        GetDebugSwitches().m_bEngineDebugging = 1;
        // The frames before settle what moves.
        Frames(3);
    }
    void TearDown() override
    {
        Release();
        GetDebugSwitches().m_bEngineDebugging = m_SavedDebugging;
        StartedAppFixture::TearDown();
    }
    static void TearDownTestSuite() { s_pShared.reset(); }

    // Frames of the level seen from forty-five metres above the middle of
    // the patch terrain, looking straight down. The level draws through its
    // active camera, which may change from frame to frame (a cut scene's
    // goes with it): the view is placed in whichever is active.
    void Frames(int count)
    {
        const CCameraView view =
            CameraLookingDown({150.0f, 50.0f, 45.0f}, float(m_Width) / float(m_Height));
        for (int frame = 0; frame < count; ++frame)
            Frame(33,
                  [&]
                  {
                      auto* camera = dynamic_cast<CGenericCam*>(m_pLevel->GetActiveCamera());
                      ASSERT_NE(camera, nullptr);
                      camera->GetView() = view;
                  });
    }
    std::vector<uint32_t> Picture()
    {
        Frames(2);
        return Pixels();
    }
    // Keys go down on the keyboard, and stay down until released.
    void Press(std::initializer_list<SDL_Scancode> keys)
    {
        for (SDL_Scancode key : keys)
        {
            PushKey(key, true);
            m_Held.push_back(key);
        }
    }
    void Release()
    {
        for (SDL_Scancode key : m_Held)
            PushKey(key, false);
        m_Held.clear();
        if (m_pStarted && m_pLevel)
            Frames(1);
    }
    int32_t BoundSections() const
    {
        int32_t bound = 0;
        for (int32_t i = 0; i < int32_t(m_pGrid->GetNumSections()); ++i)
            bound += m_pGrid->GetSection(i).m_pNode ? 1 : 0;
        return bound;
    }

    static inline std::shared_ptr<StartedGameApp> s_pShared;
    CGameLevel* m_pLevel = nullptr;
    CRenderablePatchGrid* m_pGrid = nullptr;
    uint8_t m_SavedDebugging = 0;
    std::vector<SDL_Scancode> m_Held;
};

int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

// The report line's figures, in order; empty when the log has none.
std::vector<int> ReportFigures(const std::string& log)
{
    const size_t at = log.rfind("PatchPrepareForRender: NumSec ");
    if (at == std::string::npos)
        return {};
    int figures[6] = {};
    if (std::sscanf(log.c_str() + at,
                    "PatchPrepareForRender: NumSec %d, Unused %d, TT %d, BT %d, TA %d, BA %d",
                    &figures[0], &figures[1], &figures[2], &figures[3], &figures[4],
                    &figures[5]) != 6)
        return {};
    return std::vector<int>(std::begin(figures), std::end(figures));
}
} // namespace

// Ctrl+Shift+L tints the marked patches (the locked cells) over the ground,
// orange, or red where a cell is locked for good; once more, and the ground
// shows plain again. A held key toggles once.
TEST_F(SamplePatchKeys, CtrlShiftLHighlightsTheMarkedPatches)
{
    CBaseStructure* structure = m_pGrid->GetGridStructure();
    ASSERT_NE(structure, nullptr);
    const int32_t cells = structure->GetCellCount();
    ASSERT_GT(cells, 0);
    ASSERT_FALSE(m_pGrid->m_bHighlightMarked);
    const std::vector<uint32_t> plain = Picture();
    structure->SetLocksEnabled(true);
    for (int32_t cell = 0; cell < cells; ++cell)
        structure->LockCell(cell);
    m_pGrid->FlagAllRegionsForUpdate();
    EXPECT_EQ(Picture(), plain) << "marks show only with the highlight";

    Press({SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_L});
    Frames(3);
    EXPECT_TRUE(m_pGrid->m_bHighlightMarked) << "toggled once however long it is held";
    Release();
    const std::vector<uint32_t> orange = Picture();
    // Every cell locked for good: the same pixels tinted red.
    for (int32_t cell = 0; cell < cells; ++cell)
        structure->LockCellForGood(cell);
    m_pGrid->FlagAllRegionsForUpdate();
    const std::vector<uint32_t> red = Picture();
    ASSERT_EQ(orange.size(), plain.size());
    ASSERT_EQ(red.size(), plain.size());
    size_t tinted = 0, warmer = 0, redder = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        if (orange[i] == plain[i])
            continue;
        ++tinted;
        const int before = Channel(plain[i], 16) - Channel(plain[i], 0);
        warmer += Channel(orange[i], 16) - Channel(orange[i], 0) > before &&
                          Channel(red[i], 16) - Channel(red[i], 0) > before
                      ? 1
                      : 0;
        redder += Channel(red[i], 8) < Channel(orange[i], 8) ? 1 : 0;
    }
    EXPECT_GT(tinted, plain.size() / 4) << "the patch terrain fills most of the picture";
    EXPECT_EQ(warmer, tinted) << "both tints push the ground towards red";
    EXPECT_GT(redder, tinted * 9 / 10) << "the second mark's tint has less green";

    // Off again after the key's rest: the ground as it was.
    Frames(10);
    Press({SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_L});
    Frames(1);
    Release();
    EXPECT_FALSE(m_pGrid->m_bHighlightMarked);
    structure->SetLocksEnabled(false);
    m_pGrid->FlagAllRegionsForUpdate();
    EXPECT_EQ(Picture(), plain);
}

// Alt+Shift+L lights the whole terrain again from the level's lights as
// they are now and redraws every section; without it the sections keep the
// light they were drawn in.
TEST_F(SamplePatchKeys, AltShiftLRelightsTheWholeTerrain)
{
    CLightManager* lights = m_pLevel->GetLightManager();
    ASSERT_NE(lights, nullptr);
    ASSERT_FALSE(lights->GetLights().empty());
    const std::vector<uint32_t> lit = Picture();
    std::vector<CVector3> colours;
    for (CLight* light : lights->GetLights())
    {
        colours.push_back(light->GetColor());
        light->SetColor(light->GetColor() * 0.25f);
    }
    const std::vector<uint32_t> kept = Picture();
    m_pGrid->SetLightingCurrent(false);

    LogCapture log;
    Press({SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_L});
    Frames(1);
    Release();
    EXPECT_TRUE(m_pGrid->IsLightingCurrent());
    const std::vector<int> report = ReportFigures(log.Text());
    ASSERT_EQ(report.size(), 6u) << log.Text();
    EXPECT_EQ(report[2], BoundSections()) << "every section drawn again";
    const std::vector<uint32_t> dimmed = Picture();
    ASSERT_EQ(dimmed.size(), kept.size());
    size_t changed = 0, darker = 0;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (dimmed[i] == kept[i])
            continue;
        ++changed;
        const auto sum = [](uint32_t p) { return Channel(p, 0) + Channel(p, 8) + Channel(p, 16); };
        darker += sum(dimmed[i]) < sum(kept[i]) ? 1 : 0;
    }
    EXPECT_GT(changed, kept.size() / 4) << "the ground took the dimmed light";
    EXPECT_EQ(darker, changed);

    for (size_t k = 0; k < colours.size(); ++k)
        lights->GetLights()[k]->SetColor(colours[k]);
    Press({SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_L});
    Frames(1);
    Release();
    EXPECT_EQ(Picture(), lit);
}

// A preparation that redraws sections reports them and times its five
// steps.
TEST_F(SamplePatchKeys, APreparationReportsWhatItRebuiltAndTimesItsSteps)
{
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginProfile(kProfilePatches, false);
    LogCapture log;
    m_pGrid->FlagAllRegionsForUpdate();
    Frames(1);
    for (const char* step :
         {"PatchSelect", "PatchUVCoverage", "PatchTextxure", "PatchTesselate", "PatchBuffers"})
    {
        const CProfiler::Section* section = profiler.FindSection(step);
        EXPECT_TRUE(section && !section->m_Samples.empty()) << step;
    }
    profiler.EndProfile(false);
    const std::vector<int> report = ReportFigures(log.Text());
    ASSERT_EQ(report.size(), 6u) << log.Text();
    const int bound = BoundSections();
    EXPECT_EQ(report[0], int(m_pGrid->GetNumSections()));
    EXPECT_EQ(report[1], int(m_pGrid->GetNumSections()) - bound) << "the slots left unbound";
    EXPECT_EQ(report[2], bound);
    // The redrawn sections seen lately include those seen now; nothing kept
    // its slot, so nothing was stitched again.
    int visible = 0;
    for (int32_t i = 0; i < int32_t(m_pGrid->GetNumSections()); ++i)
        visible += m_pGrid->GetSection(i).m_bVisible ? 1 : 0;
    EXPECT_GT(visible, 0);
    EXPECT_GE(report[4], visible);
    EXPECT_LE(report[4], report[2]);
    EXPECT_EQ(report[3], report[2] + report[4]);
    EXPECT_EQ(report[5], 0);
}

// With O held, a preparation that redraws sections saves every section's
// texture as a Targa file in the user's save folder, never among the data.
TEST_F(SamplePatchKeys, OHeldSavesTheSectionTexturesToTheSaveFolder)
{
    std::string folder;
    ASSERT_TRUE(GetSaveFolder(folder));
    const auto saved = [&](int32_t section)
    { return std::filesystem::path(folder) / ("PatchSection" + std::to_string(section) + ".tga"); };
    Press({SDL_SCANCODE_O});
    Frames(2);
    EXPECT_FALSE(std::filesystem::exists(saved(0))) << "nothing was redrawn";
    m_pGrid->FlagAllRegionsForUpdate();
    Frames(1);
    Release();
    for (int32_t i = 0; i < int32_t(m_pGrid->GetNumSections()); ++i)
    {
        SCOPED_TRACE(i);
        std::ifstream file(saved(i), std::ios::binary);
        ASSERT_TRUE(file.good());
        std::vector<unsigned char> header(18);
        file.read(reinterpret_cast<char*>(header.data()), 18);
        const uint32_t size = m_pGrid->GetSection(i).m_TextureSize;
        EXPECT_EQ(header[12] | header[13] << 8, int(size));
        EXPECT_EQ(header[14] | header[15] << 8, int(size));
        std::filesystem::remove(saved(i));
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(WorkingFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind("PatchSection", 0), std::string::npos)
            << entry.path();
}
