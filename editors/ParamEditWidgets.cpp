#include "editors/ParamEditWidgets.h"

#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"
#include "ui/BaseUIContainer.h"

namespace param_edit
{
C3DUIElement* FindWidget(C3DUIElement* container, const char* name)
{
    auto* holder = dynamic_cast<CBaseUIContainer*>(container);
    return holder && name ? holder->FindElementByNameAnyDepth(name) : nullptr;
}

C3DUITextField* FindField(C3DUIElement* container, const char* name)
{
    return dynamic_cast<C3DUITextField*>(FindWidget(container, name));
}

C3DUIButton* FindButton(C3DUIElement* container, const char* name)
{
    return dynamic_cast<C3DUIButton*>(FindWidget(container, name));
}

bool IsOn(const C3DUIElement* button)
{
    if (!button)
        return false;
    const int32_t state = button->GetState();
    return state == UIState::kPressedSelected || state == UIState::kSelected ||
           state == UIState::kSelectedOver;
}

bool IsHeld(const C3DUIElement* button)
{
    if (!button)
        return false;
    const int32_t state = button->GetState();
    return state == UIState::kPressed || state == UIState::kSelected ||
           state == UIState::kSelectedOver;
}

void SetState(C3DUIElement* element, int32_t state)
{
    if (element)
        element->SetState(state);
}

std::string GetText(const C3DUITextField* field)
{
    return field && field->GetLineCount() > 0 ? field->GetLineText(0) : std::string();
}

void SetText(C3DUITextField* field, const std::string& text)
{
    if (!field)
        return;
    field->ClearText(field->GetMaxLines());
    field->AppendText(text.c_str(), true);
}
} // namespace param_edit
