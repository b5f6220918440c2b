/*
 * Enters a tournament's total into the high-score table and collects the player's initials when it
 * ranks. Build shows the table, then InsertHighScore stores the score with blank initials and
 * keeps its rank in m_Rank. Tick tidies the typed text and, on a click, passes it with that rank
 * to CommitInitials, which fills in the blank and returns the popup to plain viewing. Keys do not
 * act directly: HandleInputEvent puts a button into the selected state, and Tick then treats it
 * like a mouse click.
 */
#include "game/screens/HighScore.h"

#include "core/InputEvent.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/ScoreCard.h"
#include "game/screens/PopupElements.h"
#include "game/screens/ShellCommon.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace
{
constexpr int32_t kScoreBackControl = 124;
constexpr int32_t kEnterKey = 13;

// Pairs the name of a movie element with the file it loops. Build skips a pair whose element is
// not found.
struct ScoreMovie
{
    const char* m_Box;
    const char* m_Path;
};
const ScoreMovie kScoreMovies[] = {
    {"moviebox_bg", "data/ui/popups/highscores/bink/bg_main.bik"},
    {"moviebox_title", "data/ui/popups/highscores/bink/background_fallinglights.bik"},
    {"moviebox_title_bg", "data/ui/popups/highscores/bink/bg_main.bik"},
};

// Over stays over (also a disabled button under the mouse); anything else
// becomes normal.
void MakeButtonNormal(C3DUIButton* button)
{
    if (!button)
        return;
    // A selected button becomes normal too, so this also clears a click that was not yet handled.
    const int32_t state = button->GetState();
    button->SetState(state == UIState::kOver || state == UIState::kDisabledOver ? UIState::kOver
                                                                                : UIState::kNormal);
}

// A missing button counts as not enabled, which lets callers use the pointer right after a true
// result.
bool IsEnabled(const C3DUIButton* button)
{
    return button && button->GetState() != UIState::kHidden &&
           button->GetState() != UIState::kDisabled && button->GetState() != UIState::kDisabledOver;
}

// Reads the click without clearing it. Whoever acts on it must change the state, or the same click
// is seen again on the next tick.
bool IsClicked(const C3DUIButton* button)
{
    return button && (button->GetState() == UIState::kSelected ||
                      button->GetState() == UIState::kSelectedOver);
}
} // namespace

CHighScore::CHighScore(float score) : m_Score(score)
{
    SetModal(true);
}

CHighScore::~CHighScore() = default;

int CHighScore::TableOfLength(int32_t length)
{
    // The result is 0, 1 or 2, which FillTable relies on to index its three headings. A length of
    // 0, used when there is no world, gives table 0 just as 5 games do.
    return length == 8 ? 1 : length == 13 ? 2 : 0;
}

void CHighScore::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    // The guard matters because Build inserts the score: building twice would enter it twice.
    // Destroy leaves the flag set, so one object builds once.
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

