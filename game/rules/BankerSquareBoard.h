#pragma once

#include <cstdint>
#include <functional>

// The boxes game's board: W x H boxes between (W + 1) x (H + 1) pegs, the
// lines between neighbouring pegs, who owns each box, and the Banker's
// choice of a line (complete a box when it can, else a line that gives
// nothing away, else the line that gives the fewest). It holds no screen;
// a claimed box is reported through the callback.
class CBankerSquareBoard
{
public:
    static constexpr int32_t kMaxSide = 10;
    // Line values.
    static constexpr int32_t kUndrawn = 0;
    static constexpr int32_t kLit = 1; // shown highlighted, not drawn
    static constexpr int32_t kDrawn = 2;
    // Move kinds.
    static constexpr int32_t kVertical = 1;
    static constexpr int32_t kHorizontal = 2;
    static constexpr int32_t kNoMove = 4;
    // Owners.
    static constexpr int32_t kPlayer = 1;
    static constexpr int32_t kBanker = 2;
    static constexpr int32_t kNoCandidate = 9999;

    struct CMove
    {
        int32_t kind = kNoMove;
        int32_t row = 0;
        int32_t column = 0;
    };

    // By round index 0..5 (clamped).
    static int32_t GetSide(int32_t roundIndex);
    static int32_t GetBoxPrice(int32_t roundIndex);
    static int32_t GetRandomMoveChance(int32_t roundIndex);
    static int32_t GetPassOverThreshold(int32_t roundIndex);
    static float GetBlinkStep(int32_t roundIndex);

    // Clears every line, owner and count; W = H = side (1..10).
    void SetUp(int32_t side);
    int32_t GetWidth() const { return m_W; }
    int32_t GetHeight() const { return m_H; }

    // Out-of-range reads give 0; out-of-range writes change nothing.
    int32_t GetSquareOwner(int32_t row, int32_t column) const;
    int32_t GetHorizontalLine(int32_t row, int32_t column) const;
    int32_t GetVerticalLine(int32_t row, int32_t column) const;
    void SetHorizontalLine(int32_t row, int32_t column, int32_t value);
    void SetVerticalLine(int32_t row, int32_t column, int32_t value);

    // Drawn sides of a box, leaving out one side (0 top, 1 bottom, 2 left,
    // 3 right; -1 none). A box off the board has none.
    int32_t CountDrawnSides(int32_t row, int32_t column, int32_t leaveOut = -1) const;
    // An unowned box with exactly three drawn sides: its fourth side.
    bool FindCompletingMove(int32_t row, int32_t column, CMove& move) const;

    // The line choices; each sets the pending move and is true when found.
    bool ChooseHorizontalLine(bool safe);
    bool ChooseVerticalLine(bool safe);
    bool ChooseAnyLine();
    bool ChooseLeastDamagingLine(int32_t passOverThreshold);
    // Boxes the opponent could take in a row as the board stands.
    int32_t CountChainCaptures();
    void SaveBoard();
    void RestoreBoard();
    // Sets the Banker's pending move for the round; the thinking delay in
    // seconds (0 when completing a box). Always sets a move while an
    // undrawn line is left.
    float ChooseBankerMove(int32_t roundIndex);

    // Gives an unowned box to 1 or 2; other owners change nothing.
    void SetSquareOwner(int32_t row, int32_t column, int32_t owner);
    // Draws nothing: gives the complete unowned boxes on either side of the
    // line to the owner; true when one was given.
    bool ClaimBoxesAroundHorizontal(int32_t row, int32_t column, int32_t owner);
    bool ClaimBoxesAroundVertical(int32_t row, int32_t column, int32_t owner);
    // Lights or unlights the pending line while it is not drawn.
    void SetLineLit(bool lit);
    bool IsBoardFull(bool forcedEnd) const;
    bool HasUndrawnLine() const;

    CMove m_Pending;
    int32_t m_PlayerCount = 0;
    int32_t m_BankerCount = 0;
    // The least-damaging choice's best candidates: boxes given away.
    int32_t m_BestHorizontal = kNoCandidate;
    int32_t m_BestVertical = kNoCandidate;

    // A box went to an owner (after the counts moved).
    std::function<void(int32_t owner)> m_OnClaim;

private:
    struct CSnapshot
    {
        int32_t owners[11 * 11];
        int32_t horizontal[12 * 11];
        int32_t vertical[11 * 12];
        int32_t playerCount;
        int32_t bankerCount;
    };

    int32_t m_W = 5;
    int32_t m_H = 5;
    int32_t m_Owners[11 * 11] = {};
    int32_t m_Horizontal[12 * 11] = {};
    int32_t m_Vertical[11 * 12] = {};
    CSnapshot m_Saved = {};
};
