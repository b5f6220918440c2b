// Fuzz target: an asset database (".omb", compressed or not) loaded into a
// data set from memory.
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/CompressIOStream.h"
#include "core/MemoryIOStream.h"

#include <cstddef>
#include <cstdint>

// Loads the input as an asset database through a compressing stream layered over a memory stream.
// The parameter manager is built on the first input that passes the size limit and reused
// afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    static CParamManager* manager = []
    {
        auto* made = new CParamManager();
        made->RegisterBasicTypes();
        return made;
    }();
    auto* inner = new CMemoryIOStream();
    CCompressIOStream stream(inner, CCompressIOStream::kDefaultKind);
    if (!stream.OpenFile("fuzz.omb", false))
        return 0;
    // The bytes go into the inner stream, while the data set reads through the outer one.
    inner->SetMemory(data, int(size), false);
    CSourceDataSet dataSet;
    dataSet.SetParamManager(manager);
    dataSet.LoadObjectSetFromStream(stream, "fuzz.omb", nullptr, false, false);
    return 0;
}
