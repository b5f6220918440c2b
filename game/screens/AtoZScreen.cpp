/*
 * Presents a word puzzle in which the player buys letters or types the whole answer. Build looks
 * up the elements by name, and Tick then plays the letter clips during the spin phase and handles
 * hovering and clicks during the play phase. Cash, tiles, revealed flags and the solution live in
 * the logic object, which this screen reads and updates as letters are bought. A switch between
 * letter mode and solve mode decides which controls are live, and a submitted answer leaves 1 or
 * -1 in the solve result.
 */
#include "game/screens/AtoZScreen.h"

#include "core/Files.h"
#include "core/InputEvent.h"
#include "core/Localization.h"
#include "game/rules/AtoZLogic.h"
#include "game/rules/FairpickWorld.h"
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
// Character codes, compared with the event's m_X when the control is a typed key.
constexpr int32_t kAtoZEscapeKey = 27;
constexpr int32_t kAtoZEnterKey = 13;
// The order matters: strikes light from the front, so the first one lights B and the sixth R.
const char* const kAtoZStrikeNames[CAtoZScreen::kStrikeLetters] = {
    "Node_Banker_B", "Node_Banker_A", "Node_Banker_N",
    "Node_Banker_K", "Node_Banker_E", "Node_Banker_R"};

std::string AtoZName(const char* format, int32_t index)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, index);
    return name;
}

std::string AtoZLetterName(const char* format, int32_t letter)
{
    // The format needs a %c: letter 2 is 'c', so "but_%c" becomes "but_c".
    return AtoZName(format, 'a' + letter);
}

void SetAtoZState(C3DUIElement* element, int32_t state)
{
    if (element)
        element->SetState(state);
}
} // namespace

CAtoZScreen::CAtoZScreen(CAtoZLogic* logic) : m_pLogic(logic) {}

CAtoZScreen::~CAtoZScreen() = default;

int32_t CAtoZScreen::SpinLetter(int32_t step)
{
    // The middle ten steps run backwards: step 10 gives letter 19 and step 19 gives letter 10.
    // Other steps give their own number, so step 25 is still z, which Tick relies on to recognise
    // the last clip.
    if (step >= 10 && step < 20)
        return 29 - step;
    return step;
}

C3DUIButton* CAtoZScreen::GetLetterButton(int32_t letter) const
{
    return letter >= 0 && letter < 26 ? m_pLetterButtons[letter] : nullptr;
}

CUINode* CAtoZScreen::GetStrikeLetter(int32_t index) const
{
    return index >= 0 && index < kStrikeLetters ? m_pStrikeLetters[index] : nullptr;
}

void CAtoZScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CAtoZScreen::Build()
{
    m_StrikeCount = 0;
    CFairpickWorld* world = GetFairpickWorld();
    LoadCommonElements(world ? world->GetRenderContext() : nullptr, kMeshPath);
    SetClearBeforeDrawing(true);
    m_pMainGroup = FindElementAs<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    if (!m_pMainGroup)
        return;
    // The running game's logic replaces the one given to the constructor, but only if it is of the
    // right type.
    if (auto* running = dynamic_cast<CAtoZLogic*>(GetRunningLogic()))
        m_pLogic = running;

    m_pForegroundMovieBox = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_fg");
    m_pBackgroundMovies[0] = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_background");
    m_pBackgroundMovies[1] = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_background_lower");
    m_pBackgroundMovies[2] = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_background_solvebox");
    m_pUpperMovie = FindElementAs<CUIMovie>(m_pMainGroup, "Moviebox_background_upper");
    PlayBoxMovie(m_pBackgroundMovies[0], "data/ui/ingame/AtoZ/bink/bg_main.bik", true, 3);
    PlayBoxMovie(m_pBackgroundMovies[1], "data/ui/ingame/AtoZ/bink/Bg_main.bik", true, 3);
    SetAtoZState(m_pBackgroundMovies[2], UIState::kNormal);
    PlayBoxMovie(m_pBackgroundMovies[2], "data/ui/ingame/movingforward/bink/8.bik", true, 3);
    PlayBoxMovie(m_pUpperMovie, "data/ui/ingame/AtoZ/bink/bg_upper.bik", true, 3);

    const int32_t letterRollover = FindSoundCue("gen_case_rollover");
    for (int32_t letter = 0; letter < 26; ++letter)
    {
        m_pLetterButtons[letter] =
            FindElementAs<C3DUIButton>(m_pMainGroup, AtoZLetterName("but_%c", letter).c_str());
        if (!m_pLetterButtons[letter])
            continue;
        // The letters stay hidden until ShowAllLetterButtons brings them up.
        m_pLetterButtons[letter]->SetState(UIState::kHidden);
        m_pLetterButtons[letter]->SetRolloverSoundById(letterRollover, false);
    }

    m_pAnswerGroup = FindElementAs<C3DUIButtonGroup>(m_pMainGroup, "ButG_Answer");
    m_pSolveButton = FindElementAs<C3DUIButton>(m_pMainGroup, "but_solve");
    m_pCancelButton = FindElementAs<C3DUIButton>(m_pMainGroup, "but_cancel");
    m_pSubmitButton = FindElementAs<C3DUIButton>(m_pMainGroup, "but_submit");
    for (C3DUIButton* button : {m_pSolveButton, m_pCancelButton, m_pSubmitButton})
        SetClickCues(button);
    SetAtoZState(m_pSubmitButton, UIState::kDisabled);

    m_pLetterGroup = FindElementAs<C3DUIButtonGroup>(m_pMainGroup, "ButG_Letters");
    m_pAnswerField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_answer");
    if (m_pAnswerField)
        m_pAnswerField->ClearText(1);
    m_pPriceField = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_lettercost");
    WriteFieldText(m_pPriceField, "");

    if (world)
        for (int32_t letter = 0; letter < 26; ++letter)
        {
            const std::string clip = AtoZLetterName("data/ui/ingame/atoz/bink/%c_spin.bik", letter);
            // Clips the data set lacks are not cached: their boxes count as
            // finished at once.
            if (FileExists(clip.c_str()))
                world->CacheFile(clip.c_str());
        }

    for (int32_t i = 0; i < kStrikeLetters; ++i)
        m_pStrikeLetters[i] = FindElementAs<CUINode>(m_pMainGroup, kAtoZStrikeNames[i]);
    // This comes last because SetSolveMode changes no element until the groups, the solve button
    // and the background movies have been found.
    SetSolveMode(false);
}

void CAtoZScreen::Tick(float seconds)
{
    CFairpickScreen::Tick(seconds);
    if (!m_pMainGroup)
        return;
    const int32_t phase = m_pLogic ? m_pLogic->GetPhase() : -1;

    // Once the index reaches 26 no more clips start until ResetAnswer or ShowAllLetterButtons
    // rewinds it.
    if (phase == CAtoZLogic::kPhaseSpin && m_SpinIndex < 26)
    {
        m_SpinTimer -= seconds;
        if (m_SpinTimer < 0.0f)
        {
            // The full interval is set again rather than added, so one frame starts at most one
            // clip and a slow frame is not caught up.
            m_SpinTimer = kSpinInterval;
            const int32_t letter = SpinLetter(m_SpinIndex);
            auto* box = FindElementAs<CUIMovie>(m_pMainGroup,
                                                AtoZLetterName("moviebox_%c", letter).c_str());
            PlayBoxMovie(box,
                         AtoZLetterName("data/ui/ingame/atoz/bink/%c_spin.bik", letter).c_str(),
                         false, 3);
            // The z clip is the last to start, so its box is kept for IsLetterSpinDone to watch.
            if (letter == 25)
                m_pLastSpinMovie = box;
            ++m_SpinIndex;
        }
    }

    if (phase != CAtoZLogic::kPhasePlay)
        return;

    if (m_pPriceField)
    {
        // The search stops at the first letter under the pointer. In solve mode it is skipped,
        // which leaves the price blank.
        int32_t hovered = -1;
        if (!m_bSolveMode)
            for (int32_t letter = 0; letter < 26 && hovered < 0; ++letter)
                if (m_pLetterButtons[letter] &&
                    m_pLetterButtons[letter]->GetState() == UIState::kOver)
                    hovered = letter;
        char price[kMaxMoneyTextLength + 1] = {};
        if (hovered >= 0)
            FormatWholeDollars(price, int32_t(sizeof(price)),
                               float(m_pLogic->GetLetterCost(hovered)));
        const std::string shown =
            m_pPriceField->GetLineCount() > 0 ? m_pPriceField->GetLineText(0) : std::string();
        // The field is rewritten only when the text differs, not on every frame of play.
        if (shown != price)
            WriteFieldText(m_pPriceField, price);
    }

    std::vector<std::string> selected;
    m_pMainGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
    {
        if (strcasecmp(name.c_str(), "BUT_SUBMIT") == 0)
        {
            // A null answer means that the text already in the field is judged.
            ShowSolveResult(nullptr);
            continue;
        }
        if (strcasecmp(name.c_str(), "BUT_Cancel") == 0)
        {
            SetAtoZState(m_pCancelButton, UIState::kOver);
            ClearAnswerField();
            SetSolveMode(false);
            continue;
        }
        if (strcasecmp(name.c_str(), "BUT_Solve") == 0)
        {
            SetAtoZState(m_pSolveButton, UIState::kOver);
            SetSolveMode(true);
            continue;
        }
        if (m_bSolveMode)
            continue;
        for (int32_t letter = 0; letter < 26; ++letter)
        {
            if (strcasecmp(name.c_str(), AtoZLetterName("but_%c", letter).c_str()) != 0)
                continue;
            // The selected state is cleared before the purchase, so a letter the player cannot
            // afford goes back to normal and can be tried again; a bought one is disabled below.
            SetAtoZState(m_pLetterButtons[letter], UIState::kNormal);
            if (!BuyLetter(letter))
                break;
            SetAtoZState(m_pLetterButtons[letter], UIState::kDisabled);
            PlayBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup,
                                                 AtoZLetterName("moviebox_%c", letter).c_str()),
                         AtoZLetterName("data/ui/ingame/atoz/bink/%c_down.bik", letter).c_str(),
                         false, 3);
            break;
        }
    }
}

