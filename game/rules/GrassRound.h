#pragma once

#include <cstdint>
#include <vector>

// The money of one round of the keep-or-give game: the 24 values drawn for
// the board, which of the 24 cases are still on it, both totals and the
// Banker's head start counting up. It holds no screen.
class CGrassRound
{
public:
    static constexpr int32_t kCases = 24;
    static constexpr int32_t kValueCount = 26;
    // Seconds between two steps of the head start (strictly more).
    static constexpr float kCountUpStep = 0.1f;

    struct CRoundRange
    {
        int32_t first; // value table indices
        int32_t last;
        float headStart;
        float step;
    };

    static float GetTableValue(int32_t index);
    static const CRoundRange& GetRange(int32_t roundIndex);
    // The frame of a value's picture: the first table entry at or above it
    // (0 stands for anything under a cent); above the table, frame 0.
    static int32_t GetValueFrame(float value);

    // Draws the 24 values of the round (they may repeat) and puts every
    // case back on the board.
    void SetUpValues(int32_t roundIndex);
    bool IsAvailable(int32_t caseIndex) const;
    // Takes a case off the board and draws the value it held from those
    // left; false when the case is not on the board.
    bool OpenCase(int32_t caseIndex);
    // A random case still on the board, taken off it; -1 when none is left.
    int32_t DrawClosedCase();
    // A random value still to hand out (its index), -1 when none is left.
    int32_t PickValue() const;
    void RemoveValue(int32_t index);
    bool HasValuesLeft() const { return !m_Values.empty(); }

    // What one frame of the head start did.
    static constexpr int32_t kStepped = 1; // the Banker's total moved a step
    static constexpr int32_t kCounted = 2; // the head start is reached
    int32_t CountUp(float seconds);

    // 23 when the player's total is strictly above the Banker's, else 121.
    int32_t GetVerdict() const { return m_BankerTotal < m_PlayerTotal ? 23 : 121; }

    std::vector<float> m_Values;
    int32_t m_RoundIndex = 0;
    float m_SmallestValue = 0.0f;
    float m_LargestValue = 0.0f;
    float m_CurrentValue = 0.0f;
    float m_PlayerTotal = 0.0f;
    float m_BankerTotal = 0.0f;
    float m_CountUpTimer = 0.0f;
    int32_t m_CasesOpened = 0;
    uint8_t m_Available[kCases] = {};
};
