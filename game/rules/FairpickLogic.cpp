/*
 * Runs the parts of a mini-game that do not depend on its rules: the host's speech, sound
 * channels, idle chatter and the way from a round's end to the next round or the exit. A game sets
 * its winnings, result code and loss flag, then calls FinishRound; after that UpdateRoundEnd steps
 * m_RoundEndState each tick. The world shows the popups, and m_Answer brings the player's reply
 * back: negative to leave, positive to go on, 0 for none yet. Sounds are held by handle, with -1
 * for none, so a missing cue or sound manager leaves a game silent but running.
 */
#include "game/rules/FairpickLogic.h"

#include "core/IniReader.h"
#include "core/InputEvent.h"
#include "core/Localization.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/screens/FairpickScreen.h"
#include "platform/DebugPrint.h"
#include "sound/SoundMan.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const kResultsIni = "data/ui/results.ini";

// The message of a result code: codes up to 100 are wins, from 101 losses.
const char* ResultCodeMessage(int32_t code)
{
    // Win or loss is not decided here: GetResultMessage and GetResultsText compare the code with
    // 100 themselves, so a new code needs a number on the right side as well as a case. The tie,
    // 30, takes the winning layout.
    switch (code)
    {
    case 1:
        return "That is the correct answer!";
    case 2:
    case 3:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 20:
    case 22:
    case 23:
    case 24:
        return "You win!";
    case 4:
    case 9:
    case 19:
    case 21:
    case 25:
        return "You have accepted the Banker's offer.";
    case 5:
        return "Goal Reached!";
    case 8:
        return "You win!  The Banker got stuck with the bill.";
    case 18:
        return "You win the amount that was in the case!";
    case 30:
        return "The game is a tie!";
    case 35:
        return "Round completed.";
    case 101:
        return "Game over.  That is not the correct answer.";
    case 102:
        return "Game over. The Banker won.";
    case 103:
        return "Game over.  The Banker won.";
    case 104:
        return "Three strikes.  Game over.";
    case 105:
        return "Game over.";
    case 106:
    case 110:
        return "Bust! Game over.";
    case 107:
        return "That's three strikes! Game over.";
    case 108:
        return "Out of guesses. Game over.";
    case 109:
        return "Game over.  The Banker won. You got stuck with the bill.";
    case 111:
    case 112:
        return "You lose! Game over.";
    case 113:
        // Pyramid Scheme busts when no number of the turn's picks fits the
        // brick; the panels still on the board do not count.
        return "Bust. Game over.  None of your picks can be played.";
    case 114:
    case 119:
    case 120:
    case 123:
        return "Bust!  Game over.";
    case 115:
        return "Three Strikes!  Game over.";
    case 116:
    case 117:
        return "The Banker won.  Game over.";
    case 118:
        return "Out of guesses.  Game over.";
    case 121:
        return "Game over.  The Banker wins!";
    case 122:
        return "Out of time.  Game over.";
    default:
        return " ";
    }
}

std::string MoneyText(float amount)
{
    char text[kMaxMoneyTextLength + 1];
    FormatMoney(text, amount, false, true, true, -1);
    return text;
}

CSoundMan* LogicSoundMan()
{
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        if (CSoundMan* sound = world->GetSoundManager())
            return sound;
    return GetSoundMan();
}

// Plays on a channel unless its sound still plays and force is off; the
// channel's earlier sound is forgotten, not stopped.
void PlayOnChannel(int32_t& handle, int32_t cue, bool force)
{
    if (handle != -1 && !IsSoundFinished(handle) && !force)
        return;
    // A cue of -1 also empties the channel: a forced unknown name leaves the old sound playing,
    // with no handle left for the Stop methods to reach it.
    handle = PlaySoundCue(cue);
}

// Looks at the second character ahead only after a '.', so the test does not read past the closing
// zero. "-.5" starts a number at its sign, "-x" does not.
bool StartsNumber(const char* text, size_t i)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(text[i]))
        return true;
    if (text[i] == '.')
        return digit(text[i + 1]);
    if (text[i] == '-' || text[i] == '+')
    {
        // A sign right after a digit separates two whole numbers ("1-2"),
        // as lists written that way always read.
        if (i > 0 && digit(text[i - 1]))
            return false;
        return digit(text[i + 1]) || (text[i + 1] == '.' && digit(text[i + 2]));
    }
    return false;
}
} // namespace

