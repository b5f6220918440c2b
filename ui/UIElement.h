#pragma once

#include <cstdint>
#include <string>

class CInputEvent;
struct CBitmapSurfaceDesc;

// One element of the flat 2D UI: a state (the 3D UI's numbers, UIState in
// ui/3DUIElement.h; the text field adds 9), a command, the next element of
// its manager's ring and a help text shown after a hover.
class CUIElement
{
public:
    CUIElement() = default;
    virtual ~CUIElement();
    CUIElement(const CUIElement&) = delete;
    CUIElement& operator=(const CUIElement&) = delete;

    // The command id when the state equals `state`, else -1.
    virtual int32_t GetActivatedCommand(int32_t state);
    virtual void SetVisible(bool visible);
    virtual bool IsInactive();
    virtual bool IsSelected();
    virtual bool IsPressedOrSelected();
    virtual bool IsOver();
    virtual void SetSelected(bool selected);
    virtual void Render(const CBitmapSurfaceDesc& target, int32_t x, int32_t y);
    virtual void SetStateForCommand(int32_t id, int32_t state);
    virtual void SetState(int32_t state);
    virtual void HandleInput(CInputEvent& event);
    virtual void PointerInput(int32_t x, int32_t y, bool pressed);
    virtual void KeyInput(int32_t keyCode, int32_t character);
    virtual void Tick(float ms);
    virtual void SetActive(bool active);
    virtual void Activate();

    int32_t GetState() const { return m_State; }
    int32_t GetCommandId() const { return m_CommandId; }
    void SetCommandId(int32_t id) { m_CommandId = id; }
    CUIElement* GetNextElement() const { return m_pNextElement; }
    void SetNextElement(CUIElement* element) { m_pNextElement = element; }
    bool IsActive() const { return m_bActive; }
    int32_t GetHoverTime() const { return m_HoverTime; }
    void SetHoverTime(int32_t ms) { m_HoverTime = ms; }
    const std::string& GetHelpText() const { return m_HelpText; }
    void SetHelpText(const std::string& text) { m_HelpText = text; }

protected:
    int32_t m_State = 1;
    int32_t m_CommandId = -1;
    CUIElement* m_pNextElement = nullptr;
    bool m_bActive = true;
    int32_t m_HoverTime = 0;
    std::string m_HelpText;
};
