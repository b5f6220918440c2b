/*
 * Turns mouse input into painting on a bitmap layer. Input handling opens a stroke, draws segments
 * from event to event and closes it; each segment is cut to a rectangle of texels, and
 * ComputePixel decides the new value of each one from its offset to the stroke. With a merge op,
 * painting goes to a separate stroke texture that is merged into the layer after each segment,
 * while an image of the layer as it was at the stroke's start serves as the source for filters and
 * heights. Both textures live only from BeginStroke to EndStroke. Terrain brushes use the low 24
 * bits of a texel as one height and the top byte as the stroke's coverage.
 */
#include "editors/Brushes.h"

#include "core/InputEvent.h"
#include "core/math/Geometry.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "terrain/BitmapLayers.h"
#include "terrain/LayerMergeOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// The largest 24-bit value, 2^24 - 1: a height fraction of 1 fills the three colour bytes.
constexpr float kHeightScale = 16777215.0f;

// Truncates instead of rounding, so 0.5 gives 127; the clamp comes first because converting an
// out-of-range float to a byte is undefined.
uint8_t ToByte(float v)
{
    return uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f));
}

// The texture's pixels when it is a 32-bit ARGB image with pixel storage
// (the only kind brushes may paint), else null.
uint32_t* EditablePixels(CMaterial* texture, int32_t& width, int32_t& height)
{
    // On null the two sizes are left as the caller set them, which is why callers start them at 0.
    CTextureBitmap* bitmap = texture ? texture->GetTextureBitmap() : nullptr;
    if (!bitmap || !bitmap->HasPixels() || bitmap->GetBitsPerPixel() != 32 ||
        !(bitmap->GetFlags() & CTextureBitmap::kStandardARGB))
        return nullptr;
    width = int32_t(bitmap->GetWidth());
    height = int32_t(bitmap->GetHeight());
    return reinterpret_cast<uint32_t*>(bitmap->GetLevelData(0));
}

// Replaces the colour but only ever raises the alpha, so overlapping segments of one stroke do not
// add up: a weight of 0.5 (127) over an old alpha of 200 leaves 200.
uint32_t WithAlpha(uint32_t colour, uint32_t oldTexel, float w)
{
    const uint32_t alpha = std::max(oldTexel >> 24, uint32_t(ToByte(w)));
    return (colour & 0xFFFFFFu) | (alpha << 24);
}

// The caller owns the returned material.
CMaterial* NewImage(const uint32_t* pixels, int32_t width, int32_t height, const char* name)
{
    auto* material = new CMaterial();
    material->InitFromPixels(pixels, 4, uint32_t(width), uint32_t(height), kArgbRed, kArgbGreen,
                             kArgbBlue, kArgbAlpha, 0, name);
    return material;
}

// The world-space length of the layer's unit height axis, in height
// fractions per world unit.
float HeightAxisScale(CBitmapLayerDescriptor* layer)
{
    const CVector3 axis = layer->GetWorldToLayer().RotateVector({0.0f, 0.0f, 1.0f});
    return std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
}
} // namespace

// The alpha byte is masked off since it holds coverage, not height: 0xFF800000 and 0x00800000 both
// give about 0.5.
float TexelHeightFraction(uint32_t texel)
{
    return float(texel & 0xFFFFFFu) / kHeightScale;
}

// Keeps the float and packed forms in step. DrawSegment takes the stroke's strength from the float
// alpha, while ComputePixel writes the packed colour; only the packed form is clamped.
void CBaseBrushProperties::SetColour(float red, float green, float blue, float alpha)
{
    m_Colour[0] = red;
    m_Colour[1] = green;
    m_Colour[2] = blue;
    m_Colour[3] = alpha;
    m_PackedColour = uint32_t(ToByte(alpha)) << 24 | uint32_t(ToByte(red)) << 16 |
                     uint32_t(ToByte(green)) << 8 | uint32_t(ToByte(blue));
}

// A hard disc; the rim itself is outside, so a radius of 0 paints nothing.
float CPencilFalloffFunction::Weight(float x, float y, float r) const
{
    return x * x + y * y < r * r ? 1.0f : 0.0f;
}

