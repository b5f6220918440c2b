// The parameter editor's navigator in a world of its own, on the generated
// interface and a temporary data folder of parameter files written by the
// engine's own writer: opened by its typed word through the input manager,
// its lists, the file commands, and what it gives back when it closes.
#include "editors/EditNavigator.h"

#include "ai/Cameras.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"
#include "core/CursorDeviceSampler.h"
#include "core/DebugSwitches.h"
#include "core/GameObjectFactory.h"
#include "core/InputEvent.h"
#include "core/InputEventPacket.h"
#include "core/InputMan.h"
#include "core/Win32MouseSampler.h"
#include "core/math/CameraView.h"
#include "editors/EditProfiles.h"
#include "editors/ParamEditWidgets.h"
#include "editors/ParamEditor.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"
#include "level/GameLevel.h"
#include "physics/objects/Body.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "render/RenderContext.h"
#include "tests/editors/LocalPlayer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/SampleLevel.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"
#include "ui/MouseCursor.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/MessageManager.h"
#include "world/Player.h"
#include "world/SessionManager.h"
#include "world/Team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using param_edit::GetText;
using param_edit::SetText;

TEST(EditNavigator, StringTableIdsStayIdsWhileItIsOpen)
{
    CParamManager manager;
    manager.RegisterBasicTypes();
    const CParamDef* id = manager.FindParamDef("StringTableID");
    ASSERT_NE(id, nullptr);
    void* value = id->CreateValue();
    // No world, no table: outside the editor every entry is missing.
    id->ReadValueText(value, "ID_TITLE");
    EXPECT_STREQ(CStringParamDef::GetText(value), "String Entry Not Found!");
    {
        CEditNavigator navigator;
        EXPECT_EQ(GetEditNavigator(), &navigator);
        id->ReadValueText(value, "ID_TITLE");
        EXPECT_STREQ(CStringParamDef::GetText(value), "ID_TITLE");
    }
    EXPECT_EQ(GetEditNavigator(), nullptr);
    id->ReadValueText(value, "ID_TITLE");
    EXPECT_STREQ(CStringParamDef::GetText(value), "String Entry Not Found!");
    id->DeleteValue(value);
}

namespace
{
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A running world in a temporary folder holding the navigator's and the
// parameter editor's interfaces, the mouse cursor, and parameter files:
// particle systems under "data/particles/" (one in a subfolder, one of
// another type, one with another extension) and a folder of files of any
// type ("data/generic/").
class NavigatorInWorld : public ::testing::Test
{
protected:
    // The interfaces are made once for the suite; each test writes its own
    // parameter files.
    static void SetUpTestSuite()
    {
        s_pDir = new testing_support::ScopedWorkingDir();
        std::string error;
        s_bGenerated = true;
        for (const char* builder : {"Navigator", "ParamEdit", "MouseCursor"})
            s_bGenerated = s_bGenerated && datagen::GenerateOne(".", builder, error);
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_bGenerated);
        std::filesystem::remove_all("data/particles");
        std::filesystem::remove_all("data/generic");
        platform::SetClock(&m_Clock);
        m_pWorld = new CGameWorld();
        SetGameWorld(m_pWorld);
        m_pWorld->Initialize(nullptr, nullptr, nullptr, false);
        // The mouse, whose mode the navigator sets and gives back.
        CInputMan* input = m_pWorld->GetInputMan();
        input->SetDevice(CInputMan::kMouseSlot, new CWin32MouseSampler(input));
        m_pWorld->GetSessionManager()->SetState(CSessionManager::SESSION_RUNNING,
                                                CGameWorld::kDestinationAll);
        m_pParams = m_pWorld->GetParamManager();
        ASSERT_NE(m_pParams, nullptr);
        m_pParticleDef = m_pParams->FindParamDef("ParticleSystem");
        ASSERT_NE(m_pParticleDef, nullptr);
        InstallEditNavigator();
        InstallParamEditor();
        WriteFixtures();
    }
    void TearDown() override
    {
        if (m_pWorld)
        {
            if (CEditNavigator* navigator = GetEditNavigator())
                navigator->Destroy();
            Tick(2);
            m_pWorld->RemoveAllLayers(true);
            SetGameWorld(nullptr);
            delete m_pWorld;
        }
        SetEditNavigatorOpener(nullptr);
        CParamManager::SetEditorFactory(nullptr);
        platform::SetClock(nullptr);
    }

