#pragma once

#include "core/math/Box.h"
#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class C3DScrollListBox;
class C3DUIButton;
class C3DUIElement;
class C3DUITextField;
class CEditProfile;
class CParamDef;

// The parameter editor's entry screen. It lists the kinds of editable data
// (one edit profile each) and the files of the chosen kind, opens a file in
// the parameter editor, creates files holding a default value, brings a
// saved file back into the running level through its profile, and on a
// loaded level offers the world tools: next camera, pause, and picking a
// body to teleport the player's avatar onto, to take control of or to
// kill. The game session stays paused while it is open.
//
// There is at most one: the object being constructed becomes the one
// GetEditNavigator returns, until it is destroyed. While one exists,
// string-table parameters keep their IDs when read so that the editor
// saves IDs again.
class CEditNavigator : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "data/ombcore/ui/paramedit/navigator.mesh";
    // A left click picks when released within this long of its press.
    static constexpr uint32_t kPickClickMs = 199;

    // What the next left click in the world does.
    enum PickMode : int32_t
    {
        kPickNone = 0,
        kPickTeleport = 1,
        kPickControl = 2,
        kPickKill = 3,
    };

    CEditNavigator();
    ~CEditNavigator() override;
    CEditNavigator(const CEditNavigator&) = delete;
    CEditNavigator& operator=(const CEditNavigator&) = delete;

    // Builds the screen on the first activation (see the class comment).
    void Activate(bool flag) override;
    void Tick(float seconds) override;
    // Frees the loaded value, closes the parameter editor, gives the session
    // its pause state back and takes the layer off the stack. Runs once.
    void Destroy() override;
    bool BlocksLogicBelow() override;
    void HandleInputEvent(CInputEvent* event) override;

    // The file list again from the current type's folder; with typeChanged
    // the path field first shows the type's folder.
    void RefreshFileList(bool typeChanged);
    // Saves the open file through the parameter editor and lets the current
    // type's profile bring it into the level.
    void ApplyProfile();

    const std::vector<std::unique_ptr<CEditProfile>>& GetProfiles() const { return m_Profiles; }
    uint32_t GetCurrentType() const { return m_CurrentType; }
    const std::string& GetCurrentPath() const { return m_CurrentPath; }
    // The listed files, relative to the current path.
    const std::vector<std::string>& GetFileNames() const { return m_FileNames; }
    int32_t GetPickMode() const { return m_PickMode; }
    int32_t GetAppliedProfile() const { return m_AppliedProfile; }
    CParamDef* GetLoadedDef() const { return m_pLoadedDef; }
    void* GetLoadedValue() const { return m_pLoadedValue; }

private:
    void FindControls();
    // The file of the file list's highlighted line in the parameter editor;
    // false when the editor could not be opened.
    bool EditSelectedFile();
    void CreateFile();
    void FreeLoadedValue();
    // The screen's controls, or in pick mode the click into the level.
    void HandleNavigatorInput(CInputEvent& event);
    // The pick ray from the cursor into the level; acts on a hit body.
    void PickInWorld();

    std::vector<std::unique_ptr<CEditProfile>> m_Profiles;
    C3DScrollListBox* m_pTypesList = nullptr;
    C3DScrollListBox* m_pFileList = nullptr;
    C3DUITextField* m_pPath = nullptr;
    C3DUIElement* m_pNavigator = nullptr;
    C3DUIButton* m_pDone = nullptr;
    C3DUIButton* m_pCamera = nullptr;
    C3DUIButton* m_pTeleport = nullptr;
    C3DUIButton* m_pPause = nullptr;
    C3DUIButton* m_pControl = nullptr;
    C3DUIButton* m_pKill = nullptr;
    int32_t m_PickMode = kPickNone;
    uint32_t m_PressTime = 0;
    C3DUITextField* m_pFilename = nullptr;
    C3DUIButton* m_pEdit = nullptr;
    C3DUIButton* m_pRefresh = nullptr;
    C3DUIButton* m_pCreate = nullptr;
    CParamDef* m_pLoadedDef = nullptr;
    void* m_pLoadedValue = nullptr; // owned
    int32_t m_AppliedProfile = -1;
    uint32_t m_CurrentType = 0;
    std::vector<std::string> m_FileNames;
    std::string m_CurrentPath;
    // The screen's viewport, handed on to the parameter editor.
    CBox m_Viewport = {{0.0f, 0.0f, 0.8f}, {0.0f, 0.0f, 1.0f}};
    bool m_bSessionWasPaused = false;
    bool m_bPauseSaved = false;
    bool m_bCursorWasVisible = false;
    uint8_t m_SavedMouseMode = 0;
    bool m_bSavedInput = false;
    bool m_bSetUp = false;
    bool m_bDestroyed = false;
};

// The navigator, or null while none is open.
CEditNavigator* GetEditNavigator();

// Installs the opener the parameter-editor word calls: it pushes a new
// navigator on the world's stack unless one exists.
void InstallEditNavigator();
// The opener itself.
void OpenEditNavigatorOnWorld();
