/*
 * Does text, sound, score and preload chores for the shell screens and keeps no state between
 * calls. Each function gives up early when a field, manager, card or world it needs is null, so
 * callers can pass on failed look-ups unchecked.
 */
#include "game/screens/ShellCommon.h"

#include "assets/SourceDataSet.h"
#include "core/Localization.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/ScoreCard.h"
#include "sound/SoundMan.h"
#include "ui/3DUITextField.h"

#include <strings.h>

bool ReplaceFieldText(C3DUITextField* field, const char* text)
{
    if (!field)
        return false;
    if (!text)
        text = "";
    if (field->GetLineCount() > 0 && strcasecmp(field->GetLineText(0).c_str(), text) == 0)
        return true;
    field->ClearText(field->GetMaxLines());
    field->PlayTextAnimation("idle", 0.0f, 0.0f, 1.0f);
    field->AppendText(text, true);
    return true;
}

int32_t PlaySoundCueByName(const char* name, int32_t extra)
{
    CSoundMan* sound = GetSoundMan();
    if (!sound || !name)
        return -1;
    const int32_t cue = sound->FindCue(name);
    if (cue < 0)
        return -1;
    return sound->PlayCue(cue, uint32_t(-1), extra, 0, 0);
}

void FillScoreColumns(C3DUITextField* initials, C3DUITextField* scores, const CScoreCard* card,
                      int table)
{
    if (!initials || !scores || !card || table < 0 || table >= CScoreCard::kTableCount)
        return;
    initials->ClearText(initials->GetMaxLines());
    scores->ClearText(scores->GetMaxLines());
    initials->SetAlignment(0);
    scores->SetAlignment(2);
    const std::vector<CScoreCard::Entry> entries = card->GetTable(table);
    size_t shown = 0;
    for (const CScoreCard::Entry& entry : entries)
    {
        // The count is compared before it grows: with a table size of ten, entries 0 to 9 are
        // added and the eleventh ends the loop.
        if (shown++ == size_t(CScoreCard::kTableSize))
            break;
        char money[kMaxMoneyTextLength + 1];
        FormatMoney(money, entry.m_Score, false, true, true, -1);
        initials->AddLine(entry.m_Initials.c_str());
        scores->AddLine(money);
    }
}

void PreloadInstructions(int32_t gameType)
{
    (void)gameType;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    CSourceDataSet* data = world ? world->GetDataSet() : nullptr;
    if (!data)
        return;
    data->QueueAsyncLoad("DATA/UI/POPUPS/instructions/instructions.mesh");
    data->BeginAsyncLoading(nullptr, 0.35f);
}
