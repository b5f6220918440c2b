/*
 * Sums the colours of all faces of one lightmap page and turns the sums into pixels. The caller
 * fills the face colours and both coverages through the buffer pointers, then calls Accumulate
 * with that face's rectangle before the same buffers take the next face. Resolve comes last and
 * leaves the sums as they are.
 */
#include "lighting/lightmaps/LightmapAccumulator.h"

#include <algorithm>

CLightmapAccumulator::CLightmapAccumulator(uint32_t size)
    : m_Size(size), m_Narrow(size_t(size) * size), m_Wide(size_t(size) * size),
      m_FaceColour(size_t(size) * size * 3), m_NarrowWeight(size_t(size) * size),
      m_WideWeight(size_t(size) * size), m_NarrowSum(size_t(size) * size * 3),
      m_WideSum(size_t(size) * size * 3)
{
}

void CLightmapAccumulator::Accumulate(const int32_t rect[4])
{
    // Clipping lets a rectangle reach past the page; one wholly outside runs no loop at all.
    const int32_t last = int32_t(m_Size) - 1;
    const int32_t x0 = std::max(rect[0], 0), y0 = std::max(rect[1], 0);
    const int32_t x1 = std::min(rect[2], last), y1 = std::min(rect[3], last);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            const size_t t = size_t(y) * m_Size + size_t(x);
            const float narrow = m_Narrow[t], wide = m_Wide[t];
            m_NarrowWeight[t] += narrow;
            m_WideWeight[t] += wide;
            for (size_t c = 0; c < 3; ++c)
            {
                m_NarrowSum[t * 3 + c] += m_FaceColour[t * 3 + c] * narrow;
                m_WideSum[t * 3 + c] += m_FaceColour[t * 3 + c] * wide;
            }
        }
}

void CLightmapAccumulator::Resolve(uint32_t* pixels) const
{
    const size_t count = size_t(m_Size) * m_Size;
    for (size_t t = 0; t < count; ++t)
    {
        // Dividing by the summed weight gives the mean: red 1 at coverage 0.5 and red 0 at
        // coverage 0.25 give 0.5 / 0.75, about 0.67, which becomes byte 170.
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        if (m_NarrowWeight[t] > 0.000001f)
            for (size_t c = 0; c < 3; ++c)
                rgb[c] = m_NarrowSum[t * 3 + c] / m_NarrowWeight[t];
        else if (m_WideWeight[t] > 0.000001f)
            for (size_t c = 0; c < 3; ++c)
                rgb[c] = m_WideSum[t * 3 + c] / m_WideWeight[t];
        uint32_t channel[3];
        for (size_t c = 0; c < 3; ++c)
        {
            // Truncated toward zero, then held to a byte (NaN: 0).
            const float v = rgb[c] * 255.0f;
            channel[c] = !(v > 0.0f) ? 0u : (v >= 255.0f ? 255u : uint32_t(v));
        }
        pixels[t] = 0xFF000000u | (channel[0] << 16) | (channel[1] << 8) | channel[2];
    }
}