CFairpickLogic::CFairpickLogic()
{
    PlayAmbientByName("crowd_loop", false);
}

// Only the logic the world still points to is forgotten, so deleting an old game late leaves the
// pointer to a newer one alone.
CFairpickLogic::~CFairpickLogic()
{
    // The world must not keep a logic that is gone.
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        if (world->GetCurrentLogic() == this)
            world->ForgetCurrentLogic();
}

void CFairpickLogic::Tick(float seconds)
{
    // The pause is counted only while a line waits and the host is silent, so it runs from the end
    // of the last line. With ticks of 0.5 seconds the timer reads 0.5, 1.0, 1.5, and the next line
    // plays on the third.
    if (m_HostLineQueue.empty() || !IsSoundFinished(m_HostLineHandle))
        return;
    m_HostLineTimer += seconds;
    if (m_HostLineTimer > kHostLinePause)
    {
        m_HostLineTimer = 0.0f;
        const int32_t cue = m_HostLineQueue.front();
        m_HostLineQueue.pop_front();
        m_HostLineHandle = PlaySoundCue(cue);
    }
}

void CFairpickLogic::Destroy()
{
    CGameActionLayer::Destroy();
}

void CFairpickLogic::HandleInputEvent(CInputEvent* event)
{
    if (!event || event->m_Control != kBackControl)
        return;
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->ShowPopup(CFairpickWorld::kPopupQuitGame, true);
}

void CFairpickLogic::PlayBetweenRoundsLine()
{
    // The range is tested before the shift, because shifting a 32-bit value by 32 or more is
    // undefined, and a negative index turned unsigned would do just that. A mask of 5, binary 101,
    // picks round indexes 0 and 2.
    const bool own = m_RoundIndex >= 0 && m_RoundIndex < 32 &&
                     (m_OwnLineRounds >> uint32_t(m_RoundIndex) & 1u) != 0;
    if (own && m_pOwnRoundLine)
    {
        PlayHostLineByName(m_pOwnRoundLine, false);
        return;
    }
    PlayHostLine(FindSoundCue("h_generic_between_rounds"), false);
}

void CFairpickLogic::PushGameScreen(CFairpickScreen* screen)
{
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        world->PushLayer(screen);
}

bool CFairpickLogic::IsPopupOpen()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    return world && world->GetPopupCount() > 0;
}

float CFairpickLogic::ReloadIdleCountdown()
{
    return float(EngineRand() % 10 - 5 + 30);
}

void CFairpickLogic::TickIdleLine(float& timer, float seconds, const char* gameLine)
{
    if (IsPopupOpen())
        return;
    timer -= seconds;
    if (timer >= 0.0f)
        return;
    timer = ReloadIdleCountdown();
    // Remainders from 51 to 99 pick the game's line, the rest the generic one. Sent without
    // interrupt, the line queues behind whatever the host is still saying.
    PlayHostLineByName(EngineRand() % 100 > 50 ? gameLine : "h_generic_idle", false);
}

void CFairpickLogic::FinishRoundUnlessLost(int32_t winCode)
{
    if (!m_bLost)
        m_ResultCode = winCode;
    FinishRound();
}

bool CFairpickLogic::TakeFinishedMovie(CUIMovie* box)
{
    // A missing box or movie counts as finished, so a phase waiting on it moves on. Under a popup
    // the movie is left as it is, and the test passes on a later tick.
    if (!IsBoxMovieFinished(box) || IsPopupOpen())
        return false;
    StopBoxMovie(box);
    return true;
}

// Both amounts go to zero before FinishRound adds them up, so a lost game ends at 0 whatever the
// earlier rounds brought. The round itself is ended by a later call.
void CFairpickLogic::LoseAll(int32_t resultCode)
{
    m_RoundWinnings = 0.0f;
    m_GameTotal = 0.0f;
    m_bLost = 1;
    m_ResultCode = resultCode;
}

// Call it only in the start and wait phases: from any other phase, a later one included, it goes
// back to the wait. The first call just enters the wait; the movie is tested from the next call
// on.
bool CFairpickLogic::TickIntroMovie(int32_t waitPhase, int32_t nextPhase, CUIMovie* movie,
                                    float& timer)
{
    if (m_Phase != waitPhase)
    {
        SetPhase(waitPhase);
        return false;
    }
    if (!TakeFinishedMovie(movie))
        return false;
    SetPhase(nextPhase);
    timer = 0.0f;
    return true;
}

