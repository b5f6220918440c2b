#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <string>

class C3DScrollBar;
class C3DUIButtonGroup;
class C3DUITextField;
class CInputEvent;

// Starts a program by its path with no arguments, never through a shell,
// and does not wait for it. A failure writes one line saying why and gives
// false.
bool LaunchProgram(const std::string& path);

// The options: four volume sliders applied live (each answered with a
// sample sound), the animated-cursor switch (which needs a restart, as a
// message says), resetting the high scores after a confirmation, and the
// updater, after which the game quits. Accept and back save the settings
// and return to a new main menu.
class COptions : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Shell/Options/Options.mesh";
    static constexpr const char* kVersionText = "Version 1.0";
    static constexpr const char* kRestartMessage =
        "For this change to take effect, the game must be restarted.";
    // The updater's program, beside the game's own.
    static constexpr const char* kUpdaterName = "Updater";
    // What each element does, by its name, for the help line.
    static constexpr const char* kDescriptionFile = "data/ui/shell/options/buttondescriptions.ini";
    // The described elements, in the order the help line looks for the one
    // under the mouse.
    static constexpr int kDescribedCount = 8;
    static constexpr const char* kDescribed[kDescribedCount] = {
        "HSCROLLVOICE", "HSCROLLAUDIENCE", "HSCROLLMUSIC", "HSCROLLEFFECTS",
        "CheckBox",     "but_reset",       "but_UPDATE",   "but_ACCEPT"};
    // Slider moves this small are not worth a sample or a store, and a
    // slider below it is silence.
    static constexpr float kSmallestMove = 0.01f;

    // The sliders with a sample sound, in the order of the handles.
    enum ESample
    {
        kVoice = 0,
        kEffects = 1,
        kAudience = 2,
        kSampleCount = 3,
    };

    COptions();
    ~COptions() override;

    // Pushing the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override;

    int32_t GetSampleHandle(ESample sample) const { return m_SampleHandles[sample]; }
    // The element whose description the help line shows (an index of
    // kDescribed), kDescribedCount for the default text, -1 before the
    // first update.
    int GetShownDescription() const { return m_ShownDescription; }
    bool IsAwaitingResetAnswer() const { return m_bAwaitingReset; }

    // The updater's path: kUpdaterName beside the running program, unless
    // one was set (tests start a stand-in).
    static std::string GetUpdaterPath();
    // An empty path goes back to the program beside the game.
    static void SetUpdaterPath(const std::string& path);

private:
    // Destroys the screen, saves the settings and pushes a new main menu.
    void LeaveToMenu();
    void StartUpdater();
    void UpdateVolumes();
    void UpdateCursorOption();
    // Keeps the help line on the element under the mouse.
    void UpdateDescription();

    C3DUIButtonGroup* m_pMain = nullptr;
    C3DUITextField* m_pInfo = nullptr;
    std::string m_Descriptions[kDescribedCount + 1];
    int m_ShownDescription = -1;
    int32_t m_SampleHandles[kSampleCount] = {-1, -1, -1};
    bool m_bCursorShown = false;
    bool m_bAwaitingReset = false;
    bool m_bBuilt = false;
    bool m_bDestroyed = false;
};
