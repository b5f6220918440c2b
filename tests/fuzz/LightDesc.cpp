// Reads a light description from arbitrary bytes, in both byte orders, and
// makes the light it describes (with the keyframe track that may follow).
#include "lighting/LightDesc.h"
#include "core/MemoryIOStream.h"
#include "lighting/Light.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CLightDesc desc;
            desc.Init();
            if (desc.Serialize(stream, false))
                fuzz_support::ExpectStableRewrite(desc, swap, "a description read was not written",
                                                  "a written description does not read back",
                                                  "a description rewrites differently");
            stream.Seek(0, CIOStream::kSeekStart);
            CXForm placement;
            placement.SetIdentity();
            placement.position = {1.0f, 2.0f, 3.0f};
            std::unique_ptr<CLight> light(CreateLightFromStream(stream, placement));
            if (light)
            {
                light->GetColor();
                light->UpdateBounds();
            }
        });
    return 0;
}