void CAtoZScreen::HandleInputEvent(CInputEvent* event)
{
    if (!event)
        return;
    CFairpickScreen::HandleInputEvent(event);
    const bool typedKey = event->m_Control == kTypedKeyControl;
    const int32_t key = int32_t(event->m_X);
    if (typedKey && key == kAtoZEscapeKey)
    {
        SetAtoZState(m_pCancelButton, UIState::kOver);
        ClearAnswerField();
        SetSolveMode(false);
    }
    // Once a verdict is in, further keys neither edit the answer nor submit it again.
    if (!m_bSolveMode || !m_pAnswerField || m_SolveResult != 0)
        return;
    m_pAnswerField->SetState(UIState::kSelected);
    // The base class has already handled the event, so the length is checked afterwards and a
    // character over the limit is deleted again.
    if (m_pAnswerField->GetLineCount() > 0 &&
        m_pAnswerField->GetLineLength(0) > uint32_t(kMaxAnswerLength))
        m_pAnswerField->DeleteBeforeCaret();
    if (typedKey && key == kAtoZEnterKey)
        ShowSolveResult(nullptr);
}

void CAtoZScreen::Destroy()
{
    // The letter boxes are not kept in members but found through the main group, so they must be
    // stopped before that pointer is cleared.
    if (m_pMainGroup)
        for (int32_t letter = 0; letter < 26; ++letter)
            StopBoxMovie(FindElementAs<CUIMovie>(m_pMainGroup,
                                                 AtoZLetterName("moviebox_%c", letter).c_str()));
    StopBoxMovie(m_pForegroundMovieBox);
    for (CUIMovie* movie : m_pBackgroundMovies)
        StopBoxMovie(movie);
    StopBoxMovie(m_pUpperMovie);
    m_pMainGroup = nullptr;
    m_pLogic = nullptr;
    for (CUIMovie*& movie : m_pBackgroundMovies)
        movie = nullptr;
    m_pUpperMovie = nullptr;
    m_pLastSpinMovie = nullptr;
    m_pSolveButton = nullptr;
    m_pCancelButton = nullptr;
    m_pSubmitButton = nullptr;
    for (CUINode*& strike : m_pStrikeLetters)
        strike = nullptr;
    m_pLetterGroup = nullptr;
    m_pAnswerGroup = nullptr;
    m_pAnswerField = nullptr;
    m_pPriceField = nullptr;
    for (C3DUIButton*& button : m_pLetterButtons)
        button = nullptr;
    CFairpickScreen::Destroy();
}

