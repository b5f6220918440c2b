#pragma once

#include "world/GameActionLayer.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class C3DUIElement;
class CFairpickScreen;
class CInputEvent;
class CUIMovie;

// The base of the twenty mini-game rule classes: one runs while a mini-game
// is played, as a layer under its screen that draws nothing and blocks
// nothing. It keeps the round and game bookkeeping, runs the end-of-round
// flow (results, the play-again question in practice, the offer to stop
// between tournament rounds, the hand-back to the shell), queues the host's
// lines so that they never talk over each other and plays the ambient,
// crowd and effect channels.
class CFairpickLogic : public CGameActionLayer
{
public:
    // The input control of the back key.
    static constexpr int32_t kBackControl = 124;
    // Silence between queued host lines, in seconds (strictly more).
    static constexpr float kHostLinePause = 1.2f;

    CFairpickLogic();
    ~CFairpickLogic() override;

    // The host-line queue; every game's tick calls it first.
    void Tick(float seconds) override;
    void Destroy() override;
    bool IsModal() override { return false; }
    bool BlocksLogicBelow() override { return false; }
    void Render(CRenderContext*, CLockedSurfaceInfo**) override {}
    // The back key asks whether to quit the game.
    void HandleInputEvent(CInputEvent* event) override;

    // Resets the round's state, makes and pushes the screen on the first
    // call, and sets it up for the round index.
    virtual void StartRound() = 0;
    // The game's own line before the rounds it has one for, else the
    // generic one.
    virtual void PlayBetweenRoundsLine();
    // Stores the phase and runs its entry actions; nothing when current.
    virtual void SetPhase(int32_t phase) = 0;

    void PlayHostLine(int32_t cue, bool interrupt);
    void PlayHostLineByName(const char* name, bool interrupt);
    void StopHostLines();
    void PlayEffectCue(int32_t cue, bool force);
    void PlayEffectByName(const char* name, bool force);
    void StopEffect();
    void PlayCrowdCue(int32_t cue, bool force);
    void PlayCrowdByName(const char* name, bool force);
    void PlayAmbientCue(int32_t cue, bool force);
    void PlayAmbientByName(const char* name, bool force);
    void StopAmbient();

    // Ends the round: adds the winnings, opens the results, the play-again
    // question or nothing (between tournament rounds).
    void FinishRound();
    // Steps the end-of-round flow; called every tick of the last phase. A
    // popup the world would not open (one of kind 1 pending) is retried each
    // tick until it opens.
    void UpdateRoundEnd(float seconds);
    static void GetResultMessage(std::string& out, float roundWinnings, float gameTotal,
                                 int32_t roundIndex, int32_t roundCount, int32_t resultCode);
    // At most 299 characters.
    void GetResultsText(std::string& out, const char* gameName, int32_t roundIndex,
                        int32_t resultCode) const;
    // Appends the numbers of an ini value (signed decimals) to the list.
    static void ReadIniFloatList(const char* section, const char* key, std::vector<float>& list,
                                 const char* file);
    // Destroys the screen (when there is one), then the logic.
    void DestroyWithScreen();

    int32_t GetPhase() const { return m_Phase; }
    int32_t GetRoundEndState() const { return m_RoundEndState; }
    CFairpickScreen* GetScreen() const { return m_pScreen; }
    // The screen as the game's own kind (for the games that keep it in
    // m_pScreen).
    template <typename TScreen>
    TScreen* GetScreenAs() const
    {
        return static_cast<TScreen*>(m_pScreen);
    }
    int32_t GetHostLineHandle() const { return m_HostLineHandle; }
    size_t GetQueuedHostLines() const { return m_HostLineQueue.size(); }

