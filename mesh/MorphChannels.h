#pragma once

#include "mesh/AnimKeys.h"

#include <cstdint>
#include <vector>

// Morph-weight channels of a keyframe track. Only the channels are evaluated;
// the index lists are loaded and kept.
class CMorphChannels
{
public:
    int32_t m_Version = 1;
    std::vector<std::vector<CMorphIndexKey>> m_IndexLists;
    std::vector<std::vector<CMorphKey>> m_Channels;
};
