#pragma once

#include "game/rules/FairpickLogic.h"
#include "game/rules/GrassRound.h"

#include <cstdint>

class CGrassScreen;

// The keep-or-give game against the Banker: the player opens a case and
// keeps its value or gives it to the Banker, the other side receiving a
// random closed case; after twelve decisions the closed cases are opened
// and only a strictly higher total than the Banker's wins.
class CGrassLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 8;
    static constexpr int32_t kDecisions = 12;
    static constexpr int32_t kResultWin = 23;
    static constexpr int32_t kResultLoss = 121;
    static constexpr float kRevealInterval = 1.5f;
    static constexpr float kLastRevealPause = 3.0f;

    enum Phase
    {
        kPhaseIntro = 0,
        kPhaseStart = 1,
        kPhaseSetUp = 2,
        kPhaseHeadStart = 3,
        kPhasePick = 4,
        kPhaseDecide = 5,
        kPhaseAward = 6,
        kPhaseOtherSide = 7,
        kPhaseNextDecision = 8,
        kPhaseLastCase = 9,
        kPhaseReveal = 10,
        kPhaseVerdict = 11,
        kPhaseVerdictLine = 12,
        kPhaseEnd = 13,
    };

    CGrassLogic();
    ~CGrassLogic() override;

    const char* GetName() override { return "CGrassLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    void SetUpValues() { m_Round.SetUpValues(m_RoundIndex); }
    // Opens the case and asks keep or give; false when it is not on the
    // board or the screen cannot hide it.
    bool OpenCase(int32_t caseIndex);
    bool AwardCurrentValue(bool toBanker);
    bool SendRandomCase(bool toBanker);
    // Opens a closed case of each side with a value left; the number of
    // values handed out.
    int32_t RevealRemainingPair();
    bool HasValuesLeft() const { return m_Round.HasValuesLeft(); }

    CGrassScreen* GetGrassScreen() const { return m_pGrassScreen; }
    const CGrassRound& GetRound() const { return m_Round; }
    float GetValue(int32_t i) const;
    float GetBankerTotal() const { return m_Round.m_BankerTotal; }
    // Test hook: the round's money as a position of a game.
    CGrassRound& EditRound() { return m_Round; }

private:
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    bool IsPopupOpen() const;
    void ShowTotals();
    void TickPick(float seconds);
    void TickDecide(float seconds);
    void TickReveal(float seconds);

    CGrassScreen* m_pGrassScreen = nullptr;
    CGrassRound m_Round;
    float m_Timer = 0.0f;
};