void CHighScore::Build()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    SetModal(true);
    LoadUI(kMeshPath, true);
    m_pMain = FindUIElement<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMain)
        return;
    m_pScoreCard = world ? world->GetScoreCard() : nullptr;
    C3DUIButtonGroup* full = FindUIElement<C3DUIButtonGroup>(m_pMain, "butg_fullscreen");
    if (!full)
        return;
    full->SetState(UIState::kHidden);
    full->SetState(UIState::kNormal);
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;
    m_pMainOkay = FindUIElement<C3DUIButton>(full, "BUT_OKAY");
    if (m_pMainOkay)
    {
        m_pMainOkay->SetRolloverSoundById(rollover, false);
        m_pMainOkay->SetSelectSoundById(select, false);
    }
    m_pInitialsColumn = FindUIElement<C3DUITextField>(full, "textfield_initials");
    m_pScoresColumn = FindUIElement<C3DUITextField>(full, "textfield_scores");
    // Runs before the insertion, so the columns show the table without the new score.
    // CommitInitials fills them again once the initials are known.
    FillTable();
    // The tournament's total stands under the title, whether or not it
    // makes the table.
    WriteFieldMoney(FindUIElement<C3DUITextField>(m_pMain, "textfield_total"), m_Score);

    m_pInitials = FindUIElement<C3DUIButtonGroup>(m_pMain, "butg_initials");
    // The entry box and the table column share the name "textfield_initials". Searching below
    // m_pInitials finds the one to type in; the column was searched for below the full-screen
    // group.
    m_pEntryField = FindUIElement<C3DUITextField>(m_pInitials, "textfield_initials");
    if (m_pEntryField)
    {
        m_pEntryField->SetAlignment(1);
        m_pEntryField->ClearText(m_pEntryField->GetMaxLines());
        m_pEntryField->SetInteractive(true);
    }
    m_pEntryOkay = FindUIElement<C3DUIButton>(m_pInitials, "BUT_OKAY");
    if (m_pEntryOkay)
    {
        m_pEntryOkay->SetRolloverSoundById(rollover, false);
        m_pEntryOkay->SetSelectSoundById(select, false);
        m_pEntryOkay->SetState(UIState::kDisabled);
    }

    for (const ScoreMovie& movie : kScoreMovies)
        if (CUIMovie* box = FindUIElement<CUIMovie>(Get3DUIManager(), movie.m_Box))
            PlayBoxMovie(box, movie.m_Path, true, 3);

    // Sets up plain viewing before the score is inserted. InsertHighScore may then switch to the
    // entry; in the other order these lines would hide the entry box again.
    if (m_pInitials)
        m_pInitials->SetState(UIState::kHidden);
    MakeButtonNormal(m_pMainOkay);
    m_bEntryMode = false;
    if (m_pEntryOkay)
        m_pEntryOkay->SetState(UIState::kHidden);

    // A total of 0 or less is not inserted and gets the bust line. Otherwise m_Rank, still -1 if
    // the score did not rank, chooses between the line asking for initials and the one for a low
    // score.
    if (m_Score > 0.0f)
    {
        InsertHighScore(m_Score);
        m_VoiceHandle = PlaySoundCueByName(m_Rank >= 1 ? "h_score_initials" : "h_score_low", -1);
    }
    else
        m_VoiceHandle = PlaySoundCueByName("h_score_bust", -1);
}

void CHighScore::InsertHighScore(float score)
{
    if (!m_pScoreCard)
        return;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    const int table = TableOfLength(world ? world->m_TournamentLength : 0);
    // The score is stored at once with empty initials and CommitInitials adds them later, so the
    // returned rank has to be kept. A rank of 0 or less means there is nothing to sign.
    const int32_t rank = m_pScoreCard->InsertScore(table, score, "");
    if (rank <= 0)
        return;
    m_Rank = int8_t(rank);
    if (m_pInitials)
        m_pInitials->SetState(UIState::kNormal);
    if (m_pMainOkay)
        m_pMainOkay->SetState(UIState::kDisabled);
    // Unlike SetEntryMode, this turns the entry on even if the entry box or the main OK was not
    // found.
    m_bEntryMode = true;
    SetEntryButtonVisible(true);
}

void CHighScore::FillTable()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    const int table = TableOfLength(world ? world->m_TournamentLength : 0);
    FillScoreColumns(m_pInitialsColumn, m_pScoresColumn, m_pScoreCard, table);
    // The heading names the table shown.
    static const char* const kHeadings[3] = {"High Scores: Short - 5 games",
                                             "High Scores: Medium - 8 games",
                                             "High Scores: Long - 13 games"};
    WriteFieldText(FindUIElement<C3DUITextField>(m_pMain, "textfield_table"), kHeadings[table]);
}

// Swaps which OK can be used: during the entry the main one is disabled, so the popup cannot be
// closed with it until the initials are committed.
void CHighScore::SetEntryMode(bool on)
{
    if (!m_pInitials || !m_pMainOkay)
        return;
    if (on)
    {
        m_pInitials->SetState(UIState::kNormal);
        m_pMainOkay->SetState(UIState::kDisabled);
    }
    else
    {
        m_pInitials->SetState(UIState::kHidden);
        MakeButtonNormal(m_pMainOkay);
    }
    m_bEntryMode = on;
    SetEntryButtonVisible(on);
}

void CHighScore::SetEntryButtonVisible(bool on)
{
    if (!m_pEntryOkay || !m_pEntryField)
        return;
    if (on)
    {
        // The button is enabled here for a moment even with no text; the next UpdateInitialsEntry
        // disables it when it sees the length change to 0.
        m_pEntryOkay->SetState(UIState::kNormal);
        m_pEntryField->SetState(UIState::kSelected);
    }
    else
        m_pEntryOkay->SetState(UIState::kHidden);
}