    // At either detail level at most that many particles.
    void SetMaxParticles(void* value, int32_t count)
    {
        auto* psd = static_cast<CParticleSystemParamDef*>(m_pParticleDef);
        for (auto member : {CParticleSystemParamDef::kMaxParticlesHighDetail,
                            CParticleSystemParamDef::kMaxParticlesLowDetail})
            ParamStore(psd->SpawnField(value, member), count);
    }
    std::string ParticleText(int32_t maxParticles)
    {
        void* value = m_pParticleDef->CreateValue();
        SetMaxParticles(value, maxParticles);
        std::string text;
        WriteParameterText(m_pParticleDef, value, text);
        m_pParticleDef->DeleteValue(value);
        return text;
    }
    void WriteFixtures()
    {
        WriteText("data/particles/fire.psys", ParticleText(40));
        WriteText("data/particles/More/smoke.psys", ParticleText(50));
        WriteText("data/particles/fake.psys", "Scripted = 1\r\n");
        WriteText("data/particles/notes.txt", ParticleText(60));

        RegisterCreatureConstantsDef();
        CParamDef* creature = m_pParams->FindParamDef("CreatureConstants");
        ASSERT_NE(creature, nullptr);
        void* value = creature->CreateValue();
        std::string text;
        WriteParameterText(creature, value, text);
        creature->DeleteValue(value);
        WriteText("data/generic/walker.cconst", text);
        WriteText("data/generic/deeper/inner.cconst", text);
        // A record whose type name only begins with a registered one.
        CMultiParamDef corners("BoxCorners");
        corners.AddMember(m_pParams->FindParamDef("Box"), "Bounds", nullptr, 0);
        value = corners.CreateValue();
        text.clear();
        WriteParameterText(&corners, value, text);
        corners.DeleteValue(value);
        ASSERT_EQ(text.rfind("BoxCorners", 0), 0u) << text;
        WriteText("data/generic/BoxCorners.param", text);
        WriteText("data/generic/readme.txt", "Hello there\r\n");
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Clock.Advance(33);
            m_pWorld->Tick(1.0f / 30.0f);
        }
    }
    // The word typed on the keyboard, reaching the world through the input
    // manager in the next tick.
    void Type(const char* word)
    {
        CInputEventPacket packet;
        for (const char* c = word; *c; ++c)
        {
            CInputEvent event;
            event.m_Control = kTypedKeyControl;
            event.m_Y = float(static_cast<unsigned char>(*c));
            packet.AddEvent(event);
        }
        m_pWorld->GetInputMan()->QueuePacket(packet);
        Tick();
    }
    size_t CountNavigators() const
    {
        size_t count = 0;
        for (size_t i = 0; i < m_pWorld->GetLayerCount(); ++i)
            if (dynamic_cast<CEditNavigator*>(m_pWorld->GetLayer(i)))
                ++count;
        return count;
    }
    CEditNavigator* Open()
    {
        Type("ZedTune");
        CEditNavigator* navigator = GetEditNavigator();
        if (navigator)
            m_pUI = navigator->Get3DUIManager();
        return navigator;
    }
    C3DUIElement* Element(const char* name)
    {
        return m_pUI ? m_pUI->FindElementByNameAnyDepth(name) : nullptr;
    }
    C3DScrollListBox* List(const char* name)
    {
        return dynamic_cast<C3DScrollListBox*>(Element(name));
    }
    C3DUITextField* Field(const char* name) { return dynamic_cast<C3DUITextField*>(Element(name)); }
    // A click on the button as the interface leaves it: selected until the
    // screen puts it back.
    void Click(const char* name)
    {
        auto* button = dynamic_cast<C3DUIButton*>(Element(name));
        ASSERT_NE(button, nullptr) << name;
        button->SetSelected(true);
        Tick();
    }
    void ChooseType(int32_t line)
    {
        ASSERT_NE(List("TypesList"), nullptr);
        List("TypesList")->SetSelectedLine(line);
        Tick();
    }
    void ChooseFile(const std::string& name)
    {
        const std::vector<std::string>& files = GetEditNavigator()->GetFileNames();
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i] == name)
            {
                List("FileList")->SetSelectedLine(int32_t(i));
                return;
            }
        ADD_FAILURE() << name << " is not listed";
    }
    CParamEditor* Editor() const
    {
        return dynamic_cast<CParamEditor*>(m_pParams->GetParamEditor());
    }
    // A click on the parameter editor's button, as the interface leaves it.
    void ClickEditor(const char* name)
    {
        ASSERT_NE(Editor(), nullptr);
        auto* button = dynamic_cast<C3DUIButton*>(
            Editor()->GetLayer()->Get3DUIManager()->FindElementByNameAnyDepth(name));
        ASSERT_NE(button, nullptr) << name;
        button->SetSelected(true);
        Tick();
    }
    int32_t MaxParticles(const void* value) const
    {
        auto* psd = static_cast<CParticleSystemParamDef*>(m_pParticleDef);
        return ParamLoad<int32_t>(
            psd->SpawnField(value, CParticleSystemParamDef::kMaxParticlesHighDetail));
    }

    static testing_support::ScopedWorkingDir* s_pDir;
    static bool s_bGenerated;
    testing_support::ManualClock m_Clock;
    CGameWorld* m_pWorld = nullptr;
    CParamManager* m_pParams = nullptr;
    CParamDef* m_pParticleDef = nullptr;
    C3DUIManager* m_pUI = nullptr;
};
testing_support::ScopedWorkingDir* NavigatorInWorld::s_pDir = nullptr;
bool NavigatorInWorld::s_bGenerated = false;
} // namespace

