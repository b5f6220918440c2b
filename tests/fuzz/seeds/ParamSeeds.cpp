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

// Steps nested `depth` deep, as the text form writes them.
std::string NestedStepText(int depth)
{
    std::string text = "FuzzStep = {\r\n";
    for (int i = 0; i < depth; ++i)
        text += "type = \"Nest\"\r\ndata = { Next = {\r\n";
    text += "type = \"Wait\"\r\ndata = 1\r\n";
    for (int i = 0; i < depth; ++i)
        text += "} }\r\n";
    return text + "}\r\n";
}

FUZZ_SEEDS(ParamText)
{
    seeds.push_back({"records", Bytes(Write().text)});
    // A text holding the comment marker, before later members.
    seeds.push_back(
        {"comment-in-quotes", Bytes("FuzzRecord = {\r\n\tName = \"a//b\"\r\n\tCount = 5\r\n"
                                    "\tMass = 2.5\r\n}\r\n")});
    // Numbers beyond the float range.
    seeds.push_back({"huge-numbers", Bytes("FuzzRecord = {\r\n\tMass = 1e39\r\n"
                                           "\tVelocity = (-1e39,1e400,3)\r\n}\r\n")});
    // Nesting past the bound.
    seeds.push_back({"deep-steps", Bytes(NestedStepText(300))});
}

FUZZ_SEEDS(ParamBinary)
{
    seeds.push_back({"records", Write().binary[0]});
    seeds.push_back({"records-swapped", Write().binary[1]});

    fuzz_params::Schema schema;
    auto write = [&](CParamDef* def, void* value)
    {
        CMemoryIOStream stream;
        schema.manager.SerializeParameter(stream, true, def, value);
        std::vector<uint8_t> bytes{0};
        bytes.insert(bytes.end(), stream.GetMemory(), stream.GetMemory() + stream.GetSize());
        return bytes;
    };
    // Steps nested 1,000 deep (past the bound): the header of an empty step,
    // then the levels, each the step's check value and type 0, then the
    // delays of the nested records.
    CParamDef* step = schema.step;
    void* none = step->CreateValue();
    const std::vector<uint8_t> empty = write(step, none);
    step->DeleteValue(none);
    std::vector<uint8_t> deep(empty.begin(), empty.end() - 8);
    const std::vector<uint8_t> check(empty.end() - 8, empty.end() - 4);
    for (int i = 0; i < 1000; ++i)
    {
        deep.insert(deep.end(), check.begin(), check.end());
        deep.insert(deep.end(), {0, 0, 0, 0});
    }
    deep.insert(deep.end(), check.begin(), check.end());
    deep.insert(deep.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    for (int i = 0; i < 1000; ++i)
        deep.insert(deep.end(), {0, 0, 0x80, 0x3F});
    seeds.push_back({"deep-steps", deep});

    // A vector of member-less records claiming 0xFFFFFFFF of them.
    CParamDef* empties = schema.manager.FindParamDef("FuzzEmptyVector");
    void* noEmpties = empties->CreateValue();
    std::vector<uint8_t> many = write(empties, noEmpties);
    empties->DeleteValue(noEmpties);
    std::fill(many.end() - 4, many.end(), 0xFF);
    seeds.push_back({"empty-records-count", many});
}