void CFairpickLogic::TickBustPause(float& timer, float seconds, float pause, CUIMovie* movie,
                                   int32_t resultCode, int32_t endPhase)
{
    if (!RunPast(timer, seconds, pause) || !IsHostIdle())
        return;
    if (movie)
        StopBoxMovie(movie);
    // The loss is stored before the phase changes, because SetPhase runs the end phase's entry
    // actions, and these may already finish the round and read it.
    LoseAll(resultCode);
    SetPhase(endPhase);
}

bool CFairpickLogic::IsHostIdle() const
{
    return IsSoundFinished(m_HostLineHandle);
}

void CFairpickLogic::EndShuffleSound()
{
    StopEffect();
    PlayEffectByName("gen_shuffle_stop", true);
}

// Goes by the sound, not the queue: a line given in the pause between two queued lines plays at
// once, ahead of those waiting. An interrupting line cuts off the current one but leaves the
// queue, which goes on a full pause later.
void CFairpickLogic::PlayHostLine(int32_t cue, bool interrupt)
{
    if (m_HostLineHandle != -1 && !IsSoundFinished(m_HostLineHandle) && !interrupt)
    {
        m_HostLineQueue.push_back(cue);
        return;
    }
    if (m_HostLineHandle != -1)
        if (CSoundMan* sound = LogicSoundMan())
            sound->StopSound(m_HostLineHandle);
    m_HostLineTimer = 0.0f;
    m_HostLineHandle = PlaySoundCue(cue);
    DebugPrintf("CFairpickLogic: playing host line %d\n", cue);
    if (m_HostLineHandle == -1)
        DebugPrintf("CFairpickLogic: no host line played\n");
}

void CFairpickLogic::PlayHostLineByName(const char* name, bool interrupt)
{
    PlayHostLine(FindSoundCue(name), interrupt);
}

void CFairpickLogic::StopHostLines()
{
    if (CSoundMan* sound = LogicSoundMan())
        if (m_HostLineHandle != -1)
            sound->StopSound(m_HostLineHandle);
    m_HostLineQueue.clear();
}

void CFairpickLogic::PlayEffectCue(int32_t cue, bool force)
{
    PlayOnChannel(m_EffectHandle, cue, force);
}

void CFairpickLogic::PlayEffectByName(const char* name, bool force)
{
    PlayEffectCue(FindSoundCue(name), force);
}

void CFairpickLogic::StopEffect()
{
    if (CSoundMan* sound = LogicSoundMan())
        if (m_EffectHandle != -1)
            sound->StopSound(m_EffectHandle);
}

void CFairpickLogic::PlayCrowdCue(int32_t cue, bool force)
{
    PlayOnChannel(m_CrowdHandle, cue, force);
}

void CFairpickLogic::PlayCrowdByName(const char* name, bool force)
{
    PlayCrowdCue(FindSoundCue(name), force);
}

void CFairpickLogic::PlayAmbientCue(int32_t cue, bool force)
{
    PlayOnChannel(m_AmbientHandle, cue, force);
}

void CFairpickLogic::PlayAmbientByName(const char* name, bool force)
{
    PlayAmbientCue(FindSoundCue(name), force);
}

void CFairpickLogic::StopAmbient()
{
    if (CSoundMan* sound = LogicSoundMan())
        if (m_AmbientHandle != -1)
            sound->StopSound(m_AmbientHandle);
}

// Adds the winnings on each call, so call it once per round, with m_ResultCode and m_bLost already
// set. With 3 rounds, index 2 is the last and ends the game. A finished practice game goes to
// state 1, the play-again question; all else goes through state 0, where the results are skipped
// between tournament rounds.
void CFairpickLogic::FinishRound()
{
    m_GameTotal += m_RoundWinnings;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    const bool practice = world && world->m_bPractice;
    const bool gameOver = m_bLost || m_RoundIndex >= m_RoundCount - 1;
    if (practice && gameOver)
    {
        // An old reply left here would answer the new question before the player does.
        m_Answer = 0;
        m_RoundEndState = 1;
        m_bRoundEndPopupPending = true;
    }
    else
    {
        m_RoundEndState = 0;
        // Between the rounds of a tournament game the results show inside
        // the offer to stop instead.
        m_bRoundEndPopupPending = practice || gameOver;
    }
    if (m_bRoundEndPopupPending && OpenRoundEndPopup())
        m_bRoundEndPopupPending = false;
}

