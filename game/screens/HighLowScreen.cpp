/*
 * Runs the HighLow board between the loaded mesh and the game logic. Build finds the elements by
 * name and keeps plain pointers to them, which Destroy clears without deleting. Tick turns clicks
 * into m_Answer and m_Selection on the logic, while the public Show, Set and Play methods change
 * what the board displays. m_Picked links these paths: Tick marks a chosen case,
 * SetCaseButtonsState then leaves it alone, and ResetBoard clears it. PlayCaseMovie with step 6
 * starts a short timed change that Tick finishes, so the board must keep ticking for it to
 * complete.
 */
#include "game/screens/HighLowScreen.h"

#include "game/rules/FairpickWorld.h"
#include "game/rules/HighLowLogic.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Indexed by the step of PlayCaseMovie. Entry 0 can be null because step 0 hides the numbers and
// returns before a movie is played.
const char* const kHighLowCaseMovies[7] = {
    nullptr,
    "data/ui/ingame/highlow/bink/case01_appear.bik",
    "data/ui/ingame/highlow/bink/case02_appear_case01_closed.bik",
    "data/ui/ingame/highlow/bink/case02_appear_case01_open.bik",
    "data/ui/ingame/highlow/bink/case01_open.bik",
    "data/ui/ingame/highlow/bink/case02_open.bik",
    "data/ui/ingame/highlow/bink/case02_resolve.bik",
};

std::string HighLowName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

// Accepts a failed lookup or a negative frame and then does nothing, so callers can pass
// FindElementByName results straight in. Without the frame test, -1 would become a huge unsigned
// number in the cast.
void SetHighLowFrame(C3DUIElement* element, const char* set, int32_t frame)
{
    if (element && frame >= 0)
        element->SetMultiTextureFrame(set, uint32_t(frame), false);
}
} // namespace

CHighLowScreen::CHighLowScreen(CHighLowLogic* logic) : m_pLogic(logic) {}

CHighLowScreen::~CHighLowScreen() = default;

bool CHighLowScreen::IsPicked(int32_t caseIndex) const
{
    // The range test comes first, so an index such as -1 or 24 answers false and does not read
    // outside m_Picked.
    return caseIndex >= 0 && caseIndex < kCaseCount && m_Picked[caseIndex] != 0;
}

