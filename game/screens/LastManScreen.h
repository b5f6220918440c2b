#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUIButton;
class C3DUIElement;
class C3DUITextField;
class CLastManLogic;
class CUIMovie;

// The last-case game's board: 64 cases with their values and effect
// overlays, the board's frame, the whose-turn movie and the winnings. The
// mouse becomes the logic's selection: a click on a case anchors a run,
// hovering extends it, the next press takes it, the cancel control drops it.
class CLastManScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/LastManStanding/LastManStanding.mesh";
    static constexpr int32_t kCells = 64;
    static constexpr int kSelectControl = 1;
    static constexpr int kCancelControl = 3;

    explicit CLastManScreen(CLastManLogic* logic = nullptr);
    ~CLastManScreen() override;

    void Activate(bool flag) override;
    const char* GetName() override { return "CLastManScreen"; }
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void SetCellValue(int32_t cell, int32_t valueIndex);
    void SetCellState(int32_t cell, int32_t state);
    void StopCellMovie(int32_t cell);
    void SetBoardSize(int32_t size);
    // A cell outside the round's square (its button hidden by the size).
    bool IsOutsideBoard(int32_t cell) const;
    void SetPlayerTurn(bool playerTurn);
    void ShowWinnings(float amount);

    CUIMovie* GetMovieBox() const { return m_pMovieBox; }
    C3DUIButton* GetCaseButton(int32_t cell) const
    {
        return cell >= 0 && cell < kCells ? m_pButtons[cell] : nullptr;
    }
    C3DUIElement* GetEffectsNode(int32_t cell) const
    {
        return cell >= 0 && cell < kCells ? m_pEffects[cell] : nullptr;
    }
    C3DUIElement* FindCaseNode(int32_t cell) const;
    C3DUIElement* FindFrameNode() const;
    bool IsPlayerTurn() const { return m_bPlayerTurn; }

private:
    void RestoreRollover();

    CLastManLogic* m_pLogic = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    CUIMovie* m_pFrameMovie = nullptr;
    C3DUIButton* m_pButtons[kCells] = {};
    CUIMovie* m_pCellMovies[kCells] = {};
    C3DUIElement* m_pEffects[kCells] = {};
    CUIMovie* m_pTurnMovie = nullptr;
    C3DUITextField* m_pScoreField = nullptr;
    bool m_bPlayerTurn = true;
    bool m_bMouseLatch = false;
    int32_t m_RolledOver = -1;
    int32_t m_DragTarget = -1;
};
