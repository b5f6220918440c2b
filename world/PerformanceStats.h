#pragma once

#include "world/GameActionLayer.h"

// The performance overlay: the layer the world keeps on top of the stack
// while its debug channel is not 0, one page of figures per channel. The
// instance being constructed becomes the overlay until it is destroyed. Its
// page is drawn through its UI mesh; without the 3D UI it draws nothing.
class CPerformanceStats : public CGameActionLayer
{
public:
    CPerformanceStats();
    ~CPerformanceStats() override;
};

// The overlay, or null while there is none.
CPerformanceStats* GetPerformanceStats();
