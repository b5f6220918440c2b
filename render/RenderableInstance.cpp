#include "render/RenderableInstance.h"

#include "render/RenderableSource.h"

CMaterial* CRenderableInstance::GetSectionMaterial(int32_t section)
{
    return m_pSource ? m_pSource->GetMaterial(section) : nullptr;
}
