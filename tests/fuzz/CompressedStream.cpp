// The compressed-stream reader (bzip2, zlib or raw, told apart by the data)
// read in pieces of a size the first byte picks; a read never answers more
// than asked, and reading on after the end gives nothing.

#include "core/CompressIOStream.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int kPieces[] = {1, 7, 100, 2047, 2048, 5000, 65536, 3};
    const int piece = kPieces[data[0] % 8];
    auto* source = new CMemoryIOStream;
    CCompressIOStream in(source, 0);
    in.OpenFile("fuzz", false);
    source->SetMemory(data + 1, static_cast<int>(size - 1), false);
    std::vector<uint8_t> buffer(size_t(piece) + 1);
    int64_t total = 0;
    for (int reads = 0; reads < 4096; ++reads)
    {
        const int got = in.ReadFromStream(buffer.data(), 1, piece);
        if (got < 0 || got > piece)
            fuzz_support::Fail("read answered more than asked");
        if (got == 0)
            break;
        total += got;
        // Decompression bombs are cut off; the reader itself holds no limit.
        if (total > (int64_t(64) << 20))
            break;
    }
    in.CloseFile();
    return 0;
}
