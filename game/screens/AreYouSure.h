#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>

class C3DUIButtonGroup;
class C3DUIElement;

// A yes-or-no question whose wording is a picture chosen by the mode (0 quit
// the game, 1 reset the high scores, 2 leave the tournament). Inside a game
// yes leaves the game; outside one the answer goes to the world's
// confirmation answer.
class CAreYouSure : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/AREYOUSURE/AreYouSure.mesh";

    explicit CAreYouSure(int32_t mode);
    ~CAreYouSure() override;

    // The popup builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CAreYouSure"; }
    virtual void Build();
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Destroy() override;

    int32_t GetMode() const { return m_Mode; }

private:
    // Leaves the running game: to the case selection in practice, to the
    // tournament results (the game listed at 0) in a tournament.
    static void QuitRunningGame();

    C3DUIButtonGroup* m_pMainGroup = nullptr;
    C3DUIElement* m_pFrame = nullptr;
    int32_t m_Mode = 0;
};