    C3DUIElement* m_pAwaitedElement = nullptr;
    int32_t m_Phase = -1;
    int32_t m_RoundEndState = -1;
    int32_t m_Selection = -1;
    float m_RoundWinnings = 0.0f;
    float m_GameTotal = 0.0f;
    uint8_t m_bLost = 0;
    int8_t m_RoundIndex = 0;
    int8_t m_RoundCount = 0;
    float m_HostLineTimer = 0.0f;
    int32_t m_ResultCode = 0;
    int32_t m_HostLineHandle = -1;
    int32_t m_AmbientHandle = -1;
    int32_t m_CrowdHandle = -1;
    int32_t m_EffectHandle = -1;
    std::deque<int32_t> m_HostLineQueue;
    int8_t m_Answer = 0;
    float m_TimeLeft = 0.0f;
    float m_BonusTime = 0.0f;
    CFairpickScreen* m_pScreen = nullptr;
    // The game's own line between rounds (null for none) and the rounds it
    // is said before, a bit per round index; the generic line otherwise.
    const char* m_pOwnRoundLine = nullptr;
    uint32_t m_OwnLineRounds = 1u;

protected:
    // True while the world shows a popup: the games hold their clocks and
    // the player's moves under one.
    static bool IsPopupOpen();
    // A fresh idle countdown for the host: 25 to 34 seconds.
    static float ReloadIdleCountdown();
    // Counts the idle clock down while no popup is open; once it runs out
    // it is wound up again and the host says the game's idle line or the
    // generic one, at even odds.
    void TickIdleLine(float& timer, float seconds, const char* gameLine);
    // Runs the host-line queue ahead of a game's own tick; false (and
    // nothing run) while the game has no screen.
    // In the round-end phase (when the game names one) it steps the
    // end-of-round flow instead and answers false.
    bool TickGame(float seconds, const CFairpickScreen* screen)
    {
        if (!screen)
            return false;
        CFairpickLogic::Tick(seconds);
        if (m_RoundEndPhase < 0 || m_Phase != m_RoundEndPhase)
            return true;
        UpdateRoundEnd(seconds);
        return false;
    }
    // The phase TickGame steps the end-of-round flow in; -1 for a game that
    // steps it itself.
    int32_t m_RoundEndPhase = -1;
    // Stores a new phase when there is a screen to show it on; false (and
    // no entry actions) for the current phase or without the screen.
    bool TakePhase(int32_t phase, const CFairpickScreen* screen)
    {
        if (phase == m_Phase || !screen)
            return false;
        m_Phase = phase;
        return true;
    }
    // TakePhase, then the new phase's entry actions (EnterPhase).
    void TakeAndEnterPhase(int32_t phase, const CFairpickScreen* screen)
    {
        if (TakePhase(phase, screen))
            EnterPhase(phase);
    }
    // The entry actions of a phase for the games that set phases through
    // TakeAndEnterPhase.
    virtual void EnterPhase(int32_t) {}
    // Ends the round with the win's result code unless it was lost.
    void FinishRoundUnlessLost(int32_t winCode);
    // Ends the round with the loss's result code when it was lost, else the
    // win's.
    void FinishRoundAs(int32_t winCode, int32_t lossCode)
    {
        m_ResultCode = m_bLost ? lossCode : winCode;
        FinishRound();
    }
    // True once the host's line (if any) has been said.
    bool IsHostIdle() const;
    // True once the box's movie has played out with no popup open; the
    // movie is then stopped.
    static bool TakeFinishedMovie(CUIMovie* box);
    // The round is lost with everything won so far, for the reason given.
    void LoseAll(int32_t resultCode);
    // Adds the tick to the timer; true once it has run past the pause.
    static bool RunPast(float& timer, float seconds, float pause)
    {
        timer += seconds;
        return timer > pause;
    }
    // The opening the board games share: from any other phase the game
    // steps to the wait for its intro movie; once the movie has played out
    // (TakeFinishedMovie) it steps to the next phase with the timer wound
    // back, and true is returned on that tick for the game's own start.
    bool TickIntroMovie(int32_t waitPhase, int32_t nextPhase, CUIMovie* movie, float& timer);
    // The pause after a bust: once it has run past and the host is quiet,
    // the movie (when given) is stopped, the round is lost with everything
    // for the result code and the game steps to its end phase.
    void TickBustPause(float& timer, float seconds, float pause, CUIMovie* movie,
                       int32_t resultCode, int32_t endPhase);
    // The shuffle's sound gives way to its stop sound.
    void EndShuffleSound();
    // Makes the game's own screen for this logic on the first call and puts
    // it on the world's stack.
    template <typename TScreen, typename TLogic>
    void OpenGameScreen(TScreen*& screen, TLogic* logic)
    {
        if (screen)
            return;
        screen = new TScreen(logic);
        PushGameScreen(screen);
    }
    void PushGameScreen(CFairpickScreen* screen);
    // Destroys the game's own screen (when there is one), then the logic.
    template <typename TScreen>
    void DestroyGameScreen(TScreen*& screen)
    {
        if (screen)
            screen->Destroy();
        screen = nullptr;
        CFairpickLogic::Destroy();
    }

    // Opens the popup that ends the round; false when the world would not.
    bool OpenRoundEndPopup();
    // True until the round-end popup opened (a kind-1 popup was pending).
    bool m_bRoundEndPopupPending = false;
};

// The phases the games against the Banker open with: the start, the intro
// movie, the board's intro, the first turn, then the turns of the player and
// the Banker.
struct CBankerDuelPhases
{
    enum OpeningPhase : int32_t
    {
        kPhaseStart = 0,
        kPhaseMovie = 1,
        kPhaseIntro = 2,
        kPhaseFirstTurn = 3,
        kPhasePlayer = 4,
        kPhaseBanker = 5,
    };
};

// rand() % n, or 0 when n is 0.
int32_t RandomBelow(int32_t n);
// True for handle -1 or a sound no longer playing.
bool IsSoundFinished(int32_t handle);
// A plain one-shot play; -1 for cue -1.
int32_t PlaySoundCue(int32_t cue);
// The cue ID of a name; -1 without a sound manager or cue.
int32_t FindSoundCue(const char* name);
