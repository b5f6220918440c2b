#pragma once

#include "core/math/Color.h"

#include <string>

// A ground type's texture set. The type grid matches ground-map pixels
// against its map colour; its name labels the type in the editors.
class CPatchTextureSet
{
public:
    virtual ~CPatchTextureSet() = default;

    std::string m_Name;
    CColor m_MapColor{0, 0, 0, 255};
};
