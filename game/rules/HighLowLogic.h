#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>

class CHighLowScreen;

// HighLow: a board of 24 values; the player opens a case, then calls
// whether the next case holds a higher or a lower value. A right call adds
// 25,000, a wrong one is a strike and the third strike busts. After every
// fourth call the Banker offers to buy the game. It ends when the board is
// used up (23 calls), on an accepted offer or on the third strike.
class CHighLowLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 11;
    static constexpr int32_t kEntryCount = 24;
    static constexpr float kCallValue = 25000.0f;
    static constexpr int32_t kChaseSteps = 40;
    static constexpr float kChaseStepSeconds = 0.05f;
    static constexpr int32_t kOfferKind = 7;
    static constexpr int32_t kResultWin = 12;
    static constexpr int32_t kResultAccepted = 25;
    static constexpr int32_t kResultBust = 112;

    enum Phase
    {
        kPhaseIntro = 0,
        kPhaseStart = 1,
        kPhaseChase = 2,
        kPhasePickFirst = 3,
        kPhasePickNext = 4,
        kPhaseShowNext = 5,
        kPhaseAwaitCall = 6,
        kPhaseReveal = 7,
        kPhaseAfterCall = 8,
        kPhaseOffer = 9,
        kPhaseStrike = 10,
        kPhaseStrikeShown = 11,
        kPhaseBustShown = 12,
        kPhaseNextCall = 13,
        kPhaseEnd = 14,
    };

    CHighLowLogic();
    ~CHighLowLogic() override;

    const char* GetName() override { return "CHighLowLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void SetPhase(int32_t phase) override;

    // A random entry not yet drawn, marked drawn; 0 (nothing marked) when
    // 1000 draws find none.
    int32_t DrawEntry();
    bool IsLowerThanAllLeft(int32_t entry) const;
    bool IsHigherThanAllLeft(int32_t entry) const;
    // The open case splits the entries left about evenly (40% to 60% below).
    bool IsCloseCall(int32_t entry) const;
    // Opens the Banker's buy-out offer; false when the world would not open
    // it now (another popup of its kind is pending).
    bool OfferBuyout();
    // The opened second case becomes the open case of the next call.
    void CommitShownValue() { m_First = m_Second; }
    // Whether the light chase shows entry i's overlay hidden at a countdown.
    static bool IsChaseLightOff(int32_t countdown, int32_t entry);

    CHighLowScreen* GetHighLowScreen() const { return m_pHighLowScreen; }
    int32_t GetCallsMade() const { return m_CallsMade; }
    int32_t GetCallsSinceOffer() const { return m_CallsSinceOffer; }
    int32_t GetStrikes() const { return m_Strikes; }
    int32_t GetFirst() const { return m_First; }
    int32_t GetSecond() const { return m_Second; }
    bool IsDrawn(int32_t entry) const;
    bool IsOfferAccepted() const { return m_bOfferAccepted != 0; }
    bool IsOfferOpen() const { return m_bOfferOpen; }

    // Test hooks: the board and the counters as a position of a game.
    void SetDrawn(int32_t entry, bool drawn);
    void SetCounters(int32_t callsMade, int32_t callsSinceOffer, int32_t strikes);
    void SetCases(int32_t first, int32_t second);

private:
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    bool IsPopupOpen() const;
    static float ReloadIdleCountdown();
    void TickChase(float seconds);
    void TickPickNext(float seconds);
    void TickAwaitCall(float seconds);
    void ResolveCall();
    void PlayHint();

    uint8_t m_Drawn[kEntryCount] = {};
    CHighLowScreen* m_pHighLowScreen = nullptr;
    uint8_t m_CallsMade = 0;
    uint8_t m_CallsSinceOffer = 0;
    int32_t m_Strikes = 0;
    float m_Timer = 0.0f;
    uint8_t m_bOfferAccepted = 0;
    int32_t m_ChaseCountdown = 0;
    int32_t m_First = 0;
    int32_t m_Second = 0;
    // The buy-out offer is on screen; until then phase 9 asks again.
    bool m_bOfferOpen = false;
};