// There is no guard against a second build: each activation with true runs Build again, and a
// build that finds the main group also clears the picks through ResetBoard.
void CHighLowScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CHighLowScreen::Build()
{
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMainGroup)
        return;
    // The cast gives null when no game runs or the running one is of another type; the logic
    // already held then stays in use.
    if (auto* running = dynamic_cast<CHighLowLogic*>(GetRunningLogic()))
        m_pLogic = running;
    const int32_t rollover = world ? world->GetClickSoundCue(0) : -1;
    const int32_t select = world ? world->GetClickSoundCue(1) : -1;

    m_pMovieBox = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox");
    if (m_pMovieBox)
        m_pMovieBox->SetState(UIState::kHidden);
    m_pFrameMovie = FindElementAs<CUIMovie>(m_pMainGroup, "Movie_frame");
    PlayBoxMovie(m_pFrameMovie, "data/ui/ingame/HighLow/bink/background1.bik", false, 3);

    for (int32_t i = 0; i < kCaseCount; ++i)
    {
        m_pOverlays[i] = m_pMainGroup->FindElementByName(HighLowName("Node_over_%02i", i).c_str());
        // Value pictures start at frame 2, so entry 0 uses frame 2 and entry 23 uses frame 25. The
        // overlay and the node beneath the same index get the same frame and so must change
        // together.
        SetHighLowFrame(m_pOverlays[i], "multitexture_value", i + 2);
        SetHighLowFrame(m_pMainGroup->FindElementByName(HighLowName("Node_%02i", i).c_str()),
                        "multitexture_value", i + 2);
        m_pCaseNodes[i] = m_pMainGroup->FindElementByName(HighLowName("node_case_%02i", i).c_str());
        if (m_pCaseNodes[i])
            m_pCaseNodes[i]->SetState(UIState::kNormal);
        m_pCaseButtons[i] =
            FindElementAs<C3DUIButton>(m_pMainGroup, HighLowName("but_case_%02i", i).c_str());
        if (m_pCaseButtons[i])
        {
            m_pCaseButtons[i]->SetRolloverSoundById(rollover, false);
            m_pCaseButtons[i]->SetSelectSoundById(select, false);
        }
    }

    PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_round"),
                 "data/ui/ingame/highlow/bink/sequence_orange.bik", true, 3);
    PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_score"),
                 "data/ui/ingame/highlow/bink/sequence_purple.bik", true, 3);
    PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_titlebar"),
                 "data/ui/ingame/highlow/bink/sequence_orange.bik", false, 3);
    m_pCasesMovie = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_cases");
    m_pOpenCase = m_pMainGroup->FindElementByName("case_00");
    m_pNewCase = m_pMainGroup->FindElementByName("case_01");
    m_pScoreField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_score");
    m_pRoundsField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_rounds");
    m_pInfoField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_info");
    for (C3DUITextField* field : {m_pScoreField, m_pRoundsField, m_pInfoField})
        WriteFieldText(field, "");

    PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup, "moviebox_hi_master"),
                 "data/ui/bink/glow.bik", true, 3);
    m_pHigher = FindElementAs<C3DUIButton>(m_pMainGroup, "but_higher");
    m_pLower = FindElementAs<C3DUIButton>(m_pMainGroup, "but_lower");
    for (C3DUIButton* button : {m_pHigher, m_pLower})
        if (button)
        {
            button->SetRolloverSoundById(rollover, false);
            button->SetSelectSoundById(select, false);
        }
    // The call buttons start disabled; EnableHigherLower(true) has to be called before the player
    // can answer.
    EnableHigherLower(false);

    for (int32_t i = 0; i < kCaseCount; ++i)
        if (m_pCaseButtons[i] && !m_Picked[i])
            m_pCaseButtons[i]->SetState(UIState::kNormal);
    for (int32_t i = 0; i < 3; ++i)
        m_pStrikes[i] =
            FindElementAs<CUINode>(m_pMainGroup, HighLowName("node_strike_%02i", i).c_str());
    // Comes last because it works on the buttons, nodes, strikes and cases movie found above.
    // Called earlier, it would miss the elements not yet looked up.
    ResetBoard();
}

void CHighLowScreen::Tick(float seconds)
{
    CFairpickScreen::Tick(seconds);
    if (!m_pMainGroup)
        return;

    // The resolve movie turns the opened second case into the open case.
    m_ResolveClock += seconds;
    // The clock starts at 0 in PlayCaseMovie. Up to 0.2 s the numbers stay as they are, from there
    // to 0.5 s both are hidden and the open case gets its new frame, and after 0.5 s the open case
    // is shown again and the resolve ends.
    if (m_bResolve)
    {
        if (m_ResolveClock > 0.5f)
        {
            if (m_pOpenCase)
                m_pOpenCase->SetState(UIState::kNormal);
            m_bResolve = false;
        }
        else if (m_ResolveClock > 0.2f && m_pLogic)
        {
            // GetFirst is read after the commit, so the open case takes the first value that the
            // commit leaves. This branch runs on each tick within its time window, so the commit
            // can be called several times in one resolve.
            m_pLogic->CommitShownValue();
            SetHighLowFrame(m_pOpenCase, "multitexture_key", m_pLogic->GetFirst() + 2);
            for (C3DUIElement* number : {m_pOpenCase, m_pNewCase})
                if (number && number->GetState() != UIState::kHidden)
                    number->SetState(UIState::kHidden);
        }
    }

    if (m_pHigher && m_pLower && m_pLogic)
    {
        // The answer is 1 for higher and -1 for lower. Should both buttons be taken in one tick,
        // lower is written last and stands.
        if (TakeSelectedButton(m_pHigher))
            m_pLogic->m_Answer = 1;
        if (TakeSelectedButton(m_pLower))
            m_pLogic->m_Answer = -1;
    }

    std::vector<std::string> selected;
    m_pMainGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
        for (int32_t i = 0; i < kCaseCount; ++i)
        {
            // The index is recovered by building each button name and comparing without regard to
            // case: "BUT_CASE_07" matches at i = 7. Selected elements with other names match
            // nothing and are passed over.
            if (strcasecmp(name.c_str(), HighLowName("but_case_%02i", i).c_str()) != 0)
                continue;
            if (m_pLogic)
                m_pLogic->m_Selection = i;
            if (m_pCaseButtons[i])
                m_pCaseButtons[i]->SetState(UIState::kDisabled);
            // Keeps SetCaseButtonsState from enabling this button again later in the round; the
            // mark lasts until ResetBoard.
            m_Picked[i] = 1;
            if (m_pCaseNodes[i])
                m_pCaseNodes[i]->SetState(UIState::kHidden);
        }
}

