#pragma once

#include "ui/3DUIElement.h"

#include <string>

class C3DUIButton;
class C3DUITextField;

// The small vocabulary the parameter editor and its panels share for their
// widgets. A button counts as on (a toggle, or an action button that was
// clicked) in states 4, 5 and 6, and as held in states 3, 5 and 6.
namespace param_edit
{
// The element of that name below the container element (any depth, letter
// case ignored); null when either is missing or the element is no
// container.
C3DUIElement* FindWidget(C3DUIElement* container, const char* name);
C3DUITextField* FindField(C3DUIElement* container, const char* name);
C3DUIButton* FindButton(C3DUIElement* container, const char* name);

bool IsOn(const C3DUIElement* button);
bool IsHeld(const C3DUIElement* button);
// Sets the state when the element exists.
void SetState(C3DUIElement* element, int32_t state);

// The field's first line; empty without a field.
std::string GetText(const C3DUITextField* field);
// Replaces the field's text, keeping its line limit.
void SetText(C3DUITextField* field, const std::string& text);
} // namespace param_edit
