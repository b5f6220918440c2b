/*
 * Turns two counter deltas into bandwidths, shares and drop rates, and formats them as one line.
 * ToString only reads what Compute stored, so a skipped value shows its earlier figure.
 */
#include "core/NetworkStats.h"

#include <algorithm>
#include <cstdio>

void CNetworkStats::Compute(const CTransportCounters& a, const CTransportCounters& b, float seconds)
{
    if (seconds <= 0.0f)
        return;
    // Converted before adding, so that two large 32-bit counters cannot wrap. With c2 100, c3 300
    // and 2 seconds, the bandwidth is 200 and the share 0.75.
    const float sentBytes = float(a.c2) + float(a.c3);
    const float receivedBytes = float(b.c2) + float(b.c3);
    m_Values[kSendBandwidth] = sentBytes / seconds;
    m_Values[kReceiveBandwidth] = receivedBytes / seconds;
    m_Values[kSendShare] = sentBytes >= 1.0f ? float(a.c3) / sentBytes : 0.0f;
    m_Values[kReceiveShare] = receivedBytes >= 1.0f ? float(b.c3) / receivedBytes : 0.0f;
    if (b.c1 > 0)
        m_Values[kSendDropRate] = 1.0f - float(a.c3) / float(b.c1);
    if (a.c1 >= 1)
        m_Values[kReceiveDropRate] = std::clamp(1.0f - float(b.c3) / float(a.c1), 0.0f, 1.0f);
}

std::string CNetworkStats::ToString() const
{
    // A peer's counters may jump by billions between two reports: figures
    // are clamped to what the overlay prints, and one that is not a number
    // prints as 0.
    auto whole = [](float value)
    {
        // Converting a float outside int's range is undefined, hence the limit; NaN fails both
        // comparisons and lands on 0.
        constexpr float kLimit = 1e9f;
        return value > 0.0f   ? int(std::min(value, kLimit))
               : value < 0.0f ? int(std::max(value, -kLimit))
                              : 0;
    };
    auto kilobytes = [&whole](float value) { return double(whole(value * 10.0f)) / 1000.0; };
    // Fractions are cut, not rounded: 0.256 prints as 25%.
    auto percent = [&whole](float value) { return whole(value * 100.0f); };
    char text[160];
    std::snprintf(text, sizeof(text),
                  "BW_KBPS(S:%.2f / R:%.2f), DR(S:%d%% / R:%d%%), UL(S:%d%% / R:%d%%)",
                  kilobytes(m_Values[kSendBandwidth]), kilobytes(m_Values[kReceiveBandwidth]),
                  percent(m_Values[kSendDropRate]), percent(m_Values[kReceiveDropRate]),
                  percent(m_Values[kSendShare]), percent(m_Values[kReceiveShare]));
    return text;
}
