// The launcher's language files: every input gives a table whose texts can
// be looked up and refreshed.

#include "updater/StringTable.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    updater::CStringTable table;
    table.SetCrLfLineBreaks(true);
    table.LoadFromBytes(data, size);
    for (const char* id : {"ERR_CONNECT", "UP_TO_DATE", "X"})
        if (!table.GetString(id))
            fuzz_support::Fail("a lookup gave no text");
    table.SetCrLfLineBreaks(false);
    table.RefreshEntries();
    (void)updater::FormatText(table.GetString("DOWNLOADING"), "name");
    return 0;
}
