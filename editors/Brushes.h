#pragma once

#include "core/math/Vector2.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBitmapLayerDescriptor;
class CInputEvent;
class CMaterial;
class CTextureMergeOp;

// An input event whose point is already in layer coordinates (0..1 across
// the layer) rather than in screen pixels.
constexpr uint8_t kInputFlagLayerCoords = 0x80;

// The brush controls: the left button and the mouse move (negated for a
// release).
constexpr int32_t kBrushControlButton = 1;
constexpr int32_t kBrushControlMove = 4;

// The height fraction a height-layer texel holds in its low 24 bits.
float TexelHeightFraction(uint32_t texel);

// The settings the editor shows for a brush.
class CBaseBrushProperties
{
public:
    float m_Radius = 0.5f;
    float m_Strength = 1.0f;
    float m_Colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The colour as an ARGB word.
    uint32_t m_PackedColour = 0xFF000000u;

    void SetColour(float red, float green, float blue, float alpha);
};

// How strongly a texel at an offset from the stroke is painted, for a
// brush of radius r.
class CFalloffFunction
{
public:
    virtual ~CFalloffFunction() = default;
    virtual float Weight(float x, float y, float r) const = 0;
};

// Full weight inside the radius, none from the rim out.
class CPencilFalloffFunction : public CFalloffFunction
{
public:
    float Weight(float x, float y, float r) const override;
};

// Full weight inside the inner fraction of the radius, falling linearly in
// the squared distance to 0 at the rim.
class CSoftFalloffFunction : public CFalloffFunction
{
public:
    float Weight(float x, float y, float r) const override;
    float m_InnerFraction = 0.0f;
};

// A bell with a deviation of 0.35 of the radius, lowered so that it reaches
// 0 at the rim.
class CGausianFalloffFunction : public CFalloffFunction
{
public:
    float Weight(float x, float y, float r) const override;
    float m_EdgeValue;
    CGausianFalloffFunction();
};

// (1 - d / r) raised to the exponent.
class CPointFalloffFunction : public CFalloffFunction
{
public:
    float Weight(float x, float y, float r) const override;
    float m_Exponent = 1.0f;
};

// Interleaves the bits of x and y: bit i of x goes to bit 2i, of y to 2i + 1.
uint32_t MortonCode(uint32_t x, uint32_t y);

// A sparse table of floats over the whole integer plane, one growable grid
// per quadrant, each cell indexed by the Morton code of its distance from
// the quadrant's corner, so that tables around the origin stay compact.
class CQuadrantGrid
{
public:
    explicit CQuadrantGrid(float defaultValue = 0.0f);
    float Get(int32_t x, int32_t y);
    void Set(int32_t x, int32_t y, float value);
    // The extents written so far: the largest x, -x, y and -y reached (0
    // for a side never written), each counting its cells.
    int32_t ExtentPositiveX() const;
    int32_t ExtentNegativeX() const;
    int32_t ExtentPositiveY() const;
    int32_t ExtentNegativeY() const;
    // Whether a cell was ever written (or read past the end).
    bool Has(int32_t x, int32_t y) const;

private:
    struct Grid
    {
        float defaultValue = 0.0f;
        int32_t maxX = -1, maxY = -1;
        std::vector<float> cells;
    };
    float& Cell(int32_t x, int32_t y);
    Grid m_Grids[4];
};

// Turns pointer events on a layer into strokes and paints them.
class CBaseBrush
{
public:
    CBaseBrush();
    virtual ~CBaseBrush();
    CBaseBrush(const CBaseBrush&) = delete;
    CBaseBrush& operator=(const CBaseBrush&) = delete;

    virtual void BeginStroke(CBitmapLayerDescriptor* layer);
    virtual void EndStroke(CBitmapLayerDescriptor* layer);
    virtual void SetStrokeState(int32_t state) { m_StrokeState = state; }
    virtual bool AcceptsLayer(CBitmapLayerDescriptor* layer);
    virtual bool HandleInput(CBitmapLayerDescriptor* layer, const CInputEvent& event);
    virtual void CreateProperties();
    virtual void DrawSegment(CBitmapLayerDescriptor* layer, const CVector2& from,
                             const CVector2& to, float fromPressure, float toPressure);
    // The new value of a texel at an offset from the stroke.
    virtual uint32_t ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset,
                                  uint32_t texel, float strength, int32_t x, int32_t y);

    CBaseBrushProperties* GetProperties() const { return m_pProperties.get(); }
    int32_t GetStrokeState() const { return m_StrokeState; }
    // Owned from here on; null for a brush that paints the layer directly.
    void SetMergeOp(CTextureMergeOp* op);
    CTextureMergeOp* GetMergeOp() const { return m_pMergeOp.get(); }
    CMaterial* GetStrokeTexture() const { return m_pStrokeTexture; }
    CMaterial* GetStrokeStart() const { return m_pStrokeStart; }
    CMaterial* GetBrushTexture() const { return m_pBrushTexture; }

