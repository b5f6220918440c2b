/*
 * Runs the real game inside a test process: it starts the application on a data folder, steps it
 * frame by frame on a clock the driver owns, feeds it made-up SDL input and reads back layers,
 * elements, pictures and log lines. Start changes process-wide state (current folder, platform
 * clock, application pointer) and Stop puts it back, so the two belong in pairs. Input methods
 * push events and then run a frame, because the queue is handled inside RunFrame. Elements are
 * searched in a layer's UI managers, then located by their hit test or by comparing pictures.
 * Taking a picture runs a frame too, so it moves the game on.
 */
#include "tests/game/GameDriver.h"
#include "core/InputHost.h"
#include "core/InputMan.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "game/screens/FairpickScreen.h"
#include "mesh/MeshInstance.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "render/D3DRasterizer.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ElementPicker.h"
#include "tools/datagen/DataGen.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIManager.h"
#include "ui/BaseUIContainer.h"
#include "world/3DUIActionLayer.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support
{
namespace
{
// The sizes are compared first because this form of std::equal reads as many characters of b as a
// has.
bool SameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          // The cast matters: tolower is undefined for negative values, and a
                          // plain char above 127 may be negative.
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

// Changes its own copy, so callers keep the original spelling for copying files or reporting
// lines.
std::string LowerText(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The folder the program started in, taken before any test moves it.
const fs::path g_StartFolder = fs::current_path();

// After construction either m_Root names a usable folder or m_Error says why there is none.
struct CGeneratedSet
{
    CGeneratedSet()
    {
        // The build makes the set once beside the programs; a copy of it
        // spares every test program the generator's run. Without it (a
        // build without the data target) the set is made here.
        const fs::path built = CGameDriver::BuiltDataSet();
        // Passing an error code makes copy_file report failure through its result instead of
        // throwing out of the constructor.
        std::error_code copied;
        // The steps stop at the first failure and fall through to the generator, which writes into
        // the same folder. The stamp is left out because it is what BuiltDataSet looks for, not
        // data for the game.
        if (!built.empty() &&
            CGameDriver::CopyDataSet(built / "data", m_Dir.Path() / "data",
                                     {CGameDriver::kBuiltDataStamp}) &&
            // The launcher's settings sit beside the data folder.
            fs::copy_file(built / "Updater.ini", m_Dir.Path() / "Updater.ini", copied))
        {
            m_Root = m_Dir.Path();
            return;
        }
        std::string error;
        if (datagen::Generate(m_Dir.Path().string(), error))
            m_Root = m_Dir.Path();
        else
            m_Error = error.empty() ? "the generator failed" : error;
    }
    // The object sits in a static set, so the folder's owner lives until the program ends, across
    // all the tests in it.
    TempDir m_Dir;
    // Stays empty on failure, which is what Start tests for.
    fs::path m_Root;
    std::string m_Error;
};

// The set is made on the first call and shared afterwards, so a program that never asks for it
// pays nothing.
CGeneratedSet& GetGeneratedSet()
{
    static CGeneratedSet set;
    return set;
}

// A file name made of the text's letters, digits and a few marks.
std::string FileSafe(const std::string& text)
{
    // One character in gives one character out: "Pie/a b" becomes "Pie_a_b". Path separators are
    // replaced too, so a name cannot lead into another folder.
    std::string out;
    for (char c : text)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'
                   ? c
                   : '_';
    return out;
}
} // namespace

// Types count from 1 and the table from 0, so 1 gives CPieScreen and 20 gives CMoneyMarketScreen;
// 0, 21 or a negative type gives an empty string. The order of the table is the mapping and must
// not be rearranged.
std::string GameScreenClass(int32_t type)
{
    static const char* const kScreens[20] = {"CPieScreen",           "CFollowTheLeaderScreen",
                                             "CTryingTimesScreen",   "CDroppingDollarsScreen",
                                             "CKeyToSuccessScreen",  "CPerfectPathScreen",
                                             "CLuckyShuffleScreen",  "CGrassScreen",
                                             "CLastManScreen",       "CBankerSquareScreen",
                                             "CHighLowScreen",       "CAtoZScreen",
                                             "CWeightAndSeeScreen",  "CRollquistScreen",
                                             "CTrailScreen",         "CHuntingScreen",
                                             "CCrossConnectScreen",  "CMovingForwardScreen",
                                             "CPyramidSchemeScreen", "CMoneyMarketScreen"};
    return type >= 1 && type <= 20 ? kScreens[type - 1] : "";
}

// The name comes from the object's run-time type, not from the base class of the reference. If
// demangling fails the mangled name is returned, so the result is still usable in a message.
std::string LayerClassName(CGameActionLayer& layer)
{
    const char* mangled = typeid(layer).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it has to be released with free and not
    // delete.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : mangled;
    const std::string anonymous = "(anonymous namespace)::";
    // The marker can occur more than once, in nested scopes or template arguments, so the search
    // repeats until none is left. "(anonymous namespace)::CFoo" ends as "CFoo".
    for (size_t at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous))
        name.erase(at, anonymous.size());
    return name;
}

// An empty path means there is no built set: either the build did not define the folder or the
// stamp is not there.
fs::path CGameDriver::BuiltDataSet()
{
#ifdef TESSARO_BUILT_DATA_SET
    const fs::path built = TESSARO_BUILT_DATA_SET;
    // With an error code a folder that cannot be read counts as absent instead of throwing.
    std::error_code missing;
    if (fs::exists(built / "data" / kBuiltDataStamp, missing))
        return built;
#endif
    return {};
}

// The first call may copy or generate the whole set and so take a while. The reference stays valid
// because the set is static; an empty path means failure, explained by GeneratedDataError.
const fs::path& CGameDriver::GeneratedData()
{
    return GetGeneratedSet().m_Root;
}

const std::string& CGameDriver::GeneratedDataError()
{
    return GetGeneratedSet().m_Error;
}

// Entries of leaveOut are paths relative to the source, compared without regard to case and with
// forward slashes. The match is on the whole relative path, so naming a folder does not leave out
// the files below it. On failure the files copied so far stay where they are.
bool CGameDriver::CopyDataSet(const fs::path& from, const fs::path& to,
                              const std::vector<std::string>& leaveOut)
{
    std::vector<std::string> left;
    for (const std::string& path : leaveOut)
        left.push_back(LowerText(fs::path(path).generic_string()));
    // If the source cannot be opened the iterator starts at its end, the loop does not run, and
    // the last line reports the error kept here.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(from, error))
    {
        // The iterator's paths start with from itself: the path below it
        // is read off the text, without fs::relative's resolving every
        // component of both paths on the disk (most of a copy's time).
        const fs::path relative = entry.path().lexically_relative(from);
        if (std::find(left.begin(), left.end(), LowerText(relative.generic_string())) != left.end())
            continue;
        if (entry.is_directory())
            fs::create_directories(to / relative, error);
        else if (entry.is_regular_file())
        {
            // A folder that could not be made shows up as a failure of the copy below, which sets
            // the code afresh.
            fs::create_directories((to / relative).parent_path(), error);
            fs::copy_file(entry.path(), to / relative, fs::copy_options::overwrite_existing, error);
            // The times come along, as an installer keeps them: the game
            // reads a converted form only while its source is older.
            if (!error)
                fs::last_write_time(to / relative, entry.last_write_time(error), error);
        }
        if (error)
            return false;
    }
    return !error;
}

// The variable must be exactly "1"; unset or any other value leaves undrawn frames undrawn.
CGameDriver::CGameDriver()
{
    const char* every = std::getenv("TESSARO_TEST_DRAW_EVERY_FRAME");
    m_bDrawEveryFrame = every && std::string(every) == "1";
}

// A test that returns early on a failed check still gets its folder and clock put back.
CGameDriver::~CGameDriver()
{
    Stop();
}

::testing::AssertionResult CGameDriver::Start(const fs::path& dataRoot, uint32_t seed)
{
    // A second start would overwrite the application pointer and the remembered folder, so the
    // caller must Stop first.
    if (m_pApp)
        return ::testing::AssertionFailure() << "the game is already running";
    // Tests that pass no folder share one generated set within the process, so what a game writes
    // there is seen by the next.
    const fs::path root = dataRoot.empty() ? GeneratedData() : dataRoot;
    if (root.empty())
        return ::testing::AssertionFailure()
               << "the data set could not be generated: " << GeneratedDataError();

    // A Quit or an input event left by an earlier test would reach this game.
    platform::WindowMessage stale;
    while (platform::PeekMessage(stale, nullptr))
    {
    }
    DrainSdlEvents();

    m_StoppedLog.clear();
    // Captures nest: one made while an earlier one still stood would hand
    // the earlier back on its end.
    m_pLog.reset();
    m_pLog = std::make_unique<LogCapture>();
    // Remembered before the change below, since the current folder belongs to the whole process
    // and Stop has to return to it.
    m_PreviousFolder = fs::current_path();
    fs::current_path(root);
    // Installed before the application exists, so that its construction and start-up already run
    // on the driver's time.
    platform::SetClock(&m_Clock);
    m_pApp = new CWinGameApp();
    SetWinGameApp(m_pApp);
    // The settings have to exist before one of them is changed, and the full-screen flag has to be
    // cleared before the window is made.
    m_pApp->CreateSettings();
    // A window: the offscreen driver has no display modes to switch to.
    GetAppSettings()->m_RenderOptions.m_bFullScreen = 0;
    if (!m_pApp->RegisterWindowClass() || !m_pApp->CreateMainWindow(true))
    {
        // Stop copes with a half-started game and clears m_pApp, so another Start can follow a
        // failed one.
        Stop();
        return ::testing::AssertionFailure() << "the game window could not be made";
    }
    // What the window's creation queued is handled before start-up, as the
    // message loop does.
    PumpWindow();
    if (!m_pApp->Initialize())
    {
        Stop();
        return ::testing::AssertionFailure() << "the game did not start";
    }
    // Seeding comes after Initialize, so random numbers drawn during start-up do not shift the
    // sequence the first frame sees.
    EngineSrand(seed);
    m_Frames = 0;
    // Stands in for a screen name in WaitForLayer's message until a first screen has been reached.
    m_LastScreen = "the start";
    m_SavedFrame.clear();
    return ::testing::AssertionSuccess();
}

// Does nothing when no game is running, so calling it twice, or again from the destructor, is
// harmless.
void CGameDriver::Stop()
{
    if (!m_pApp)
        return;
    // Quit runs while the application pointer and the test clock are still in place, for shut-down
    // code that asks for them.
    m_pApp->Quit();
    SetWinGameApp(nullptr);
    delete m_pApp;
    m_pApp = nullptr;
    // m_Clock is a member of this driver, so the platform must not hold its address once the
    // driver is gone.
    platform::SetClock(nullptr);
    DrainSdlEvents();
    platform::WindowMessage stale;
    while (platform::PeekMessage(stale, nullptr))
    {
    }
    if (!m_PreviousFolder.empty())
        fs::current_path(m_PreviousFolder);
    m_PreviousFolder.clear();
    // The lines are copied before the capture ends, so that GetLogLines still answers after the
    // game has stopped.
    if (m_pLog)
        m_StoppedLog = m_pLog->Lines();
    m_pLog.reset();
}

// Live lines while the game runs, the copy kept by Stop afterwards; the next Start empties that
// copy.
std::vector<std::string> CGameDriver::GetLogLines() const
{
    return m_pLog ? m_pLog->Lines() : m_StoppedLog;
}

// Messages are dispatched until none is left, so those posted by a handler on the way are handled
// in the same call.
void CGameDriver::PumpWindow()
{
    platform::PumpEvents();
    platform::WindowMessage message;
    while (platform::PeekMessage(message, nullptr))
        platform::DispatchMessage(message);
}

// Returns 0 without a window. Mouse events carry this id to say which window they belong to.
uint32_t CGameDriver::GetWindowId() const
{
    if (!m_pApp || !m_pApp->GetWindow())
        return 0;
    return SDL_GetWindowID(static_cast<SDL_Window*>(m_pApp->GetWindow()->GetNativeHandle()));
}

// Game time moves by kFrameMs a call however long the call really takes, so ten frames are ten
// times kFrameMs on any machine. False means there was no game to run, or that it ended during
// this frame.
bool CGameDriver::RunFrame(bool draw)
{
    if (!m_pApp || !GetAppWorld())
        return false;
    // Input goes in before the clock and the game move, so an event pushed just before the call
    // takes effect in this frame.
    PumpWindow();
    m_Clock.Advance(kFrameMs);
    ++m_Frames;
    draw = draw || m_bDrawEveryFrame;
    m_DrawnFrames += draw ? 1 : 0;
    // The frame runs whole, its drawing code included (movies and the like
    // move on as they are drawn); only the rasterizing and the present are
    // left out of the frames no check reads.
    platform::CGfxDevice* device = nullptr;
    if (CD3DRasterizer* rasterizer = GetD3DRasterizer())
        device = rasterizer->GetGfxDevice();
    if (device)
        device->SetDrawsDiscarded(!draw);
    // The world is asked for again because the frame itself may have taken it down.
    const bool running = m_pApp->RunFrame() != 0 && GetAppWorld() != nullptr;
    // The device may have been made again during the frame.
    if (CD3DRasterizer* rasterizer = GetD3DRasterizer())
        if (platform::CGfxDevice* now = rasterizer->GetGfxDevice())
            now->SetDrawsDiscarded(false);
    return running;
}

bool CGameDriver::Frame()
{
    return RunFrame(false);
}

bool CGameDriver::DrawFrame()
{
    return RunFrame(true);
}

// Stops at the first frame that fails. A count of zero or less runs nothing and returns true.
bool CGameDriver::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
        if (!Frame())
            return false;
    return true;
}

