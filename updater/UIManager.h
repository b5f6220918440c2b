#pragma once

#include "updater/UIElement.h"

#include <memory>
#include <string>
#include <vector>

namespace updater
{

class CUIButton;

// Holds the launcher's elements, passes input and ticks to them, and
// reports the commands of activated ones.
class CUIManager : public CUIElement
{
public:
    CUIManager();
    ~CUIManager() override;

    int GetCommandIfState(int state) override { return GetActivatedCommand(state); }
    void Render(CBackBuffer* target, int dx, int dy) override;
    void SetStateIfCommand(int commandId, int state) override;
    void HandleInput(SUIInputEvent& event) override;
    void HandlePointer(float x, float y, bool down) override;
    void HandleKey(int key, int character) override;
    void Tick(float milliseconds) override;
    void SetInputEnabled(bool enabled) override;
    void PassFocusToNext() override;

    virtual void ResetElementStates();
    virtual void SetInputBlocked(bool blocked) { m_bInputAccepted = !blocked; }

    // Takes ownership; the element's place in the focus list (-1 when none).
    int AddElement(CUIElement* element);
    CUIElement* FindElementById(int commandId) const;
    void RemoveAllElements();
    // The command of an element in that state (5 also finds 6); elements are
    // reported one per call in turn; -1 when none.
    int GetActivatedCommand(int state);

    size_t GetElementCount() const { return m_Elements.size(); }
    CUIElement* GetElement(size_t index) const { return m_Elements[index].get(); }
    void SetKeyboardNavigation(bool on) { m_bKeyboardNavigation = on; }
    const std::string& GetTooltip() const { return m_Tooltip; }

private:
    void MoveFocus(int step);

    std::vector<std::unique_ptr<CUIElement>> m_Elements;
    std::vector<CUIButton*> m_FocusList;
    size_t m_NextScan = 1;
    bool m_bInputAccepted = true;
    int m_FocusIndex = 0;
    int m_PreviousFocus = 0;
    bool m_bKeyboardNavigation = false;
    bool m_bRedrawOnTop = false;
    std::string m_Tooltip;
};

} // namespace updater
