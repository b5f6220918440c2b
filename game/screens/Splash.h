#pragma once

#include "world/GameActionLayer.h"

// The first layer of the program: the start-up movies, then the main menu.
// Modal: the layers below it get no input while it shows.
class CSplash : public CGameActionLayer
{
public:
    // nextLayer: the layer to hand over to, or null from start-up.
    explicit CSplash(CGameActionLayer* nextLayer = nullptr);
    ~CSplash() override;

    bool IsModal() override;
    const char* GetName() override;

private:
    CGameActionLayer* m_pNextLayer;
};
