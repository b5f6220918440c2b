#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>

class CUINode;

// The curtain out of a mini-game. While it covers the screen it destroys the
// game (at 0.7 s), frees textures and unused assets, brings the shell
// background back, then (at 0.8 s) puts the next layer in below itself and
// selects the menu music. It goes once the curtain's animation has ended.
class CTransition : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/SHELL/TRANSITION/TRANSITION.mesh";
    static constexpr float kDestroyTime = 0.7f;
    static constexpr float kInsertTime = 0.8f;

    // from: the game's logic (may be null); next: the layer to show after.
    CTransition(CGameActionLayer* from, CGameActionLayer* next);
    ~CTransition() override;

    // The layer builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CTransition"; }
    virtual void Build();
    void Tick(float seconds) override;
    void Destroy() override;
    bool IsModal() override { return true; }
    bool BlocksLogicBelow() override { return true; }
    void HandleInputEvent(CInputEvent*) override {}

    bool HasDestroyed() const { return m_bDestroyed != 0; }
    bool HasInsertedNext() const { return m_bNextInserted != 0; }
    float GetTimer() const { return m_Timer; }

private:
    CGameActionLayer* m_pFrom = nullptr;
    CGameActionLayer* m_pNext = nullptr;
    CUINode* m_pCurtain = nullptr;
    float m_Timer = 0.0f;
    uint8_t m_bDestroyed = 0;
    uint8_t m_bNextInserted = 0;
};
