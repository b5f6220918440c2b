#pragma once

#include "ui/BaseUIContainer.h"

#include <cstdint>

class C3DUIButton;
class C3DUIElement;
class C3DUITextField;
class CFairpickLogic;
class CFairpickWorld;

// Small steps every popup and screen of the game repeats on its elements.
// Each takes null elements and does nothing with them, so that a mesh
// without an element leaves the rest of the screen working.

// The element of that name (any case) inside the container, when it is a T.
template <class T>
T* FindElementAs(const CBaseUIContainer* container, const char* name)
{
    return container ? dynamic_cast<T*>(container->FindElementByName(name)) : nullptr;
}

// The running game's world and logic; null outside the game's world or a game.
CFairpickWorld* GetFairpickWorld();
CFairpickLogic* GetRunningLogic();

// The world's click cues: rollover (kind 0) and select (kind 1).
void SetClickCues(C3DUIButton* button);
// A button in state 5 or 6 (selected by a click) goes to state 2; true then.
bool TakeSelectedButton(C3DUIButton* button);
// True while the element is in state 2, 5 or 6 (under the pointer or chosen).
bool IsButtonLit(const C3DUIElement* button);
// The highlight is shown (state 1) while the button is lit, else hidden.
void ShowHighlightOf(C3DUIElement* highlight, const C3DUIElement* button);
// Clears the field (its line limit kept) and writes the text.
void WriteFieldText(C3DUITextField* field, const char* text);
// Clears the field and writes the amount in whole dollars with the currency
// sign and digit groups.
void WriteFieldMoney(C3DUITextField* field, float amount);
// The amount as the popups show it: whole dollars, grouped, with the sign.
void FormatWholeDollars(char* buffer, int32_t size, float amount);
// Stops the running logic's host line and empties its queue.
void SilenceHost();