// The logic's phase decides who gets the event. While a case is to be picked or a call is awaited,
// the base class handles it in full.
void CHighLowScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    const int32_t phase = m_pLogic ? m_pLogic->GetPhase() : -1;
    if (phase == CHighLowLogic::kPhasePickFirst || phase == CHighLowLogic::kPhasePickNext ||
        phase == CHighLowLogic::kPhaseAwaitCall)
    {
        CFairpickScreen::HandleInputEvent(event);
        return;
    }
    // Outside the board phases only the side panel hears the player.
    if (m_pCommonElements)
        m_pCommonElements->ProcessSingleCommand(*event);
}

void CHighLowScreen::Destroy()
{
    // The movies are stopped while their pointers are still held, before the base class tears down
    // the rest.
    StopBoxMovie(m_pMovieBox);
    StopBoxMovie(m_pFrameMovie);
    StopBoxMovie(m_pCasesMovie);
    m_pMainGroup = nullptr;
    m_pMovieBox = nullptr;
    m_pFrameMovie = nullptr;
    m_pCasesMovie = nullptr;
    for (int32_t i = 0; i < kCaseCount; ++i)
    {
        m_pOverlays[i] = nullptr;
        m_pCaseNodes[i] = nullptr;
        m_pCaseButtons[i] = nullptr;
    }
    m_pOpenCase = nullptr;
    m_pNewCase = nullptr;
    m_pScoreField = nullptr;
    m_pRoundsField = nullptr;
    m_pInfoField = nullptr;
    m_pHigher = nullptr;
    m_pLower = nullptr;
    for (CUINode*& strike : m_pStrikes)
        strike = nullptr;
    // A later Build therefore depends on the running game for its logic, as the one given to the
    // constructor is forgotten here.
    m_pLogic = nullptr;
    CFairpickScreen::Destroy();
}

// Puts the board back for a new round. All buttons and nodes become normal whatever their mark,
// and m_Picked is cleared with them so that the two agree.
void CHighLowScreen::ResetBoard()
{
    for (int32_t i = 0; i < kCaseCount; ++i)
    {
        if (m_pCaseButtons[i])
            m_pCaseButtons[i]->SetState(UIState::kNormal);
        if (m_pCaseNodes[i])
            m_pCaseNodes[i]->SetState(UIState::kNormal);
        m_Picked[i] = 0;
    }
    // Cancels a resolve in progress; otherwise Tick would go on to commit a value and show the
    // open case on the fresh board.
    m_bResolve = false;
    ResetStrikes();
    StopBoxMovie(m_pCasesMovie);
}

void CHighLowScreen::ResetStrikes()
{
    // All three strikes or none: if one was not found, the other two are left as they are, and the
    // loop below needs no null test.
    if (!m_pStrikes[0] || !m_pStrikes[1] || !m_pStrikes[2])
        return;
    for (CUINode* strike : m_pStrikes)
        strike->QueueAnimation("idle", true, 1.0f, false);
}

void CHighLowScreen::ShowStrike(int32_t strike)
{
    // Strikes count from 1, so strike 3 uses m_pStrikes[2]. Values outside 1 to 3 are ignored.
    if (strike < 1 || strike > 3 || !m_pStrikes[strike - 1])
        return;
    // The transition is queued ahead of the animation it leads into, so the order of these two
    // calls matters.
    m_pStrikes[strike - 1]->QueueTransition("idle_showing", false, 1.0f, false);
    m_pStrikes[strike - 1]->QueueAnimation("showing", false, 1.0f, false);
}

void CHighLowScreen::ShowRound(int32_t roundIndex)
{
    char text[16];
    // The index counts from 0 and the text from 1: index 0 shows "1".
    std::snprintf(text, sizeof(text), "%d", roundIndex + 1);
    WriteFieldText(m_pRoundsField, text);
}

