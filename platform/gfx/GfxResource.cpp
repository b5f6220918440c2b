/*
 * Enters an object that counts its own references in its device's register on construction and
 * takes it out on destruction, while an owned object uses its owner's count.
 */
#include "platform/gfx/GfxResource.h"

#include "platform/gfx/GfxDevice.h"

namespace platform
{
namespace
{
std::atomic<uint64_t> g_NextId{1};
}

CGfxResource::CGfxResource(CGfxDevice* device, GfxPool pool, CGfxResource* referenceOwner)
    : m_Device(device), m_Pool(pool), m_ReferenceOwner(referenceOwner), m_Id(g_NextId++)
{
    if (m_Device && !m_ReferenceOwner)
    {
        m_Device->RegisterResource(this);
        m_Registered = true;
    }
}

CGfxResource::~CGfxResource()
{
    // An object already detached has no device left to tell.
    if (m_Device && m_Registered)
        m_Device->UnregisterResource(this);
}

uint32_t CGfxResource::GetRefCount() const
{
    if (m_ReferenceOwner)
        return m_ReferenceOwner->GetRefCount();
    return m_RefCount.load();
}

} // namespace platform
