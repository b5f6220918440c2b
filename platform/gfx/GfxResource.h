#pragma once

#include "platform/gfx/GfxTypes.h"

#include <atomic>
#include <cstdint>

namespace platform
{

class CGfxDevice;

// Base of every device object: a reference count (creation gives one
// reference; Release deletes at zero), the pool and the owning device. An
// object outlives its device safely: the device detaches every live object
// when it goes away, and later calls on the object fail.
class CGfxResource
{
public:
    CGfxResource(const CGfxResource&) = delete;
    CGfxResource& operator=(const CGfxResource&) = delete;

    // Inline: every bind of a texture, buffer or declaration takes one and
    // drops another.
    uint32_t AddRef() { return m_ReferenceOwner ? m_ReferenceOwner->AddRef() : ++m_RefCount; }
    // Drops one reference; answers the references left (0: the object is gone).
    uint32_t Release()
    {
        if (m_ReferenceOwner)
            return m_ReferenceOwner->Release();
        const uint32_t left = --m_RefCount;
        if (left == 0)
            delete this;
        return left;
    }
    uint32_t GetRefCount() const;

    CGfxDevice* GetDevice() const { return m_Device; }
    GfxPool GetPool() const { return m_Pool; }
    // A number that no other object of the process ever has.
    uint64_t GetId() const { return m_Id; }

protected:
    // `referenceOwner` null: the object counts its own references; otherwise
    // they are those of the owner (a texture's level surfaces).
    CGfxResource(CGfxDevice* device, GfxPool pool, CGfxResource* referenceOwner);
    virtual ~CGfxResource();

    // Gives up the GL objects; called on the device's thread when the device
    // is destroyed. Afterwards the object has no device.
    virtual void DetachFromDevice() = 0;

    CGfxDevice* m_Device;
    GfxPool m_Pool;
    // Whether the device counts the object as blocking a reset.
    bool m_BlocksReset = false;

private:
    friend class CGfxDevice;
    CGfxResource* m_ReferenceOwner;
    std::atomic<uint32_t> m_RefCount{1};
    uint64_t m_Id;
    bool m_Registered = false;
};

} // namespace platform
