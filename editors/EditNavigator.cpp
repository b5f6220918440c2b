/*
 * Runs the in-game navigator screen, from which parameter files are listed by type, opened in the
 * parameter editor, created, saved and applied, and from which bodies in the level are picked with
 * the mouse. Activate sets the screen up once and remembers the pause and mouse state. After that
 * Tick polls the controls every frame and carries out what they ask, while input events serve the
 * controls or, with a pick tool armed, end in a ray cast into the level. The value being edited
 * belongs to the navigator, so the editor has to let go of it before it is deleted. Destroy gives
 * back the pause state, the destructor the mouse.
 */
#include "editors/EditNavigator.h"

#include "ai/Cameras.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/TranslatedStringParamDef.h"
#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "core/PropertyTokenizer.h"
#include "core/math/CameraView.h"
#include "core/math/RayInfo.h"
#include "editors/EditProfiles.h"
#include "editors/ParamEditWidgets.h"
#include "editors/ParamEditor.h"
#include "editors/ParamEditorFile.h"
#include "level/GameLevel.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/MeshInstance.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/Body.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/Time.h"
#include "render/RenderContext.h"
#include "terrain/GroundDetailDefs.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/MouseCursor.h"
#include "ui/UIMeshCarrier.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SessionManager.h"

#include <atomic>
#include <cstring>
#include <strings.h>

using namespace param_edit;

namespace
{
// Read by loader threads that parse parameter text.
std::atomic<CEditNavigator*> g_pEditNavigator{nullptr};

// True from the constructor until the end of the destructor, not just while the screen is usable:
// a navigator that has run Destroy but is not yet deleted still counts as open.
bool IsNavigatorOpen()
{
    return g_pEditNavigator.load() != nullptr;
}

// While the parameter editor is open, translated texts keep their IDs.
const bool g_NavigatorEditingInstalled =
    (CTranslatedStringParamDef::SetEditingFunction(IsNavigatorOpen), true);

// A file's first token is read from this much of its text.
constexpr int kTypeProbeBytes = 500;
// The token delimiters of the type check: punctuation ends a type name.
constexpr const char* kTypeDelimiters = "!\"+=-(){}[]&*^%$#@?',.<>~`:;~";
// The collision class the pick ray is cast with.
constexpr uint32_t kPickCollisionType = 17;
// A body whose flag word has this bit is never taken over by the player.
constexpr uint32_t kNoControlFlag = 0x2;

CSessionManager* NavigatorSession()
{
    CGameWorld* world = GetGameWorld();
    return world ? world->GetSessionManager() : nullptr;
}

// False without a world or a session, so callers need no check of their own.
bool IsNavigatorSessionPaused()
{
    CSessionManager* session = NavigatorSession();
    return session && session->GetState() == CSessionManager::SESSION_PAUSED;
}

// Null also when the current level object is of a kind other than CGameLevel.
CGameLevel* NavigatorLevel()
{
    CGameWorld* world = GetGameWorld();
    return world ? dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()) : nullptr;
}

CParamManager* NavigatorParams()
{
    CGameWorld* world = GetGameWorld();
    return world ? world->GetParamManager() : nullptr;
}

bool StartsWithTypeName(const char* text, const std::string& prefix)
{
    // An empty prefix is turned away because a comparison over zero characters reports equality,
    // which would let every text match.
    return !prefix.empty() && strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Whether the token begins with the type name of a registered definition:
// some leading part of it is a registered name.
bool StartsWithAnyTypeName(const CParamManager& params, const char* token)
{
    // Tries each leading part in turn: for "Foo" it looks up "F", "Fo" and "Foo" and stops at the
    // first registered name. An empty token looks up nothing and gives false.
    std::string prefix;
    for (const char* c = token; *c; ++c)
    {
        prefix.push_back(*c);
        if (params.FindParamDef(prefix.c_str()))
            return true;
    }
    return false;
}

// The file's first token, read from its opening bytes; false when the file
// cannot be read.
bool ReadFirstTypeToken(const std::string& path, std::string& token)
{
    uint32_t size = 0;
    uint8_t* text = LoadFile(path.c_str(), &size, 0, kTypeProbeBytes);
    if (!text)
        return false;
    CPropertyTokenizer tokenizer(reinterpret_cast<const char*>(text), kTypeDelimiters, "//", 256);
    // The token is copied into the caller's string, so it outlives the buffer freed on the next
    // line.
    token = tokenizer.NextToken();
    FreeFileBuffer(text);
    return true;
}

// The name with the profile's extension: kept when it has it, put in place
// of everything from the first dot on, or appended.
std::string WithProfileExtension(const std::string& name, const std::string& extension)
{
    // With the extension "fx", "rock.FX" stays as typed since the comparison ignores case, "rock"
    // becomes "rock.fx", and "rock.old.txt" becomes "rock.fx". "rock.old.fx" is kept whole because
    // only its last extension is compared.
    const size_t last = name.find_last_of('.');
    if (last != std::string::npos && strcasecmp(name.c_str() + last + 1, extension.c_str()) == 0)
        return name;
    const size_t first = name.find('.');
    return (first == std::string::npos ? name : name.substr(0, first)) + "." + extension;
}
} // namespace

