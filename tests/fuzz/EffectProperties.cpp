// The property text of an effect attach point: whatever blocks it holds,
// the effects made from it store and read back as many effects, in order.

#include "core/MemoryIOStream.h"
#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "mesh/AttachObjectSourceData.h"
#include "mesh/DataAttachments.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>

namespace
{
// A kind that keeps its "label" property.
class CFuzzEffect : public CAttachObjectSourceData
{
public:
    bool Serialize(CIOStream& stream, bool write) override
    {
        // The same call serves both directions: `write` decides whether the label goes out to the
        // stream or is filled from it, so the stored form and the read form cannot drift apart.
        return SerializeZString(&m_Label, stream, write);
    }
    const char* GetTypeName() const override { return "fuzzeffect"; }
    bool ReadProperties(const char* text, const CAttachNodeShape&, const CXForm&) override
    {
        m_Label = GetPropertyString(text, "label", false, true, "");
        return true;
    }
    // The target only parses, stores and compares source data, so no live effect is made here.
    CAttachObject* CreateInstance(CAttachObjectCarrier*, CMeshInstance*, int32_t) override
    {
        return nullptr;
    }

    std::string m_Label;
};

CAttachObjectSourceData* MakeFuzzEffect()
{
    return new CFuzzEffect();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // The static makes registration happen once per process, and the comma yields true whatever
    // the call gives. It has to come before any parsing, since the kind is registered under the
    // name that `GetTypeName` returns.
    static const bool registered = (RegisterAttachObjectKind("fuzzeffect", MakeFuzzEffect), true);
    (void)registered;
    const std::string text = fuzz_support::Text(data, size);
    CEffectAttachPoint point;
    point.m_Matrix.SetIdentity();
    if (!point.ParseProperties(text.c_str(), CAttachNodeShape()))
        fuzz_support::Fail("parsing property text failed");
    CMemoryIOStream out;
    if (!point.Serialize(out, true, -1))
        fuzz_support::Fail("parsed effects could not be stored");
    CMemoryIOStream in;
    in.SetMemory(out.GetMemory(), out.GetSize(), false);
    CEffectAttachPoint back;
    // The counts are compared before the loop below, which uses one index for both points.
    if (!back.Serialize(in, false, -1) || back.GetEffectCount() != point.GetEffectCount())
        fuzz_support::Fail("stored effects do not read back");
    // The casts hold only while every effect in both points is a `CFuzzEffect`, the one kind this
    // target registers.
    for (int32_t i = 0; i < point.GetEffectCount(); ++i)
        if (static_cast<CFuzzEffect*>(back.GetEffect(i))->m_Label !=
            static_cast<CFuzzEffect*>(point.GetEffect(i))->m_Label)
            fuzz_support::Fail("a stored effect reads back as another");
    return 0;
}