TEST_F(NavigatorInWorld, ItsWordOpensOnePausingTheSessionAndDoneGivesEverythingBack)
{
    CMouseCursor* cursor = m_pWorld->GetMouseCursor();
    ASSERT_NE(cursor, nullptr);
    cursor->Show(false, 0);
    CInputMan* input = m_pWorld->GetInputMan();
    input->SetMouseMode(1);
    CSessionManager* session = m_pWorld->GetSessionManager();

    CEditNavigator* navigator = Open();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(CountNavigators(), 1u);
    EXPECT_EQ(session->GetState(), CSessionManager::SESSION_PAUSED);
    EXPECT_TRUE(param_edit::IsOn(Element("Pause")));
    EXPECT_TRUE(cursor->IsVisible(0));
    EXPECT_EQ(input->GetMouseMode(), 0);
    EXPECT_TRUE(navigator->BlocksLogicBelow());
    // Typed again: still the one.
    Type("ZedTune");
    EXPECT_EQ(CountNavigators(), 1u);
    EXPECT_EQ(GetEditNavigator(), navigator);

    // The pause button resumes and pauses the session.
    Click("Pause");
    param_edit::SetState(Element("Pause"), UIState::kNormal);
    Tick();
    EXPECT_EQ(session->GetState(), CSessionManager::SESSION_RUNNING);
    EXPECT_FALSE(navigator->BlocksLogicBelow());
    Click("Pause");
    EXPECT_EQ(session->GetState(), CSessionManager::SESSION_PAUSED);

    Click("Done");
    EXPECT_EQ(session->GetState(), CSessionManager::SESSION_RUNNING);
    Tick();
    EXPECT_EQ(CountNavigators(), 0u);
    EXPECT_EQ(GetEditNavigator(), nullptr);
    EXPECT_FALSE(cursor->IsVisible(0));
    EXPECT_EQ(input->GetMouseMode(), 1);

    // Opened on a paused session, it leaves it paused.
    session->SetPaused(true);
    ASSERT_NE(Open(), nullptr);
    Click("Done");
    Tick();
    EXPECT_EQ(session->GetState(), CSessionManager::SESSION_PAUSED);
}

TEST_F(NavigatorInWorld, WithoutItsInterfaceItTakesItselfAwayAtOnce)
{
    const std::string away = std::string(CEditNavigator::kMeshPath) + ".away";
    std::filesystem::rename(CEditNavigator::kMeshPath, away);
    testing_support::LogCapture log;
    Type("ZedTune");
    std::filesystem::rename(away, CEditNavigator::kMeshPath);
    EXPECT_TRUE(log.Contains("CEditNavigator: Couldn't find navigator.mesh\n"));
    Tick();
    EXPECT_EQ(CountNavigators(), 0u);
    EXPECT_EQ(GetEditNavigator(), nullptr);
    EXPECT_EQ(m_pWorld->GetSessionManager()->GetState(), CSessionManager::SESSION_RUNNING);
}

TEST_F(NavigatorInWorld, ListsTheTypesAndTheFilesOfEachType)
{
    CEditNavigator* navigator = Open();
    ASSERT_NE(navigator, nullptr);
    C3DUITextField* types = List("TypesList")->GetTextField();
    ASSERT_NE(types, nullptr);
    const std::vector<std::string> captions = {"Scripts",   "ParticleSystems",  "Creatures",
                                               "Vehicles",  "GroundDetail",     "BipedConst",
                                               "SoundBank", "Generic Parameter"};
    ASSERT_GE(types->GetLineCount(), captions.size());
    for (size_t i = 0; i < captions.size(); ++i)
        EXPECT_EQ(types->GetLineText(uint32_t(i)), captions[i]) << i;
    EXPECT_EQ(navigator->GetCurrentType(), 0u);

    // Particle systems: subfolders too, only files of that type.
    ChooseType(1);
    EXPECT_EQ(navigator->GetCurrentType(), 1u);
    EXPECT_EQ(GetText(Field("Path")), "data/particles/");
    EXPECT_FALSE(Field("Path")->IsInteractive());
    EXPECT_EQ(navigator->GetFileNames(),
              (std::vector<std::string>{"fire.psys", "More/smoke.psys"}));
    C3DUITextField* files = List("FileList")->GetTextField();
    EXPECT_EQ(files->GetLineText(1), "More/smoke.psys");

    // Any registered type in the typed folder, without its subfolders; a
    // type name that only begins with a registered one stays listed.
    ChooseType(7);
    EXPECT_EQ(GetText(Field("Path")), "data/");
    EXPECT_TRUE(Field("Path")->IsInteractive());
    SetText(Field("Path"), "data/generic/");
    Tick();
    EXPECT_EQ(navigator->GetCurrentPath(), "data/generic/");
    EXPECT_EQ(navigator->GetFileNames(),
              (std::vector<std::string>{"BoxCorners.param", "walker.cconst"}));
    // A path without its closing slash lists nothing.
    SetText(Field("Path"), "data/generic");
    Tick();
    EXPECT_TRUE(navigator->GetFileNames().empty());
    SetText(Field("Path"), "data/generic/");
    Tick();

    // No definition has that whole name: an empty tree.
    ChooseFile("BoxCorners.param");
    Click("Edit");
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->IsOpen());
    ASSERT_NE(Editor()->GetTree(), nullptr);
    EXPECT_TRUE(Editor()->GetTree()->GetRoot()->m_Children.empty());
    EXPECT_EQ(navigator->GetLoadedValue(), nullptr);
    EXPECT_EQ(navigator->GetAppliedProfile(), -1);
    // The other file opens with its own definition.
    ChooseFile("walker.cconst");
    Click("Edit");
    EXPECT_EQ(navigator->GetLoadedDef(), m_pParams->FindParamDef("CreatureConstants"));
    EXPECT_NE(navigator->GetLoadedValue(), nullptr);
    EXPECT_FALSE(Editor()->GetTree()->GetRoot()->m_Children.empty());
}