CGameActionLayer* CGameDriver::GetTopLayer() const
{
    CGameWorld* world = GetAppWorld();
    if (!world)
        return nullptr;
    // Counting down from the size and using i - 1 keeps the unsigned index from wrapping below
    // zero on an empty stack.
    for (size_t i = world->GetLayerCount(); i > 0; --i)
    {
        CGameActionLayer* layer = world->GetLayer(i - 1);
        // A layer on its way out is still in the stack, so it is passed over in favour of the one
        // below.
        if (layer && !layer->IsMarkedForRemoval())
            return layer;
    }
    return nullptr;
}

std::string CGameDriver::GetTopLayerName() const
{
    CGameActionLayer* top = GetTopLayer();
    return top ? LayerClassName(*top) : std::string("<empty stack>");
}

// Accepts either the class name or the name the layer gives itself, both without regard to case:
// "cpiescreen" matches a CPieScreen. The layer's own name may be null.
bool CGameDriver::LayerIsNamed(CGameActionLayer& layer, const std::string& name)
{
    if (SameNoCase(LayerClassName(layer), name))
        return true;
    const char* own = layer.GetName();
    return own && SameNoCase(own, name);
}

::testing::AssertionResult CGameDriver::WaitForLayer(const std::string& name, int frameBudget)
{
    // m_Frames runs on through the whole game, so the difference from here is what this wait used.
    const int start = m_Frames;
    auto onTop = [&]
    {
        // The top layer is looked up at each check, since a frame may have changed the stack.
        CGameActionLayer* top = GetTopLayer();
        return top && LayerIsNamed(*top, name);
    };
    if (WaitUntil(onTop, frameBudget))
    {
        // It has drawn once before anyone clicks it (a screen that hands
        // over at once may be gone by then: it did appear).
        DrawFrame();
        m_LastScreen = name;
        return ::testing::AssertionSuccess();
    }
    // The message is put together before SaveFrame, which runs one more frame and could change
    // both the top layer and the count.
    const std::string message = "screen " + name + " did not appear after " + m_LastScreen +
                                "; top of stack: " + GetTopLayerName() + ", " +
                                std::to_string(m_Frames - start) + " frames";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // With a test running its suite and name go into the file name, so tests waiting for the same
    // screen do not overwrite each other's pictures.
    std::string shot = "frame-" + name;
    if (test)
        shot = std::string(test->test_suite_name()) + "." + test->name() + "-" + name;
    const fs::path saved = SaveFrame(shot);
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << message;
    if (!saved.empty())
        failure << " (frame saved as " << saved.string() << ")";
    return failure;
}

