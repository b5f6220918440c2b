#pragma once

#include "game/rules/FairpickLogic.h"

#include <cstdint>
#include <initializer_list>

class CPyramidSchemeScreen;

// PyramidScheme: six levels, each a pyramid of bricks to fill from its
// bottom row up and a flip board of numbered panels. Each turn the player
// opens a fixed number of panels, then places one of the opened numbers on
// the next empty brick; above the bottom row a number must be at least as
// large as both bricks under it. The placed number is paid in dollars; the
// other opened panels go back to the board. A turn whose numbers all fail
// busts the game; a full pyramid wins the level.
class CPyramidSchemeLogic : public CFairpickLogic
{
public:
    static constexpr int32_t kGameType = 19;
    static constexpr int32_t kLevelCount = 6;
    static constexpr int32_t kBrickCount = 28;
    static constexpr int32_t kPanelCount = 30;
    static constexpr int32_t kMaxPicks = 5;
    static constexpr int32_t kResultWin = 13;
    static constexpr int32_t kResultBust = 113;
    static constexpr const char* kIllegalPlayText =
        "Not a legal play.\n\nThe next number you place on the pyramid must be at least as large "
        "as the two numbers below it.";

    enum Phase
    {
        kPhaseStart = 0,
        kPhaseLevelStart = 1,
        kPhaseClearRows = 2,
        kPhaseNextTurn = 3,
        kPhaseWaitForHost = 4,
        kPhasePicking = 5,
        kPhasePicked = 6,
        kPhasePlacing = 7,
        kPhaseTurnDone = 8,
        kPhaseIllegalPlay = 9,
        kPhaseBust = 11,
        kPhaseComplete = 12,
        kPhaseRoundEnd = 13,
    };

    // Bricks of the level's pyramid, panels on its board and panels opened
    // per turn, by round index.
    static int32_t GetLevelBricks(int32_t roundIndex);
    static int32_t GetLevelPanels(int32_t roundIndex);
    static int32_t GetLevelPicks(int32_t roundIndex);
    // The width of the row that holds the brick (1 for the apex and below).
    static int32_t GetRowWidth(int32_t brick);

    CPyramidSchemeLogic();
    ~CPyramidSchemeLogic() override;

    const char* GetName() override { return "CPyramidSchemeLogic"; }
    void Tick(float seconds) override;
    void Destroy() override;
    void StartRound() override;
    void PlayBetweenRoundsLine() override;
    void SetPhase(int32_t phase) override;

    // The player's click on a panel; true when it became the selection.
    bool SelectPanel(int32_t panel);
    // Among the panels opened in this turn.
    bool IsPanelPicked(int32_t panel) const;
    // Whether the number may go on the brick to fill next.
    bool IsLegalPlay(int32_t number) const;
    // Every opened number is small next to the best one left on the board.
    bool ArePicksLow() const;

    CPyramidSchemeScreen* GetPyramidScreen() const { return m_pPyramidScreen; }
    int32_t GetBrickValue(int32_t brick) const;
    int32_t GetPanelValue(int32_t panel) const;
    bool IsPanelTaken(int32_t panel) const;
    int32_t GetBrickTotal() const { return m_BrickTotal; }
    int32_t GetPanelTotal() const { return m_PanelTotal; }
    int32_t GetPlacementPosition() const { return m_PlacementPosition; }
    int32_t GetPickedCount() const { return m_PickedCount; }
    int32_t GetPlacedCount() const { return m_PlacedCount; }
    int32_t GetPicksPerTurn() const { return m_PicksPerTurn; }
    int32_t GetPick(int32_t index) const;

    // Test hooks: a position of a level.
    void SetBrickValue(int32_t brick, int32_t value);
    void SetPanelValue(int32_t panel, int32_t value);
    void SetPanelTaken(int32_t panel, bool taken);
    void SetPlacement(int32_t position, int32_t placedCount);
    // The opened panels of the turn, each marked taken.
    void SetPicks(std::initializer_list<int32_t> panels);

private:
    bool IsHostIdle() const { return IsSoundFinished(m_HostLineHandle); }
    bool IsPopupOpen() const;
    static float DrawIdleCountdown();
    void SetUpBoard();
    void TickIdleRemarks(float seconds, const char* line);
    void TickClearRows(float seconds);
    void TickPicking(float seconds);
    void TickPicked(float seconds);
    void TickPlacing(float seconds);
    void TickComplete(float seconds);
    void PlaceSelection();

    int32_t m_BrickValues[kBrickCount] = {};
    int32_t m_PanelValues[kPanelCount] = {};
    uint8_t m_PanelTaken[kPanelCount] = {};
    int32_t m_BrickTotal = 0;
    int32_t m_PanelTotal = 0;
    int32_t m_PlacementPosition = -1;
    int32_t m_PickedCount = 0;
    int32_t m_PlacedCount = 0;
    int32_t m_Picks[kMaxPicks] = {};
    CPyramidSchemeScreen* m_pPyramidScreen = nullptr;
    float m_Timer = 0.0f;
    float m_IdleTimer = 0.0f;
    bool m_bBlink = false;
    int32_t m_StepCounter = 0;
    int32_t m_PicksPerTurn = 0;
};
