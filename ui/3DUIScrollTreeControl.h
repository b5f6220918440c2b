#pragma once

#include "ui/3DUIContainer.h"

#include <cstdint>

class C3DScrollBar;
class C3DUITreeControl;

// A tree control ("Tree") with a vertical ("VScroll") and a horizontal
// ("HScroll") scroll bar: the vertical bar has a stop per first row, the
// horizontal one pans wide trees. Clicks select rows and toggle nodes in
// their box column; the arrow, page, Home and End keys move the selection.
class C3DUIScrollTreeControl : public C3DUIContainer
{
public:
    // Virtual-key codes of the keys the tree answers.
    static constexpr int32_t kKeyPageUp = 33;
    static constexpr int32_t kKeyPageDown = 34;
    static constexpr int32_t kKeyEnd = 35;
    static constexpr int32_t kKeyHome = 36;
    static constexpr int32_t kKeyLeft = 37;
    static constexpr int32_t kKeyUp = 38;
    static constexpr int32_t kKeyRight = 39;
    static constexpr int32_t kKeyDown = 40;

    const char* GetTypeName() const override { return "Scroll Tree Control"; }
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    void AddElement(C3DUIElement* element) override;

    void SelectNode(int32_t row);
    void EnsureSelectedVisible();
    void UpdateScrollRange();

    C3DUITreeControl* GetTree() const { return m_pTree; }
    C3DScrollBar* GetVerticalBar() const { return m_pVertical; }
    C3DScrollBar* GetHorizontalBar() const { return m_pHorizontal; }

private:
    void HandleTreeKey(int32_t key);

    // Children, owned by the container's list.
    C3DUITreeControl* m_pTree = nullptr;
    C3DScrollBar* m_pVertical = nullptr;
    C3DScrollBar* m_pHorizontal = nullptr;
};