bool CFairpickLogic::OpenRoundEndPopup()
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (!world)
        return false;
    std::string message;
    std::string text;
    GetResultMessage(message, m_RoundWinnings, m_GameTotal, m_RoundIndex, m_RoundCount,
                     m_ResultCode);
    GetResultsText(text, CFairpickWorld::GetGameName(world->GetCurrentGameType()).c_str(),
                   m_RoundIndex, m_ResultCode);
    switch (m_RoundEndState)
    {
    case 0:
        return world->ShowResults(message.c_str(), text.c_str(), true);
    case 1: // the play-again question
        return world->ShowOffer(2, text.c_str(), true, m_GameTotal, message.c_str(), false);
    case 2: // the offer to stop
        return world->ShowOffer(1, text.c_str(), true, m_GameTotal, message.c_str(), false);
    default:
        return true;
    }
}

// State 0 waits for the results to close, 1 for the play-again reply, 2 for the offer to stop; 3
// hands the game back and 4 does nothing more. A two-round tournament game played to its end goes
// 0, 2, next round, 0, 3. A practice game goes through 0 between rounds and 1 at its end.
void CFairpickLogic::UpdateRoundEnd(float /*seconds*/)
{
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (!world)
        return;
    if (m_bRoundEndPopupPending)
    {
        // The world opens nothing while a message-kind popup is pending
        // (the help button's instructions, a game's message): try again
        // each tick, so the round's end is never lost.
        if (OpenRoundEndPopup())
            m_bRoundEndPopupPending = false;
        return;
    }
    const bool gameOver = m_bLost || m_RoundIndex >= m_RoundCount - 1;
    switch (m_RoundEndState)
    {
    case 0:
        if (world->GetPopupCount() != 0)
            return;
        if (gameOver)
        {
            m_RoundEndState = 3;
        }
        else if (world->m_bPractice)
        {
            ++m_RoundIndex;
            StartRound();
        }
        else
        {
            m_RoundEndState = 2;
            if (!OpenRoundEndPopup())
                m_bRoundEndPopupPending = true;
        }
        break;
    case 1:
        if (m_Answer > 0)
        {
            m_GameTotal = 0.0f;
            m_RoundIndex = 0;
            StartRound();
            m_Answer = 0;
        }
        else if (m_Answer < 0)
        {
            m_RoundEndState = 3;
            m_Answer = 0;
        }
        break;
    case 2:
        if (world->GetPopupCount() != 0)
            return;
        // Only a negative reply stops the game; if the offer closes with m_Answer at 0, play goes
        // on.
        if (m_Answer < 0)
        {
            m_RoundEndState = 3;
        }
        else
        {
            ++m_RoundIndex;
            StartRound();
        }
        m_Answer = 0;
        break;
    case 3:
    {
        CGameActionLayer* next = nullptr;
        if (world->m_bPractice)
        {
            CScreenArgs args;
            args.m_Kind = 1;
            next = MakeScreen("CBriefcaseSelect", args);
        }
        else
        {
            world->m_TournamentTotal += m_GameTotal;
            world->m_PlayedGameTypes.push_back(static_cast<uint8_t>(world->GetCurrentGameType()));
            world->m_GameTotals.push_back(m_GameTotal);
            next = MakeScreen("CTourneyResults", CScreenArgs());
        }
        // Stored before the call, because the logic may still be ticked behind a transition, and
        // state 3 would then enter the game in the tournament lists again. Without a curtain the
        // call destroys this logic, so no member may be used after it.
        m_RoundEndState = 4;
        world->ReturnToMainMenu(next, true);
        break;
    }
    default:
        break;
    }
}

// A one-round game shows no round number, a loss no score, and a first-round win only its own
// score, since the total is the same. gameTotal already includes the round: winning 5000 on top of
// 7000 at index 2 shows round 3, a round score of 5000 and a total of 12000.
void CFairpickLogic::GetResultMessage(std::string& out, float roundWinnings, float gameTotal,
                                      int32_t roundIndex, int32_t roundCount, int32_t resultCode)
{
    const char* message = ResultCodeMessage(resultCode);
    const bool win = resultCode <= 100;
    char text[1024];
    if (roundCount == 1)
    {
        if (win)
            snprintf(text, sizeof(text), "\n%s\n\nYour Score: %s", message,
                     MoneyText(roundWinnings).c_str());
        else
            snprintf(text, sizeof(text), "%s", message);
    }
    else if (!win)
    {
        snprintf(text, sizeof(text), "Round: %d\n\n%s", roundIndex + 1, message);
    }
    else if (roundIndex == 0)
    {
        snprintf(text, sizeof(text), "Round: %d\n\n%s\n\nYour Score: %s", 1, message,
                 MoneyText(roundWinnings).c_str());
    }
    else
    {
        snprintf(text, sizeof(text),
                 "Round: %d\n\n%s\n\nYour Round Score: %s\nYour Total Score: %s", roundIndex + 1,
                 message, MoneyText(roundWinnings).c_str(), MoneyText(gameTotal).c_str());
    }
    out = text;
}

