/*
 * Turns a walk speed into a position along speed-sorted cycles, picks which candidate sequences
 * play, and bounds level indices.
 */
#include "mesh/BipedAnimRules.h"

#include "core/Random.h"
#include "platform/DebugPrint.h"

#include <algorithm>

namespace biped_rules
{

float CycleBlendPosition(const std::vector<float>& speeds, float speed, float clampPercent,
                         float* fraction)
{
    if (fraction)
        *fraction = 0.0f;
    if (speeds.size() < 2)
        return 0.0f;
    const size_t last = speeds.size() - 2;
    size_t i = 0;
    float f = 0.0f;
    for (;; ++i)
    {
        const float gap = speeds[i + 1] - speeds[i];
        // A gap of zero or less gives f = 0, which avoids the division and ends the search here.
        const float inverse = gap > 0.0f ? 1.0f / gap : 0.0f;
        f = (speed - speeds[i]) * inverse;
        if (f < 1.0f || i == last)
            break;
    }
    // Speeds {0, 2, 6} at speed 3 give f = 1.5, then 0.25 at i = 1: the answer is 1.25 when
    // clampPercent is 0.
    f = ShapeCycleFraction(std::clamp(f, 0.0f, 1.0f), clampPercent);
    if (fraction)
        *fraction = f;
    return float(i) + f;
}

std::vector<const CAnimationSequence*>
ChooseCustomSequences(int32_t mode, const std::vector<const CAnimationSequence*>& candidates,
                      const char* entryName)
{
    // The modulo and front() below need at least one candidate.
    if (candidates.empty())
    {
        DebugPrintf("CBipedAnimController: no sequence for custom entry '%s'\n",
                    entryName ? entryName : "");
        return {};
    }
    switch (mode)
    {
    case kSimultaneousParts:
        return candidates;
    case kRandomOnce:
    case kRandomForceLoop:
        return {candidates[size_t(EngineRand()) % candidates.size()]};
    default:
        return {candidates.front()};
    }
}

int32_t ClampLevelIndex(int32_t level, int32_t levelCount)
{
    // std::clamp requires low <= high, which a count of 0 would break.
    if (levelCount <= 0)
        return 0;
    return std::clamp(level, 0, levelCount - 1);
}

} // namespace biped_rules