CEditNavigator::CEditNavigator()
{
    // From here on GetEditNavigator finds this navigator and translated texts keep their IDs.
    g_pEditNavigator = this;
}

CEditNavigator::~CEditNavigator()
{
    // Does nothing when the navigator was already destroyed through the Done button or a failed
    // Activate.
    Destroy();
    CGameWorld* world = GetGameWorld();
    // The mouse is restored only if Activate got as far as saving it; otherwise the saved members
    // hold no real state.
    if (m_bSavedInput && world)
    {
        if (CMouseCursor* cursor = world->GetMouseCursor())
            cursor->Show(m_bCursorWasVisible, 0);
        if (CInputMan* input = world->GetInputMan())
            input->SetMouseMode(m_SavedMouseMode);
    }
    // The pointer is cleared only while it still names this navigator, so one registered later is
    // left alone. The exchange writes to its first argument on failure, hence the local copy.
    CEditNavigator* self = this;
    g_pEditNavigator.compare_exchange_strong(self, nullptr);
}

// The setup runs on the first activation only; later calls just reach the base class, so the saved
// pause and mouse states are not overwritten with the navigator's own.
void CEditNavigator::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (!flag || m_bSetUp)
        return;
    m_bSetUp = true;
    CGameWorld* world = GetGameWorld();
    m_Profiles = CreateEditProfiles();
    if (!LoadUI(kMeshPath, true) || !Get3DUIManager())
    {
        // Neither the pause nor the mouse has been touched yet, and the flags that mark them as
        // saved are still unset, so Destroy leaves the session as it was.
        Destroy();
        ShowEditorMessage("CEditNavigator: Couldn't find navigator.mesh");
        return;
    }
    // The screen is drawn unlit.
    const std::vector<CUIMeshCarrier*>& carriers = Get3DUIManager()->GetCarriers();
    if (!carriers.empty() && carriers.front() && carriers.front()->GetMeshInstance())
        carriers.front()->GetMeshInstance()->SetupLighting(false, 1000000.0f, 1000000.0f, true);
    FindControls();
    m_PickMode = kPickNone;
    m_PressTime = 0;

    // Read before the session is paused below, since Destroy puts back exactly this state.
    m_bSessionWasPaused = IsNavigatorSessionPaused();
    m_bPauseSaved = true;
    if (CSessionManager* session = NavigatorSession())
        session->SetPaused(true);
    // Tick copies this button's state to the session every frame, so it has to start selected or
    // the first tick would lift the pause.
    if (IsNavigatorSessionPaused() && m_pPause)
        m_pPause->SetSelected(true);
    if (m_pFilename)
        m_pFilename->SetInteractive(true);

    const float width = world ? float(world->GetScreenWidth()) : 0.0f;
    const float height = world ? float(world->GetScreenHeight()) : 0.0f;
    // The box is a member because its address is handed to the UI manager here and to the
    // parameter editor later. Without a world its width and height are 0.
    m_Viewport = {{0.0f, 0.0f, 0.8f}, {width, height, 1.0f}};
    Get3DUIManager()->SetViewport(&m_Viewport);

    std::vector<std::string> captions;
    for (const auto& profile : m_Profiles)
        captions.push_back(profile->GetCaption());
    // The captions stand in the order of m_Profiles, so a line number in this list is also an
    // index into the profiles.
    SetListLines(m_pTypesList, captions, {}, 0);
    m_CurrentType = 0;
    // -1 stands for no file opened yet; EditSelectedFile stores the index of the profile it opened
    // a file with.
    m_AppliedProfile = -1;
    RefreshFileList(true);

    if (CMouseCursor* cursor = world ? world->GetMouseCursor() : nullptr)
    {
        // Visibility and mouse mode are read before they are changed, and the flag set last tells
        // the destructor that there is something to restore.
        m_bCursorWasVisible = cursor->IsVisible(0);
        cursor->Show(true, 0);
        if (CInputMan* input = world->GetInputMan())
        {
            m_SavedMouseMode = input->GetMouseMode();
            input->SetMouseMode(0);
        }
        m_bSavedInput = true;
    }

    // The kinds of body and ground data the profiles edit.
    GetVehicleConstantsDef();
    RegisterCreatureConstantsDef();
    GetGroundDetailConstDef();
    GetBipedAnimConstDef();
}