TEST_F(NavigatorInWorld, CreateWritesADefaultValueUnderTheTypesExtensionOnce)
{
    CEditNavigator* navigator = Open();
    ASSERT_NE(navigator, nullptr);
    ChooseType(1);
    const std::string path = "data/particles/tree.psys";

    SetText(Field("Filename"), "tree.old");
    Click("Create");
    EXPECT_EQ(GetText(Field("Filename")), "tree.psys");
    ASSERT_TRUE(std::filesystem::exists(path));
    void* value = m_pParams->LoadParameterFile(m_pParticleDef, path.c_str(), false);
    ASSERT_NE(value, nullptr) << "a default value that reads back";
    m_pParticleDef->DeleteValue(value);
    ASSERT_FALSE(navigator->GetFileNames().empty());
    EXPECT_EQ(navigator->GetFileNames().back(), "tree.psys");
    EXPECT_EQ(param_edit::GetListLine(List("FileList")),
              int32_t(navigator->GetFileNames().size()) - 1);
    EXPECT_FALSE(param_edit::IsOn(Element("Create")));

    // The same name without extension: the file is there and stays as it
    // is, and the user is told.
    WriteText(path, ParticleText(77));
    const size_t listed = navigator->GetFileNames().size();
    {
        testing_support::LogCapture log;
        SetText(Field("Filename"), "tree");
        Click("Create");
        EXPECT_EQ(GetText(Field("Filename")), "tree.psys");
        EXPECT_EQ(ReadWhole(path), ParticleText(77));
        EXPECT_EQ(navigator->GetFileNames().size(), listed);
        EXPECT_TRUE(log.Contains("CEditNavigator: " + path +
                                 " is there already; Create makes only new files"));
    }

    // Names that leave the folder, or keep nothing before the extension,
    // make nothing, and the user is told why.
    const struct
    {
        const char* typed;
        const char* said;
    } refused[] = {
        {"../levels/sample/crate",
         "CEditNavigator: ../levels/sample/crate leaves no file name before the extension"},
        {"../outside.psys", "CEditNavigator: ../outside.psys leaves the folder data/particles/"},
        {"/tmp/outside.psys", "CEditNavigator: /tmp/outside.psys leaves the folder"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.typed);
        testing_support::LogCapture log;
        SetText(Field("Filename"), c.typed);
        Click("Create");
        EXPECT_TRUE(log.Contains(c.said)) << testing::PrintToString(log.Take());
        EXPECT_EQ(navigator->GetFileNames().size(), listed);
    }
    EXPECT_FALSE(std::filesystem::exists("data/particles/.psys"));
    EXPECT_FALSE(std::filesystem::exists("data/outside.psys"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/outside.psys"));

    // A file that cannot be written is not listed, and the user is told.
    WriteText("data/particles/blocked", "a file, not a folder");
    testing_support::LogCapture log;
    SetText(Field("Filename"), "blocked/spark");
    Click("Create");
    EXPECT_FALSE(std::filesystem::exists("data/particles/blocked/spark.psys"));
    EXPECT_EQ(navigator->GetFileNames().size(), listed);
    EXPECT_TRUE(log.Contains("CEditNavigator: Couldn't write data/particles/blocked/spark.psys"));

    // Nothing for an empty name or a type without a registered definition.
    const size_t files = std::distance(std::filesystem::recursive_directory_iterator("data"),
                                       std::filesystem::recursive_directory_iterator());
    SetText(Field("Filename"), "");
    Click("Create");
    ChooseType(6);
    SetText(Field("Filename"), "bank");
    Click("Create");
    EXPECT_EQ(size_t(std::distance(std::filesystem::recursive_directory_iterator("data"),
                                   std::filesystem::recursive_directory_iterator())),
              files);
}

TEST_F(NavigatorInWorld, EditShowsTheFileAndRefreshSavesItAndRestartsItsSystems)
{
    CParticleSystem system;
    CXForm at;
    at.SetIdentity();
    at.position = {5.0f, 6.0f, 7.0f};
    ASSERT_TRUE(system.StartByName("data/particles/fire.psys", nullptr, at, 1.0f, true));
    EXPECT_EQ(system.GetCapacity(), 40u);

    CEditNavigator* navigator = Open();
    ASSERT_NE(navigator, nullptr);
    ChooseType(1);
    ChooseFile("fire.psys");
    Click("Edit");
    ASSERT_NE(Editor(), nullptr);
    ASSERT_TRUE(Editor()->IsOpen());
    EXPECT_EQ(navigator->GetLoadedDef(), m_pParticleDef);
    ASSERT_NE(navigator->GetLoadedValue(), nullptr);
    EXPECT_EQ(MaxParticles(navigator->GetLoadedValue()), 40);
    EXPECT_FALSE(Editor()->GetTree()->GetRoot()->m_Children.empty());
    EXPECT_EQ(navigator->GetAppliedProfile(), 1);
    // The gizmos' frame is the running system's.
    Tick();
    EXPECT_FLOAT_EQ(Editor()->GetFocusTransform().position.y, 6.0f);
    EXPECT_FLOAT_EQ(Editor()->GetFocusTransform().position.z, 7.0f);

    // An edit in the editor, then Refresh: saved, and the running system
    // starts again from the saved file.
    SetMaxParticles(navigator->GetLoadedValue(), 9);
    Click("Refresh");
    EXPECT_FALSE(param_edit::IsOn(Element("Refresh")));
    void* saved = m_pParams->LoadParameterFile(m_pParticleDef, "data/particles/fire.psys", false);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(MaxParticles(saved), 9);
    m_pParticleDef->DeleteValue(saved);
    EXPECT_EQ(system.GetCapacity(), 9u);

    // Another file replaces the shown value; the old one goes only after
    // the editor has let go of it.
    ChooseFile("More/smoke.psys");
    Click("Edit");
    EXPECT_EQ(MaxParticles(navigator->GetLoadedValue()), 50);

    // The editor closed by itself: the navigator lets go of its value.
    m_pParams->CloseParamEditor();
    Tick();
    EXPECT_EQ(navigator->GetLoadedValue(), nullptr);
    EXPECT_EQ(navigator->GetAppliedProfile(), -1);

    // Done with a file open closes the editor and frees the value.
    Click("Edit");
    ASSERT_NE(navigator->GetLoadedValue(), nullptr);
    Click("Done");
    EXPECT_EQ(m_pParams->GetParamEditor(), nullptr);
    Tick();
    EXPECT_EQ(GetEditNavigator(), nullptr);
    system.Shutdown();
}

namespace
{
// A mouse that stays where the test puts it.
class CPickingCursor : public CCursorDeviceSampler
{
public:
    CPickingCursor() : CCursorDeviceSampler(nullptr) {}
    void GetCursorPosition(CVector2& position) override { position = m_Position; }
    void SetSensitivity(const CVector2&) override {}
    void SetCursorBounds(const CVector2&, const CVector2&) override {}
    CVector2 m_Position = {400.0f, 300.0f};
};

// The navigator open on the generated sample level, with a local player,
// the level's camera looking straight down and the cursor in the middle of
// an 800 x 600 view: a click picks what lies below the camera.
class NavigatorPicking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
        std::string error;
        ASSERT_TRUE(datagen::GenerateOne(".", "Navigator", error)) << error;
        platform::SetClock(&m_Clock);
        m_pWorld = new CGameWorld();
        SetGameWorld(m_pWorld);
        m_pWorld->Initialize(nullptr, nullptr, nullptr, false);
        ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
        m_pLevel = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
        ASSERT_NE(m_pLevel, nullptr);
        m_pLevel->SelectNextCamera();
        ASSERT_NE(dynamic_cast<CGenericCam*>(m_pLevel->GetActiveCamera()), nullptr);
        for (const auto& entry : m_pLevel->GetNetworkedObjects())
            if (auto* body = dynamic_cast<CBody*>(entry.second))
                m_pCrate = body;
        ASSERT_NE(m_pCrate, nullptr);
        m_pWorld->GetInputMan()->SetCursorDevice(0, &m_Cursor);

        // A team and one player joined on this machine, the session running.
        CSessionManager* session = m_pWorld->GetSessionManager();
        ASSERT_NO_FATAL_FAILURE(testing_support::JoinLocalPlayer(*m_pWorld, m_pPlayer));
        session->SetState(CSessionManager::SESSION_RUNNING, CGameWorld::kDestinationAll);

        InstallEditNavigator();
        OpenEditNavigator();
        Tick();
        m_pNavigator = GetEditNavigator();
        ASSERT_NE(m_pNavigator, nullptr);
    }
    void TearDown() override
    {
        if (m_pWorld)
        {
            if (CEditNavigator* navigator = GetEditNavigator())
                navigator->Destroy();
            Tick(2);
            m_pWorld->GetInputMan()->SetCursorDevice(0, nullptr);
            m_pWorld->UnloadLevel(false);
            m_pWorld->RemoveAllLayers(true);
            SetGameWorld(nullptr);
            delete m_pWorld;
        }
        SetEditNavigatorOpener(nullptr);
        platform::SetClock(nullptr);
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Clock.Advance(33);
            m_pWorld->Tick(1.0f / 30.0f);
        }
    }
    C3DUIButton* Button(const char* name)
    {
        return dynamic_cast<C3DUIButton*>(
            m_pNavigator->Get3DUIManager()->FindElementByNameAnyDepth(name));
    }
    // The tool's button down, as a click leaves it.
    void Tool(const char* name, bool on)
    {
        auto* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        button->SetSelected(on);
        Tick();
    }
    // Sixty metres above the point, looking straight down.
    void LookDownAt(float x, float y)
    {
        CCameraView view;
        view.m_XForm.SetIdentity();
        view.m_XForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
        view.m_XForm.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
        view.m_XForm.orientation.row[2] = {0.0f, 1.0f, 0.0f};
        view.m_XForm.position = {x, y, 60.0f};
        view.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        view.SetAspectRatio(800.0f / 600.0f);
        view.m_Near = 1.0f;
        view.m_Far = 500.0f;
        dynamic_cast<CGenericCam*>(m_pLevel->GetActiveCamera())->GetView() = view;
        const CBox screen = {{0.0f, 0.0f, 0.0f}, {800.0f, 600.0f, 1.0f}};
        m_pWorld->GetRenderContext()->SetCameraAndViewport(view, &screen);
    }
    void Mouse(int control)
    {
        CInputEventPacket packet;
        CInputEvent event;
        event.m_Control = control;
        event.m_Flags = control < 0 ? kInputFlagRelease : 0;
        event.m_X = m_Cursor.m_Position.x;
        event.m_Y = m_Cursor.m_Position.y;
        packet.AddEvent(event);
        m_pWorld->GetInputMan()->QueuePacket(packet);
    }
    // A left click held for ms before its release, looking down at (x, y).
    void ClickAt(float x, float y, int ms)
    {
        LookDownAt(x, y);
        Mouse(1);
        m_pWorld->Tick(0.0f);
        m_Clock.Advance(ms);
        LookDownAt(x, y);
        Mouse(-1);
        m_pWorld->Tick(0.0f);
    }
    CVector3 CratePosition() const { return m_pCrate->GetWorldOrientation().position; }

    testing_support::ScopedWorkingDir m_Dir;
    testing_support::ManualClock m_Clock;
    CPickingCursor m_Cursor;
    CGameWorld* m_pWorld = nullptr;
    CGameLevel* m_pLevel = nullptr;
    CBody* m_pCrate = nullptr;
    CPlayer* m_pPlayer = nullptr;
    CEditNavigator* m_pNavigator = nullptr;
};
} // namespace