float CSoftFalloffFunction::Weight(float x, float y, float r) const
{
    const float d2 = x * x + y * y;
    const float r2 = r * r;
    if (d2 > r2)
        return 0.0f;
    const float e = m_InnerFraction * m_InnerFraction * r2;
    if (d2 <= e)
        return 1.0f;
    // An inner radius almost equal to the outer one would divide by nearly zero; with 1 instead,
    // the thin ring left over weighs close to 1.
    float denominator = r2 - e;
    if (denominator < 0.0001f)
        denominator = 1.0f;
    return 1.0f - (d2 - e) / denominator;
}

// The bell's value at the rim, where the distance is r and sigma is 0.35 r. The radius cancels
// out, so one constant, about 0.017, serves every brush size.
CGausianFalloffFunction::CGausianFalloffFunction()
    : m_EdgeValue(std::exp(-1.0f / (2.0f * 0.35f * 0.35f)))
{
}

float CGausianFalloffFunction::Weight(float x, float y, float r) const
{
    const float d2 = x * x + y * y;
    if (d2 > r * r)
        return 0.0f;
    const float s = 0.35f * r;
    // Subtracting the rim value makes the weight reach 0 at the radius without a visible step; the
    // centre peaks at about 0.983 in return.
    return std::exp(-d2 / (2.0f * s * s)) - m_EdgeValue;
}

float CPointFalloffFunction::Weight(float x, float y, float r) const
{
    const float d = std::sqrt(x * x + y * y);
    // Also catches a radius of 0 before the division below.
    if (d >= r)
        return 0.0f;
    // A cone, bent by the exponent: at d = 1 and r = 4, t is 0.75, and an exponent of 2 makes it
    // 0.5625.
    const float t = 1.0f - d / r;
    return m_Exponent == 1.0f ? t : std::pow(t, m_Exponent);
}

// Interleaves the low 16 bits of both coordinates, x in the even bits and y in the odd ones: (3,
// 1) gives 5 | 2 = 7. Higher bits are dropped, so coordinates must stay below 65536 to get
// distinct codes.
uint32_t MortonCode(uint32_t x, uint32_t y)
{
    uint32_t code = 0;
    for (uint32_t i = 0; i < 16; ++i)
    {
        code |= ((x >> i) & 1u) << (2 * i);
        code |= ((y >> i) & 1u) << (2 * i + 1);
    }
    return code;
}

CQuadrantGrid::CQuadrantGrid(float defaultValue)
{
    for (Grid& grid : m_Grids)
        grid.defaultValue = defaultValue;
}

// Finds a cell, growing its quadrant as needed; even a read through Get grows the storage and the
// extents. The reference holds only until the next call that grows the same quadrant.
float& CQuadrantGrid::Cell(int32_t x, int32_t y)
{
    // Bit 0 of the quadrant number means negative x, bit 1 negative y; the extent methods rely on
    // this numbering.
    Grid& grid = m_Grids[(x < 0 ? 1 : 0) + (y < 0 ? 2 : 0)];
    // -1 is the first cell of a negative side, so both sides start at 0.
    const uint32_t ax = x < 0 ? uint32_t(-(x + 1)) : uint32_t(x);
    const uint32_t ay = y < 0 ? uint32_t(-(y + 1)) : uint32_t(y);
    grid.maxX = std::max(grid.maxX, int32_t(ax));
    grid.maxY = std::max(grid.maxY, int32_t(ay));
    // Growth runs to the Morton index, not to a row's end: touching (3, 0) in an empty quadrant
    // creates cells 0 to 5, the untouched ones holding the default.
    const size_t index = MortonCode(ax, ay);
    if (index >= grid.cells.size())
        grid.cells.resize(index + 1, grid.defaultValue);
    return grid.cells[index];
}

float CQuadrantGrid::Get(int32_t x, int32_t y)
{
    return Cell(x, y);
}

void CQuadrantGrid::Set(int32_t x, int32_t y, float value)
{
    Cell(x, y) = value;
}