// A control missing from the mesh leaves its pointer null, which is why direct calls on the
// buttons and fields are guarded elsewhere.
void CEditNavigator::FindControls()
{
    C3DUIManager* ui = Get3DUIManager();
    m_pNavigator = ui->FindElementByNameAnyDepth("Navigator");
    m_pTypesList = FindList(m_pNavigator, "TypesList");
    m_pFileList = FindList(m_pNavigator, "FileList");
    m_pCamera = FindButton(m_pNavigator, "Camera");
    m_pTeleport = FindButton(m_pNavigator, "Teleport");
    m_pPause = FindButton(m_pNavigator, "Pause");
    m_pControl = FindButton(m_pNavigator, "Control");
    m_pKill = FindButton(m_pNavigator, "Kill");
    m_pFilename = FindField(m_pNavigator, "Filename");
    m_pPath = FindField(m_pNavigator, "Path");
    m_pEdit = FindButton(m_pNavigator, "Edit");
    m_pRefresh = FindButton(m_pNavigator, "Refresh");
    m_pCreate = FindButton(m_pNavigator, "Create");
    // Looked up in the whole UI, not below the Navigator element as the other controls are.
    m_pDone = dynamic_cast<C3DUIButton*>(ui->FindElementByNameAnyDepth("Done"));
}

// With typeChanged the path field is reset to the profile's own folder; without it the folder is
// taken from what the user typed there. Either way m_CurrentPath ends up as the folder listed,
// which Tick compares with the field to notice the next change.
void CEditNavigator::RefreshFileList(bool typeChanged)
{
    m_FileNames.clear();
    std::vector<std::string> lines;
    if (m_CurrentType >= m_Profiles.size())
    {
        SetListLines(m_pFileList, lines, {}, 0);
        return;
    }
    const CEditProfile& profile = *m_Profiles[m_CurrentType];
    const std::string pattern = "*." + profile.GetExtension();
    if (typeChanged)
    {
        SetText(m_pPath, profile.GetFolder());
        if (m_pPath)
            m_pPath->SetInteractive(profile.HasFreeFolder());
        m_CurrentPath = profile.GetFolder();
    }
    else
        m_CurrentPath = GetText(m_pPath);

    std::vector<std::string> found;
    // Only a folder ending in a slash is searched, so the list stays empty while a path is half
    // typed. File names are later appended to the folder directly and rely on that slash.
    if (!m_CurrentPath.empty() && m_CurrentPath.back() == '/')
        ListFilesSorted(m_CurrentPath.c_str(), pattern.c_str(), found, !profile.HasFreeFolder());

    CParamManager* params = NavigatorParams();
    const std::string& typeName = profile.GetTypeName();
    for (const std::string& path : found)
    {
        std::string token;
        if (!ReadFirstTypeToken(path, token))
            continue;
        // The extension alone does not settle the type. A profile without a type name takes a file
        // of any registered type; one with a name takes files whose first token begins with it,
        // whatever the case. Unreadable files are passed over.
        const bool keep = typeName.empty() ? params && StartsWithAnyTypeName(*params, token.c_str())
                                           : token.size() >= typeName.size() &&
                                                 StartsWithTypeName(token.c_str(), typeName);
        if (!keep)
            continue;
        const std::string name =
            path.size() > m_CurrentPath.size() ? path.substr(m_CurrentPath.size()) : std::string();
        // Names are kept relative to the folder and in the order of the list lines, because
        // EditSelectedFile uses the selected line as an index here and puts the folder back in
        // front.
        m_FileNames.push_back(name);
    }
    // List and names are replaced together, with the first line selected.
    SetListLines(m_pFileList, m_FileNames, {}, 0);
}

