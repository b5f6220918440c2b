// Seeds for the parameter readers: a file of records written as text and as
// binary (plain and byte-swapped) by the parameter writers.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/ParamSchema.h"
#include "tests/fuzz/seeds/SeedWriter.h"

using fuzz_seeds::Bytes;

namespace
{

// Two records: every member set, a nested step chain and member-less records.
const char* const kSource =
    "FuzzRecordVector = {\n"
    " NumElements = 2\n"
    " Elem0 = { Name = \"crate\" Count = 3 Mass = 2.5 Velocity = (1.00,-2.00,0.25) Tint = 255\n"
    "   On = true\n"
    "   Kind = Creature\n"
    "   Weights = { NumElements = 2 Elem0 = 0.5 Elem1 = 1 }\n"
    "   Step = { type = \"Nest\" data = { Next = { type = \"Wait\" data = 1.5 } Delay = 1 } }\n"
    "   Empties = { NumElements = 2 Elem0 = {} Elem1 = {} } }\n"
    " Elem1 = { Name = \"barrel\" Step = { type = \"Halt\" } }\n"
    "}\n";

struct Written
{
    std::string text;
    std::vector<uint8_t> binary[2];
};

const Written& Write()
{
    static const Written written = []
    {
        fuzz_params::Schema schema;
        Written out;
        void* value = schema.manager.ParseParameterText(schema.file, kSource, true);
        WriteParameterText(schema.file, value, out.text);
        for (int swap = 0; swap < 2; ++swap)
        {
            CMemoryIOStream stream;
            stream.SetByteSwap(swap);
            CParamDef* def = schema.file;
            schema.manager.SerializeParameter(stream, true, def, value);
            out.binary[swap].push_back(uint8_t(swap));
            out.binary[swap].insert(out.binary[swap].end(), stream.GetMemory(),
                                    stream.GetMemory() + stream.GetSize());
        }
        schema.file->DeleteValue(value);
        return out;
    }();
    return written;
}

} // namespace

FUZZ_SEEDS(ParamText)
{
    seeds.push_back({"records", Bytes(Write().text)});
}

FUZZ_SEEDS(ParamBinary)
{
    seeds.push_back({"records", Write().binary[0]});
    seeds.push_back({"records-swapped", Write().binary[1]});
}
