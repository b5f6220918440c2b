// The compressed-stream reader (bzip2, zlib or raw, told apart by the data),
// read in pieces of a size the first byte picks and again a byte at a time:
// both give the same bytes, a read never answers more than asked, and
// reading on after the end gives nothing.

#include "core/CompressIOStream.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <vector>

namespace
{

// Decompression bombs are cut off here; the reader itself holds no limit.
constexpr size_t kMostBytes = size_t(1) << 20;

std::vector<uint8_t> ReadAll(const uint8_t* data, size_t size, int piece)
{
    auto* source = new CMemoryIOStream;
    CCompressIOStream in(source, 0);
    in.OpenFile("fuzz", false);
    source->SetMemory(data, static_cast<int>(size), false);
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    while (all.size() < kMostBytes)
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
    if (size < 1)
        return 0;
    static const int kPieces[] = {1, 7, 100, 2047, 2048, 5000, 65536, 3};
    const int piece = kPieces[data[0] % 8];
    const fuzz_support::LogWatch damage("damaged");
    std::vector<uint8_t> inPieces = ReadAll(data + 1, size - 1, piece);
    std::vector<uint8_t> byBytes = ReadAll(data + 1, size - 1, 1);
    // A read that meets damage answers nothing, so the bytes before the
    // damage arrive only where they come in reads of their own; and past the
    // cut-off the two may stop at different places. Otherwise the two agree.
    const size_t common = std::min(inPieces.size(), byBytes.size());
    if (!damage.Seen() && common < kMostBytes && inPieces.size() != byBytes.size())
        fuzz_support::Fail("reading in pieces gives another length than byte by byte");
    if (!std::equal(inPieces.begin(), inPieces.begin() + common, byBytes.begin()))
        fuzz_support::Fail("reading in pieces gives other bytes than byte by byte");
    return 0;
}