void CEditNavigator::Tick(float seconds)
{
    // The base class updates the controls first. The layer may be marked for removal by then, in
    // which case nothing below may use the screen.
    C3DUIActionLayer::Tick(seconds);
    if (IsMarkedForRemoval() || !Get3DUIManager())
        return;

    // The type list is compared with the type in use, so a refresh happens only on a change. A new
    // type goes before an edited path, since it overwrites the path field. The path is watched
    // only for profiles with a free folder, whose field is interactive.
    const int32_t typeLine = GetListLine(m_pTypesList);
    if (typeLine >= 0 && uint32_t(typeLine) != m_CurrentType &&
        size_t(typeLine) < m_Profiles.size())
    {
        m_CurrentType = uint32_t(typeLine);
        RefreshFileList(true);
    }
    else if (m_pPath && m_pPath->IsInteractive() &&
             strcasecmp(GetText(m_pPath).c_str(), m_CurrentPath.c_str()) != 0)
        RefreshFileList(false);

    if (IsOn(m_pCamera))
    {
        if (CGameLevel* level = NavigatorLevel())
            level->SelectNextCamera();
        // The button is released as soon as it has acted; left on, it would switch to another
        // camera on every tick. Edit and Refresh are released in the same way.
        SetState(m_pCamera, UIState::kNormal);
    }
    // Teleport is armed only when the first player has an avatar to move; otherwise the button
    // springs back.
    if (IsOn(m_pTeleport))
    {
        CSessionManager* session = NavigatorSession();
        CPlayer* player = session ? session->GetPlayer(0) : nullptr;
        if (player && player->GetCurrentAvatar())
            m_PickMode = kPickTeleport;
        else
            SetState(m_pTeleport, UIState::kNormal);
    }
    // The mode is set anew on each tick while a button is on. With several on, the last test wins:
    // Kill over Control, and Control over Teleport.
    if (IsOn(m_pControl))
        m_PickMode = kPickControl;
    if (IsOn(m_pKill))
        m_PickMode = kPickKill;

    if (m_pPause)
        if (CSessionManager* session = NavigatorSession())
            session->SetPaused(IsOn(m_pPause));

    if (IsOn(m_pEdit))
    {
        // Released before the file is opened, because a failure makes Tick return early and the
        // button would otherwise ask again on the next frame.
        SetState(m_pEdit, UIState::kNormal);
        if (!EditSelectedFile())
            return;
    }

    CParamManager* params = NavigatorParams();
    // The value outlives the editor when the user closes it there, so it is freed here once no
    // editor is open to refer to it.
    if (m_pLoadedValue && !(params && params->IsParamEditorOpen()))
    {
        FreeLoadedValue();
        m_AppliedProfile = -1;
    }

    const bool refreshKeys = platform::IsKeyDown(platform::kKeyControl) &&
                             platform::IsKeyDown(platform::kKeyShift) && platform::IsKeyDown('R');
    if (IsOn(m_pRefresh) || refreshKeys)
    {
        ApplyProfile();
        SetState(m_pRefresh, UIState::kNormal);
    }

    if (IsOn(m_pCreate))
        CreateFile();

    // The editor draws and picks its gizmos in the frame of the level
    // object the open file belongs to.
    auto* editor = params ? dynamic_cast<CParamEditor*>(params->GetParamEditor()) : nullptr;
    // The profile the file was opened with is used, not the one selected now, because the type
    // list can change while the file stays open.
    if (editor && editor->IsOpen() && m_pLoadedDef && m_AppliedProfile >= 0 &&
        size_t(m_AppliedProfile) < m_Profiles.size())
    {
        // Starts as the identity, which is what the editor gets if the profile leaves the
        // transform alone.
        CXForm focus;
        focus.SetIdentity();
        m_Profiles[size_t(m_AppliedProfile)]->GetFocusTransform(editor->GetFileName().c_str(),
                                                                focus);
        editor->SetFocusTransform(focus);
    }

    // Comes last because Destroy clears the profiles and frees the value that the steps above use.
    if (IsOn(m_pDone))
        Destroy();
}

