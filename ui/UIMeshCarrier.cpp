#include "ui/UIMeshCarrier.h"

#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "ui/UIPropertyText.h"

#include <strings.h>

namespace
{
// The "location" of the root's "attach to" attach point; empty without one.
std::string ReadAttachLocation(const CShadedMesh& mesh)
{
    std::string type;
    std::string location;
    for (int32_t i = 0; i < mesh.GetAttachPointCount(); ++i)
    {
        const CAttachPoint* point = mesh.GetAttachPoint(i);
        if (!point || point->m_AttachType != AttachTypes::kString)
            continue;
        const char* text = static_cast<const CStringAttach*>(point)->m_Text.c_str();
        if (!GetProperty(text, "type", &type))
            continue;
        if (strcasecmp(type.c_str(), "attach to") != 0 &&
            strcasecmp(type.c_str(), "attach_to") != 0)
            continue;
        GetProperty(text, "location", &location);
        return location;
    }
    return std::string();
}
} // namespace

bool CUIMeshCarrier::InitFromMesh(CShadedMesh* mesh)
{
    m_AttachLocation = mesh ? ReadAttachLocation(*mesh) : std::string();
    return CAttachObjectCarrier::InitFromMesh(mesh);
}

void CUIMeshCarrier::Release()
{
    m_bAttached = false;
    CAttachObjectCarrier::Release();
}
