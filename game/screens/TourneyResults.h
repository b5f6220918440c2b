#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <string>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUITextField;

// The tournament results: one row per game played with its name and
// winnings, and the tournament's total. Not a popup of the stack: the
// transition out of a tournament game puts it in. OK leads to the next case
// selection or, after the last game, to the main menu with the high-score
// entry.
class CTourneyResults : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/TOURNAMENT_RESULTS/results.mesh";
    static constexpr const char* kGameInfoFile = "data/ui/shell/briefcaseselect/gameinfo.ini";
    static constexpr int32_t kRowCount = 13;

    CTourneyResults();
    ~CTourneyResults() override;

    // The layer builds itself when the world puts it in.
    void Activate(bool flag) override;
    const char* GetName() override { return "CTourneyResults"; }
    virtual void Build();
    void FillRows();
    static void GetGameTitle(int32_t gameType, std::string& out);
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Destroy() override;

private:
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    C3DUITextField* m_pTotalField = nullptr;
    C3DUIButton* m_pOkay = nullptr;
};
