// The pie's rules on plain slices: where the pointer stops, the Banker's
// offer, the fill and the busts added after a refused offer.
#include "core/Random.h"
#include "game/rules/PieLogic.h"

namespace
{
int32_t CountPieMoneySlices(const float (&slices)[CPieLogic::kSliceCount])
{
    int32_t count = 0;
    for (float value : slices)
        if (value > 0.0f)
            ++count;
    return count;
}
} // namespace

int32_t CPieLogic::PointerSliceAt(float phase, float length)
{
    const float step = length / float(kSliceCount);
    float edge = length - step;
    const float target = length * phase;
    int32_t n = kSliceCount;
    // n > 0 bounds the walk whatever the numbers (a NaN stops it at once).
    while (edge > target && n > 0)
    {
        edge = edge - step;
        --n;
    }
    const int32_t slice = kSliceCount - n;
    return slice > kSliceCount - 1 ? kSliceCount - 1 : slice;
}

float CPieLogic::OfferFor(const float (&slices)[kSliceCount], float roundWinnings)
{
    int32_t busts = 0;
    int32_t big = 0;
    int32_t small = 0;
    float sum = 0.0f;
    for (float value : slices)
    {
        if (value <= 0.0f)
        {
            ++busts;
            continue;
        }
        sum += value;
        if (value > 100000.0f)
            ++big;
        else
            ++small;
    }
    const float ratio = small > big ? float(big) / float(small + 1) : float(small) / float(big + 1);
    const float share = ratio * sum;
    const float offer = (float(busts) / float(kSliceCount)) * share;
    return offer + roundWinnings;
}

bool CPieLogic::IsNextToBustIn(const float (&slices)[kSliceCount], int32_t slice)
{
    if (slice < 0 || slice >= kSliceCount)
        return false;
    const int32_t before = slice == 0 ? kSliceCount - 1 : slice - 1;
    const int32_t after = (slice + 1) % kSliceCount;
    return slices[before] < 0.0f || slices[after] < 0.0f;
}

float CPieLogic::PickFrom(const std::vector<float>& values)
{
    if (values.empty())
        return 0.0f;
    const int32_t index = EngineRand() % int32_t(values.size());
    return values[size_t(index)];
}

void CPieLogic::FillSlices(float (&slices)[kSliceCount], const std::vector<float>& values,
                           int32_t busts)
{
    int32_t placed = 0;
    for (float& slice : slices)
    {
        slice = PickFrom(values);
        if (slice <= 0.0f)
            ++placed;
    }
    // Asking for more busts than there are money slices would draw for ever:
    // the fill ends once no slice holds money.
    while (placed < busts && CountPieMoneySlices(slices) > 0)
    {
        const int32_t k = EngineRand() % kSliceCount;
        if (slices[k] > 0.0f)
        {
            slices[k] = kBust;
            ++placed;
        }
    }
}

int32_t CPieLogic::PlaceAddedBust(float (&slices)[kSliceCount])
{
    if (CountPieMoneySlices(slices) == 0)
        return -1;
    for (;;)
    {
        const int32_t k = EngineRand() % kSliceCount;
        if (slices[k] > 0.0f)
        {
            slices[k] = kAddedBust;
            return k;
        }
    }
}
