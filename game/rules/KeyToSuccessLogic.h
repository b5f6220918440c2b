#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <vector>

class CKeyToSuccessScreen;

// Mini-game type 5: a keypad hides keys of six colours; turning all keys of
// a colour in one unbroken run opens that colour's lock, and six open locks
// open the vault against the clock. The time left picks the prize and stays
// for the next round; running out of time loses the game.
class CKeyToSuccessLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kColours = 6;
    static constexpr int32_t kMaxKeysOfColour = 8;
    static constexpr int32_t kVaultCode = 24;
    static constexpr int32_t kOutOfTimeCode = 122;

    CKeyToSuccessLogic();
    ~CKeyToSuccessLogic() override;

    void Tick(float seconds) override;
    void Destroy() override;
    // The back key asks to quit only once the foreground movie has ended.
    void HandleInputEvent(CInputEvent* event) override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    // The player turns key k; false without a screen or when the screen
    // cannot show the key.
    bool TryKey(int32_t key);

    void AddRoundTime();
    void SetUpRound();
    void FillColourPool(int32_t colours, int32_t keys);
    int32_t DrawFromPool();
    void ComputePrize();
    int32_t GetKeyColour(int32_t key) const;
    int32_t CountKeysOfColour(int32_t colour) const;
    bool IsColourComplete(int32_t colour) const;
    void CoverRunKeys();

    // Seconds a round index adds: its row, 0 just past the last round, 120
    // for any other index.
    static int32_t GetRoundSeconds(int32_t roundIndex);
    // Dollars of a round index's prize 0..3.
    static float GetPrize(int32_t roundIndex, int32_t place);
    // Keys of the round index's keypad: 18, 27 or 36.
    static int32_t GetKeyCount(int32_t roundIndex);

    float GetTimeLeft() const { return m_Clock; }
    void SetTimeLeft(float seconds) { m_Clock = seconds; }
    float GetPrize() const { return m_Prize; }
    int32_t GetLocksOpened() const { return m_LocksOpened; }
    int32_t GetNextTimeCall() const { return m_NextTimeCall; }
    const std::vector<uint8_t>& GetRun() const { return m_Run; }
    const std::vector<uint8_t>& GetKeyColours() const { return m_KeyColours; }
    CKeyToSuccessScreen* GetGameScreen() const;

private:
    void ResetIdleCountdown();

    std::vector<uint8_t> m_KeyColours;
    std::vector<uint8_t> m_ColourPool;
    std::vector<uint8_t> m_Run;
    uint8_t m_LocksNeeded = kColours;
    uint8_t m_LocksOpened = 0;
    float m_Timer = 0.0f;
    float m_Clock = 0.0f;
    float m_Prize = 0.0f;
    float m_IdleCountdown = 0.0f;
    int32_t m_NextTimeCall = 30;
};
