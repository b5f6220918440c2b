// Reads the foliage configuration (foliage types with their plant kinds
// nested) from arbitrary bytes, in both byte orders: a configuration that
// reads writes a form that reads back and writes the same bytes again.
#include "core/MemoryIOStream.h"
#include "terrain/TerrainDecoration.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CTerrainDecorationReader reader;
            if (!reader.Serialize(stream, false))
                return;
            for (int32_t i = 0; i < reader.ColorEntryCount(); ++i)
            {
                const CTerrainColorEntry* entry = reader.GetColorEntry(i);
                if (!entry)
                    fuzz_support::Fail("a read reader lists no entry");
                if (reader.FindColorEntry(entry->m_MapColor) == nullptr)
                    fuzz_support::Fail("an entry's own colour finds no entry");
                for (int32_t k = 0; k < entry->GetInfoCount(); ++k)
                    if (const CTerrainDecorationInfo* info = entry->GetInfo(k))
                        if (info->m_Index != k || !(info->m_ColorKey == entry->m_MapColor))
                            fuzz_support::Fail("an info is not linked to its entry");
            }
            fuzz_support::ExpectStableRewrite(reader, swap, "a reader read was not written",
                                              "a written reader does not read back",
                                              "a reader read back writes other bytes");
        });
    return 0;
}
