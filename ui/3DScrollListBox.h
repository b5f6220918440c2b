#pragma once

#include "ui/3DUIContainer.h"

#include <cstdint>

class C3DScrollBar;
class C3DUITextField;
class CUINode;

// A list of text lines: the child text field "Text" holds them, the scroll
// bars "VScroll" and "HScroll" move them and the node "Highlight" marks the
// current line. Each child is optional; without "Text" the list does
// nothing. With item scroll the vertical bar chooses the current line;
// otherwise it scrolls the lines and follows the current line into view.
class C3DScrollListBox : public C3DUIContainer
{
public:
    const char* GetTypeName() const override { return "Scroll List Box"; }
    // The element's own properties, then the flags "scroll_snap",
    // "smooth_scroll" and "item_scroll".
    void ParseProperties(const char* text, int32_t attachIndex) override;
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    // Remembers the parts by name.
    void AddElement(C3DUIElement* element) override;

    // -1 without "Text".
    int32_t GetSelectedLine() const;
    void SetSelectedLine(int32_t line);
    C3DUITextField* GetTextField() const;
    C3DScrollBar* GetVerticalBar() const;
    C3DScrollBar* GetHorizontalBar() const;
    CUINode* GetHighlight() const;
    void SetScrollSnap(bool snap);
    void SetSmoothScroll(bool smooth);
    void SetItemScroll(bool item);
    void UpdateBarSteps();
    void UpdateHighlight();
    void Update(bool force);

    bool IsScrollSnap() const { return m_bScrollSnap; }
    bool IsSmoothScroll() const { return m_bSmoothScroll; }
    bool IsItemScroll() const { return m_bItemScroll; }

private:
    bool m_bScrollSnap = false;
    bool m_bSmoothScroll = false;
    bool m_bItemScroll = false;
    int32_t m_TextIndex = -1;
    int32_t m_VerticalIndex = -1;
    int32_t m_HorizontalIndex = -1;
    int32_t m_HighlightIndex = -1;
    float m_LastHorizontal = -1.0f;
    float m_LastVertical = -1.0f;
    int32_t m_LastCurrentLine = -1;
};
