/*
 * Runs the letter-buying phrase game as a state machine: Tick watches for the end of the current
 * phase, and SetPhase does the work of entering the next. A round goes from intro through new
 * phrase, letter spin and play to uncovering and end, with side paths for a message and for a
 * bust. The tile text and the revealed flags share one index. StartRound must come first, since it
 * makes the screen without which Tick, SetPhase and PickPuzzle do nothing.
 */
#include "game/rules/AtoZLogic.h"

#include "core/IniReader.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/AtoZScreen.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// The number filled in counts from 1, so the first easy phrase is under "Easy1".
const char* const kAtoZDifficultyKeys[3] = {"Easy%d", "Medium%d", "Hard%d"};
const float kAtoZPriceFactors[6] = {1.0f, 5.0f, 10.0f, 30.0f, 60.0f, 100.0f};

// Spaces and the row padding need no uncovering; other characters, punctuation included, count as
// letters.
bool IsAtoZLetterTile(char c)
{
    return c != ' ' && c != '@';
}
} // namespace

CAtoZLogic::CAtoZLogic()
{
    m_RoundCount = 6;
    m_RoundIndex = 0;
}

CAtoZLogic::~CAtoZLogic() = default;

float CAtoZLogic::GetPriceFactor(int32_t roundIndex)
{
    return roundIndex >= 0 && roundIndex < 6 ? kAtoZPriceFactors[roundIndex] : 1.0f;
}

bool CAtoZLogic::IsRevealed(int32_t tile) const
{
    return tile >= 0 && tile < kTextSize && m_Revealed[tile];
}

void CAtoZLogic::SetRevealed(int32_t tile, bool revealed)
{
    if (tile >= 0 && tile < kTextSize)
        m_Revealed[tile] = revealed;
}

size_t CAtoZLogic::GetPhrasesLeft(int32_t difficulty) const
{
    return difficulty >= 0 && difficulty < 3 ? m_Phrases[difficulty].size() : 0;
}

void CAtoZLogic::SetPhrases(int32_t difficulty, const std::vector<std::string>& phrases)
{
    if (difficulty >= 0 && difficulty < 3)
        m_Phrases[difficulty] = phrases;
}

bool CAtoZLogic::IsPopupOpen() const
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

// Appends phrases until the first missing or empty key, so a gap at Easy3 hides Easy4. Callers
// check that the list is empty first, or the phrases would be doubled. The difficulty indexes two
// arrays unchecked and must be 0 to 2.
void CAtoZLogic::FillPhraseList(int32_t difficulty)
{
    std::vector<std::string>& list = m_Phrases[difficulty];
    for (int32_t i = 1;; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof(key), kAtoZDifficultyKeys[difficulty], i);
        char value[kTextSize + 1] = {};
        GetIniString("GameData", key, "", value, sizeof(value), kIniPath);
        if (value[0] == '\0')
            break;
        list.emplace_back(value);
    }
}

void CAtoZLogic::ResetIdleTimer()
{
    // Gives 25 to 34 seconds for a non-negative draw, and uses up one number of the random
    // sequence.
    m_IdleTimer = float(25 + EngineRand() % 10);
}

void CAtoZLogic::StartRound()
{
    if (m_RoundIndex > 5)
        m_RoundIndex = 5;
    // Set directly, because SetPhase ignores calls while there is no screen, as is the case in the
    // first round.
    m_Phase = kPhaseStart;
    // Two rounds share a difficulty: indices 0 and 1 give 0, 2 and 3 give 1, 4 and 5 give 2.
    const int32_t difficulty = m_RoundIndex / 2;
    if (m_Phrases[difficulty].empty())
        FillPhraseList(difficulty);
    for (bool& revealed : m_Revealed)
        revealed = false;
    m_IdleTimer = 0.0f;
    m_bThreeQuartersSaid = false;
    LoadRoundCash();
    // The screen is made once and reused by later rounds, which just reset it below.
    if (!m_pAtoZScreen)
    {
        m_pAtoZScreen = new CAtoZScreen(this);
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->PushLayer(m_pAtoZScreen);
    }
    m_pAtoZScreen->SetSolveMode(false);
    // TickPlay takes a result of 0 to mean that no answer has been given yet.
    m_pAtoZScreen->SetSolveResult(0);
    m_pAtoZScreen->UpdateStrikeLetters(true);
}

void CAtoZLogic::Destroy()
{
    if (m_pAtoZScreen)
        m_pAtoZScreen->Destroy();
    // Cleared so that a later Tick returns at once instead of using the destroyed screen.
    m_pAtoZScreen = nullptr;
    CFairpickLogic::Destroy();
}

