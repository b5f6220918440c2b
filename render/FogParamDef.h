#pragma once

#include "assets/MultiParamDef.h"

// The "FogParams" record: distance fog and the optional fog layer, laid out
// as CFogParams (ten 32-bit fields).
class CFogParamDef : public CMultiParamDef
{
public:
    // Members in record order.
    static constexpr uint32_t kFogDistance = 0;
    static constexpr uint32_t kUseLayeredFog = 5;
    static constexpr uint32_t kLayerDistance = 8;

    // The member types come from the world's parameter manager.
    CFogParamDef();

    // The fog defaults of CFogParams::SetDefaults.
    void InitValue(void* value) const override;
    // Without layered fog the layer's distance follows the fog distance.
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;
};
