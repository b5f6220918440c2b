// Seeds of the client-report target: runs of 20-byte records, the seconds
// before each report and the transport counters a client reports, as the
// client's own counters record them.

#include "core/NetworkStats.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstring>
#include <vector>

namespace
{

void Append(std::vector<uint8_t>& bytes, float seconds, const CTransportCounters& counters)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4 + sizeof(counters));
    std::memcpy(bytes.data() + at, &seconds, 4);
    std::memcpy(bytes.data() + at + 4, &counters, sizeof(counters));
}

} // namespace

FUZZ_SEEDS(ClientReport)
{
    {
        // A steady client: reports every 0.33 s, a few hundred bytes each.
        std::vector<uint8_t> bytes;
        CTransportCounters counters;
        for (int i = 0; i < 8; ++i)
        {
            counters.c0 += 1;
            counters.c1 += 4;
            counters.c2 += 40;
            counters.c3 += 600;
            Append(bytes, 0.33f, counters);
        }
        seeds.push_back({"steady.bin", bytes});
    }
    {
        // Counters that wrap, then a silence long enough for a forced push.
        std::vector<uint8_t> bytes;
        Append(bytes, 0.33f, {10, 0xFFFFFFF0u, 0xFFFFFF00u, 0xFFFFF000u});
        Append(bytes, 0.33f, {11, 0x10u, 0x100u, 0x1000u});
        Append(bytes, 4.0f, {12, 0x20u, 0x200u, 0x2000u});
        seeds.push_back({"wrap-and-silence.bin", bytes});
    }
    {
        // A last report cut short.
        std::vector<uint8_t> bytes;
        Append(bytes, 0.5f, {1, 2, 3, 4});
        bytes.resize(bytes.size() + 9, 0x5A);
        seeds.push_back({"cut-short.bin", bytes});
    }
}
