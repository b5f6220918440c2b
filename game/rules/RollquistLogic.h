#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>

class CRollquistScreen;

// Rollquist: one round of twenty turns. Each turn five dice are rolled up
// to three times, the player holding dice between rolls; the held dice are
// then scored on one of the twenty combinations of the score card, each
// usable once. After turns 4, 8, 12 and 16 the Banker offers to buy the
// game. A turn whose held dice cover no open combination busts the game.
//
// A die is one signed value: minus its face while it is free to roll, plus
// its face once held. Faces: 1 blue, 2 purple, 3 yellow, 4 red, 5 banker
// (counts for nothing), 6 wild (stands for any colour).
class CRollquistLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 14;
    static constexpr int32_t kDiceCount = 5;
    static constexpr int32_t kComboCount = 20;
    static constexpr int32_t kTurnCount = 20;
    static constexpr int32_t kRollsPerTurn = 3;
    static constexpr int32_t kOfferKind = 8;
    static constexpr int32_t kResultComplete = 20;
    static constexpr int32_t kResultAccepted = 19;
    static constexpr int32_t kResultBust = 119;
    static constexpr int8_t kFaceBanker = 5;
    static constexpr int8_t kFaceWild = 6;
    // Combinations below this index form the easy group of the offer.
    static constexpr int32_t kFirstHardCombo = 11;
    static constexpr const char* kIntroMovie = "data/ui/ingame/banker/gameintro.bik";

    enum Phase
    {
        kPhaseStart = 0,
        kPhaseIntro = 1,
        kPhaseNewTurn = 2,
        kPhaseRollOrHold = 3,
        kPhaseRolling = 4,
        kPhaseChoose = 5,
        kPhaseOffer = 6,
        kPhaseNextTurn = 7,
        kPhaseCompleted = 8,
        kPhaseEnd = 9,
    };

    // Dice of each colour (blue, purple, yellow, red) a combination needs.
    struct CCombo
    {
        uint8_t need[4];
    };
    static const CCombo kCombos[kComboCount];

    CRollquistLogic();
    ~CRollquistLogic() override;

    const char* GetName() override { return "CRollquistLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    static float GetComboValue(int32_t combo);
    // The face of a draw x in 0..1 (x = rand() times the nearest float to
    // 1/32767).
    static int8_t FaceOfDraw(float x);
    static int8_t DrawFace();
    // Whether held dice of the colours (counts[0..3]) and wild dice cover
    // the combination; wild dice fill the shortfall colour by colour.
    static bool CanCover(const CCombo& combo, const int32_t counts[4], int32_t wild);
    // Whether the held dice cover the combination (banker dice count for
    // nothing).
    bool CoversCombo(int32_t combo) const;

    float ComputeOffer() const;
    void MakeOffer();
    void ComputeWinnings();
    void ReleaseHeldDice();
    void HoldRemainingDice();
    void HoldSpecialDice();
    int32_t GetLargestRolledSet() const;

    CRollquistScreen* GetRollquistScreen() const { return m_pRollquistScreen; }
    int8_t GetDie(int32_t die) const;
    void SetDie(int32_t die, int8_t value);
    bool IsUsed(int32_t combo) const;
    int32_t GetRolls() const { return m_Rolls; }
    int32_t GetTurn() const { return m_RoundIndex; }
    float GetOffer() const { return m_Offer; }
    bool IsBust() const { return m_bBust; }
    float GetIdleTimer() const { return m_IdleTimer; }

    // Test hooks: a position of a game.
    void SetUsed(int32_t combo, bool used);
    void SetTurn(int32_t turn) { m_RoundIndex = int8_t(turn); }
    void SetRolls(int32_t rolls) { m_Rolls = int8_t(rolls); }

private:
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    bool IsPopupOpen() const;
    static float ReloadIdleTimer();
    void TickRollOrHold(float seconds);
    void TickRolling();
    void TickChoose(float seconds);
    void EnterChoose();
    void StartBust();
    void PlayScoreRemark(int32_t combo);
    // Counts down the idle timer while no popup is open; true when it ran
    // out (and was reloaded).
    bool IdleTimerRanOut(float seconds);

    CRollquistScreen* m_pRollquistScreen = nullptr;
    int8_t m_Dice[kDiceCount] = {-1, -1, -1, -1, -1};
    uint8_t m_Used[kComboCount] = {};
    int8_t m_Rolls = 0;
    float m_IdleTimer = 0.0f;
    float m_Offer = 0.0f;
    bool m_bBust = false;
    bool m_bLastRollRemarkMade = false;
    bool m_bFiveKindRemarkMade = false;
    // The offer is on screen; until then phase 6 asks again.
    bool m_bOfferOpen = false;
};