// No layer given means the top one. The result is null when the stack is empty or the layer is not
// a C3DUIActionLayer, as the cast passes null through.
C3DUIManager* CGameDriver::GetUIManager(CGameActionLayer* layer) const
{
    if (!layer)
        layer = GetTopLayer();
    auto* ui = dynamic_cast<C3DUIActionLayer*>(layer);
    return ui ? ui->Get3DUIManager() : nullptr;
}

// The layer's own manager comes first, so FindElement prefers its elements when the common ones
// hold the same name.
std::vector<C3DUIManager*> CGameDriver::GetUIManagers(CGameActionLayer* layer) const
{
    if (!layer)
        layer = GetTopLayer();
    std::vector<C3DUIManager*> managers;
    if (C3DUIManager* own = GetUIManager(layer))
        managers.push_back(own);
    // An in-game screen draws the side panel's common elements over its board.
    if (auto* screen = dynamic_cast<CFairpickScreen*>(layer))
        if (C3DUIManager* common = screen->GetCommonElements())
            managers.push_back(common);
    return managers;
}

// An empty group searches the whole of each manager in turn; otherwise the search is confined to
// what lies below the group.
C3DUIElement* CGameDriver::FindElement(const std::string& group, const std::string& name,
                                       CGameActionLayer* layer) const
{
    for (C3DUIManager* manager : GetUIManagers(layer))
    {
        const CBaseUIContainer* within = manager;
        if (!group.empty())
        {
            C3DUIElement* holder = manager->FindElementByNameAnyDepth(group.c_str());
            within = dynamic_cast<CBaseUIContainer*>(holder);
            // A group that is absent here, or whose name belongs to something that is not a
            // container, may still be found in the next manager.
            if (!within)
                continue;
        }
        if (C3DUIElement* element = within->FindElementByNameAnyDepth(name.c_str()))
            return element;
    }
    return nullptr;
}