// Tells whether the cell has storage, without growing it. Cells that came into being as a
// by-product of growth count too, and read as the default.
bool CQuadrantGrid::Has(int32_t x, int32_t y) const
{
    const Grid& grid = m_Grids[(x < 0 ? 1 : 0) + (y < 0 ? 2 : 0)];
    const uint32_t ax = x < 0 ? uint32_t(-(x + 1)) : uint32_t(x);
    const uint32_t ay = y < 0 ? uint32_t(-(y + 1)) : uint32_t(y);
    return MortonCode(ax, ay) < grid.cells.size();
}

// Highest index plus one, over the two quadrants on this side of the axis. On a negative side -3
// is stored at index 2, so it gives 3, the shift that brings it to column 0.
int32_t CQuadrantGrid::ExtentPositiveX() const
{
    return std::max(m_Grids[0].maxX, m_Grids[2].maxX) + 1;
}

int32_t CQuadrantGrid::ExtentNegativeX() const
{
    return std::max(m_Grids[1].maxX, m_Grids[3].maxX) + 1;
}

int32_t CQuadrantGrid::ExtentPositiveY() const
{
    return std::max(m_Grids[0].maxY, m_Grids[1].maxY) + 1;
}

int32_t CQuadrantGrid::ExtentNegativeY() const
{
    return std::max(m_Grids[2].maxY, m_Grids[3].maxY) + 1;
}

// ---------------------------------------------------------------- brushes

CBaseBrush::CBaseBrush() = default;

// Covers a brush destroyed in the middle of a stroke.
CBaseBrush::~CBaseBrush()
{
    FreeStrokeTextures();
}

// The pointers are cleared because DrawSegment reads a null stroke texture as a sign to paint
// straight into the layer, and because both ends of a stroke call this.
void CBaseBrush::FreeStrokeTextures()
{
    delete m_pStrokeTexture;
    m_pStrokeTexture = nullptr;
    delete m_pStrokeStart;
    m_pStrokeStart = nullptr;
}

// Takes ownership; null makes strokes paint directly into the layer. Change it between strokes,
// since BeginStroke uses it to decide whether a stroke texture exists.
void CBaseBrush::SetMergeOp(CTextureMergeOp* op)
{
    m_pMergeOp.reset(op);
}

// The drawing code reads the properties without a null test, so they must exist before the first
// event.
void CBaseBrush::CreateProperties()
{
    m_pProperties = std::make_unique<CBaseBrushProperties>();
}

// Drops what an unfinished stroke left behind, even when there is no layer, then prepares the
// textures before the layer is told of the stroke. Without a merge op there is no start image, and
// the filter brushes then change nothing.
void CBaseBrush::BeginStroke(CBitmapLayerDescriptor* layer)
{
    FreeStrokeTextures();
    if (!layer)
        return;
    if (m_pMergeOp && layer->GetTexture())
    {
        m_pStrokeTexture = new CMaterial();
        m_pMergeOp->PrepareOutput(layer->GetTexture(), m_pStrokeTexture);
        int32_t w = 0, h = 0;
        if (const uint32_t* pixels = EditablePixels(layer->GetTexture(), w, h); pixels && w > 0)
            m_pStrokeStart = NewImage(pixels, w, h, "Stroke Start");
    }
    layer->BeginStroke();
}

void CBaseBrush::EndStroke(CBitmapLayerDescriptor* layer)
{
    if (layer)
        layer->EndStroke();
    FreeStrokeTextures();
}

bool CBaseBrush::AcceptsLayer(CBitmapLayerDescriptor*)
{
    return false;
}

bool CBaseBrush::HandleInput(CBitmapLayerDescriptor*, const CInputEvent&)
{
    return false;
}

void CBaseBrush::DrawSegment(CBitmapLayerDescriptor*, const CVector2&, const CVector2&, float,
                             float)
{
}

uint32_t CBaseBrush::ComputePixel(CBitmapLayerDescriptor*, const CVector2&, uint32_t texel, float,
                                  int32_t, int32_t)
{
    return texel;
}

