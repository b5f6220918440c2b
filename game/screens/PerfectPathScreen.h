#pragma once

#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUITextField;
class CPerfectPathLogic;

// The board of PerfectPath: per square a button, a cover that lifts away and
// the value picture under it, and a frame showing the round's board size. It
// highlights the cover under the pointer and turns a click on a square into
// the logic's chosen square.
class CPerfectPathScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/PerfectPath/PerfectPath.mesh";

    CPerfectPathScreen();
    ~CPerfectPathScreen() override;

    // Builds on activation.
    void Activate(bool flag) override;
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;

    void SetBoardSize(int32_t width, int32_t height);
    void SetSquareValueFrame(int32_t square, int32_t value);
    // 0 covered, 1 covered and highlighted, 2 opened.
    void SetSquareState(int32_t square, int32_t state);
    void UpdateStatus(float roundWinnings, int32_t roundIndex);

    int32_t GetHighlightedSquare() const { return m_HighlightedSquare; }

private:
    void SetCover(int32_t square, uint32_t frame);

    CPerfectPathLogic* m_pLogic = nullptr;
    C3DUIButton* m_pButtons[36] = {};
    CUINode* m_pCovers[36] = {};
    CUINode* m_pValues[36] = {};
    C3DUITextField* m_pScoreField = nullptr;
    C3DUITextField* m_pRoundField = nullptr;
    int32_t m_HighlightedSquare = -1;
};
