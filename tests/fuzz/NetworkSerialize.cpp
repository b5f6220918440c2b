// A received session message (raw or bzip2 payload, told apart by the data)
// read back in pieces of a size the first byte picks and again a byte at a
// time: both give the same bytes. The message's size field is set to the
// input's size, as the session checks it on receipt.

#include "core/NetworkSerialize.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

std::vector<uint8_t> ReadAll(const uint8_t* message, int piece)
{
    CNetworkSerialize in(false);
    in.OpenFile("fuzz", false);
    in.AttachMessage(message);
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    // A message of 64 KB decompresses to at most a few megabytes.
    while (all.size() < (size_t(16) << 20))
    {
        const int got = in.ReadFromStream(buffer.data(), 1, piece);
        if (got < 0 || got > piece)
            fuzz_support::Fail("read answered more than asked");
        if (got == 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    in.CloseFile();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 0xFFFF + 1)
        return 0;
    static const int kPieces[] = {1, 5, 64, 1024, 1025, 4096, 60000, 2};
    const int piece = kPieces[data[0] % 8];
    const size_t messageSize = size - 1;
    std::unique_ptr<uint8_t[]> message(new uint8_t[messageSize]);
    std::memcpy(message.get(), data + 1, messageSize);
    message[0] = static_cast<uint8_t>(messageSize);
    message[1] = static_cast<uint8_t>(messageSize >> 8);
    // A read that meets damage answers nothing, so the bytes before the
    // damage arrive only where they come in reads of their own; otherwise
    // the two agree.
    const fuzz_support::LogWatch damage("damaged");
    const std::vector<uint8_t> inPieces = ReadAll(message.get(), piece);
    const std::vector<uint8_t> byBytes = ReadAll(message.get(), 1);
    const size_t common = std::min(inPieces.size(), byBytes.size());
    if (!damage.Seen() && inPieces.size() != byBytes.size())
        fuzz_support::Fail("reading in pieces gives another length than byte by byte");
    if (!std::equal(inPieces.begin(), inPieces.begin() + common, byBytes.begin()))
        fuzz_support::Fail("reading in pieces gives other bytes than byte by byte");
    return 0;
}
