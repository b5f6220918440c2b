#pragma once

#include "ui/3DUIElement.h"

#include <cstdint>
#include <string>
#include <vector>

class C3DScrollListBox;
class C3DUIButton;
class C3DUITextField;
class CGameObject;

// The small vocabulary the parameter editor and its panels share for their
// widgets. A button counts as on (a toggle, or an action button that was
// clicked) in states 4, 5 and 6, and as held in states 3, 5 and 6.
namespace param_edit
{
// Input controls of the default bindings the editor and its panels answer:
// the mouse buttons (negated for a release) and the insert key.
constexpr int32_t kControlLeftButton = 1;
constexpr int32_t kControlRightButton = 3;
constexpr int32_t kControlInsert = 15;

// The element of that name below the container element (any depth, letter
// case ignored); null when either is missing or the element is no
// container.
C3DUIElement* FindWidget(C3DUIElement* container, const char* name);
C3DUITextField* FindField(C3DUIElement* container, const char* name);
C3DUIButton* FindButton(C3DUIElement* container, const char* name);
C3DScrollListBox* FindList(C3DUIElement* container, const char* name);

bool IsOn(const C3DUIElement* button);
bool IsHeld(const C3DUIElement* button);
// Sets the state when the element exists.
void SetState(C3DUIElement* element, int32_t state);

// The field's first line; empty without a field.
std::string GetText(const C3DUITextField* field);
// Replaces the field's text, keeping its line limit.
void SetText(C3DUITextField* field, const std::string& text);

// Replaces the list's lines, each in its colour (0xAARRGGBB; lines past the
// colours keep the field's own), and highlights the given line.
void SetListLines(C3DScrollListBox* list, const std::vector<std::string>& lines,
                  const std::vector<uint32_t>& colours, int32_t highlighted);
// The highlighted line; -1 without a list or when none is highlighted.
int32_t GetListLine(const C3DScrollListBox* list);

// A decimal integer or a number filling the whole text (spaces after it
// allowed); false for anything else, the output unchanged.
bool ParseInteger(const std::string& text, int64_t& out);
bool ParseNumber(const std::string& text, float& out);
// The value in a printf format for one double ("%.2f").
std::string FormatNumber(const char* format, double value);

// The first local player's current avatar; null without a world, a session
// or a local player.
CGameObject* LocalPlayerAvatar();

// The editors' messages share line 0 of the on-screen message list: a new
// one takes the place of every line of the one before (a long one wraps
// onto more lines), and goes to the log too.
void ShowEditorMessage(const std::string& text);
// Empties line 0 (an editor's message that no longer holds).
void ClearEditorMessage();
} // namespace param_edit