// Returns false only when the parameter editor cannot be opened, which ends the current tick. With
// no valid line selected there is nothing to do, and that counts as success.
bool CEditNavigator::EditSelectedFile()
{
    const int32_t line = GetListLine(m_pFileList);
    CParamManager* params = NavigatorParams();
    if (line < 0 || size_t(line) >= m_FileNames.size() || m_CurrentType >= m_Profiles.size() ||
        !params)
        return true;
    if (!params->IsParamEditorOpen() && !params->OpenParamEditor(&m_Viewport))
        return false;

    const std::string path = m_CurrentPath + m_FileNames[size_t(line)];
    const std::string& typeName = m_Profiles[m_CurrentType]->GetTypeName();
    // A file that did not read whole as its value (one of another kind whose
    // first word happens to be a type's name, a damaged one, one holding a
    // comment or an entry the type does not know) still opens, but the
    // editor keeps it as it is: a save would lose what the value does not
    // hold.
    COpenedFile opened;
    uint32_t size = 0;
    uint8_t* text = LoadFile(path.c_str(), &size);
    if (text)
    {
        opened = OpenParameterText(*params, typeName, reinterpret_cast<const char*>(text), size);
        FreeFileBuffer(text);
    }
    else
        opened.readOnly = "could not be read";
    CParamDef* def = opened.def;
    void* value = opened.value;

    // The editor lets go of the old value (ending its edit) when it takes
    // the new one: only then may the old value go.
    CParamDef* oldDef = m_pLoadedDef;
    void* oldValue = m_pLoadedValue;
    if (def && value)
    {
        params->EditValue(def, value, path.c_str());
        m_pLoadedDef = def;
        m_pLoadedValue = value;
        m_AppliedProfile = int32_t(m_CurrentType);
    }
    else
    {
        // With no value to show, the editor still gets the path, so the file appears by name and
        // is then marked read-only below.
        params->EditValue(nullptr, nullptr, path.c_str());
        m_pLoadedDef = nullptr;
        m_pLoadedValue = nullptr;
    }
    if (oldDef && oldValue)
        oldDef->DeleteValue(oldValue);
    if (!opened.readOnly.empty())
    {
        // Called after EditValue so that it applies to the file just opened. A file can be
        // read-only and still have a value, so this does not depend on the branch above.
        if (auto* editor = dynamic_cast<CParamEditor*>(params->GetParamEditor()))
            editor->KeepFileAsItIs(opened.readOnly);
        ShowEditorMessage("CEditNavigator: " + path + " " + opened.readOnly +
                          "; it opens read-only");
    }
    else
        // What was said of the file before (read-only, say) holds no more.
        ClearEditorMessage();
    return true;
}

// Writes a new file holding the type's default value; it does not open it. This needs a profile
// that names one registered type, so for a profile covering any type nothing is created.
void CEditNavigator::CreateFile()
{
    const std::string typed = GetText(m_pFilename);
    CParamManager* params = NavigatorParams();
    CParamDef* def = nullptr;
    if (!typed.empty() && m_CurrentType < m_Profiles.size() && params)
    {
        const CEditProfile& profile = *m_Profiles[m_CurrentType];
        if (!profile.GetTypeName().empty())
            def = params->FindParamDef(profile.GetTypeName().c_str());
        if (def)
        {
            // The completed name goes back into the field, so the user sees what will be created.
            // The checks below work on this name, not on the typed one.
            const std::string name = WithProfileExtension(typed, profile.GetExtension());
            SetText(m_pFilename, name);
            const std::string path = m_CurrentPath + name;
            // Create makes a new file in the folder shown, and says what it
            // made or why not.
            const size_t base = name.find_last_of("/\\") + 1; // 0 without a folder
            // The tests run from the name itself to the disk: first that it stays below the
            // folder, then that something precedes the extension, then that no such file exists.
            // With the extension "fx", typing ".txt" yields ".fx" and is refused by the second
            // test.
            if (!StaysBelowFolder(name))
                ShowEditorMessage(
                    "CEditNavigator: " + name + " leaves the folder " +
                    (m_CurrentPath.empty() ? std::string("of the game") : m_CurrentPath) +
                    " (\"..\" or an absolute name); Create makes files only below it");
            else if (name.compare(base, std::string::npos, "." + profile.GetExtension()) == 0)
                ShowEditorMessage("CEditNavigator: " + typed +
                                  " leaves no file name before the extension; nothing created");
            else if (FileExists(path.c_str()))
                ShowEditorMessage("CEditNavigator: " + path +
                                  " is there already; Create makes only new files");
            else
            {
                // The value exists just long enough to be written out as text, and the definition
                // that made it also deletes it.
                void* value = def->CreateValue();
                std::string text;
                WriteParameterText(def, value, text);
                def->DeleteValue(value);
                if (SaveFile(path.c_str(), text.data(), uint32_t(text.size()), 0, true))
                {
                    // The new name goes to the end of both the names and the list, so the indices
                    // still agree, and its line is selected. It takes its sorted place at the next
                    // refresh.
                    m_FileNames.push_back(name);
                    SetListLines(m_pFileList, m_FileNames, {}, int32_t(m_FileNames.size()) - 1);
                    ShowEditorMessage("CEditNavigator: created " + path);
                }
                else
                    ShowEditorMessage("CEditNavigator: Couldn't write " + path);
            }
        }
    }
    // Cleared whether or not a file was made; otherwise Tick would call this again on every frame.
    if (m_pCreate)
        m_pCreate->SetSelected(false);
}

