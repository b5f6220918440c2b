#pragma once

#include "core/math/Box.h"
#include "mesh/AttachObjectSourceData.h"

#include <cstdint>
#include <string>

// The "advertisement" effect: marks a material of the mesh as a panel whose
// texture an advertising network could replace. Without a network client
// the panels only measure how large they show on screen.
class CAdPanelConstants : public CAttachObjectSourceData
{
public:
    // Version 1: the version, the material index, the node's box as six
    // floats and the ad name up to its NUL.
    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetTypeName() const override { return "advertisement"; }
    // The node's box, the material of the node's first section (0 without
    // one) and the "name" property ("default" without one).
    bool ReadProperties(const char* text, const CAttachNodeShape& node,
                        const CXForm& localMatrix) override;
    CAttachObject* CreateInstance(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                  int32_t attachIndex) override;

    int32_t m_MaterialIndex = -1;
    CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    std::string m_Name = "default";
};
