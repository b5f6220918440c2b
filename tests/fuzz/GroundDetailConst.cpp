// "GroundDetailConst" values from arbitrary bytes, read both as parameter
// text and as the record's binary form: whatever reads is turned into the
// grass's plain settings, and writes a form that reads back the same (in
// text, where its texts can be written as they are).
#include "assets/ParamManager.h"
#include "core/MemoryIOStream.h"
#include "terrain/GroundDetailDefs.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

namespace
{
struct GroundDetailSchema
{
    CParamManager manager;
    CMultiParamDef* def = nullptr;
    GroundDetailSchema()
    {
        manager.RegisterBasicTypes();
        def = GetGroundDetailConstDef(manager);
    }
};

// The text form has no escapes: a text holding a double quote or a line end
// cannot be written back as it was read.
bool WritableTexts(const GroundDetailConst& read)
{
    for (const GroundDetailObject& o : read.m_DetailObjects)
        for (const std::string* t : {&o.m_Name, &o.m_SourceTexture})
            if (t->find_first_of("\"\r\n") != std::string::npos)
                return false;
    return true;
}

std::string GroundDetailText(CParamDef* def, void* value)
{
    std::string text;
    WriteParameterText(def, value, text);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static GroundDetailSchema schema;
    CMultiParamDef* def = schema.def;

    const std::string text = fuzz_support::Text(data, size);
    if (void* value = schema.manager.ParseParameterText(def, text.c_str(), false))
    {
        const GroundDetailConst read = ReadGroundDetailConst(*def, value);
        const std::string written = GroundDetailText(def, value);
        def->DeleteValue(value);
        // An empty text: the writer refused a text it cannot hold.
        if (WritableTexts(read) && !written.empty() && fuzz_support::QuotesPaired(written) &&
            fuzz_support::QuotedBracesBalanced(written))
        {
            void* back = schema.manager.ParseParameterText(def, written.c_str(), false);
            if (!back)
                fuzz_support::Fail("written ground detail text does not read");
            const std::string again = GroundDetailText(def, back);
            def->DeleteValue(back);
            if (again != written)
                fuzz_support::Fail("written ground detail text reads back as another");
        }
    }

    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CParamDef* read = nullptr;
            void* value = nullptr;
            const bool ok = schema.manager.SerializeParameter(stream, false, read, value);
            if (ok && read == def)
            {
                ReadGroundDetailConst(*def, value);
                CMemoryIOStream out;
                out.SetByteSwap(swap);
                if (!schema.manager.SerializeParameter(out, true, read, value))
                    fuzz_support::Fail("a ground detail value read was not written");
                CMemoryIOStream in;
                in.SetMemory(out.GetMemory(), out.GetSize(), false);
                in.SetByteSwap(swap);
                CParamDef* again = nullptr;
                void* back = nullptr;
                if (!schema.manager.SerializeParameter(in, false, again, back) || again != def)
                    fuzz_support::Fail("a written ground detail value does not read back");
                if (GroundDetailText(def, back) != GroundDetailText(def, value))
                    fuzz_support::Fail("a ground detail value reads back as another");
                def->DeleteValue(back);
            }
            if (read && value)
                read->DeleteValue(value);
        });
    return 0;
}