// Does nothing unless a value is loaded and the parameter editor exists.
void CEditNavigator::ApplyProfile()
{
    CParamManager* params = NavigatorParams();
    CParamEditorInterface* editor = params ? params->GetParamEditor() : nullptr;
    auto* paramEditor = dynamic_cast<CParamEditor*>(editor);
    if (!paramEditor || !m_pLoadedValue || !m_pFilename || m_CurrentType >= m_Profiles.size())
        return;
    const std::string file = paramEditor->GetFileName();
    // Apply is handed only the file's name, so the edits are saved before it runs.
    if (paramEditor->IsOpen())
        paramEditor->Save();
    m_Profiles[m_CurrentType]->Apply(file.c_str());
}

void CEditNavigator::FreeLoadedValue()
{
    // A value must be deleted by the definition it was opened with, so the two pointers are kept
    // and cleared as a pair. Clearing them makes a second call harmless to the value.
    if (m_pLoadedDef && m_pLoadedValue)
        m_pLoadedDef->DeleteValue(m_pLoadedValue);
    m_pLoadedDef = nullptr;
    m_pLoadedValue = nullptr;
}

// Reached from the Done button, from a failed Activate and from the destructor; the flag lets only
// the first call do the work.
void CEditNavigator::Destroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    // The editor lets go of the value before it goes.
    if (CParamManager* params = NavigatorParams())
        if (params->GetParamEditor())
            params->CloseParamEditor();
    FreeLoadedValue();
    // Skipped when Activate failed before saving the pause state, so a session that was never
    // paused here is not changed.
    if (m_bPauseSaved)
        if (CSessionManager* session = NavigatorSession())
            session->SetPaused(m_bSessionWasPaused);
    m_Profiles.clear();
    C3DUIActionLayer::Destroy();
}

// The layers below run their logic only once the session is unpaused and no parameter editor
// exists, so lifting the pause alone is not enough while a file is being edited.
bool CEditNavigator::BlocksLogicBelow()
{
    CParamManager* params = NavigatorParams();
    return (params && params->GetParamEditor()) || IsNavigatorSessionPaused();
}

// Only pointer events are marked as consumed here; key events keep whatever flags the handling
// below gave them.
void CEditNavigator::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    HandleNavigatorInput(*event);
    // The mouse is the navigator's while it is open: a click it leaves
    // uncovered must not press a screen below, whose screen change would
    // bury the navigator under the next screen.
    if (event->IsPointerEvent() && !IsMarkedForRemoval())
        event->m_Flags |= kInputFlagConsumed;
}

// With no tool armed, or with the pointer over the screen's mesh, the event goes to the controls.
// Otherwise the armed tool takes it: a press starts the clock, control 3 gives the tool up, and a
// quick release performs the pick. Other events are dropped while a tool waits.
void CEditNavigator::HandleNavigatorInput(CInputEvent& input)
{
    CInputEvent* event = &input;
    // Clicks on the screen's own controls are never picks.
    const bool overUI = event->IsPointerEvent() && Get3DUIManager() &&
                        Get3DUIManager()->IsPointOverMesh(int32_t(event->m_X), int32_t(event->m_Y));
    if (m_PickMode == kPickNone || overUI)
    {
        C3DUIActionLayer::HandleInputEvent(event);
        return;
    }
    const int32_t control = event->m_Control;
    if (control == 1)
    {
        m_PressTime = platform::Milliseconds();
        return;
    }
    if (control == 3)
    {
        m_PickMode = kPickNone;
        SetState(m_pTeleport, UIState::kNormal);
        return;
    }
    // A button held longer is no click: the tool waits for one.
    if (control != -1 || platform::Milliseconds() - m_PressTime > kPickClickMs)
        return;
    // The pick reads m_PickMode, so the mode may be reset only afterwards. A pick that hits
    // nothing also uses up the click.
    PickInWorld();
    SetState(m_pTeleport, UIState::kNormal);
    m_PickMode = kPickNone;
}