void CHighScore::UpdateInitialsEntry()
{
    if (!m_pEntryField)
        return;
    // Selected again on each call, so a click elsewhere does not leave the field unselected for
    // longer than a tick.
    m_pEntryField->SetState(UIState::kSelected);
    const std::string typed =
        m_pEntryField->GetLineCount() > 0 ? m_pEntryField->GetLineText(0) : std::string();
    const uint8_t length = uint8_t(std::min<size_t>(typed.size(), 255));
    // The OK changes only when the length does. The initial 255 differs from an empty field's 0,
    // so the first call disables the button.
    if (length != m_LastInitialsLength)
    {
        if (m_pEntryOkay)
        {
            if (typed.empty())
                m_pEntryOkay->SetState(UIState::kDisabled);
            else
                MakeButtonNormal(m_pEntryOkay);
        }
        m_LastInitialsLength = length;
    }
    // Typing "abcd" gives "ABC". The cast to unsigned char is needed because toupper is undefined
    // for negative char values.
    std::string cut = typed.substr(0, size_t(kMaxInitials));
    for (char& c : cut)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Rewrites the field only if the text was cut, had small letters or ran onto a second line;
    // correct text is left alone.
    if (cut != typed || m_pEntryField->GetLineCount() > 1)
    {
        m_pEntryField->ClearText(m_pEntryField->GetMaxLines());
        m_pEntryField->AppendText(cut.c_str(), true);
    }
}

// Accepts a rank within the table and one to three characters. Otherwise it returns false and
// changes nothing, which also covers an m_Rank of -1.
bool CHighScore::CommitInitials(int32_t rank, const char* initials)
{
    if (rank < 1 || rank > CScoreCard::kTableSize || !initials || !*initials ||
        std::string(initials).size() > size_t(kMaxInitials) || !m_pScoreCard)
        return false;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    m_pScoreCard->SetInitials(TableOfLength(world ? world->m_TournamentLength : 0), rank, initials);
    FillTable();
    // The result is spoken only when the opening line has finished, so the two do not overlap.
    // Rank 1 has its own cue; rank 4 plays "h_score_4".
    if (IsSoundFinished(m_VoiceHandle))
    {
        char cue[32];
        if (rank == 1)
            std::snprintf(cue, sizeof(cue), "h_score_new_high");
        else
            std::snprintf(cue, sizeof(cue), "h_score_%d", int(rank));
        m_VoiceHandle = PlaySoundCueByName(cue, -1);
    }
    SetEntryMode(false);
    return true;
}

void CHighScore::Tick(float seconds)
{
    if (!m_pMain)
        return;
    C3DUIActionLayer::Tick(seconds);
    if (m_VoiceHandle != -1 && IsSoundFinished(m_VoiceHandle))
        m_VoiceHandle = -1;
    // Comes before the test of the OK button, so the text read below is already cut and in
    // capitals.
    if (m_pEntryField && m_pEntryField->GetState() != UIState::kHidden)
        UpdateInitialsEntry();
    if (IsClicked(m_pMainOkay))
    {
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->ClosePopup();
        // Leaves at once, so nothing of this layer is used after the popup has been told to close.
        return;
    }
    if (IsClicked(m_pEntryOkay) && m_pEntryField)
    {
        // Takes the click by leaving the selected state; without this, a refused commit would be
        // tried again on every tick.
        m_pEntryOkay->SetState(UIState::kOver);
        const std::string initials =
            m_pEntryField->GetLineCount() > 0 ? m_pEntryField->GetLineText(0) : std::string();
        CommitInitials(m_Rank, initials.c_str());
    }
}

void CHighScore::Destroy()
{
    m_Score = 0.0f;
    // With m_pMain null, a later Tick returns at its first test.
    m_pMain = nullptr;
    m_pInitials = nullptr;
    m_pEntryOkay = nullptr;
    m_pMainOkay = nullptr;
    m_pInitialsColumn = nullptr;
    m_pScoresColumn = nullptr;
    m_pEntryField = nullptr;
    m_Rank = -1;
    m_bEntryMode = false;
    C3DUIActionLayer::Destroy();
}

void CHighScore::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    // Marks the event as consumed whatever the base class did with it.
    event->m_Flags |= kInputFlagConsumed;
    // A disabled OK stays so: back does not close the popup during the
    // entry, and Enter commits no empty initials.
    if (event->m_Control == kScoreBackControl && IsEnabled(m_pMainOkay))
        m_pMainOkay->SetState(UIState::kSelected);
    // A typed key carries its character code in m_X. Enter selects the OK here, and the commit
    // follows in the next Tick.
    if (event->m_Control == kTypedKeyControl && int32_t(event->m_X) == kEnterKey && m_bEntryMode &&
        IsEnabled(m_pEntryOkay))
        m_pEntryOkay->SetState(UIState::kSelected);
}

const char* CHighScore::GetName()
{
    return "CHighScore";
}
