#pragma once

#include "ui/3DUIElement.h"

class CUIMeshCarrier;

// An "attach point" element: a place another loaded UI mesh hangs under.
class CUIAttachPoint : public C3DUIElement
{
public:
    CUIAttachPoint();

    const char* GetTypeName() const override { return "UI Attach Point"; }
    // Hangs the carrier's mesh instance under the element's node.
    void TakeCarrier(CUIMeshCarrier* carrier);
    CUIMeshCarrier* GetAttachedCarrier() const { return m_pAttached; }

private:
    CUIMeshCarrier* m_pAttached = nullptr; // not owned
};