// Turns the cursor position into a ray through the level and applies the armed tool to what it
// hits first or, for a teleport, to the point of the hit. It gives up quietly if the input
// manager, the camera or the physics world is absent.
void CEditNavigator::PickInWorld()
{
    CGameWorld* world = GetGameWorld();
    CGameLevel* level = NavigatorLevel();
    CInputMan* input = world ? world->GetInputMan() : nullptr;
    auto* camera = level ? dynamic_cast<CGenericCam*>(level->GetActiveCamera()) : nullptr;
    CPhysicsWorld* physics = level ? level->GetPhysicsWorld() : nullptr;
    if (!input || !camera)
        return;
    CParamManager* params = NavigatorParams();
    CParamEditorInterface* editor = params ? params->GetParamEditor() : nullptr;
    // An existing parameter editor shows the level in a box of its own, so the cursor is measured
    // against that box; otherwise the render viewport is used.
    CBox box =
        editor ? editor->GetWorldViewBox()
               : (world->GetRenderContext() ? world->GetRenderContext()->GetViewport() : CBox{});
    CVector2 pick;
    if (!input->PickWithCursor(box, pick, false, 0))
        return;
    const CCameraView& view = camera->GetView();
    RayInfo ray;
    // The first component is the depth, 0 for the start of the ray and 1 for its end. The other
    // two run opposite to the pick's axes: a pick of (0.25, 0.1) gives (0, 0.75, 0.9) and (1,
    // 0.75, 0.9).
    ray.m_Start = view.ViewportPointToWorld({0.0f, 1.0f - pick.x, 1.0f - pick.y});
    ray.m_End = view.ViewportPointToWorld({1.0f, 1.0f - pick.x, 1.0f - pick.y});
    // Has to follow the setting of both end points and precede the cast.
    ray.Setup();
    if (!physics)
        return;
    CCollisionBody* hitBody = nullptr;
    if (!physics->IntersectRay(ray, &hitBody, MakeCollisionClass(kPickCollisionType, 0), false,
                               true))
        return;
    CCollisionObject* owner = hitBody ? hitBody->GetOwner() : nullptr;
    // Null when the ray met something that is not a CBody. A teleport needs just the hit point and
    // still works then, while Control and Kill do nothing.
    auto* body = dynamic_cast<CBody*>(owner);
    CSessionManager* session = NavigatorSession();
    CPlayer* player = session ? session->GetPlayer(0) : nullptr;
    switch (m_PickMode)
    {
    case kPickTeleport:
        if (auto* avatar = player ? dynamic_cast<CBody*>(player->GetCurrentAvatar()) : nullptr)
        {
            // Only the position is replaced, so the avatar keeps the way it faces.
            CXForm transform = avatar->GetWorldOrientation();
            transform.position = ray.m_Hit.m_Point;
            avatar->SetWorldTransform(transform);
        }
        break;
    case kPickControl:
        if (body && player && !(static_cast<CGameObject*>(body)->m_Flags & kNoControlFlag))
        {
            // The player gives up the current avatar first. The picked body then loses its
            // behaviour before it is handed over, and the player takes it by its ID.
            player->RemoveAvatar(player->GetCurrentAvatarId());
            body->SetBehavior(nullptr, true);
            player->AddAvatar(body->m_ID);
        }
        break;
    case kPickKill:
        if (body)
            body->Destroy();
        break;
    default:
        break;
    }
}

// Null when no navigator exists.
CEditNavigator* GetEditNavigator()
{
    return g_pEditNavigator;
}

void OpenEditNavigatorOnWorld()
{
    CGameWorld* world = GetGameWorld();
    if (!world || GetEditNavigator())
        return;
    // The constructor registers the navigator, so the check above keeps a second one from opening.
    // It is handed to the world's layers and not deleted here.
    auto* navigator = new CEditNavigator();
    world->PushLayer(navigator);
    world->OnEditorOpened(navigator);
}

// Has to be called once before the opener can bring up the navigator.
void InstallEditNavigator()
{
    SetEditNavigatorOpener(OpenEditNavigatorOnWorld);
}
