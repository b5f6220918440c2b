#include "core/DebugSwitches.h"

CDebugSwitches& GetDebugSwitches()
{
    static CDebugSwitches s_Switches;
    return s_Switches;
}
