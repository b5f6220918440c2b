#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>

class CWeightAndSeeScreen;

// WeightAndSee: a balance scale with a gold case of hidden weight on one
// side and a pan on the other. The player puts gold bars on the pan and
// takes them off, each move one weighing; a pan that matches the case with
// the beam at rest level wins the case's value, and running out of the
// round's weighings loses the game. Six rounds, fewer weighings and a
// dearer case each time. The bars, the pan and the scale are the screen's.
class CWeightAndSeeLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 13;
    static constexpr int32_t kOfferKind = 37;
    static constexpr int32_t kResultWon = 18;
    static constexpr int32_t kResultOutOfWeighings = 118;
    static constexpr float kPayoutDelay = 1.0f;
    static constexpr const char* kOfferText = "The Banker is offering you the contents of the case";
    static constexpr const char* kLastRoundText =
        "This is the last round and you will be trying to balance the scale with the weight of "
        "1 million dollars in the gold case";

    enum Phase
    {
        kPhaseStart = 0,
        kPhaseIntro = 1,
        kPhaseSetUp = 2,
        kPhasePlay = 3,
        kPhaseBalanced = 4,
        kPhaseOutOfWeighings = 5,
        kPhaseEnd = 6,
    };

    CWeightAndSeeLogic();
    ~CWeightAndSeeLogic() override;

    const char* GetName() override { return "CWeightAndSeeLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    void SetWeighingLimits();
    void SetGoldCaseValue();
    // The weighings allowed in the current round; 0 before the limits are
    // written or for a round index out of range.
    int32_t GetWeighingLimit() const;

    CWeightAndSeeScreen* GetWeightAndSeeScreen() const { return m_pWeightScreen; }
    float GetGoldCaseValue() const { return m_GoldCaseValue; }

    // Raised by the screen for every move.
    int8_t m_WeighingsUsed = 0;

private:
    bool IsPopupOpen() const;
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    static float ReloadIdleCountdown();
    void SetUpRound();
    void TickPlay(float seconds);

    CWeightAndSeeScreen* m_pWeightScreen = nullptr;
    float m_GoldCaseValue = 0.0f;
    int8_t m_WeighingLimits[6] = {};
    float m_Timer = 0.0f;
};