// Leaves out untouched on failure, so a caller can preset it with a fallback and ignore the
// result.
bool CBaseBrush::StrokeStartTexel(int32_t x, int32_t y, uint32_t& out) const
{
    int32_t w = 0, h = 0;
    const uint32_t* pixels = EditablePixels(m_pStrokeStart, w, h);
    if (!pixels || x < 0 || y < 0 || x >= w || y >= h)
        return false;
    out = pixels[size_t(y) * size_t(w) + size_t(x)];
    return true;
}

CFlowingBrush::CFlowingBrush()
{
    CreateProperties();
}

// Runs the stroke: a press inside the layer opens it, moves extend it and a release closes it.
// Points are layer fractions from 0 to 1, and events without layer coordinates are refused.
bool CFlowingBrush::HandleInput(CBitmapLayerDescriptor* layer, const CInputEvent& event)
{
    if (!(event.m_Flags & kInputFlagLayerCoords))
        return false;
    const CVector2 point = {event.m_X, event.m_Y};
    if (event.m_Control == kBrushControlButton)
    {
        if (point.x >= 0.0f && point.x <= 1.0f && point.y >= 0.0f && point.y <= 1.0f)
        {
            m_LastPoint = point;
            m_LastPressure = event.m_Value;
            SetStrokeState(1);
            BeginStroke(layer);
            // A segment of zero length, so that a click without a move still leaves a dab.
            DrawSegment(layer, point, point, event.m_Value, event.m_Value);
        }
        // Taken even outside the layer, so that the click does not fall
        // through to the world.
        return true;
    }
    if (m_StrokeState == 0)
        return false;
    // The pointer may leave the layer during a stroke; DrawSegment keeps its rectangle inside the
    // texture.
    if (event.m_Control == kBrushControlMove || event.m_Control == -kBrushControlMove)
    {
        DrawSegment(layer, m_LastPoint, point, m_LastPressure, event.m_Value);
        m_LastPoint = point;
        m_LastPressure = event.m_Value;
        return true;
    }
    if (event.m_Control == -kBrushControlButton)
    {
        // Draws the last stretch only if the pointer moved since the previous event; otherwise
        // that spot is already painted.
        const CVector2 d = point - m_LastPoint;
        if (std::sqrt(d.x * d.x + d.y * d.y) > 0.00001f)
            DrawSegment(layer, m_LastPoint, point, m_LastPressure, event.m_Value);
        SetStrokeState(0);
        EndStroke(layer);
        return true;
    }
    return false;
}

CRadialBrush::CRadialBrush() : m_pFalloff(std::make_unique<CPencilFalloffFunction>()) {}

bool CRadialBrush::AcceptsLayer(CBitmapLayerDescriptor* layer)
{
    int32_t w = 0, h = 0;
    return layer && EditablePixels(layer->GetTexture(), w, h) != nullptr;
}

// The offset and the radius are both in world units. Without a falloff the whole rectangle gets
// full weight.
float CRadialBrush::FalloffAt(const CVector2& offset) const
{
    return m_pFalloff ? m_pFalloff->Weight(offset.x, offset.y, m_pProperties->m_Radius) : 1.0f;
}

// Gives the offset from the stroke to a texel; a, b, x and y are in texels. For a segment from (0,
// 0) to (10, 0) and the texel (4, 3), the segment's closest point is (4, 0), giving (0, 3), and a
// continuous line; the nearest end is (0, 0), giving (4, 3), and two separate dabs.
CVector2 CRadialBrush::TexelOffset(CBitmapLayerDescriptor* layer, const CVector2& a,
                                   const CVector2& b, float x, float y) const
{
    const CVector2 p = {x, y};
    CVector2 from;
    if (m_bNearestEndpoint)
    {
        const CVector2 da = p - a, db = p - b;
        from = da.x * da.x + da.y * da.y <= db.x * db.x + db.y * db.y ? a : b;
    }
    else
        from = ClosestPointOnSegment2D(a, b, p);
    // Spans are size - 1 because fraction 1 is the last texel; the lower bound of 1 avoids
    // dividing by zero on a layer one texel wide.
    const float sx = float(std::max(layer->GetWidth() - 1, 1));
    const float sy = float(std::max(layer->GetHeight() - 1, 1));
    // Layer units to the world, where the radius is measured.
    const CVector3 world =
        layer->GetLayerToWorld().RotateVector({(p.x - from.x) / sx, (p.y - from.y) / sy, 0.0f});
    return {world.x, world.y};
}

