#pragma once

#include <cstdint>
#include <vector>

// What a level asks of a lightmap bake.
struct CLightmapBakeSettings
{
    uint32_t m_TextureSize = 256;
    float m_MetersPerPixel = 1.0f;
    bool m_bFitToOneTexture = false;
    bool m_bSinglePass = true;
    // The texture size held to at most 16.
    uint32_t m_MinimumSize = 16;
    bool m_bCompress = true;
};

// One lightmap page while a mesh bakes: the current face's colours and
// coverages, and over all faces the coverage-weighted sums of their colours.
// A texel some face covers takes the mean of the faces covering it; a texel
// no face covers but one reaches within half a texel takes the mean of
// those faces (a one-texel fringe for bilinear filtering); others stay
// black.
class CLightmapAccumulator
{
public:
    explicit CLightmapAccumulator(uint32_t size);

    // Adds the current face's texels of the inclusive rectangle.
    void Accumulate(const int32_t rect[4]);
    // One 32-bit ARGB pixel per texel, row-major, alpha 255.
    void Resolve(uint32_t* pixels) const;

    uint32_t GetSize() const { return m_Size; }
    float* FaceColours() { return m_FaceColour.data(); }
    float* NarrowCoverage() { return m_Narrow.data(); }
    float* WideCoverage() { return m_Wide.data(); }

private:
    uint32_t m_Size;
    std::vector<float> m_Narrow, m_Wide;
    std::vector<float> m_FaceColour;
    std::vector<float> m_NarrowWeight, m_WideWeight;
    std::vector<float> m_NarrowSum, m_WideSum;
};