bool CGameDriver::FindElementCentre(C3DUIElement& element, int32_t& x, int32_t& y)
{
    return ScanElementCentre(element, x, y, false);
}

// The centre is the mean of the grid points the element answers for: hits at x 12, 20 and 28 give
// 60 / 3 = 20. With everyPoint the picker's shortcut is bypassed and the element is asked at each
// grid point, which should give the same centre.
bool CGameDriver::ScanElementCentre(C3DUIElement& element, int32_t& x, int32_t& y, bool everyPoint)
{
    CGameWorld* world = GetAppWorld();
    if (!world)
        return false;
    const int width = world->GetScreenWidth();
    const int height = world->GetScreenHeight();
    // Where the element's pick cannot answer it is not asked: the points
    // that answer, so the centre, are those of the whole grid.
    CElementPicker picker(element);
    // A coarse grid first; a small element may fall between its points.
    for (int step : {8, 2})
    {
        int64_t sumX = 0;
        int64_t sumY = 0;
        int64_t hits = 0;
        // Points start half a step in: 4, 12, 20 for the coarse grid and 1, 3, 5 for the fine one.
        for (int py = step / 2; py < height; py += step)
            for (int px = step / 2; px < width; px += step)
                if ((everyPoint || picker.MayAnswer(px, py)) && element.IsPointOverYou(px, py))
                {
                    sumX += px;
                    sumY += py;
                    ++hits;
                }
        // A single coarse hit settles the matter; the fine grid, with sixteen times the points, is
        // tried when there was none.
        if (hits > 0)
        {
            x = int32_t(sumX / hits);
            y = int32_t(sumY / hits);
            return true;
        }
    }
    return false;
}

