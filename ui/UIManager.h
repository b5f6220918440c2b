#pragma once

#include "ui/UIElement.h"

#include <cstdint>
#include <vector>

// The 2D UI of one layer: an element that owns a list of elements, ticks
// them in milliseconds, draws them, offers them input and reports, in turn,
// which element's command became active.
class CUIManager : public CUIElement
{
public:
    // Hover times (ms) between which an element's help text is shown.
    static constexpr int32_t kHelpTextDelay = 200;
    static constexpr int32_t kHelpTextEnd = 10000;

    CUIManager();
    ~CUIManager() override;

    // Takes ownership; an element already in the list is not added again.
    void AddElement(CUIElement* element);
    void RemoveAllElements();

    int32_t GetActivatedCommand(int32_t state) override;
    void Render(const CBitmapSurfaceDesc& target, int32_t x, int32_t y) override;
    void SetStateForCommand(int32_t id, int32_t state) override;
    void HandleInput(CInputEvent& event) override;
    void PointerInput(int32_t x, int32_t y, bool pressed) override;
    void KeyInput(int32_t keyCode, int32_t character) override;
    void Tick(float ms) override;
    void SetActive(bool active) override;
    void Activate() override;
    virtual void ResetElementStates();
    virtual void SetInputBlocked(bool blocked);

    const std::vector<CUIElement*>& GetElements() const { return m_Elements; }
    uint32_t GetSearchStart() const { return m_SearchStart; }
    bool IsAcceptingInput() const { return m_bAcceptingInput; }

private:
    std::vector<CUIElement*> m_Elements;
    uint32_t m_SearchStart = 1;
    bool m_bAcceptingInput = true;
};