// Paints every texel near the segment, then carries the touched rectangle on to the layer. Neither
// pressure value is used here.
void CRadialBrush::DrawSegment(CBitmapLayerDescriptor* layer, const CVector2& from,
                               const CVector2& to, float, float)
{
    if (!layer)
        return;
    CMaterial* target = m_pStrokeTexture ? m_pStrokeTexture : layer->GetTexture();
    const float alpha = m_pProperties->m_Colour[3];
    // With a stroke texture the colour's alpha is left for the merge below; applying it here as
    // well would count it twice.
    const float strength = m_pStrokeTexture ? 1.0f : alpha;
    int32_t tw = 0, th = 0;
    uint32_t* pixels = EditablePixels(target, tw, th);
    if (!pixels || tw <= 0 || th <= 0)
        return;

    const float sx = float(std::max(layer->GetWidth() - 1, 1));
    const float sy = float(std::max(layer->GetHeight() - 1, 1));
    const CVector2 a = {from.x * sx, from.y * sy};
    const CVector2 b = {to.x * sx, to.y * sy};
    const float r = m_pProperties->m_Radius;
    const CVector3 radiusImage = layer->GetWorldToLayer().RotateVector({r, r, r});
    // At least half a texel, so that a tiny brush still has a rectangle to visit: centre 128 gives
    // 127 to 129.
    const float rx = std::max(std::fabs(radiusImage.x) * sx, 0.5f);
    const float ry = std::max(std::fabs(radiusImage.y) * sy, 0.5f);

    // The touched rectangle, kept inside the texture (both ends inclusive).
    const auto clampTo = [](float v, int32_t size)
    { return int32_t(std::clamp(v, 0.0f, float(size - 1))); };
    CLayerRect rect;
    // Clamped while still a float, so a point far outside the layer cannot overflow the integer.
    rect.x0 = clampTo(std::floor(std::min(a.x, b.x) - rx), tw);
    rect.x1 = clampTo(std::ceil(std::max(a.x, b.x) + rx), tw);
    rect.y0 = clampTo(std::floor(std::min(a.y, b.y) - ry), th);
    rect.y1 = clampTo(std::ceil(std::max(a.y, b.y) + ry), th);

    for (int32_t y = rect.y0; y <= rect.y1; ++y)
        for (int32_t x = rect.x0; x <= rect.x1; ++x)
        {
            uint32_t& texel = pixels[size_t(y) * size_t(tw) + size_t(x)];
            texel = ComputePixel(layer, TexelOffset(layer, a, b, float(x), float(y)), texel,
                                 strength, x, y);
        }
    target->GetTextureBitmap()->SetFlags(CTextureBitmap::kPixelsChanged);

    // The merge writes the layer's texture, so it must come before ApplyRect passes the rectangle
    // on.
    if (m_pStrokeTexture && m_pMergeOp)
        m_pMergeOp->Apply(rect, m_pStrokeTexture, m_pStrokeStart, layer->GetTexture(),
                          alpha < 0.001f ? 0.0f : alpha);
    layer->ApplyRect(rect);
    if (CMaterial* texture = layer->GetTexture(); texture && texture->GetTextureBitmap())
        texture->GetTextureBitmap()->SetFlags(CTextureBitmap::kPixelsChanged);
}

uint32_t CRadialBrush::ComputePixel(CBitmapLayerDescriptor*, const CVector2& offset, uint32_t texel,
                                    float strength, int32_t, int32_t)
{
    const float w = FalloffAt(offset) * strength;
    if (w <= 0.0f)
        return texel;
    return WithAlpha(m_pProperties->m_PackedColour, texel, w);
}

