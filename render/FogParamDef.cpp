/*
 * Defines a parameter record whose bytes line up with CFogParams, so its values can be loaded and
 * stored as that struct. Both overrides let the base class do its work first and then patch the
 * bytes, but only when the record size equals the struct's.
 */
#include "render/FogParamDef.h"

#include "assets/ParamManager.h"
#include "render/FogParams.h"

CFogParamDef::CFogParamDef() : CMultiParamDef("FogParams")
{
    // The order of these calls is the layout: it must match the fields of CFogParams, and
    // kUseLayeredFog and kLayerDistance are positions in this list.
    AddMember(FindParamDefByName("Number"), "FogDistance", "Fog zero visibility distance", 0);
    AddMember(FindParamDefByName("Number"), "FarClipPlane", "Far Clip Plane for rendering", 0);
    AddMember(FindParamDefByName("Number"), "LODScalar",
              "Scale distance and clip planes by this scalar at low detail", 0);
    AddMember(FindParamDefByName("Color"), "FogColor", "Fog Color", 0);
    AddMember(FindParamDefByName("Number"), "OffsetCoefficient",
              "Minimum Overall fogginess (makes the fog thicker).", 0);
    AddMember(FindParamDefByName("Boolean"), "UseLayeredFog", "True to use layered fog", 0);
    AddMember(FindParamDefByName("Number"), "LayerBottom", "Layer Bottom.", 0);
    AddMember(FindParamDefByName("Number"), "LayerTop", "Layer Top.", 0);
    AddMember(FindParamDefByName("Number"), "LayerDistance", "Layer Fog zero visibility distance",
              0);
    AddMember(FindParamDefByName("Color"), "LayerInsideColor", "Fog Color inside the layer", 0);
}

void CFogParamDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    if (GetDataSize() != sizeof(CFogParams))
        return; // a member type was missing: not the record CFogParams mirrors
    CFogParams defaults;
    defaults.SetDefaults();
    ParamStore(value, defaults);
}

void CFogParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    CMultiParamDef::ReadValueTextAt(value, reader);
    if (GetDataSize() != sizeof(CFogParams))
        return;
    uint8_t* bytes = static_cast<uint8_t*>(value);
    // Runs after the base read, so a layer distance given in the text is replaced when the flag is
    // 0: fog distance 500 with layer distance 200 ends as 500 for both.
    if (ParamLoad<uint32_t>(bytes + GetMemberOffset(kUseLayeredFog)) == 0)
        ParamStore(bytes + GetMemberOffset(kLayerDistance),
                   ParamLoad<float>(bytes + GetMemberOffset(kFogDistance)));
}
