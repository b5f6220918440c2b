// Fuzz target: the ".cgg" cache-file reader. The header cache holds the
// header pages of a mono 22050 Hz stream, the format of the seeds.
#include "sound/OTFOggFile.h"
#include "sound/OggHeaderCache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        ResetHeaderCache(true);
        const std::vector<uint8_t> silence(2000, 0);
        std::vector<uint8_t> header, audio;
        EncodeOggVorbis(silence.data(), silence.size(), 16, 1, 22050, header, audio);
        GetHeaderCache()->AddHeader(header);
        return true;
    }();
    (void)ready;
    COTFOggFile file;
    if (file.LoadCacheBytes(data, size, "fuzz.cgg"))
    {
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < file.GetDataSize(); ++i)
            sum = sum + file.GetSamples()[i];
    }
    return 0;
}
