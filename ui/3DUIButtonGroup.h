#pragma once

#include "ui/3DUIContainer.h"

#include <cstdint>
#include <string>

// A container of buttons ("type" "button group") that keeps exactly one of
// them selected (style "radio") or at most one (style "single"). It is
// transparent to name lookups unless its properties say "opaque".
class C3DUIButtonGroup : public C3DUIContainer
{
public:
    C3DUIButtonGroup();
    ~C3DUIButtonGroup() override;

    const char* GetTypeName() const override { return "Button Group"; }
    void ParseProperties(const char* text, int32_t attachIndex) override;
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    // Adds the element, then enforces the style.
    void AddElement(C3DUIElement* element) override;

    // With a name, the button of that name (any case) is selected and every
    // other one goes back to normal; without, every one goes back to normal.
    void SelectByName(const char* name, bool animate);
    // Enforces radio and single; the selected index or -1 (0 for a group of
    // neither style).
    int32_t UpdateSelection();
    // The name of the element at the last selected index; empty when none.
    std::string GetSelectedName() const;

    bool IsRadio() const { return m_bRadio; }
    bool IsSingle() const { return m_bSingle; }
    int32_t GetLastSelectedIndex() const { return m_LastSelectedIndex; }
    const std::string& GetLastSelectedName() const { return m_LastSelectedName; }

private:
    // Whether the cursor of cursor device 0 is over the element.
    static bool IsCursorOver(C3DUIElement& element);

    bool m_bRadio = false;
    bool m_bSingle = false;
    int32_t m_LastSelectedIndex = -1;
    std::string m_LastSelectedName;
};
