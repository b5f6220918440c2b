#pragma once

#include <cstdint>
#include <vector>

struct CAnimationSequence;

// The rules the biped animation controller moves its blends by, apart from
// the operation stacks they drive.
namespace biped_rules
{

// How a custom entry plays several sequences that share its name prefix.
enum EMultiSequenceMode : int32_t
{
    kSingle = 0,
    kRandomOnce = 1,
    kRandomForceLoop = 2,
    kSimultaneousParts = 3,
};

// Moves value toward target by at most maxStep, stopping at it. Inline: the
// controller steps a handful of values per character per tick.
inline float StepToward(float value, float target, float maxStep)
{
    if (value < target)
        return value + maxStep < target ? value + maxStep : target;
    return value - maxStep > target ? value - maxStep : target;
}

// The fraction f (0..1) between two walk cycles shaped by the clamp percent
// P: within P / 2 of either cycle it snaps to that cycle, and the span
// between is stretched over 0..1 (P of 1 or more snaps to the lower one).
inline float ShapeCycleFraction(float f, float p)
{
    if (!(p > 0.0f))
        return f;
    if (f <= p * 0.5f)
        return 0.0f;
    if (f >= 1.0f - p * 0.5f)
        return 1.0f;
    return p >= 1.0f ? 0.0f : (f - p * 0.5f) / (1.0f - p);
}

// The blend position over walk cycles sorted by speed for a walk speed: the
// bracketing cycle i plus the fraction f toward the next, f shaped by the
// clamp percent P (0 blends freely, 1 snaps to whole cycles). Answers 0
// without cycles and for one cycle; fraction (when given) takes f.
float CycleBlendPosition(const std::vector<float>& speeds, float speed, float clampPercent,
                         float* fraction = nullptr);

// The candidates of an entry that play: every one for Simultaneous_Parts,
// one drawn by the engine's rand for the random modes, the first for
// Single. None of none: nothing plays, and the caller leaves its custom
// index as it was (the entry's name is logged).
std::vector<const CAnimationSequence*>
ChooseCustomSequences(int32_t mode, const std::vector<const CAnimationSequence*>& candidates,
                      const char* entryName);

// A mix level index from the owner's data kept inside the level list (0
// without levels).
int32_t ClampLevelIndex(int32_t level, int32_t levelCount);

} // namespace biped_rules
