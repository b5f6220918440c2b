// The compressed-stream reader (bzip2, zlib or raw, told apart by the data),
// read in pieces of a size the first byte picks and again a byte at a time:
// both give the same bytes, a read never answers more than asked, and
// reading on after the end gives nothing.

#include "core/CompressIOStream.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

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
    std::vector<uint8_t> all = fuzz_support::ReadInPieces(in, piece, kMostBytes);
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
    const std::vector<uint8_t> inPieces = ReadAll(data + 1, size - 1, piece);
    const std::vector<uint8_t> byBytes = ReadAll(data + 1, size - 1, 1);
    fuzz_support::ExpectSameReads(inPieces, byBytes, damage.Seen(), kMostBytes);
    return 0;
}