void CAtoZScreen::ClearAnswerField()
{
    if (m_pAnswerField)
        m_pAnswerField->ClearText(1);
}

// Shows a dash for each letter still to be found. Clearing empties the text fields only; the
// revealed flags belong to the logic and stay as they are.
void CAtoZScreen::UpdatePuzzleTiles(bool clear)
{
    if (!m_pMainGroup || !m_pLogic)
        return;
    const std::string& tiles = m_pLogic->GetTiles();
    for (int32_t i = 0; i < CAtoZLogic::kTileCount; ++i)
    {
        C3DUIElement* dash = m_pMainGroup->FindElementByName(AtoZName("node_dash_%02i", i).c_str());
        auto* field =
            FindElementAs<C3DUITextField>(m_pMainGroup, AtoZName("textfield_%02i", i).c_str());
        if (!dash || !field)
            continue;
        if (clear)
            WriteFieldText(field, "");
        // Spaces, '@' and positions past the end of the tiles get no dash, and neither does a
        // revealed letter. With tiles "a b" and nothing revealed, positions 0 and 2 show one.
        const bool letterTile = size_t(i) < tiles.size() && tiles[size_t(i)] != ' ' &&
                                tiles[size_t(i)] != '@' && !m_pLogic->IsRevealed(i);
        dash->SetState(letterTile ? UIState::kNormal : UIState::kHidden);
    }
}

bool CAtoZScreen::RevealLetter(int32_t tile, char letter)
{
    // The flag is set before the field is looked up, so the tile counts as revealed even when
    // false is returned; false only means that no text was written.
    if (m_pLogic)
        m_pLogic->SetRevealed(tile, true);
    if (!m_pMainGroup)
        return false;
    auto* field =
        FindElementAs<C3DUITextField>(m_pMainGroup, AtoZName("textfield_%02i", tile).c_str());
    if (!field)
        return false;
    // The cast is needed because toupper is undefined for a negative char.
    const char text[2] = {char(toupper(static_cast<unsigned char>(letter))), '\0'};
    WriteFieldText(field, text);
    return true;
}

