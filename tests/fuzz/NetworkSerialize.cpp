// A received session message (raw or bzip2 payload, told apart by the data)
// read back in pieces of a size the first byte picks and again a byte at a
// time: both give the same bytes. The message's size field is set to the
// input's size, as the session checks it on receipt.

#include "core/NetworkSerialize.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// A message of 64 KB can decompress to far more; reading it a byte at a time
// past this point only slows the run.
constexpr size_t kMostBytes = size_t(1) << 20;

std::vector<uint8_t> ReadAll(const uint8_t* message, int piece)
{
    CNetworkSerialize in(false);
    in.OpenFile("fuzz", false);
    in.AttachMessage(message);
    std::vector<uint8_t> all = fuzz_support::ReadInPieces(in, piece, kMostBytes);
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
    const fuzz_support::LogWatch damage("damaged");
    const std::vector<uint8_t> inPieces = ReadAll(message.get(), piece);
    const std::vector<uint8_t> byBytes = ReadAll(message.get(), 1);
    fuzz_support::ExpectSameReads(inPieces, byBytes, damage.Seen(), kMostBytes);
    return 0;
}
