// A received session message (raw or bzip2 payload, told apart by the data)
// read back in pieces of a size the first byte picks. The message's size
// field is set to the input's size, as the session checks it on receipt.

#include "core/NetworkSerialize.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>
#include <vector>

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

    CNetworkSerialize in(false);
    in.OpenFile("fuzz", false);
    in.AttachMessage(message.get());
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (int reads = 0; reads < 4096; ++reads)
    {
        const int got = in.ReadFromStream(buffer.data(), 1, piece);
        if (got < 0 || got > piece)
            fuzz_support::Fail("read answered more than asked");
        if (got == 0)
            break;
    }
    in.CloseFile();
    return 0;
}
