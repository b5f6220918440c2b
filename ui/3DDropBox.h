#pragma once

#include "ui/3DUIContainer.h"

#include <cstdint>

class C3DScrollListBox;
class C3DUIButton;
class C3DUITextField;

// A closed label ("Label") that opens a list ("Scroll Box") below it while
// its button ("Button") is selected; choosing a line closes it and shows the
// line in the label, Escape closes it on the line chosen before.
class C3DDropBox : public C3DUIContainer
{
public:
    const char* GetTypeName() const override { return "Drop Box"; }
    void SetState(int32_t state) override;
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    void AddElement(C3DUIElement* element) override;

    void AddItem(const char* text);
    void ClearItems();
    void SetOpen(bool open, bool force);
    void UpdateLabel();

    bool IsOpen() const { return m_bOpen; }
    int32_t GetCurrentLine() const { return m_CurrentLine; }
    int32_t GetCommittedLine() const { return m_CommittedLine; }
    C3DScrollListBox* GetList() const;
    C3DUIButton* GetButton() const;
    C3DUITextField* GetLabel() const;

private:
    int32_t m_ListIndex = -1;
    int32_t m_ButtonIndex = -1;
    int32_t m_LabelIndex = -1;
    bool m_bOpen = false;
    int32_t m_CommittedLine = -1;
    int32_t m_CurrentLine = -1;
};
