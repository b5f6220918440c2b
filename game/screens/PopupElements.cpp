/*
 * Helpers that let popups and screens reach the running game, poll button states and write texts.
 * They keep no state of their own: the world is asked for again on each use. Clicks are polled
 * rather than reported, so a screen has to call TakeSelectedButton regularly to notice one.
 */
#include "game/screens/PopupElements.h"

#include "core/Localization.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"

CFairpickWorld* GetFairpickWorld()
{
    return CFairpickWorld::GetInstance();
}

CFairpickLogic* GetRunningLogic()
{
    CFairpickWorld* world = GetFairpickWorld();
    return world ? world->GetCurrentLogic() : nullptr;
}

void SetClickCues(C3DUIButton* button)
{
    CFairpickWorld* world = GetFairpickWorld();
    if (!button || !world)
        return;
    button->SetRolloverSoundById(world->GetClickSoundCue(0), false);
    button->SetSelectSoundById(world->GetClickSoundCue(1), false);
}

bool TakeSelectedButton(C3DUIButton* button)
{
    if (!button)
        return false;
    const int32_t state = button->GetState();
    if (state != UIState::kSelected && state != UIState::kSelectedOver)
        return false;
    // Leaving the selected state makes one click count once; the over state keeps the button lit.
    button->SetState(UIState::kOver);
    return true;
}

bool IsButtonLit(const C3DUIElement* button)
{
    if (!button)
        return false;
    const int32_t state = button->GetState();
    return state == UIState::kOver || state == UIState::kSelected ||
           state == UIState::kSelectedOver;
}

void ShowHighlightOf(C3DUIElement* highlight, const C3DUIElement* button)
{
    if (!highlight)
        return;
    const int32_t wanted = IsButtonLit(button) ? UIState::kNormal : UIState::kHidden;
    // The state is set only when it differs, so calling this every tick does not set the same
    // state over and over.
    if (highlight->GetState() != wanted)
        highlight->SetState(wanted);
}

void WriteFieldText(C3DUITextField* field, const char* text)
{
    if (!field)
        return;
    field->ClearText(field->GetMaxLines());
    field->AppendText(text ? text : "", true);
}

void FormatWholeDollars(char* buffer, int32_t size, float amount)
{
    // The size is the whole buffer's, as WriteFieldMoney passes sizeof.
    FormatMoney(buffer, double(amount), false, true, true, size);
}

void WriteFieldMoney(C3DUITextField* field, float amount)
{
    char text[kMaxMoneyTextLength + 1];
    FormatWholeDollars(text, int32_t(sizeof(text)), amount);
    WriteFieldText(field, text);
}

void SilenceHost()
{
    if (CFairpickLogic* logic = GetRunningLogic())
        logic->StopHostLines();
}