TEST_F(NavigatorPicking, TeleportMovesTheAvatarToAClickReleasedWithin199Ms)
{
    // Without an avatar there is nothing to teleport.
    Tool("Teleport", true);
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickNone);
    EXPECT_FALSE(param_edit::IsOn(Button("Teleport")));

    ASSERT_EQ(m_pPlayer->AddAvatar(m_pCrate->m_ID), 0);
    const CVector3 start = CratePosition();
    const float x = start.x + 20.0f;
    const float y = start.y + 10.0f;
    Tool("Teleport", true);
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickTeleport);
    // Held 200 ms: no click, and the tool still waits for one.
    ClickAt(x, y, 200);
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickTeleport);
    EXPECT_NEAR(CratePosition().x, start.x, 0.01f);
    ClickAt(x, y, 199);
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickNone) << "one click served";
    EXPECT_FALSE(param_edit::IsOn(Button("Teleport")));
    const CVector3 moved = CratePosition();
    EXPECT_NEAR(moved.x, x, 0.05f);
    EXPECT_NEAR(moved.y, y, 0.05f);
    EXPECT_LT(moved.z, start.z) << "on the ground it was clicked on";

    // A right click leaves pick mode without picking.
    Tool("Teleport", true);
    Mouse(3);
    m_pWorld->Tick(0.0f);
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickNone);
}

