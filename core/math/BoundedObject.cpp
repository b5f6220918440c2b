/*
 * Keeps an object's box, flags and stamp links consistent with the spatial hierarchy that may hold
 * it. Box changes of a registered object are handed to the hierarchy, and flag changes reach it
 * only when the object has a cell list. Stamp links form an intrusive chain that the object does
 * not own; destruction unhooks them and marks each with -1.
 */
#include "core/math/BoundedObject.h"

#include "core/math/GenericIntersection.h"
#include "core/math/SpacialHeirarchy.h"

void CStampLink::Detach()
{
    if (!m_ppPrev)
        return;
    *m_ppPrev = m_pNext;
    if (m_pNext)
        m_pNext->m_ppPrev = m_ppPrev;
    m_pNext = nullptr;
    m_ppPrev = nullptr;
}

CBoundedObject::~CBoundedObject()
{
    // Leaves the hierarchy while the cell list still exists.
    if (m_Flags & kBoundedRegistered)
        if (CSpacialHeirarchy* hierarchy = CSpacialHeirarchy::GetCurrent())
            hierarchy->Remove(this);
    delete m_pCells;
    m_pCells = nullptr;
    while (CStampLink* link = m_pStampLinks)
    {
        // Detaching the first link moves m_pStampLinks to the next one, which ends the loop.
        link->Detach();
        link->m_Value = -1;
    }
}

bool CBoundedObject::TestIntersection(GenericIntersection& query)
{
    return query.IntersectBox(m_Box);
}

void CBoundedObject::SetBounds(const CBox& box)
{
    // The hierarchy stores the box and re-places the object.
    if (m_Flags & kBoundedRegistered)
        if (CSpacialHeirarchy* hierarchy = CSpacialHeirarchy::GetCurrent())
        {
            hierarchy->Move(this, box);
            return;
        }
    m_Box = box;
}

void CBoundedObject::SetFlags(uint32_t flags)
{
    if (flags == m_Flags)
        return;
    const uint32_t old = m_Flags;
    // Stored first, so the hierarchy sees the new flags on the object during the update.
    m_Flags = flags;
    ReregisterFlags(old, flags);
}

void CBoundedObject::SetFlagBits(uint32_t bits, bool set)
{
    SetFlags(set ? m_Flags | bits : m_Flags & ~bits);
}

void CBoundedObject::SetRenderFlags(bool renderable, bool shadowCaster)
{
    m_Flags = renderable ? m_Flags | kBoundedRenderable : m_Flags & ~kBoundedRenderable;
    m_Flags = shadowCaster ? m_Flags | kBoundedShadowCaster : m_Flags & ~kBoundedShadowCaster;
}

void CBoundedObject::AttachStampLink(CStampLink& link)
{
    link.Detach();
    link.m_pNext = m_pStampLinks;
    link.m_ppPrev = &m_pStampLinks;
    // The old first link is now reached through the new link's next field, so its back pointer
    // must follow.
    if (m_pStampLinks)
        m_pStampLinks->m_ppPrev = &link.m_pNext;
    m_pStampLinks = &link;
}

void CBoundedObject::ReregisterFlags(uint32_t oldFlags, uint32_t newFlags)
{
    // The nodes holding a dynamic object keep a union of their objects'
    // flags. Static objects have no cell list: their nodes keep an upper
    // bound.
    if (!m_pCells)
        return;
    if (CSpacialHeirarchy* hierarchy = CSpacialHeirarchy::GetCurrent())
        hierarchy->ReregisterFlags(this, oldFlags, newFlags);
}
