// The property text of a light attach point: whatever it holds, it makes a
// whole ambient light description over the node's box that reads back and
// makes a light.

#include "core/MemoryIOStream.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "tests/fuzz/FuzzSupport.h"

#include <memory>
#include <string>
#include <strings.h>

// Turns the input into property text, has a light attach point store a description made from it,
// then reads those stored bytes back and builds a light from the result. The same text is searched
// again at the end to check the local flag independently.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string text = fuzz_support::Text(data, size);
    CAttachNodeShape node;
    node.m_Box = {{-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f}};
    CLightAttachPoint point;
    if (!point.InitFromNode(text.c_str(), node))
        fuzz_support::Fail("property text was refused");
    if (point.m_Data.size() != size_t(CLightDesc::kStoredSize))
        fuzz_support::Fail("the stored description is not whole");
    CMemoryIOStream in;
    in.SetMemory(point.m_Data.data(), int(point.m_Data.size()), false);
    CLightDesc desc;
    desc.Init();
    if (!desc.Serialize(in, false))
        fuzz_support::Fail("the stored description does not read back");
    // The mask permits only bits 0, 5 and 7, and bit 0 must be set: 0x21 passes, 0x03 fails on bit
    // 1, and 0xA0 fails because bit 0 is clear.
    if (desc.m_Type != CLightDesc::kAmbient || (desc.m_Flags & ~0xA1u) || !(desc.m_Flags & 1u))
        fuzz_support::Fail("the description is not an enabled ambient light");
    // The search ignores case and matches inside longer words, so "LOCAL" and "nonlocal" both
    // require the flag.
    if (bool(desc.m_Flags & CLightDesc::kFlagLocal) !=
        (strcasestr(text.c_str(), "local") != nullptr))
        fuzz_support::Fail("the local flag does not follow the word");
    CXForm place;
    place.SetIdentity();
    const std::unique_ptr<CLight> light(CreateLight(desc, place));
    if (!light)
        fuzz_support::Fail("the description makes no light");
    return 0;
}
