/*
 * Holds one round's money and cases: SetUpValues draws as many values as there are cases from the
 * round's part of a fixed table, and CountUp counts up the Banker's head start. Values are not
 * tied to cases; opening a case takes a random one out of the pool at that moment, while
 * DrawClosedCase removes only the case.
 */
#include "game/rules/GrassRound.h"

#include "core/Random.h"

#include <algorithm>

namespace
{
// Must stay ascending: GetValueFrame returns the first entry not below the value, so 60 gives
// index 6, the 75.
const float kGrassValues[26] = {0,      1,      5,      10,     25,     50,     75,
                                100,    200,    300,    400,    500,    750,    1000,
                                5000,   10000,  25000,  50000,  75000,  100000, 200000,
                                300000, 400000, 500000, 750000, 1000000};

// First and last table index, both included, then head start and step: row 0 draws from 1, 5, 10
// and 25.
const CGrassRound::CRoundRange kGrassRanges[6] = {
    {1, 4, 0.0f, 0.0f},       {3, 8, 100.0f, 10.0f},    {5, 12, 500.0f, 50.0f},
    {7, 13, 2000.0f, 100.0f}, {8, 14, 6000.0f, 300.0f}, {11, 15, 20000.0f, 1000.0f},
};
} // namespace

float CGrassRound::GetTableValue(int32_t index)
{
    return index >= 0 && index < kValueCount ? kGrassValues[index] : 0.0f;
}

const CGrassRound::CRoundRange& CGrassRound::GetRange(int32_t roundIndex)
{
    return kGrassRanges[std::clamp(roundIndex, 0, 5)];
}

int32_t CGrassRound::GetValueFrame(float value)
{
    // The picture of a zero value is that of the smallest amount.
    for (int32_t k = 0; k < kValueCount; ++k)
        if (value <= (k == 0 ? 0.01f : kGrassValues[k]))
            return k;
    return 0;
}

void CGrassRound::SetUpValues(int32_t roundIndex)
{
    m_RoundIndex = std::clamp(roundIndex, 0, 5);
    const CRoundRange& range = GetRange(m_RoundIndex);
    m_Values.clear();
    for (int32_t i = 0; i < kCases; ++i)
        m_Values.push_back(
            kGrassValues[range.first + EngineRand() % (range.last - range.first + 1)]);
    m_SmallestValue = kGrassValues[range.first];
    m_LargestValue = kGrassValues[range.last];
    std::fill(m_Available, m_Available + kCases, uint8_t(1));
}

bool CGrassRound::IsAvailable(int32_t caseIndex) const
{
    return caseIndex >= 0 && caseIndex < kCases && m_Available[caseIndex] != 0;
}

bool CGrassRound::OpenCase(int32_t caseIndex)
{
    if (!IsAvailable(caseIndex))
        return false;
    // An empty pool gives index -1, hence a value of 0 and a RemoveValue that does nothing.
    const int32_t i = PickValue();
    m_CurrentValue = i >= 0 ? m_Values[size_t(i)] : 0.0f;
    RemoveValue(i);
    m_Available[caseIndex] = 0;
    ++m_CasesOpened;
    return true;
}

int32_t CGrassRound::DrawClosedCase()
{
    // Drawn until a case on the board comes up, as long as one is there.
    if (std::find(m_Available, m_Available + kCases, uint8_t(1)) == m_Available + kCases)
        return -1;
    int32_t drawn = EngineRand() % kCases;
    while (!m_Available[drawn])
        drawn = EngineRand() % kCases;
    m_Available[drawn] = 0;
    return drawn;
}

int32_t CGrassRound::PickValue() const
{
    return m_Values.empty() ? -1 : EngineRand() % int32_t(m_Values.size());
}

void CGrassRound::RemoveValue(int32_t index)
{
    if (index >= 0 && size_t(index) < m_Values.size())
        m_Values.erase(m_Values.begin() + index);
}

// Takes at most one step per call. Round index 1 needs ten steps of 10 to reach 100; a sum past
// the head start is cut back to it, and a head start of 0 is counted on the first call.
int32_t CGrassRound::CountUp(float seconds)
{
    const CRoundRange& range = GetRange(m_RoundIndex);
    int32_t result = 0;
    m_CountUpTimer += seconds;
    if (m_CountUpTimer > kCountUpStep && range.headStart > m_BankerTotal)
    {
        m_CountUpTimer = 0.0f;
        m_BankerTotal += range.step;
        result |= kStepped;
    }
    if (range.headStart <= m_BankerTotal)
    {
        m_BankerTotal = range.headStart;
        result |= kCounted;
    }
    return result;
}
