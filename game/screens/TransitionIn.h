#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>

class CUINode;

// The curtain into a mini-game from the case selection: at 0.7 s it
// destroys the case selection, removes the shell background, opens the
// game's instructions (whose OK starts the game) and starts the game's tune,
// and it stays on top until its animation has ended.
class CTransitionIn : public C3DUIActionLayer
{
public:
    CTransitionIn(CGameActionLayer* caseSelection, int32_t gameType);
    ~CTransitionIn() override;

    // The layer builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CTransitionIn"; }
    virtual void Build();
    void Tick(float seconds) override;
    void Destroy() override;
    bool IsModal() override { return true; }
    bool BlocksLogicBelow() override { return true; }
    void HandleInputEvent(CInputEvent*) override {}

    bool IsDone() const { return m_bDone != 0; }

private:
    CGameActionLayer* m_pCaseSelection = nullptr;
    CUINode* m_pCurtain = nullptr;
    int32_t m_GameType = 0;
    float m_Timer = 0.0f;
    uint8_t m_bDone = 0;
};
