#include "world/PerformanceStats.h"

namespace
{
CPerformanceStats* g_pPerformanceStats = nullptr;
}

CPerformanceStats::CPerformanceStats()
{
    g_pPerformanceStats = this;
}

CPerformanceStats::~CPerformanceStats()
{
    if (g_pPerformanceStats == this)
        g_pPerformanceStats = nullptr;
}

CPerformanceStats* GetPerformanceStats()
{
    return g_pPerformanceStats;
}