// Writes the whole packed colour, alpha included, wherever the falloff is above 0. Strength plays
// no part, and unlike WithAlpha this can lower a texel's alpha.
uint32_t CEraserBrush::ComputePixel(CBitmapLayerDescriptor*, const CVector2& offset, uint32_t texel,
                                    float, int32_t, int32_t)
{
    return FalloffAt(offset) > 0.0f ? m_pProperties->m_PackedColour : texel;
}

// The old kernel goes first, so a refused size leaves an empty kernel, with which ComputePixel
// returns texels unchanged. Accepted sizes start with zero weights.
bool CBaseFilterBrush::SetKernelSize(int32_t width, int32_t height)
{
    m_KernelTexels.clear();
    m_KernelWeights.clear();
    m_KernelWidth = m_KernelHeight = 0;
    if (width < 1 || height < 1)
        return false;
    m_KernelWidth = width;
    m_KernelHeight = height;
    m_KernelTexels.assign(size_t(width) * size_t(height), 0u);
    m_KernelWeights.assign(size_t(width) * size_t(height), 0.0f);
    return true;
}

// Makes the weights add up to 1, so that an even area keeps its value: 1, 2, 1 becomes 0.25, 0.5,
// 0.25. Weights that cancel out to 0 stay as they are.
void CBaseFilterBrush::NormalizeKernel()
{
    float sum = 0.0f;
    for (float w : m_KernelWeights)
        sum += w;
    if (sum == 0.0f)
        return;
    for (float& w : m_KernelWeights)
        w /= sum;
}

// The deviations are in texels and must be above 0, being divisors. The kernel is cut at three
// deviations: sx = 1 samples -3 to 3, seven columns.
void CBaseFilterBrush::SetGaussianKernel(float sx, float sy)
{
    const int32_t ex = int32_t(std::floor(3.0f * sx));
    const int32_t ey = int32_t(std::floor(3.0f * sy));
    CQuadrantGrid grid;
    for (int32_t y = -ey; y <= ey; ++y)
        for (int32_t x = -ex; x <= ex; ++x)
            grid.Set(
                x, y,
                std::exp(-(float(x * x) / (2.0f * sx * sx) + float(y * y) / (2.0f * sy * sy))));
    SetKernelFromGrid(grid);
}

// Shifts the grid so that its most negative cell becomes column 0. The origin lands on column nx,
// which matches the width / 2 ComputePixel centres on when the positive side has as many columns
// as the negative or one more, such as 4 and 3.
void CBaseFilterBrush::SetKernelFromGrid(CQuadrantGrid& grid)
{
    const int32_t nx = grid.ExtentNegativeX(), ny = grid.ExtentNegativeY();
    if (!SetKernelSize(grid.ExtentPositiveX() + nx, grid.ExtentPositiveY() + ny))
        return;
    for (int32_t y = 0; y < m_KernelHeight; ++y)
        for (int32_t x = 0; x < m_KernelWidth; ++x)
        {
            const int32_t gx = x - nx, gy = y - ny;
            // Asking Has first keeps Get from growing the grid while it is being read.
            m_KernelWeights[size_t(y) * size_t(m_KernelWidth) + size_t(x)] =
                grid.Has(gx, gy) ? grid.Get(gx, gy) : 0.0f;
        }
    NormalizeKernel();
}