TEST_F(NavigatorPicking, ControlHonoursTheGuardBitAndKillDoesNot)
{
    const CVector3 crate = CratePosition();
    Tool("Control", true);
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickControl);
    static_cast<CGameObject*>(m_pCrate)->m_Flags |= 0x2;
    ClickAt(crate.x, crate.y, 50);
    EXPECT_TRUE(m_pPlayer->GetAvatarIds().empty()) << "guarded against control";
    // The tool stays on: the next click picks again.
    Tick();
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickControl);
    static_cast<CGameObject*>(m_pCrate)->m_Flags &= ~0x2u;
    ClickAt(crate.x, crate.y, 200);
    EXPECT_TRUE(m_pPlayer->GetAvatarIds().empty()) << "held too long";
    Tick();
    ClickAt(crate.x, crate.y, 199);
    EXPECT_EQ(m_pPlayer->GetAvatarIds(), std::vector<uint32_t>{m_pCrate->m_ID});
    EXPECT_EQ(m_pPlayer->GetCurrentAvatar(), static_cast<CGameObject*>(m_pCrate));
    Tool("Control", false);

    // Kill takes the guarded crate too.
    m_pPlayer->RemoveAvatar(m_pCrate->m_ID);
    static_cast<CGameObject*>(m_pCrate)->m_Flags |= 0x2;
    Tool("Kill", true);
    EXPECT_EQ(m_pNavigator->GetPickMode(), CEditNavigator::kPickKill);
    ClickAt(crate.x + 30.0f, crate.y, 50);
    EXPECT_FALSE(m_pCrate->IsMarkedForRemoval()) << "only the ground there";
    Tick();
    ClickAt(crate.x, crate.y, 199);
    EXPECT_TRUE(m_pCrate->IsMarkedForRemoval());
    Tool("Kill", false);
}