void CHighLowScreen::ShowWinnings(float amount)
{
    WriteFieldMoney(m_pScoreField, amount);
}

// Kinds 1 to 3 have their own text, 3 being a blank, and any other kind shows the welcome. Kind 1
// also switches the case background to frame 1; the others put it back to 0.
void CHighLowScreen::ShowPrompt(int32_t kind)
{
    const char* text = "Welcome to High Low!";
    if (kind == 1)
        text = "Choose a case from the board below.";
    else if (kind == 2)
        text = "Is the second case higher or lower?";
    else if (kind == 3)
        text = " ";
    WriteFieldText(m_pInfoField, text);
    if (m_pMainGroup)
        SetHighLowFrame(m_pMainGroup->FindElementByName("node_casebg"), "multitexture_casebg",
                        kind == 1 ? 1 : 0);
}

void CHighLowScreen::UpdateLeds()
{
    if (!m_pMainGroup)
        return;
    const int32_t calls = m_pLogic ? m_pLogic->GetCallsSinceOffer() : 0;
    // The LEDs fill from the highest index down. With 2 calls the test is i >= 3, so LEDs 3 and 4
    // are lit; with 0 none are, and with 5 or more all five are.
    for (int32_t i = 0; i < 5; ++i)
        SetHighLowFrame(m_pMainGroup->FindElementByName(HighLowName("node_hilight_0%i", i).c_str()),
                        "multitexture_led", i >= 5 - calls ? 1 : 0);
}

void CHighLowScreen::SetOverlayHidden(int32_t entry, bool hide)
{
    if (entry < 0 || entry >= kCaseCount || !m_pOverlays[entry])
        return;
    const int32_t state = hide ? UIState::kHidden : UIState::kNormal;
    // Sets the state only on a change, so calling this repeatedly with the same flag has no
    // further effect.
    if (m_pOverlays[entry]->GetState() != state)
        m_pOverlays[entry]->SetState(state);
}

void CHighLowScreen::EnableHigherLower(bool on)
{
    // The two buttons change together or not at all.
    if (!m_pHigher || !m_pLower)
        return;
    m_pHigher->SetState(on ? UIState::kNormal : UIState::kDisabled);
    m_pLower->SetState(on ? UIState::kNormal : UIState::kDisabled);
}

// Applies to cases not yet picked. After case 7 is chosen, a call with kNormal leaves its button
// disabled.
void CHighLowScreen::SetCaseButtonsState(int32_t state)
{
    for (int32_t i = 0; i < kCaseCount; ++i)
        if (m_pCaseButtons[i] && !m_Picked[i])
            m_pCaseButtons[i]->SetState(state);
}

// Steps 1 to 6 pick the movie; first and second are the value entries of the open and the new
// case. Steps 1 to 3 do not touch the numbers' visibility, so it stays as an earlier step left it.
void CHighLowScreen::PlayCaseMovie(int32_t step, int32_t first, int32_t second)
{
    if (!m_pCasesMovie || !m_pOpenCase || !m_pNewCase || step < 0 || step > 6)
        return;
    // Uses the same offset of 2 as the value list, so entry 5 shows frame 7 here as well.
    SetHighLowFrame(m_pOpenCase, "multitexture_key", first + 2);
    SetHighLowFrame(m_pNewCase, "multitexture_key", second + 2);
    if (step == 0)
    {
        m_pOpenCase->SetState(UIState::kHidden);
        m_pNewCase->SetState(UIState::kHidden);
        return;
    }
    // The open case's amount shows once it opens (step 4); the new case's
    // only once it is opened after the call (step 5), never while the
    // question is asked.
    if (step >= 4)
        m_pOpenCase->SetState(UIState::kNormal);
    if (step >= 5)
        m_pNewCase->SetState(UIState::kNormal);
    if (step == 6)
    {
        // Hands over to Tick, which swaps the numbers while the movie plays. Another step 6 during
        // a resolve starts the clock from 0 again.
        m_bResolve = true;
        m_ResolveClock = 0.0f;
    }
    PlayBoxMovie(m_pCasesMovie, kHighLowCaseMovies[step], false, 3);
}
