#pragma once

#include <cstdint>

class CMaterial;

// A rectangle of layer pixels, both corners inclusive, in any order.
struct CLayerRect
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// f as a 24-bit fraction in red, green and blue with alpha 255: below 0
// black, above 1 white.
uint32_t EncodeFractionAsOpaqueColor(float f);

// Combines a brush image with a layer's image, pixel by pixel inside a
// rectangle, into an output image. The three images have the same size;
// pixels are 32-bit ARGB words. The plain operation copies the brush.
class CTextureMergeOp
{
public:
    virtual ~CTextureMergeOp() = default;
    // False without any of the images or their pixels.
    virtual bool Apply(const CLayerRect& rect, CMaterial* brush, CMaterial* layer,
                       CMaterial* output, float strength);
    virtual uint32_t Combine(uint32_t brush, uint32_t layer, float strength);
    // The output becomes a zeroed image of the layer's size.
    virtual void PrepareOutput(CMaterial* layer, CMaterial* output);
};

// Foliage densities: the brush colour picks the foliage kind, the strength
// is the density (alpha) reached in proportion to the brush alpha; a brush
// pixel of colour 0 keeps the layer pixel.
class CFoliageMergeOp : public CTextureMergeOp
{
public:
    uint32_t Combine(uint32_t brush, uint32_t layer, float strength) override;
};

// Heights: only the samples on every third pixel (the control points) are
// painted, each with the 3 x 3 block around it, and only where the brush
// pixel at the sample is not fully transparent.
class CTerrainMergeOp : public CTextureMergeOp
{
public:
    bool Apply(const CLayerRect& rect, CMaterial* brush, CMaterial* layer, CMaterial* output,
               float strength) override;
    uint32_t Combine(uint32_t brush, uint32_t layer, float strength) override;
};