// Filters the image from the stroke's start, not the painted result, so passing over a spot again
// does not filter it twice. Unlike FalloffAt alone, a missing falloff means no effect here.
uint32_t CBaseFilterBrush::ComputePixel(CBitmapLayerDescriptor*, const CVector2& offset,
                                        uint32_t texel, float strength, int32_t x, int32_t y)
{
    int32_t w = 0, h = 0;
    const uint32_t* start = EditablePixels(m_pStrokeStart, w, h);
    const float c = m_pFalloff ? FalloffAt(offset) : 0.0f;
    if (!start || c <= 0.0f || m_KernelWidth < 1 || m_KernelHeight < 1)
        return texel;
    uint32_t result = texel;
    // A nonzero alpha means this stroke already stored the filtered value here, so the kernel is
    // skipped and only the alpha may rise.
    if ((texel >> 24) == 0)
    {
        const int32_t hx = m_KernelWidth / 2, hy = m_KernelHeight / 2;
        // True when no column needs clamping, so rows can be copied whole: with a kernel of 7 and
        // a width of 100, x from 3 to 96.
        const bool inside = x - hx >= 0 && x - hx + m_KernelWidth <= w;
        for (int32_t ky = 0; ky < m_KernelHeight; ++ky)
        {
            // Rows beyond the image repeat its edge row, as the columns below do.
            const int32_t sy = std::clamp(y + ky - hy, 0, h - 1);
            const uint32_t* row = start + size_t(sy) * size_t(w);
            uint32_t* into = m_KernelTexels.data() + size_t(ky) * size_t(m_KernelWidth);
            if (inside)
                std::copy_n(row + (x - hx), m_KernelWidth, into);
            else
                for (int32_t kx = 0; kx < m_KernelWidth; ++kx)
                    into[kx] = row[std::clamp(x + kx - hx, 0, w - 1)];
        }
        result = FilterValue();
    }
    return WithAlpha(result, texel, c * strength);
}

// Filters each byte on its own, which suits colours; the alpha computed here is replaced by
// WithAlpha.
uint32_t CBaseFilterBrush::FilterValue()
{
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < m_KernelTexels.size(); ++i)
        for (int32_t c = 0; c < 4; ++c)
            sum[c] += m_KernelWeights[i] * float((m_KernelTexels[i] >> (8 * c)) & 0xFFu) / 255.0f;
    uint32_t packed = 0;
    for (int32_t c = 0; c < 4; ++c)
        packed |= uint32_t(ToByte(sum[c])) << (8 * c);
    return packed;
}

// Filters the 24 bits as one number, because separate bytes would lose the carry: 0x0000FF and
// 0x000100 average to about 0x0000FF, but byte by byte to 0x00007F.
uint32_t CTerrainFilterBrush::FilterValue()
{
    float sum = 0.0f;
    for (size_t i = 0; i < m_KernelTexels.size(); ++i)
        sum += m_KernelWeights[i] * TexelHeightFraction(m_KernelTexels[i]);
    return EncodeFractionAsOpaqueColor(sum);
}

// Sets a height at a fixed step from the stroke's start, the depth being a share of the radius;
// the falloff goes only into the alpha. With a scale of 0.01, a radius of 5 and a depth of 0.2,
// the step is 0.01.
uint32_t CTerrainRadialBrush::ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset,
                                           uint32_t texel, float strength, int32_t x, int32_t y)
{
    const float w = (m_pFalloff ? FalloffAt(offset) : 1.0f) * strength;
    if (w <= 0.0f)
        return texel;
    uint32_t start = texel;
    StrokeStartTexel(x, y, start);
    const float height =
        TexelHeightFraction(start) + HeightAxisScale(layer) * m_pProperties->m_Radius * m_Depth;
    return WithAlpha(EncodeFractionAsOpaqueColor(height), texel, w);
}

// Falls back to the current texel when there is no start image.
float CTerrainVarHeightBrush::BaseHeight(uint32_t texel, int32_t x, int32_t y) const
{
    uint32_t start = texel;
    StrokeStartTexel(x, y, start);
    return TexelHeightFraction(start);
}

// Here the falloff shapes the height itself. Each move recomputes it from the starting height and
// the total drag, so dragging back undoes the change. A negative y drag raises the ground: -10 at
// full weight gives 8 world units, turned into a height fraction by the axis scale.
uint32_t CTerrainVarHeightBrush::ComputePixel(CBitmapLayerDescriptor* layer, const CVector2& offset,
                                              uint32_t texel, float strength, int32_t x, int32_t y)
{
    const float w = strength * FalloffAt(offset);
    // Zero, not the old texel: outside the footprint the texel is left with no coverage.
    if (w <= 0.0f)
        return 0u;
    const float base = BaseHeight(texel, x, y);
    return EncodeFractionAsOpaqueColor(base +
                                       w * HeightAxisScale(layer) * (m_DragOffset.y * -0.8f));
}