// Keys count from 1, so round index 0 reads CashLevel1. A missing value is an empty text, which
// atof turns into 0.
void CAtoZLogic::LoadRoundCash()
{
    char key[32];
    std::snprintf(key, sizeof(key), "CashLevel%d", m_RoundIndex + 1);
    char value[64] = {};
    GetIniString("GameData", key, "", value, sizeof(value), kIniPath);
    m_Cash = float(std::atof(value));
}

void CAtoZLogic::LoadLetterCosts()
{
    m_LetterCosts.clear();
    ReadIniFloatList("GameData", "LetterCost1", m_LetterCosts, kIniPath);
    if (m_LetterCosts.size() < size_t(kLetterCount))
        DebugPrintf("CAtoZLogic: LetterCost1 holds %zu prices, not %d; the rest cost 0\n",
                    m_LetterCosts.size(), kLetterCount);
    // The list was read afresh above, so factors do not pile up over rounds: a base price of 50
    // costs 500 at round index 2.
    const float factor = GetPriceFactor(m_RoundIndex);
    for (float& cost : m_LetterCosts)
        cost *= factor;
}

int32_t CAtoZLogic::GetLetterCost(int32_t letter) const
{
    if (letter < 0 || letter >= kLetterCount || size_t(letter) >= m_LetterCosts.size())
        return 0;
    // Cut toward zero; a price past an int's range holds at its end, and a
    // NaN prices the letter at 0.
    const double cost = m_LetterCosts[size_t(letter)];
    if (std::isnan(cost))
        return 0;
    // Clamped as a double, which holds INT32_MAX exactly; a float would round it up to 2147483648,
    // past the range of the cast.
    return int32_t(std::clamp(cost, double(INT32_MIN), double(INT32_MAX)));
}

void CAtoZLogic::AddCash(float amount)
{
    m_Cash += amount;
    if (m_Cash < 0.0f)
        m_Cash = 0.0f;
}

// Builds two texts in one pass: "Red@Car" gives the tiles "red@@@@@@@car", with the second word
// starting at index 10, and the solution "red car". Both are cut at kTextSize, which keeps tile
// indices inside m_Revealed.
void CAtoZLogic::LayOutPhrase(const std::string& phrase)
{
    m_Tiles.clear();
    m_Solution.clear();
    for (size_t i = 0; i < phrase.size() && i < size_t(kTextSize); ++i)
    {
        // The cast matters: tolower is undefined for negative values, which a plain char may hold.
        const char c = char(std::tolower(static_cast<unsigned char>(phrase[i])));
        if (c == '@')
        {
            m_Solution += ' ';
            // The mark ends the first row; a later one takes no tile.
            if (m_Tiles.size() < size_t(kRowLength))
                m_Tiles.append(size_t(kRowLength) - m_Tiles.size(), '@');
            continue;
        }
        m_Solution += c;
        if (m_Tiles.size() < size_t(kTextSize))
            m_Tiles += c;
    }
    // A phrase that ends in a mark or spaces would otherwise leave blanks at the end of the
    // solution.
    while (!m_Solution.empty() && m_Solution.back() == ' ')
        m_Solution.pop_back();
}

void CAtoZLogic::PickPuzzle()
{
    if (!m_pAtoZScreen)
        return;
    int32_t difficulty = m_RoundIndex / 2;
    if (difficulty < 0 || difficulty > 2)
        difficulty = 2;
    if (m_Phrases[difficulty].empty())
    {
        // A difficulty the ini gives no phrase borrows from the others, so
        // that the round still has a puzzle.
        DebugPrintf("CAtoZLogic: no phrase for difficulty %d in %s\n", difficulty, kIniPath);
        // The loop condition looks at the difficulty just chosen, so the search stops at the first
        // list with a phrase, trying 0, 1, then 2.
        for (int32_t other = 0; other < 3 && m_Phrases[difficulty].empty(); ++other)
        {
            if (m_Phrases[other].empty())
                FillPhraseList(other);
            if (!m_Phrases[other].empty())
                difficulty = other;
        }
    }
    std::vector<std::string>& list = m_Phrases[difficulty];
    if (list.empty())
    {
        DebugPrintf("CAtoZLogic: no phrase at all in %s\n", kIniPath);
        // Clears the tiles and solution of the previous round.
        LayOutPhrase("");
        return;
    }
    const size_t pick = size_t(EngineRand()) % list.size();
    LayOutPhrase(list[pick]);
    // A used phrase leaves the list, so it does not come back until the list has run empty and is
    // filled again from the ini.
    list.erase(list.begin() + std::ptrdiff_t(pick));
}

