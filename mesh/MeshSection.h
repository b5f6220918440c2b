#pragma once

#include "core/math/BoundedObject.h"

#include <cstdint>

class CMeshInstance;

// One geometry section of a placed mesh as an object of a level's spatial
// structures. The visibility code stamps it with the frame in which it was
// found visible and keeps the clip planes that cut it.
class CMeshSection : public CBoundedObject
{
public:
    CMeshInstance* m_pInstance = nullptr;
    int32_t m_Section = 0;
    uint32_t m_VisitStamp = 0xFFFFFFFFu;
    uint32_t m_Reserved = 0;
    uint8_t m_bAlphaTest = 0;
    uint8_t m_ClipMask = 0;
};