::testing::AssertionResult CGameDriver::Click(const std::string& group, const std::string& name,
                                              CGameActionLayer* layer)
{
    // The layer is settled once, so that the lookups and the failure messages speak of the same
    // screen.
    if (!layer)
        layer = GetTopLayer();
    const std::string screen = layer ? LayerClassName(*layer) : std::string("<empty stack>");
    const std::vector<C3DUIManager*> managers = GetUIManagers(layer);
    if (managers.empty())
        return ::testing::AssertionFailure()
               << (group.empty() ? "element " + name : "group " + group)
               << " is missing from screen " << screen << ", which has no 3D UI";
    // The group is checked apart from the element, so a failure tells which of the two is missing.
    // An empty group counts as found.
    bool groupFound = group.empty();
    for (C3DUIManager* manager : managers)
        groupFound = groupFound || manager->FindElementByNameAnyDepth(group.c_str());
    if (!groupFound)
        return ::testing::AssertionFailure()
               << "group " << group << " is missing from screen " << screen;
    C3DUIElement* element = FindElement(group, name, layer);
    if (!element)
        return ::testing::AssertionFailure()
               << "element " << name << " of " << (group.empty() ? screen : group)
               << " is missing from screen " << screen;
    int32_t x = 0;
    int32_t y = 0;
    if (!FindElementCentre(*element, x, y))
        return ::testing::AssertionFailure()
               << "element " << name << " of " << (group.empty() ? screen : group)
               << " shows nowhere on screen " << screen;
    // Success means the click was sent to a spot the element answers for, not that the game
    // reacted to it.
    ClickPoint(x, y);
    return ::testing::AssertionSuccess();
}