void CAtoZScreen::SetScoreText(float amount)
{
    WriteFieldMoney(FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_score"), amount);
}

void CAtoZScreen::SetRoundText()
{
    char text[16];
    std::snprintf(text, sizeof(text), "%i", (m_pLogic ? m_pLogic->m_RoundIndex : 0) + 1);
    WriteFieldText(FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_round"), text);
}

// Makes the screen ready for another spin. Forgetting the last box keeps IsLetterSpinDone from
// reporting the previous spin as finished.
void CAtoZScreen::ResetAnswer()
{
    ClearAnswerField();
    m_SpinIndex = 0;
    m_pLastSpinMovie = nullptr;
}

void CAtoZScreen::SetSolveMode(bool on)
{
    // The mode changes even when the elements below are missing, so input handling still follows
    // it.
    m_bSolveMode = on;
    if (!m_pLetterGroup || !m_pBackgroundMovies[2] || !m_pAnswerGroup || !m_pSolveButton)
        return;
    m_pLetterGroup->SetState(on ? UIState::kDisabled : UIState::kNormal);
    m_pBackgroundMovies[2]->SetState(on ? UIState::kHidden : UIState::kNormal);
    m_pAnswerGroup->SetState(on ? UIState::kNormal : UIState::kHidden);
    m_pSolveButton->SetState(on ? UIState::kHidden : UIState::kNormal);
    if (on && m_pAnswerField)
        m_pAnswerField->SetState(UIState::kSelected);
}

void CAtoZScreen::ShowAllLetterButtons()
{
    if (!m_pMainGroup)
        return;
    m_SpinIndex = 0;
    for (C3DUIButton* button : m_pLetterButtons)
        SetAtoZState(button, UIState::kNormal);
}

bool CAtoZScreen::IsLetterSpinDone() const
{
    // This is false until the z clip has been started, not just while it plays.
    return m_pLastSpinMovie && IsBoxMovieFinished(m_pLastSpinMovie);
}

void CAtoZScreen::ShowSolveResult(const char* answer)
{
    if (!m_pMainGroup || !m_pLogic)
        return;
    if (answer && m_pAnswerField)
    {
        m_pAnswerField->ClearText(1);
        m_pAnswerField->AppendText(answer, true);
    }
    // Locking the controls first keeps the answer from being changed or sent twice.
    for (C3DUIElement* element :
         {static_cast<C3DUIElement*>(m_pSubmitButton), static_cast<C3DUIElement*>(m_pCancelButton),
          static_cast<C3DUIElement*>(m_pAnswerField)})
        SetAtoZState(element, UIState::kDisabled);
    // The field's text is preferred; without a field or a line in it, the passed answer is
    // compared, and a null answer becomes an empty string.
    const std::string typed = m_pAnswerField && m_pAnswerField->GetLineCount() > 0
                                  ? m_pAnswerField->GetLineText(0)
                                  : std::string(answer ? answer : "");
    // Upper and lower case are treated alike, but spacing and punctuation must match the solution
    // exactly.
    if (strcasecmp(typed.c_str(), m_pLogic->GetSolution().c_str()) == 0)
    {
        m_pLogic->PlayEffectByName("gen_game_complete", true);
        m_SolveResult = 1;
    }
    else
    {
        m_pLogic->PlayEffectByName("gen_lose", true);
        m_SolveResult = -1;
    }
    // The letters come back to normal after a right or a wrong answer, including those disabled by
    // a purchase.
    ShowAllLetterButtons();
}

void CAtoZScreen::UpdateStrikeLetters(bool reset)
{
    if (reset)
        m_StrikeCount = 0;
    // One missing node leaves the whole row untouched, so the loop below needs no null checks.
    for (CUINode* strike : m_pStrikeLetters)
        if (!strike)
            return;
    for (int32_t i = 0; i < kStrikeLetters; ++i)
    {
        CUINode* strike = m_pStrikeLetters[i];
        strike->SetState(UIState::kNormal);
        // With two strikes B and A play their showing animation, while N, K, E and R stay idle.
        if (i < m_StrikeCount)
        {
            strike->QueueTransition("idle_showing", false, 1.0f, false);
            strike->QueueAnimation("showing", false, 1.0f, false);
        }
        else
            strike->QueueAnimation("idle", true, 1.0f, false);
    }
}

bool CAtoZScreen::BuyLetter(int32_t letter)
{
    // False is kept for a lack of money, so a call that cannot be carried out also returns true.
    if (!m_pMainGroup || !m_pLogic || letter < 0 || letter >= 26)
        return true;
    const int32_t price = m_pLogic->GetLetterCost(letter);
    // Cash equal to the price is enough. A refused purchase takes no money and only raises the
    // flag on the logic.
    if (m_pLogic->GetCash() < float(price))
    {
        m_pLogic->m_bShortOfMoney = true;
        return false;
    }
    // The price is paid before the tiles are searched, so a letter that is not in the puzzle costs
    // money as well.
    m_pLogic->AddCash(-float(price));
    SetScoreText(m_pLogic->GetCash());
    const std::string& tiles = m_pLogic->GetTiles();
    // Tiles are matched against the lower-case letter; RevealLetter makes it a capital only for
    // display.
    const char wanted = char('a' + letter);
    int32_t revealed = 0;
    // Every matching tile is opened for the one price, and the count picks the host's line.
    for (int32_t i = 0; i < CAtoZLogic::kTileCount && size_t(i) < tiles.size(); ++i)
        if (tiles[size_t(i)] == wanted)
        {
            RevealLetter(i, wanted);
            ++revealed;
        }
    if (revealed > 0)
    {
        m_pLogic->PlayEffectByName("gen_level_complete", true);
        m_pLogic->PlayRightLetterLine(revealed);
    }
    else
    {
        // Only a letter found nowhere adds a strike, and the count must go up before the row is
        // redrawn.
        ++m_StrikeCount;
        UpdateStrikeLetters(false);
        m_pLogic->PlayEffectByName("gen_strike", true);
        m_pLogic->PlayWrongLetterLine();
    }
    // This follows the reveals so that their dashes disappear; passing false keeps the letters
    // just written.
    UpdatePuzzleTiles(false);
    return true;
}