namespace
{
// A screen below the navigator that counts the clicks left for it to take.
class CClickCounter : public CGameActionLayer
{
public:
    void HandleInputEvent(CInputEvent* event) override
    {
        if (event && event->IsPointerEvent() && !event->IsConsumed())
            ++m_Untaken;
    }
    int m_Untaken = 0;
};
} // namespace

TEST_F(NavigatorInWorld, ClicksBesideItDoNotReachTheScreenBelow)
{
    auto* below = new CClickCounter();
    m_pWorld->PushLayer(below);
    ASSERT_NE(Open(), nullptr);
    // The middle of the screen, which the navigator leaves to the view.
    CInputEventPacket packet;
    for (int control : {1, -1})
    {
        CInputEvent event;
        event.m_Control = control;
        event.m_Flags = control < 0 ? kInputFlagRelease : 0;
        event.m_X = 400.0f;
        event.m_Y = 300.0f;
        packet.AddEvent(event);
    }
    m_pWorld->GetInputMan()->QueuePacket(packet);
    Tick();
    EXPECT_EQ(below->m_Untaken, 0);
}

TEST_F(NavigatorInWorld, FilesThatDidNotReadAsTheirValueAreNeverWrittenOver)
{
    // Each opens (a default value, or the value its first word names), but
    // its text holds no entry of that value.
    struct Case
    {
        uint32_t type;
        const char* folder;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {1, "data/particles/", "notes.psys", "ParticleSystemNotes = kept as written\r\n"},
        {1, "data/particles/", "broken.psys", "ParticleSystem\r\n"},
        // The generator's record: its first word is the type "File".
        {7, "data/stamped/", "datagen.stamp",
         "file\tAreYouSure\tdata/ui/areyousure.mesh\nfile\tAtoZ\tdata/ui/atoz.mesh\n"},
    };
    for (const Case& c : cases)
        WriteText(std::string(c.folder) + c.name, c.text);
    CEditNavigator* navigator = Open();
    ASSERT_NE(navigator, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.folder) + c.name;
        ChooseType(int32_t(c.type));
        SetText(Field("Path"), c.folder);
        Tick();
        ChooseFile(c.name);
        testing_support::LogCapture log;
        Click("Edit");
        ASSERT_NE(Editor(), nullptr);
        EXPECT_TRUE(Editor()->IsFileKept());
        EXPECT_TRUE(log.Contains("it opens read-only"));
        // Save, "Save to" the same file, and Refresh (which saves first).
        ClickEditor("Save");
        SetText(
            dynamic_cast<C3DUITextField*>(
                Editor()->GetLayer()->Get3DUIManager()->FindElementByNameAnyDepth("SelectedFile")),
            c.name);
        ClickEditor("SaveSelected");
        Click("Refresh");
        EXPECT_EQ(ReadWhole(path), c.text);
        EXPECT_TRUE(log.Contains("CParamEditor: " + path + " holds no "));
        EXPECT_TRUE(log.Contains("; it opened read-only and was not saved"));
    }
    // A file that reads is saved as before.
    ChooseType(1);
    ChooseFile("fire.psys");
    Click("Edit");
    EXPECT_FALSE(Editor()->IsFileKept());
    EXPECT_TRUE(Editor()->Save());
}

