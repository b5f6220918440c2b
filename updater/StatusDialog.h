#pragma once

#include "updater/UpdateJob.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class Window;
class CFontFace;
} // namespace platform

namespace updater
{

// The update's status window: log, progress bar, label and one button. It
// holds what it shows and draws itself in software into a 15-bit picture;
// when the launcher has a display it also shows that picture in a window of
// its own. Main thread only.
class CStatusDialog
{
public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 385;

    CStatusDialog();
    ~CStatusDialog();
    CStatusDialog(const CStatusDialog&) = delete;
    CStatusDialog& operator=(const CStatusDialog&) = delete;

    void Apply(const SStatusEvent& event);

    // Opens the dialog's window (titled with the caption); false without a
    // display, where the dialog lives on without one.
    bool OpenWindow();
    platform::Window* GetWindow() const { return m_pWindow.get(); }
    void Paint();

    bool IsClosed() const { return m_bClosed; }
    // A click on the button or a close request of the window since the last
    // call.
    bool TakeButtonPress();
    void PressButton() { m_bButtonPressed = true; }
    void Close();

    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetLog() const { return m_Log; }
    const std::string& GetLabel() const { return m_Label; }
    const std::string& GetButtonText() const { return m_ButtonText; }
    bool IsButtonEnabled() const { return m_bButtonEnabled; }
    int GetProgressRange() const { return m_ProgressRange; }
    int GetProgressPos() const { return m_ProgressPos; }
    // The button's rectangle in the window, for clicks.
    bool IsOnButton(int x, int y) const;

    // Draws the dialog into a kWidth x kHeight 15-bit picture. The log shows
    // its last lines, as a log scrolled to its end does; the texts need a
    // font, without one only the boxes are drawn.
    void Render(std::vector<uint16_t>& pixels) const;
    // The log's lines as the box shows them: split at line breaks and
    // wrapped to the box's width, in the font's 8-bit codes (as they stand,
    // unwrapped, without a font).
    std::vector<std::string> GetLogLines() const;
    bool HasFont() const { return m_pFont != nullptr; }
    static constexpr int kFontSize = 12;

private:
    std::string m_Title;
    std::string m_Log;
    std::string m_Label;
    std::string m_ButtonText;
    bool m_bButtonEnabled = true;
    int m_ProgressRange = 10;
    int m_ProgressPos = 0;
    bool m_bClosed = false;
    bool m_bButtonPressed = false;
    std::unique_ptr<platform::Window> m_pWindow;
    std::vector<uint16_t> m_Pixels;
    // Measuring and drawing glyphs changes the face's state, not what the
    // dialog shows.
    mutable std::unique_ptr<platform::CFontFace> m_pFont;
    float m_Advances[256] = {};
};

} // namespace updater
