// Fuzz target: a mob archive loaded into a data set from memory; what was
// read saves as a database whose every entry is read, whether or not
// header-only entries are taken (no entry stops the reading of the rest).
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"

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

    CMemoryIOStream saved;
    if (!dataSet.SaveObjectSet(saved, nullptr, nullptr) || saved.GetSize() == 0)
        return 0;
    for (const bool headerOnly : {false, true})
    {
        CMemoryIOStream in;
        in.SetMemory(saved.GetMemory(), saved.GetSize(), false);
        CSourceDataSet back;
        back.SetParamManager(manager);
        // Without header-only entries every saved entry must read; with
        // them, none may stop the rest.
        fuzz_support::LogWatch lost(headerOnly ? "breaks off" : "Null Asset loop");
        back.LoadObjectSetFromStream(in, nullptr, nullptr, headerOnly, true);
        if (lost.Seen())
            fuzz_support::Fail(headerOnly
                                   ? "a saved database stops before its last entry"
                                   : "a saved database holds an entry that reads as nothing");
    }
    return 0;
}