// Holds one spot and lets the drag set the height. The anchor is in layer fractions, the drag
// start in cursor coordinates; -1 in x marks the one that has not arrived, and the stroke opens
// once both are there, in either order.
bool CTerrainVarHeightBrush::HandleInput(CBitmapLayerDescriptor* layer, const CInputEvent& event)
{
    const bool inLayer = (event.m_Flags & kInputFlagLayerCoords) != 0;
    if (m_StrokeState != 0)
    {
        // The drag is measured in cursor coordinates alone, so the layer's copy of the event is
        // left to others.
        if (inLayer)
            return false;
        if (event.m_Control == kBrushControlMove || event.m_Control == -kBrushControlMove)
        {
            m_DragOffset = CVector2{event.m_X, event.m_Y} - m_DragStart;
            // Start and end are both the anchor: the same dab is painted again with the new drag.
            DrawSegment(layer, m_Anchor, m_Anchor, 1.0f, 1.0f);
            return true;
        }
        if (event.m_Control == -kBrushControlButton)
        {
            SetStrokeState(0);
            EndStroke(layer);
            return true;
        }
        return false;
    }
    if (event.m_Control == kBrushControlButton)
    {
        // The editor passes each click twice: in layer coordinates and as
        // the plain cursor position.
        if (inLayer)
        {
            if (event.m_X >= 0.0f && event.m_X <= 1.0f)
                m_Anchor = {event.m_X, event.m_Y};
        }
        else
            m_DragStart = {event.m_X, event.m_Y};
        if (m_Anchor.x != -1.0f && m_DragStart.x != -1.0f)
        {
            m_DragOffset = {0.0f, 0.0f};
            SetStrokeState(1);
            BeginStroke(layer);
        }
        return true;
    }
    // An idle event other than a press forgets both points, so that half a click does not pair
    // with a later one.
    m_Anchor = m_DragStart = {-1.0f, -1.0f};
    return false;
}

// Takes the mean height under the brush as the level to flatten to. HandleInput has set the anchor
// by now; if no texel lies within the radius, the earlier target stays.
void CTerrainFlattenBrush::BeginStroke(CBitmapLayerDescriptor* layer)
{
    CBaseBrush::BeginStroke(layer);
    int32_t w = 0, h = 0;
    const uint32_t* pixels = layer ? EditablePixels(layer->GetTexture(), w, h) : nullptr;
    if (!pixels)
        return;
    const float sx = float(std::max(layer->GetWidth() - 1, 1));
    const float sy = float(std::max(layer->GetHeight() - 1, 1));
    const CVector2 anchor = {m_Anchor.x * sx, m_Anchor.y * sy};
    const float r = m_pProperties->m_Radius;
    // Summed in double, since a large brush adds up so many texels that a float would lose the
    // small differences.
    double sum = 0.0;
    int64_t count = 0;
    const int32_t gw = std::min(w, layer->GetWidth()), gh = std::min(h, layer->GetHeight());
    for (int32_t y = 0; y < gh; ++y)
        for (int32_t x = 0; x < gw; ++x)
        {
            const CVector2 o = TexelOffset(layer, anchor, anchor, float(x), float(y));
            if (o.x * o.x + o.y * o.y <= r * r)
            {
                sum += TexelHeightFraction(pixels[size_t(y) * size_t(w) + size_t(x)]);
                ++count;
            }
        }
    if (count > 0)
        m_TargetHeight = float(sum / double(count));
}

// Moves the starting height towards the target by the drag's length, up or down alike. A drag of
// 20 gives t = 0.3, so at full weight a base of 0.2 and a target of 0.6 give 0.32; from about 67
// on the target is reached.
uint32_t CTerrainFlattenBrush::ComputePixel(CBitmapLayerDescriptor*, const CVector2& offset,
                                            uint32_t texel, float strength, int32_t x, int32_t y)
{
    const float w = strength * FalloffAt(offset);
    if (w <= 0.0f)
        return 0u;
    const float base = BaseHeight(texel, x, y);
    const float t = std::clamp(std::fabs(m_DragOffset.y * 0.015f), 0.0f, 1.0f);
    return EncodeFractionAsOpaqueColor(base + w * (m_TargetHeight - base) * t);
}
