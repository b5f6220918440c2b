#pragma once

#include "ui/3DUIElement.h"

class CUIMeshCarrier;

// An "attach point" element: a place where another loaded UI mesh is hung,
// at the string attach point of the node that made the element.
class CUIAttachPoint : public C3DUIElement
{
public:
    CUIAttachPoint();

    const char* GetTypeName() const override { return "Attach Point"; }
    // Also keeps the index of the attach point.
    void ParseProperties(const char* text, int32_t attachIndex) override;
    // Hangs the carrier's mesh instance at the attach point so that the
    // mesh's own "attach to" point coincides with it. Nothing without the
    // carrier's mesh instance, the element's node or a valid index.
    void AttachCarrier(CUIMeshCarrier* carrier);

    int32_t GetAttachIndex() const { return m_AttachIndex; }

private:
    int32_t m_AttachIndex = -1;
};