protected:
    void FreeStrokeTextures();
    // The texel of the stroke-start copy at (x, y), or false without one.
    bool StrokeStartTexel(int32_t x, int32_t y, uint32_t& out) const;

    std::unique_ptr<CBaseBrushProperties> m_pProperties;
    int32_t m_StrokeState = 0;
    CMaterial* m_pBrushTexture = nullptr; // not owned
    std::unique_ptr<CTextureMergeOp> m_pMergeOp;
    CMaterial* m_pStrokeTexture = nullptr; // owned
    CMaterial* m_pStrokeStart = nullptr;   // owned
};

// A brush that paints segments between the points the mouse passes.
class CFlowingBrush : public CBaseBrush
{
public:
    // Takes the brush image from the world's assets when one is loaded.
    CFlowingBrush();
    bool HandleInput(CBitmapLayerDescriptor* layer, const CInputEvent& event) override;

    CVector2 m_LastPoint = {0.0f, 0.0f};
    float m_LastPressure = 1.0f;
};

// Paints every texel near the segment with the brush colour, its coverage
// following the falloff.
class CRadialBrush : public CFlowingBrush
{
public:
    CRadialBrush();
    bool AcceptsLayer(CBitmapLayerDescriptor* layer) override;
    void DrawSegment(CBitmapLayerDescriptor* layer, const CVector2& from, const CVector2& to,
                     float fromPressure, float toPressure) override;
    uint32_t ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset, uint32_t texel,
                          float strength, int32_t x, int32_t y) override;

    // Owned; null paints at full weight.
    void SetFalloff(CFalloffFunction* falloff) { m_pFalloff.reset(falloff); }
    CFalloffFunction* GetFalloff() const { return m_pFalloff.get(); }
    // The falloff weight at the offset with the brush radius (1 without a
    // falloff).
    float FalloffAt(const CVector2& offset) const;
    // The offset of texel (x, y) of a layer of the grid size from the
    // segment a..b (texel coordinates), in the falloff's frame.
    CVector2 TexelOffset(CBitmapLayerDescriptor* layer, const CVector2& a, const CVector2& b,
                         float x, float y) const;

    bool m_bNearestEndpoint = false;

protected:
    std::unique_ptr<CFalloffFunction> m_pFalloff;
};

// Writes the brush colour (transparent black to erase) wherever the
// falloff reaches.
class CEraserBrush : public CRadialBrush
{
public:
    uint32_t ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset, uint32_t texel,
                          float strength, int32_t x, int32_t y) override;
};

// Replaces uncovered texels with a filtered value of their neighbourhood as
// it was when the stroke began.
class CBaseFilterBrush : public CRadialBrush
{
public:
    // False, leaving an empty kernel, for a size below 1.
    bool SetKernelSize(int32_t width, int32_t height);
    // Divides every weight by their sum; nothing when the sum is 0.
    void NormalizeKernel();
    void SetGaussianKernel(float sx, float sy);
    // The kernel spans the grid's extents in all four quadrants.
    void SetKernelFromGrid(CQuadrantGrid& grid);

    uint32_t ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset, uint32_t texel,
                          float strength, int32_t x, int32_t y) override;
    // The filtered value of the neighbourhood held in the kernel's texels.
    virtual uint32_t FilterValue();

    int32_t GetKernelWidth() const { return m_KernelWidth; }
    int32_t GetKernelHeight() const { return m_KernelHeight; }
    const std::vector<float>& GetKernelWeights() const { return m_KernelWeights; }

protected:
    std::vector<uint32_t> m_KernelTexels;
    std::vector<float> m_KernelWeights;
    int32_t m_KernelWidth = 0, m_KernelHeight = 0;
};

// Filters heights rather than colours.
class CTerrainFilterBrush : public CBaseFilterBrush
{
public:
    uint32_t FilterValue() override;
};

// Raises (or, with a negative depth, lowers) the terrain under the stroke
// by a fraction of the radius above where it stood when the stroke began.
class CTerrainRadialBrush : public CRadialBrush
{
public:
    uint32_t ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset, uint32_t texel,
                          float strength, int32_t x, int32_t y) override;
    float m_Depth = 0.25f;
};

// Raises the terrain around the clicked point while the mouse is dragged
// up, and lowers it while it is dragged down.
class CTerrainVarHeightBrush : public CRadialBrush
{
public:
    bool HandleInput(CBitmapLayerDescriptor* layer, const CInputEvent& event) override;
    uint32_t ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset, uint32_t texel,
                          float strength, int32_t x, int32_t y) override;

    CVector2 m_Anchor = {-1.0f, -1.0f};
    CVector2 m_DragStart = {-1.0f, -1.0f};
    CVector2 m_DragOffset = {0.0f, 0.0f};

protected:
    // The height a texel had when the stroke began, else its own.
    float BaseHeight(uint32_t texel, int32_t x, int32_t y) const;
};

// Pulls the terrain around the clicked point towards the mean height under
// the brush when the stroke began.
class CTerrainFlattenBrush : public CTerrainVarHeightBrush
{
public:
    void BeginStroke(CBitmapLayerDescriptor* layer) override;
    uint32_t ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset, uint32_t texel,
                          float strength, int32_t x, int32_t y) override;

    float m_TargetHeight = 0.0f;
};
