#pragma once

#include "ui/3DUIElement.h"

#include <string>

class CMaterial;
class CXForm;

// An element that shows another material in place of one named material
// ("material_name") of its node, on the whole tree of the node's mesh. The
// stand-in takes the own material's flag bits and blend state so that it
// draws as the material it replaces.
class CUITextureSwapper : public C3DUIElement
{
public:
    // The flag bits of the own material a stand-in takes: bit 0, the
    // clamp and mirror bits 16 to 19, the blend group bits 20 and 21.
    static constexpr uint32_t kKeptMaterialFlags = 0x1u | 0xF0000u | 0x300000u;

    const char* GetTypeName() const override { return "Texture Swapper"; }
    // Also reads "material_name" and finds the material.
    void ParseProperties(const char* text, int32_t attachIndex) override;
    // Also finds the material on the new node.
    void SetMeshInstance(CMeshInstance* node) override;

    // Shows the material (null: the mesh's own again) with the texture
    // transform when one is given. Nothing without the node, the material,
    // the source carrier or its mesh instance.
    void SetTexture(CMaterial* material, const CXForm* textureTransform);

    const std::string& GetMaterialName() const { return m_MaterialName; }
    int32_t GetMaterialIndex() const { return m_MaterialIndex; }
    void SetCopySettings(bool copy) { m_bCopySettings = copy; }

private:
    void FindMaterialSlot();

    std::string m_MaterialName;
    int32_t m_MaterialIndex = -1;
    uint32_t m_KeptFlags = 0;
    uint32_t m_BlendMode = 0;
    uint32_t m_AlphaReference = 0;
    uint32_t m_BlendParameter = 0;
    bool m_bTwoSided = false;
    bool m_bCopySettings = true;
    // A texture transform was put on the slot: it goes back to the identity
    // with the own material, which was not drawn with it.
    bool m_bTransformed = false;
};
