#pragma once

#include "core/math/BoundedBase.h"

#include <cstdint>
#include <vector>

class CMeshInstance;
class COctreeNode;
class CRenderContext;
class GenericIntersection;

// Flag bits of CBoundedObject.
enum : uint32_t
{
    kBoundedRegistered = 0x1,     // in the spatial hierarchy
    kBoundedStatic = 0x2,         // inserted as static
    kBoundedBSPContainer = 0x4,   // a static BSP container
    kBoundedInBSPContainer = 0x8, // held by a static BSP container
    kBoundedContainerPlaceholder = 0x10,
    kBoundedPhysicsBody = 0x20, // never moved into a container
    // Hardware shadow layers fall on it: lit mesh sections, and bodies that
    // stay where the level put them (static and kinetic ones).
    kBoundedShadowReceiver = 0x100,
    kBoundedRenderable = 0x200,   // found by the render's visibility query
    kBoundedLightMapped = 0x400,  // its mesh carries baked lightmaps
    kBoundedShadowCaster = 0x800, // taken by the shadow caster search (with 0x200)
    kBoundedDrawAtOnce = 0x1000,  // drawn the moment it is found visible
    kBoundedLight = 0x4000,
    kBoundedVisibilityShape = 0x40000,
    kBoundedOwnedElsewhere = 0x80000000u, // the level does not delete it
};

// A link that another part attaches to a bounded object to stamp it (a mesh
// section writes the frame it drew in). When the object goes, every link is
// detached and its value becomes -1, so its holder sees the object is gone.
struct CStampLink
{
    CStampLink* m_pNext = nullptr;
    // The previous link's next field, or the object's chain head.
    CStampLink** m_ppPrev = nullptr;
    int32_t m_Value = 0;

    bool IsAttached() const { return m_ppPrev != nullptr; }
    // Takes the link out of its chain; nothing when it is not in one.
    void Detach();
};

// Base of everything the level's spatial hierarchy can hold: an object with
// an axis-aligned box, hint bytes for the visibility tests, a flag word that
// queries filter on, stamp links and the mesh instance it draws.
//
// While registered (kBoundedRegistered), the object moves and leaves through
// the current spatial hierarchy: SetBounds re-places it, flag changes reach
// the unions of the nodes holding a dynamic object, and destruction removes
// it.
class CBoundedObject : public CBoundedBase
{
public:
    // Where a dynamic object sits in the hierarchy: the node and its place in
    // that node's object list.
    struct CellEntry
    {
        COctreeNode* m_pNode;
        uint32_t m_Index;
    };

    CBoundedObject() = default;
    CBoundedObject(const CBoundedObject&) = delete;
    CBoundedObject& operator=(const CBoundedObject&) = delete;
    // Detaches every stamp link (their values become -1).
    virtual ~CBoundedObject();

    // Offers the object's box to the query's box test.
    virtual bool TestIntersection(GenericIntersection& query);
    // Whether the object wants to be drawn this frame.
    virtual bool PrepareForRender(CRenderContext&) { return true; }
    virtual void Render(CRenderContext&) {}

    const CBox& GetBounds() const { return m_Box; }
    void SetBounds(const CBox& box);

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags);
    void SetFlagBits(uint32_t bits, bool set);
    // 0x200 and 0x800 by the arguments, without re-registering.
    void SetRenderFlags(bool renderable, bool shadowCaster);

    uint32_t GetQueryStamp() const { return m_QueryStamp; }
    void SetQueryStamp(uint32_t stamp) { m_QueryStamp = stamp; }

    CMeshInstance* GetOwner() const { return m_pOwner; }
    void SetOwner(CMeshInstance* owner) { m_pOwner = owner; }

    // Puts the link at the front of the chain (detaching it from any other
    // chain first).
    void AttachStampLink(CStampLink& link);
    CStampLink* GetFirstStampLink() const { return m_pStampLinks; }

    // The nodes holding a registered dynamic object; null otherwise.
    std::vector<CellEntry>* GetCells() const { return m_pCells; }

private:
    // The octree gives a dynamic object its cell list and keeps it.
    friend class COctree;
    friend class COctreeNode;

    void ReregisterFlags(uint32_t oldFlags, uint32_t newFlags);

    std::vector<CellEntry>* m_pCells = nullptr; // owned; dynamic objects only
    uint32_t m_QueryStamp = 0;
    uint32_t m_Flags = 0;
    CStampLink* m_pStampLinks = nullptr;
    CMeshInstance* m_pOwner = nullptr;
};