void CFairpickLogic::GetResultsText(std::string& out, const char* gameName, int32_t roundIndex,
                                    int32_t resultCode) const
{
    std::string text;
    if (resultCode > 100)
    {
        text = "Better luck next time!";
    }
    else
    {
        // Falls back to earlier rounds when a round has no text: index 2 tries the keys ending in
        // _Round3, _Round2 and _Round1 and keeps the first that is not empty.
        for (int32_t n = roundIndex + 1; n >= 1 && text.empty(); --n)
        {
            char key[128];
            snprintf(key, sizeof(key), "%s_Round%d", gameName ? gameName : "", n);
            text = CFairpickWorld::ReadIniText("ResultsText", key, kResultsIni);
        }
        if (resultCode == 30)
            text = "It's a tie!  That's good enough to advance you to the next round.  " + text;
        else if (resultCode == 2)
            text = "You win!  " + text;
        // This replaces the ini text instead of joining it. With 12.5 seconds left and a bonus of
        // 30 it announces 42.50; from round index 5 on the ini text stays.
        if (resultCode == 24 && roundIndex < 5)
        {
            char seconds[512];
            snprintf(seconds, sizeof(seconds),
                     "You solved it with %.2f seconds remaining!  You get %.2f additional "
                     "seconds for the next round, so you will start with a total of %.2f "
                     "seconds on the clock.",
                     m_TimeLeft, m_BonusTime, m_TimeLeft + m_BonusTime);
            text = seconds;
        }
    }
    if (text.size() > 299)
        text.resize(299);
    out = text;
}

void CFairpickLogic::ReadIniFloatList(const char* section, const char* key,
                                      std::vector<float>& list, const char* file)
{
    char value[500] = {};
    GetIniString(section, key, "", value, sizeof(value), file);
    if (char* comment = strstr(value, "//"))
        *comment = '\0';
    // Signed decimals ("-5", "1.5") read whole; any other character
    // separates numbers, as in the lists of whole numbers.
    for (size_t i = 0; value[i] != '\0';)
    {
        // "1-2" gives 1 and 2: strtof stops at the minus, StartsNumber refuses a sign after a
        // digit, and the scan goes on at the 2. "-5, 1.5" gives -5 and 1.5.
        if (!StartsNumber(value, i))
        {
            ++i;
            continue;
        }
        char* end = nullptr;
        const float number = strtof(value + i, &end);
        if (!end || end == value + i)
        {
            ++i;
            continue;
        }
        list.push_back(number);
        i = static_cast<size_t>(end - value);
    }
}

void CFairpickLogic::DestroyWithScreen()
{
    if (m_pScreen)
    {
        // The member is cleared first, so that anything the screen's Destroy calls back finds no
        // screen to destroy twice.
        CFairpickScreen* screen = m_pScreen;
        m_pScreen = nullptr;
        screen->Destroy();
    }
    // The qualified name skips overrides, so a game's own Destroy can call this method without
    // calling itself again.
    CFairpickLogic::Destroy();
}

int32_t RandomBelow(int32_t n)
{
    return n == 0 ? 0 : EngineRand() % n;
}

bool IsSoundFinished(int32_t handle)
{
    if (handle == -1)
        return true;
    CSoundMan* sound = LogicSoundMan();
    // Without a sound manager a handle counts as finished, so a phase that waits for the host
    // moves on instead of hanging.
    return !sound || !sound->IsSoundAlive(handle);
}

int32_t PlaySoundCue(int32_t cue)
{
    if (cue == -1)
        return -1;
    CSoundMan* sound = LogicSoundMan();
    return sound ? sound->PlayCue(cue, static_cast<uint32_t>(-1), -1, 0, 0) : -1;
}

int32_t FindSoundCue(const char* name)
{
    CSoundMan* sound = LogicSoundMan();
    return sound && name ? sound->FindCue(name) : -1;
}