namespace
{
// The visibility of a node and its subtree, to be put back as it was.
void SaveVisibility(CMeshInstance* node, std::vector<std::pair<CMeshInstance*, bool>>& saved)
{
    // Each node's own flag is recorded, because some children may have been hidden already and
    // must stay so afterwards.
    saved.emplace_back(node, node->IsVisible());
    for (const CMeshInstance::ChildEntry& child : node->m_Children)
        if (child.m_pInstance)
            SaveVisibility(child.m_pInstance, saved);
}

// Two colours a viewer tells apart.
bool ColoursDiffer(uint32_t a, uint32_t b)
{
    // Compares the three low bytes and takes the largest gap; the top byte is ignored. A channel
    // going from 100 to 124 still counts as the same colour, 100 to 125 does not.
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most > 24;
}
} // namespace

// Finds where an element can really be seen, by taking a picture with it, one with it hidden and
// one with it shown again. Parts covered by something else do not count, since hiding the element
// changes nothing there. The element must have a mesh instance.
bool CGameDriver::FindDrawnPiece(C3DUIElement& element, CDrawnPiece& piece)
{
    piece = CDrawnPiece{};
    CGameWorld* world = GetAppWorld();
    CMeshInstance* node = element.GetMeshInstance();
    if (!world || !node)
        return false;
    // The pointer is parked near the corner so that a hover effect on the element does not enter
    // the pictures.
    MoveMouse(2, 2);
    // A piece that is still coming in (fading, sliding) differs from frame
    // to frame and is not taken: it is looked at again a little later.
    for (int look = 0; look < 4 && piece.pixels == 0; ++look)
    {
        // Up to four looks are taken, so at most three such waits, 45 frames in all.
        if (look > 0)
            RunFrames(15);
        const CFramePicture with = CaptureFrame();
        std::vector<std::pair<CMeshInstance*, bool>> saved;
        SaveVisibility(node, saved);
        node->SetVisibleTree(false, true);
        const CFramePicture without = CaptureFrame();
        // Put back before any early return below, so a failed capture does not leave the element
        // hidden.
        for (const auto& [instance, visible] : saved)
            instance->SetVisible(visible);
        const CFramePicture again = CaptureFrame();
        if (with.IsEmpty() || without.IsEmpty() || again.IsEmpty())
            return false;
        const int32_t width = world->GetScreenWidth();
        const int32_t height = world->GetScreenHeight();
        int64_t sumX = 0;
        int64_t sumY = 0;
        // Left and top start past the far edges so that the first matching pixel sets them.
        piece.left = width;
        piece.top = height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const uint32_t shown = with.At(x, y);
                // A pixel counts when the first and third pictures agree and the second differs:
                // red, blue, red is taken, while a moving background giving red, blue, green is
                // not.
                if (ColoursDiffer(shown, again.At(x, y)) || !ColoursDiffer(shown, without.At(x, y)))
                    continue;
                sumX += x;
                sumY += y;
                ++piece.pixels;
                piece.left = std::min(piece.left, x);
                piece.top = std::min(piece.top, y);
                piece.right = std::max(piece.right, x);
                piece.bottom = std::max(piece.bottom, y);
            }
        if (piece.pixels > 0)
        {
            piece.x = int32_t(sumX / piece.pixels);
            piece.y = int32_t(sumY / piece.pixels);
        }
    }
    if (piece.pixels == 0)
    {
        // Clears the edges set at the start of the last look, so a failure returns no half-filled
        // piece.
        piece = CDrawnPiece{};
        return false;
    }
    return true;
}

