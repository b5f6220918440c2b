#pragma once

#include "core/math/BoundedBase.h"

#include <cstdint>

class CRenderContext;
class GenericIntersection;

// Flag bits of CBoundedObject.
enum : uint32_t
{
    kBoundedRegistered = 0x1,
    kBoundedStatic = 0x2,
    kBoundedRenderable = 0x200,
    kBoundedShadowCaster = 0x800,
    kBoundedDrawAtOnce = 0x1000,
};

// Base of everything the level's spatial hierarchy can hold: an object with
// an axis-aligned box and a flag word that queries filter on.
//
// The spatial hierarchy is not in yet: objects are never registered, so
// SetBounds only stores the box and flag changes re-register nothing.
class CBoundedObject : public CBoundedBase
{
public:
    CBoundedObject() = default;
    CBoundedObject(const CBoundedObject&) = delete;
    CBoundedObject& operator=(const CBoundedObject&) = delete;
    virtual ~CBoundedObject() = default;

    // Offers the object's box to the query's box test.
    virtual bool TestIntersection(GenericIntersection& query);
    // Whether the object wants to be drawn this frame.
    virtual bool PrepareForRender(CRenderContext&) { return true; }
    virtual void Render(CRenderContext&) {}

    const CBox& GetBounds() const { return m_Box; }
    void SetBounds(const CBox& box) { m_Box = box; }

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void SetFlagBits(uint32_t bits, bool set) { m_Flags = set ? m_Flags | bits : m_Flags & ~bits; }
    void SetRenderFlags(bool renderable, bool shadowCaster)
    {
        SetFlagBits(kBoundedRenderable, renderable);
        SetFlagBits(kBoundedShadowCaster, shadowCaster);
    }

private:
    uint32_t m_Flags = 0;
};
