#pragma once

#include "core/math/Vector3.h"
#include "game/screens/FairpickScreen.h"

#include <cstdint>

class C3DUITextField;
class CLuckyShuffleLogic;

// The board of LuckyShuffle: 34 cases with lids and value pictures placed on
// a 6 x 6 grid over the "attach" box, 24 arrows that push a row or a column,
// three strike marks and the status texts.
class CLuckyShuffleScreen : public CFairpickScreen
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Ingame/LuckyShuffle/LuckyShuffle.mesh";

    CLuckyShuffleScreen();
    ~CLuckyShuffleScreen() override;

    // Builds on activation.
    void Activate(bool flag) override;
    void Build() override;
    void Tick(float seconds) override;
    void Destroy() override;

    // 0 hidden, 1 shown.
    void SetCaseState(int32_t caseIndex, int32_t state);
    void SetCaseValue(int32_t caseIndex, int32_t valueIndex);
    void OpenCase(int32_t caseIndex);
    void CloseCase(int32_t caseIndex);
    void PlaceCase(int32_t caseIndex, int32_t row, int32_t column);
    void SetArrowsState(int32_t state);
    void ResetStrikesAndArrows();
    // n = 1..3.
    void ShowStrike(int32_t n);
    void UpdateStatus(int32_t moves, int32_t roundIndex, float cash, float goal);

    // The axes of the board from the "attach" box; zero without it.
    void ComputeGridAxes();
    // The offset of a cell from cell (0, 0) along the axes.
    static CVector3 GetCellOffset(const CVector3& rowAxis, const CVector3& columnAxis, int32_t row,
                                  int32_t column);
    const CVector3& GetRowAxis() const { return m_AxisA; }
    const CVector3& GetColumnAxis() const { return m_AxisB; }
    CUINode* GetCaseNode(int32_t caseIndex) const { return m_pCases[caseIndex]; }

private:
    CLuckyShuffleLogic* m_pLogic = nullptr;
    CVector3 m_AxisA = {0.0f, 0.0f, 0.0f};
    CVector3 m_AxisB = {0.0f, 0.0f, 0.0f};
    C3DUIButton* m_pArrows[34] = {};
    CUINode* m_pCases[34] = {};
    CUINode* m_pLids[34] = {};
    CUINode* m_pValues[34] = {};
    CUINode* m_pStrikes[3] = {};
    C3DUITextField* m_pMovesField = nullptr;
    C3DUITextField* m_pRoundField = nullptr;
    C3DUITextField* m_pScoreField = nullptr;
    C3DUITextField* m_pGoalField = nullptr;
};