::testing::AssertionResult CGameDriver::ClickDrawn(const std::string& group,
                                                   const std::string& name, CGameActionLayer* layer)
{
    // Works like Click but aims at the middle of the pixels seen on screen instead of the points
    // the hit test answers. The search runs frames, so the game has moved on by the time of the
    // click.
    if (!layer)
        layer = GetTopLayer();
    C3DUIElement* element = FindElement(group, name, layer);
    const std::string screen = layer ? LayerClassName(*layer) : std::string("<empty stack>");
    if (!element)
        return ::testing::AssertionFailure()
               << "element " << name << " of " << (group.empty() ? screen : group)
               << " is missing from screen " << screen;
    CDrawnPiece piece;
    if (!FindDrawnPiece(*element, piece))
        return ::testing::AssertionFailure()
               << "(frame saved as " << SaveFrame(screen + "-" + name).string() << ") " << name
               << " is drawn nowhere on screen " << screen;
    ClickPoint(piece.x, piece.y);
    return ::testing::AssertionSuccess();
}

// Half a pixel is added to aim at the middle of the game's pixel. In a window twice the size, x 10
// becomes 10.5 and then 21, inside the pixels 20 and 21 that it covers. Without an input host the
// cast drops the half again and the point is unchanged.
void CGameDriver::GameToClient(int32_t x, int32_t y, int32_t& cx, int32_t& cy) const
{
    float fx = float(x) + 0.5f;
    float fy = float(y) + 0.5f;
    if (CGameWorld* world = GetAppWorld())
        if (CInputMan* input = world->GetInputMan())
            if (IInputHost* host = input->GetHost())
                host->GameScreenToClient(fx, fy);
    cx = int32_t(fx);
    cy = int32_t(fy);
}

void CGameDriver::MoveMouse(int32_t x, int32_t y)
{
    int32_t cx = 0;
    int32_t cy = 0;
    GameToClient(x, y, cx, cy);
    PushMouseMotion(cx, cy, 0, 0, 0, GetWindowId());
    Frame();
}

// Move, press and release get a frame each, so the game sees the pointer arrive before the press
// and the button held before the release.
void CGameDriver::ClickPoint(int32_t x, int32_t y)
{
    int32_t cx = 0;
    int32_t cy = 0;
    GameToClient(x, y, cx, cy);
    const uint32_t window = GetWindowId();
    PushMouseMotion(cx, cy, 0, 0, 0, window);
    Frame();
    PushMouseButton(SDL_BUTTON_LEFT, true, cx, cy, window);
    Frame();
    PushMouseButton(SDL_BUTTON_LEFT, false, cx, cy, window);
    Frame();
}

// Sends no motion first, and a press stays down until a second call releases it.
void CGameDriver::MouseButton(int32_t x, int32_t y, bool down)
{
    int32_t cx = 0;
    int32_t cy = 0;
    GameToClient(x, y, cx, cy);
    PushMouseButton(SDL_BUTTON_LEFT, down, cx, cy, GetWindowId());
    Frame();
}

void CGameDriver::DragPoint(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int steps)
{
    int32_t cx = 0;
    int32_t cy = 0;
    GameToClient(fromX, fromY, cx, cy);
    const uint32_t window = GetWindowId();
    PushMouseMotion(cx, cy, 0, 0, 0, window);
    Frame();
    PushMouseButton(SDL_BUTTON_LEFT, true, cx, cy, window);
    Frame();
    // With a count of zero the loop would not run and the button would come up where it went down.
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing makes the last step land exactly on the target: 10 to 20 in
        // four steps goes 12, 15, 17, 20.
        GameToClient(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, cx, cy);
        // The mask marks the left button as held, which is what makes this motion a drag.
        PushMouseMotion(cx, cy, 0, 0, SDL_BUTTON_LMASK, window);
        Frame();
    }
    PushMouseButton(SDL_BUTTON_LEFT, false, cx, cy, window);
    Frame();
}

// Both events arrive before one frame, so code that looks at the key's state once a frame may find
// it up again.
void CGameDriver::PressKey(SDL_Scancode key)
{
    PushKey(key, true);
    PushKey(key, false);
    Frame();
}

