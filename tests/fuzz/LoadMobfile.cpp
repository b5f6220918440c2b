// Fuzz target: a mob archive loaded into a data set from memory.
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/MemoryIOStream.h"

#include <cstddef>
#include <cstdint>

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
    CMemoryIOStream stream;
    stream.OpenFile("fuzz.mob", false);
    stream.SetMemory(data, int(size), false);
    CSourceDataSet dataSet;
    dataSet.SetParamManager(manager);
    dataSet.LoadMobfileFromStream(stream, "fuzz.mob", 0);
    return 0;
}
