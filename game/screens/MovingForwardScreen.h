#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>
#include <vector>

class C3DUIButtonGroup;
class C3DUITextField;
class CMovingForwardLogic;
class CUIMovie;
class CUINode;

// MovingForward's board: the grid of covered squares (one button group per
// grid size), each square a button, a path piece and a cover whose frame
// says whether it may be picked; the next square's value, the round
// winnings, the strike markers and the round number. Clicks become the
// logic's selection; the screen also answers whether an opened tile leads
// on to a covered square.
class CMovingForwardScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/MOVINGFORWARD/MOVINGFORWARD.mesh";
    static constexpr const char* kCoverSet = "multitexture_cover";

    // Frames of a square's cover.
    enum Cover
    {
        kCoverJudged = 0,
        kCoverHovered = 1,
        kCoverSelectable = 2,
        kCoverOpened = 3,
        kCoverReachable = 4,
        kCoverReachableHovered = 5,
    };

    // logic: the game it serves when the world has no running game yet.
    explicit CMovingForwardScreen(CMovingForwardLogic* logic = nullptr);
    ~CMovingForwardScreen() override;

    // The screen builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CMovingForwardScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void BuildGrid(int32_t size, int32_t squareCount);
    void ShowRound(int32_t roundIndex);
    void UpdateTexts(int32_t stepValue, int32_t roundIndex, float roundWinnings);
    void HideCasesLeft();
    void CloseAllSquares();
    bool EnableSquare(int32_t square, bool highlight);
    void EnableAllCovered();
    // Disables the grid, then enables the covered squares on the tile's
    // exit lines; the number enabled.
    int32_t ShowReachableSquares(int32_t square, int32_t tileType);
    bool LeadsToCoveredSquare(int32_t square, int32_t tileType) const;
    void RevealSquare(int32_t square, int32_t tileType);
    void CoverSquare(int32_t square);
    void ResetTile(int32_t square);
    void ClearHighlights();
    void ShowStrike(int32_t strike);
    void ResetStrikes();
    static const char* GetTileAnimationName(int32_t tileType);

    // False when the grid group lacks a square's button, path piece or
    // cover: the records then stop short of the squares.
    bool IsGridComplete() const { return m_bGridComplete; }
    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    C3DUIButtonGroup* GetGridGroup() const { return m_pGridGroup; }
    int32_t GetRecordCount() const { return int32_t(m_Squares.size()); }
    CButtoncase* GetSquare(int32_t square) const;
    // The cover's frame of "multitexture_cover"; -1 without the square.
    int32_t GetCoverFrame(int32_t square) const;
    int32_t GetHovered() const { return m_Hovered; }
    bool IsHighlighted(int32_t square) const;

private:
    void SetCoverFrame(int32_t square, int32_t frame);
    // Calls visit(square) for each square on the exit lines of the tile at
    // the square, in the order up, down, left, right; stops when it says so.
    template <typename Visit>
    void VisitExitLines(int32_t square, int32_t tileType, Visit&& visit) const;

    CMovingForwardLogic* m_pLogic = nullptr;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    C3DUITextField* m_pValueField = nullptr;
    C3DUITextField* m_pScoreField = nullptr;
    C3DUIButtonGroup* m_pGridGroup = nullptr;
    CUINode* m_pStrikes[3] = {};
    int8_t m_Size = 0;
    int8_t m_SquareCount = 0;
    int32_t m_Hovered = -1;
    std::vector<CButtoncase*> m_Squares;
    std::vector<uint8_t> m_Closed;
    std::vector<uint8_t> m_Highlighted;
    bool m_bGridComplete = true;
};