// Sends a key press and a text event for each character, as a keyboard would, with a frame after
// each. Characters without a key below, such as punctuation, arrive as text alone. It works byte
// by byte, so it suits plain ASCII.
void CGameDriver::TypeText(const std::string& text)
{
    for (char c : text)
    {
        const char typed[2] = {c, 0};
        SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u))
            key = SDL_Scancode(SDL_SCANCODE_A + (std::tolower(u) - 'a'));
        else if (c >= '1' && c <= '9')
            key = SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
        else if (c == '0')
            key = SDL_SCANCODE_0;
        else if (c == ' ')
            key = SDL_SCANCODE_SPACE;
        const bool shifted = std::isupper(u) != 0;
        const Uint16 mod = Uint16(KMOD_NUM | (shifted ? KMOD_LSHIFT : 0));
        // Shift goes down before the letter and up after it: "A" gives shift down, A down, the
        // text, A up, shift up.
        if (shifted)
            PushKey(SDL_SCANCODE_LSHIFT, true, mod);
        if (key != SDL_SCANCODE_UNKNOWN)
            PushKey(key, true, mod);
        PushText(typed);
        if (key != SDL_SCANCODE_UNKNOWN)
            PushKey(key, false, mod);
        if (shifted)
            PushKey(SDL_SCANCODE_LSHIFT, false, KMOD_NUM);
        Frame();
    }
}

// The fallback is the folder the program started in, because Start has moved the current folder to
// the data set.
fs::path CGameDriver::GetOutputFolder()
{
    if (const char* folder = std::getenv("TESSARO_TEST_OUTPUT_DIR"); folder && *folder)
        return folder;
    return g_StartFolder;
}

fs::path CGameDriver::SaveFrame(const std::string& name)
{
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    if (!m_pApp || !rasterizer)
        return {};
    const fs::path folder = GetOutputFolder();
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path path = folder / (FileSafe(name) + ".bmp");
    // An older picture of the same name is removed first, so that the check below proves this
    // frame was written.
    fs::remove(path, error);
    // The rasterizer writes the frame it presents next.
    rasterizer->SetCaptureFileName(path.string().c_str());
    DrawFrame();
    // Cleared so that later frames are not written to the file as well.
    rasterizer->SetCaptureFileName(nullptr);
    if (!fs::exists(path))
        return {};
    m_SavedFrame = path;
    return path;
}

// Gives an empty picture when no game is running or nothing was captured; callers test IsEmpty.
CFramePicture CGameDriver::CaptureFrame()
{
    CFramePicture picture;
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    if (!m_pApp || !rasterizer)
        return picture;
    // Read back in memory: the same colours a BMP capture holds, without
    // writing and decoding a megabyte file for every picture.
    rasterizer->CaptureNextFrame();
    DrawFrame();
    if (!rasterizer->TakeCapturedFrame(picture.width, picture.height, picture.argb))
        return CFramePicture{};
    // The rasterizer is asked for again, since the frame just drawn may have replaced it.
    if (CD3DRasterizer* now = GetD3DRasterizer())
    {
        const int32_t origin[2] = {0, 0};
        int32_t at[2] = {};
        // Turns the game's point (0, 0) into its place in the picture, kept as the offset between
        // game coordinates and picture pixels.
        now->ScreenToViewport(at, origin, false);
        picture.offsetX = at[0];
        picture.offsetY = at[1];
    }
    return picture;
}

// Returns, in their original spelling, the log lines that hold one of the problem phrases and none
// of the allowed texts.
std::vector<std::string> CGameDriver::GetProblemLines(const std::vector<std::string>& allowed) const
{
    std::vector<std::string> problems;
    // These must stay in lower case, as they are searched for in a lowered copy of the line.
    static const char* const kProblems[] = {"not found",   "missing",        "could not open",
                                            "cannot open", "could not find", "no such file"};
    for (const std::string& line : GetLogLines())
    {
        const std::string lower = LowerText(line);
        bool problem = false;
        for (const char* text : kProblems)
            problem = problem || lower.find(text) != std::string::npos;
        if (!problem)
            continue;
        bool excused = false;
        // Matched as part of the line, without regard to case. An empty text is found in any line
        // and so would excuse them all.
        for (const std::string& text : allowed)
            excused = excused || lower.find(LowerText(text)) != std::string::npos;
        if (!excused)
            problems.push_back(line);
    }
    return problems;
}

} // namespace testing_support
