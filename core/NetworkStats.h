#pragma once

#include <cstdint>
#include <string>

// The four 32-bit counters a transport keeps for itself or for one
// connection. Records are subtracted and added counter by counter; the rates
// read c1 (messages sent), c2 (repeated bytes) and c3 (useful bytes).
struct CTransportCounters
{
    uint32_t c0 = 0;
    uint32_t c1 = 0;
    uint32_t c2 = 0;
    uint32_t c3 = 0;

    CTransportCounters operator-(const CTransportCounters& other) const
    {
        return {c0 - other.c0, c1 - other.c1, c2 - other.c2, c3 - other.c3};
    }
    CTransportCounters& operator+=(const CTransportCounters& other)
    {
        c0 += other.c0;
        c1 += other.c1;
        c2 += other.c2;
        c3 += other.c3;
        return *this;
    }
};
static_assert(sizeof(CTransportCounters) == 16);

// Rates derived from two counter deltas over a time span: a are this side's
// counters, b the peer's.
struct CNetworkStats
{
    static constexpr int kSendBandwidth = 0;
    static constexpr int kReceiveBandwidth = 1;
    static constexpr int kSendShare = 2;
    static constexpr int kReceiveShare = 3;
    static constexpr int kSendDropRate = 4;
    static constexpr int kReceiveDropRate = 5;
    static constexpr int kCount = 6;

    float m_Values[kCount] = {};

    // Nothing when seconds is 0 or less; a drop rate whose divisor is 0
    // keeps its value.
    void Compute(const CTransportCounters& a, const CTransportCounters& b, float seconds);
    // "BW_KBPS(S:.. / R:..), DR(S:..% / R:..%), UL(S:..% / R:..%)".
    std::string ToString() const;
};
static_assert(sizeof(CNetworkStats) == 24);