TEST_F(NavigatorInWorld, AFileThatHoldsWhatItsValueDoesNotOpensReadOnlyNamingTheLine)
{
    // The writer's own text, then the same with a note, an entry the type
    // does not know, and cut off part way through.
    const std::string whole = ParticleText(40);
    const size_t spawn = whole.find("\tSpawnSettings = {");
    ASSERT_NE(spawn, std::string::npos) << whole;
    const auto lineOf = [&](size_t at)
    { return 1 + std::count(whole.begin(), whole.begin() + at, '\n'); };
    const size_t lastBrace = whole.rfind('}');
    const size_t cut = whole.find('\n', whole.find("MaxParticlesLowDetail"));
    // The first number written with the eight decimals of its form.
    const std::regex kFirstNumber("(=) -?[0-9]+\\.[0-9]{8}");
    const auto kFirstOnly = std::regex_constants::format_first_only;
    struct Case
    {
        const char* name;
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"noted.psys",
         whole.substr(0, spawn) + "\t// twice as dense by night\r\n" + whole.substr(spawn),
         "line " + std::to_string(lineOf(spawn)) + " did not read: a comment"},
        {"keyed.psys", whole.substr(0, lastBrace) + "\tMyNote = \"keep this\"\r\n}\r\n",
         "line " + std::to_string(lineOf(lastBrace)) +
             " did not read: the entry MyNote, which is not read"},
        {"cut.psys", whole.substr(0, cut + 1),
         "line " + std::to_string(lineOf(cut)) +
             " did not read: the text ends before its braces close"},
        // A number a save would write as 0.
        {"fine.psys", std::regex_replace(whole, kFirstNumber, "$1 0.000000004", kFirstOnly),
         "holds a number finer than a save keeps (eight decimals, two in a vector)"},
    };
    for (const Case& c : cases)
        WriteText(std::string("data/particles/") + c.name, c.text);
    CEditNavigator* navigator = Open();
    ASSERT_NE(navigator, nullptr);
    ChooseType(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("data/particles/") + c.name;
        ChooseFile(c.name);
        testing_support::LogCapture log;
        Click("Edit");
        ASSERT_NE(Editor(), nullptr);
        EXPECT_TRUE(Editor()->IsFileKept());
        // What did read shows: the value, not a default.
        EXPECT_EQ(MaxParticles(navigator->GetLoadedValue()), 40);
        EXPECT_TRUE(
            log.Contains("CEditNavigator: " + path + " " + c.reason + "; it opens read-only"))
            << testing::PrintToString(log.Take());
        ClickEditor("Save");
        Click("Refresh");
        EXPECT_EQ(ReadWhole(path), c.text);
        EXPECT_TRUE(log.Contains("CParamEditor: " + path + " " + c.reason +
                                 "; it opened read-only and was not saved"));
    }
    // The writer's text opens to be saved, and says so when it is; what
    // was said of the file before it no longer shows.
    ASSERT_NE(GetMessageManager(), nullptr);
    EXPECT_NE(GetMessageManager()->GetLineText(0), "");
    ChooseFile("fire.psys");
    testing_support::LogCapture log;
    Click("Edit");
    EXPECT_FALSE(Editor()->IsFileKept());
    EXPECT_FALSE(log.Contains("read-only"));
    EXPECT_EQ(GetMessageManager()->GetLineText(0), "");
    ClickEditor("Save");
    EXPECT_TRUE(log.Contains("CParamEditor: saved the ParticleSystem to data/particles/fire.psys"));
    void* saved = m_pParams->LoadParameterFile(m_pParticleDef, "data/particles/fire.psys", false);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(MaxParticles(saved), 40);
    m_pParticleDef->DeleteValue(saved);
}

TEST_F(NavigatorInWorld, TheGeneratorsOwnParameterFilesOpenToBeSaved)
{
    // The particle systems the game ships, and the sample level's files
    // that the generic kind lists in its folder.
    std::string error;
    ASSERT_TRUE(datagen::GenerateOne(".", "Particles", error)) << error;
    datagen::CDataSet set;
    ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
    CEditNavigator* navigator = Open();
    ASSERT_NE(navigator, nullptr);
    std::vector<std::string> opened;
    const auto openEach = [&]
    {
        const std::vector<std::string> files = navigator->GetFileNames();
        for (const std::string& name : files)
        {
            const std::string path = navigator->GetCurrentPath() + name;
            SCOPED_TRACE(path);
            ChooseFile(name);
            Click("Edit");
            ASSERT_NE(Editor(), nullptr);
            EXPECT_FALSE(Editor()->IsFileKept());
            if (navigator->GetLoadedValue())
                opened.push_back(path);
        }
    };
    ChooseType(1);
    ASSERT_NO_FATAL_FAILURE(openEach());
    ChooseType(7);
    SetText(Field("Path"), "data/levels/sample/");
    Tick();
    ASSERT_NO_FATAL_FAILURE(openEach());
    for (const char* path : {"data/particles/rain.psys", "data/particles/sparkle.psys",
                             "data/levels/sample/logic.script", "data/levels/sample/meadow.grass"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), path), opened.end()) << path;
}