float CAtoZLogic::GetRevealedFraction() const
{
    int32_t letters = 0;
    int32_t revealed = 0;
    for (size_t i = 0; i < m_Tiles.size(); ++i)
        if (IsAtoZLetterTile(m_Tiles[i]))
        {
            ++letters;
            revealed += m_Revealed[i] ? 1 : 0;
        }
    // Guards the division; a board without letters counts as 0 revealed.
    return letters == 0 ? 0.0f : float(revealed) / float(letters);
}

bool CAtoZLogic::AreAllLettersRevealed() const
{
    for (size_t i = 0; i < m_Tiles.size(); ++i)
        if (IsAtoZLetterTile(m_Tiles[i]) && !m_Revealed[i])
            return false;
    // Also reached when the board has no letter tiles, so an empty board counts as fully revealed.
    return true;
}

void CAtoZLogic::PlayRightLetterLine(int32_t revealed)
{
    ResetIdleTimer();
    if (!IsHostIdle())
        return;
    // Said at most once per phrase, for example at 15 of 20 letters. The flag is set when the line
    // is played, so a busy host puts it off to a later right letter.
    if (!m_bThreeQuartersSaid && GetRevealedFraction() >= 0.75f)
    {
        m_bThreeQuartersSaid = true;
        PlayHostLineByName("h_az_75_percent", false);
    }
    else if (revealed >= 2 && EngineRand() % 100 > 50)
        PlayHostLineByName("h_az_very_good", false);
    else if (EngineRand() % 100 > 50)
        PlayHostLineByName(EngineRand() % 100 > 50 ? "h_az_good" : "h_generic_good", false);
}

void CAtoZLogic::PlayWrongLetterLine()
{
    ResetIdleTimer();
    // The draw comes first: whether the host is still talking follows the
    // sound device's clock, and must not decide what the sequence gives next.
    if (EngineRand() % 100 > 50 && IsHostIdle())
        PlayHostLineByName("h_az_bad", false);
}

void CAtoZLogic::SetPhase(int32_t phase)
{
    // Entering the current phase again does nothing, so its entry work is not repeated.
    if (phase == m_Phase || !m_pAtoZScreen)
        return;
    m_Phase = phase;
    CAtoZScreen* screen = m_pAtoZScreen;
    switch (phase)
    {
    case kPhaseIntro:
        PlayBoxMovie(screen->GetForegroundMovieBox(), "data/ui/banker/gameintro.bik", false, 3);
        break;
    case kPhaseBridge:
        // The nested call gets past the guard because m_Phase already holds the bridge phase; on
        // return the phase is kPhaseNewPhrase.
        SetPhase(kPhaseNewPhrase);
        break;
    case kPhaseNewPhrase:
        // The phrase must be laid out before the tiles are refreshed, and the cash loaded before
        // the score is shown.
        PickPuzzle();
        screen->UpdatePuzzleTiles(true);
        LoadRoundCash();
        screen->SetScoreText(m_Cash);
        screen->SetRoundText();
        screen->ResetAnswer();
        LoadLetterCosts();
        m_bThreeQuartersSaid = false;
        break;
    case kPhasePlay:
        ResetIdleTimer();
        break;
    case kPhaseEnd:
        if (m_bLost)
        {
            m_GameTotal = 0.0f;
            m_RoundWinnings = 0.0f;
            // Both losses arrive with m_bLost set; the strike count tells them apart, six meaning
            // a bust and fewer a wrong solution.
            m_ResultCode = screen->GetStrikeCount() < kStrikeLimit ? kResultWrong : kResultBust;
        }
        else
            m_ResultCode = kResultSolved;
        FinishRound();
        break;
    default:
        break;
    }
}

