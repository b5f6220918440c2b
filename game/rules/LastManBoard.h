#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The board of the last-case game: an 8 x 8 grid of which a centred n x n
// square is in play, the player's two-click selection of a straight run,
// and the Banker's two ways of choosing a run (a budgeted search for a
// forced win, else a random run that prefers valuable cases). It holds no
// screen: what the screen must show goes out through the two callbacks.
class CLastManBoard
{
public:
    static constexpr int32_t kSide = 8;
    static constexpr int32_t kCells = 64;
    static constexpr int32_t kWin = 32000;
    static constexpr uint8_t kPresent = 0;
    static constexpr uint8_t kHighlighted = 2;
    static constexpr uint8_t kRemoved = 3;

    // The Banker's run: start cell, length, step (+1 right, -1 left, +8
    // down, -8 up), the cell shown next and the cases still to show (-1:
    // no run chosen yet).
    struct CMove
    {
        int32_t start = -1;
        int32_t length = 0;
        int32_t step = 1;
        int32_t current = -1;
        int32_t countdown = -1;
    };

    CLastManBoard() = default;
    CLastManBoard(const CLastManBoard&) = delete;
    CLastManBoard& operator=(const CLastManBoard&) = delete;

    // By round index 0..5 (clamped): board size, positions the search may
    // visit (0: no search), and the money of a value index 0..8.
    static int32_t GetBoardSize(int32_t roundIndex);
    static int32_t GetSearchBudget(int32_t roundIndex);
    static int32_t GetCaseValue(int32_t valueIndex);

    // Cells inside the centred square present, the rest removed; no anchor,
    // no Banker's run; the budget of the round; the search buffer freed.
    void SetUp(int32_t size, int32_t budget);
    int32_t GetSize() const { return m_Size; }
    bool IsInSquare(int32_t cell) const;

    int32_t CountRemainingCases() const;
    // True when two present cells are neighbours in a row or a column.
    bool HasAdjacentCases() const;

    // --- the player's selection
    // No anchor: a present cell becomes the anchor (shown highlighted, its
    // state stays present); false. With an anchor: the highlighted run is
    // removed, its money summed into moveValue; true when it took a case.
    bool ClickCase(int32_t cell, int32_t& moveValue);
    void SetAnchorPosition(int32_t x, int32_t y)
    {
        m_AnchorX = x;
        m_AnchorY = y;
    }
    // Highlights the run from the anchor towards the hovered cell (-1: the
    // anchor), in the direction the mouse moved from the anchoring click.
    void UpdateDragHighlight(int32_t hovered, int32_t x, int32_t y);
    // Drops the anchor and turns every highlighted cell back to present.
    void ClearHighlights();

    // --- the Banker
    // Searches when the round allows it and the search finds a win, else
    // the random run. Logs what it did.
    void ChooseBankerMove(int32_t roundIndex);
    // The search from the board as it stands; true when it recorded a
    // winning run. False also when the buffer cannot be had.
    bool SearchForWin();
    // The random run; false when no case is present.
    bool ChooseRandomMove();
    // +kWin when the Banker wins from layer `depth` with best play.
    int32_t SearchWinningMove(int32_t depth, int32_t remaining);
    // Shows the next case of the Banker's run; false when none is left.
    bool HighlightNextBankerCase();
    // Removes the Banker's run from the board.
    void RemoveBankerLine();
    void FreeSearchBuffer();
    bool HasSearchBuffer() const { return m_pSearch != nullptr; }

    uint8_t m_Cells[kCells] = {};
    uint8_t m_ValueIndex[kCells] = {};
    int32_t m_Anchor = -1;
    int32_t m_AnchorX = 0;
    int32_t m_AnchorY = 0;
    CMove m_Move;
    int32_t m_Considered = 0;
    int32_t m_Budget = 0;

    // A cell's display state changed (0 present, 2 highlighted, 3 removed).
    std::function<void(int32_t cell, int32_t state)> m_OnShow;
    // A cell was taken off the board (its movie stops).
    std::function<void(int32_t cell)> m_OnRemoved;

private:
    void Show(int32_t cell, int32_t state)
    {
        if (m_OnShow)
            m_OnShow(cell, state);
    }
    void Remove(int32_t cell);
    bool LayerHasAdjacentPair(const uint8_t* layer) const;

    int32_t m_Size = 4;
    std::unique_ptr<uint8_t[]> m_pSearch;
};