// Handles one phase per call; a phase entered here gets its own tick on the next call.
void CAtoZLogic::Tick(float seconds)
{
    if (!m_pAtoZScreen)
        return;
    CFairpickLogic::Tick(seconds);
    CAtoZScreen* screen = m_pAtoZScreen;
    switch (m_Phase)
    {
    case kPhaseStart:
        SetPhase(kPhaseIntro);
        break;
    case kPhaseIntro:
        if (!IsBoxMovieFinished(screen->GetForegroundMovieBox()))
            break;
        StopBoxMovie(screen->GetForegroundMovieBox());
        SetPhase(kPhaseBridge);
        break;
    case kPhaseNewPhrase:
        if (IsPopupOpen())
            break;
        SetPhase(kPhaseSpin);
        PlayEffectByName("gen_shuffle", false);
        break;
    case kPhaseSpin:
        if (!screen->IsLetterSpinDone())
            break;
        // Entering play also restarts the idle timer, so the time spent on the spin does not count
        // as idling.
        SetPhase(kPhasePlay);
        m_bShortOfMoney = false;
        screen->ShowAllLetterButtons();
        StopEffect();
        PlayEffectByName("gen_shuffle_stop", true);
        m_Timer = 0.0f;
        break;
    case kPhasePlay:
        TickPlay(seconds);
        break;
    case kPhaseMessage:
        if (!IsPopupOpen())
            SetPhase(kPhasePlay);
        break;
    case kPhaseUncover:
        TickUncover(seconds);
        break;
    case kPhaseBust:
        m_Timer += seconds;
        // Waits for both the three seconds and the end of the host's line before the loss is
        // booked.
        if (m_Timer <= 3.0f || !IsHostIdle())
            break;
        StopBoxMovie(screen->GetForegroundMovieBox());
        m_RoundWinnings = 0.0f;
        m_GameTotal = 0.0f;
        m_bLost = 1;
        SetPhase(kPhaseEnd);
        break;
    case kPhaseEnd:
        UpdateRoundEnd(seconds);
        break;
    default:
        break;
    }
}

void CAtoZLogic::TickPlay(float seconds)
{
    CAtoZScreen* screen = m_pAtoZScreen;
    const bool skip = screen->TakeSkipRequest();
    if (screen->GetStrikeCount() >= kStrikeLimit)
    {
        SetPhase(kPhaseBust);
        screen->PlayBustMovie();
        m_Timer = 0.0f;
        PlayHostLineByName("h_az_lose", false);
    }
    // Uncovering the last letter by buying solves the phrase.
    if (AreAllLettersRevealed() && screen->GetSolveResult() == 0)
    {
        screen->SetSolveMode(true);
        screen->ShowSolveResult(m_Solution.c_str());
    }
    if (m_bShortOfMoney)
    {
        // Cleared before the message opens, so one failed purchase shows one message; play resumes
        // when the popup closes.
        m_bShortOfMoney = false;
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
            world->ShowMessage(kShortOfMoneyText, true, 0, "", true, -1, true);
        SetPhase(kPhaseMessage);
        return;
    }
    const int32_t result = screen->GetSolveResult();
    if (result == 0 && !skip)
    {
        if (IsPopupOpen())
            return;
        // Reached without a popup, so time spent reading a message does not bring on the idle
        // line.
        m_IdleTimer -= seconds;
        if (m_IdleTimer >= 0.0f)
            return;
        ResetIdleTimer();
        PlayHostLineByName(EngineRand() % 100 > 50 ? "h_az_idle" : "h_generic_idle", false);
        return;
    }
    // Assumed lost until shown otherwise: a result of -1 keeps this, while a result of 1 or a skip
    // clears it below and pays out the cash left.
    m_bLost = 1;
    if (result == -1 && !skip)
        PlayHostLineByName("h_az_lose", false);
    if (result == 1 || skip)
    {
        PlayEffectByName("crowd_cheer", true);
        m_RoundWinnings = m_Cash;
        m_bLost = 0;
        if (IsHostIdle())
            PlayHostLineByName(
                m_Cash > 500.0f ? "h_az_between_rounds_over" : "h_az_between_rounds_under", false);
    }
    // TickUncover starts from both values, so they are set before the phase changes.
    m_Timer = 0.0f;
    m_RevealPosition = 0;
    SetPhase(kPhaseUncover);
}

// Uncovers one tile per step of more than 0.2 seconds. Padding is passed over within a step: on
// "red@@@@@@@car" the fourth step goes straight from index 3 to 10.
void CAtoZLogic::TickUncover(float seconds)
{
    m_Timer += seconds;
    if (m_RevealPosition < uint32_t(kTileCount))
    {
        if (m_Timer <= 0.2f)
            return;
        m_Timer = 0.0f;
        while (m_RevealPosition < m_Tiles.size() && m_Tiles[m_RevealPosition] == '@')
            ++m_RevealPosition;
        if (m_RevealPosition < m_Tiles.size() && m_RevealPosition < uint32_t(kTileCount))
            m_pAtoZScreen->RevealLetter(int32_t(m_RevealPosition), m_Tiles[m_RevealPosition]);
        // Moves on past the end of a short phrase too, so the remaining positions up to 20 still
        // take a step each.
        ++m_RevealPosition;
        return;
    }
    // The timer was zeroed by the last step, so this pause starts when the uncovering is done.
    if (m_Timer > 2.0f && IsHostIdle())
        SetPhase(kPhaseEnd);
}
