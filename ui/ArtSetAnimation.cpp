/*
 * Plays one sprite of an art set: picks its frame from elapsed time, moves it by velocity and
 * acceleration, and draws the frame's layers. Animate changes the frame and position, and the draw
 * calls only read them. Draw blits in software when the target has pixel memory and otherwise goes
 * through DrawTextured; both clip with PlaceArtLayer. Sprites and frames are held as pointers to
 * records in the file's data, so that data has to stay loaded while the animation is used.
 */
#include "ui/ArtSetAnimation.h"

#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "assets/bitmap/OMBitmap.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/RenderContext.h"
#include "ui/ArtSetFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

// Shared by every animation for the rest of the run: the software drawing
// attaches it to one layer's image at a time.
CBitmapHandle& ArtScratchBitmap()
{
    static CBitmapHandle scratch;
    return scratch;
}

// Coordinates past this are dropped rather than handed to the blits, whose
// arithmetic is 32-bit.
constexpr int64_t kArtCoordinateLimit = int64_t(1) << 28;

// Tests magnitudes, so a coordinate too far to the left or top fails just like one too far to the
// right or bottom.
bool ArtRectInRange(int64_t a, int64_t b, int64_t c, int64_t d)
{
    return std::max({std::llabs(a), std::llabs(b), std::llabs(c), std::llabs(d)}) <
           kArtCoordinateLimit;
}

// Stored offsets and sizes reach the int range: sums of them are taken in
// 64 bits and held at the range's ends.
int32_t SaturateToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The position's whole part, held inside the int range (0 for a NaN).
int64_t WholePosition(float value)
{
    // A NaN passes through clamp unchanged, and converting it to an integer is undefined, so it is
    // caught first. Infinities end up at the ends of the range.
    if (std::isnan(value))
        return 0;
    return int64_t(std::clamp(double(std::trunc(value)), double(INT32_MIN), double(INT32_MAX)));
}

// One layer's destination, clipped by the clip rectangle moved by (dx, dy),
// and the source that maps onto it. False when nothing is left.
struct CArtLayerPlacement
{
    // Right and bottom name the last pixel covered, not one past it.
    int64_t left, top, right, bottom; // clipped destination
    int64_t srcLeft, srcTop, srcRight, srcBottom;
    int64_t originX, originY; // where the source's top-left lands
};

// The clip rectangle shares the animation's coordinates, so it moves with dx and dy too. With x 5,
// no offsets, a source from 10 to 19 and a clip from 8 to 100, the source would land on 5 to 14;
// clipping leaves 8 to 14, drawn from source 13 to 19.
bool PlaceArtLayer(const CArtSetData::Layer& layer, float x, float y, int32_t dx, int32_t dy,
                   const CArtSetRect& clip, CArtLayerPlacement& out)
{
    out.originX = int64_t(std::trunc(x)) + dx + layer.x;
    out.originY = int64_t(std::trunc(y)) + dy + layer.y;
    const int64_t right = out.originX + (int64_t(layer.source.right) - layer.source.left);
    const int64_t bottom = out.originY + (int64_t(layer.source.bottom) - layer.source.top);
    out.left = std::max(out.originX, int64_t(clip.left) + dx);
    out.top = std::max(out.originY, int64_t(clip.top) + dy);
    out.right = std::min(right, int64_t(clip.right) + dx);
    out.bottom = std::min(bottom, int64_t(clip.bottom) + dy);
    // Equal edges still hold one pixel, so only crossed edges count as empty.
    if (out.left > out.right || out.top > out.bottom)
        return false;
    out.srcLeft = layer.source.left + (out.left - out.originX);
    out.srcTop = layer.source.top + (out.top - out.originY);
    out.srcRight = layer.source.left + (out.right - out.originX);
    out.srcBottom = layer.source.top + (out.bottom - out.originY);
    return true;
}

} // namespace

CArtSetAnimation::CArtSetAnimation(const uint8_t* spriteRecord, const uint8_t* fileBase,
                                   CArtSetFile* file)
    : m_pFile(file), m_pSpriteRecord(spriteRecord), m_pFileBase(fileBase)
{
    m_FrameCount = spriteRecord ? CArtSetData::SpriteFrameCount(spriteRecord) : 0;
    if (m_FrameCount > 0 && file)
        m_pFirstFrame = file->GetData().SpriteFrame(spriteRecord, 0);
    // Stays null without a file or frames, and the other methods take that as nothing to play,
    // measure or draw.
    m_pCurrentFrame = m_pFirstFrame;
    // The first animation creates the shared bitmap. If that yields nothing, the next constructor
    // tries again and software drawing skips its layers.
    if (!ArtScratchBitmap())
        ArtScratchBitmap() = CreatePalettizedBitmap();
}

// An index outside the range goes to one end and is not reduced modulo the count: with 5 frames, 7
// selects 0 when looping and 4 otherwise, while -1 selects 4 when looping and 0 otherwise.
const uint8_t* CArtSetAnimation::SetFrame(int32_t index)
{
    // A sprite without frames has nothing to select.
    if (m_FrameCount <= 0 || !m_pFile)
        return nullptr;
    if (index >= m_FrameCount)
        index = m_bLoop ? 0 : m_FrameCount - 1;
    if (index < 0)
        index = m_bLoop ? m_FrameCount - 1 : 0;
    m_FrameIndex = index;
    m_pCurrentFrame = m_pFile->GetData().SpriteFrame(m_pSpriteRecord, index);
    return m_pCurrentFrame;
}

// m_FrameTime is the time spent in the current frame, and a negative speed runs it backwards.
// Three looping frames of 100 each, starting at frame 0 with 250, end in frame 2 with 50 left. A
// time that is not finite could never be used up, so it skips the stepping, but the movement still
// happens.
void CArtSetAnimation::Animate(float ms)
{
    if (!m_bAnimating || !m_pCurrentFrame)
        return;
    m_FrameTime += m_Speed * ms;
    // Reads the record on each call because stepping changes the current frame; the time therefore
    // has to be taken off before NextFrame.
    auto duration = [this] { return CArtSetData::ReadFrame(m_pCurrentFrame).duration; };
    // Stepping is watched over windows of one pass over every frame. A pass
    // that uses up no time ends the stepping (frames of duration 0 or less
    // would otherwise never let it end); a pass that does, and comes back
    // to the frame it started from, repeats, so whole passes are taken off
    // at once, however much time one call brings.
    if (std::isfinite(m_FrameTime))
    {
        int32_t steps = 0;
        float used = 0.0f;
        int32_t passStart = m_FrameIndex;
        // The comparison is strict, so a frame is still shown when its time exactly equals its
        // duration.
        while (duration() < m_FrameTime)
        {
            used += duration();
            m_FrameTime -= duration();
            NextFrame();
            if (++steps < m_FrameCount)
                continue;
            if (!(used > 0.0f))
                break;
            if (m_FrameIndex == passStart && m_FrameTime > used)
            {
                const float rest = std::fmod(m_FrameTime, used);
                // An exact multiple keeps one full pass instead of 0, so the result matches plain
                // stepping. With three frames of 100 and 600 left, stepping would stop in the last
                // frame with 100, whereas a remainder of 0 would stop in the first.
                m_FrameTime = rest > 0.0f ? rest : used;
            }
            steps = 0;
            used = 0.0f;
            passStart = m_FrameIndex;
        }
        steps = 0;
        used = 0.0f;
        passStart = m_FrameIndex;
        while (m_FrameTime < 0.0f)
        {
            used += duration();
            m_FrameTime += duration();
            PrevFrame();
            if (++steps < m_FrameCount)
                continue;
            if (!(used > 0.0f))
                break;
            // No special case is needed here: a remainder of 0 ends the loop at this frame, just
            // where single steps would have reached 0.
            if (m_FrameIndex == passStart && -m_FrameTime > used)
                m_FrameTime = -std::fmod(-m_FrameTime, used);
            steps = 0;
            used = 0.0f;
            passStart = m_FrameIndex;
        }
    }
    // Position first, with the old velocity.
    m_X += ms * m_VelocityX;
    m_Y += ms * m_VelocityY;
    // The speed factor applies to frame time only, not to movement. At velocity 0.1 and
    // acceleration 0.01, a call with 10 moves the sprite by 1 and leaves the velocity at 0.2.
    m_VelocityX += ms * m_AccelerationX;
    m_VelocityY += ms * m_AccelerationY;
}

// Measures only the first layer, even when the frame has more. Edges are inclusive, so a source
// from 10 to 19 is 10 wide; without a frame or layer the result is 0.
int32_t CArtSetAnimation::GetWidth() const
{
    const uint8_t* layer =
        m_pCurrentFrame ? m_pFile->GetData().FrameLayer(m_pCurrentFrame, 0) : nullptr;
    if (!layer)
        return 0;
    const CArtSetRect source = CArtSetData::ReadLayer(layer).source;
    return int32_t(int64_t(source.right) - source.left + 1);
}

// Follows the same rules as GetWidth, for the vertical edges.
int32_t CArtSetAnimation::GetHeight() const
{
    const uint8_t* layer =
        m_pCurrentFrame ? m_pFile->GetData().FrameLayer(m_pCurrentFrame, 0) : nullptr;
    if (!layer)
        return 0;
    const CArtSetRect source = CArtSetData::ReadLayer(layer).source;
    return int32_t(int64_t(source.bottom) - source.top + 1);
}

// The offset counts only when the frame has exactly one layer; with several, GetRect starts at the
// bare position.
int32_t CArtSetAnimation::GetLayerOffsetX() const
{
    if (!m_pCurrentFrame || CArtSetData::ReadFrame(m_pCurrentFrame).layerCount != 1)
        return 0;
    return CArtSetData::ReadLayer(m_pFile->GetData().FrameLayer(m_pCurrentFrame, 0)).x;
}

int32_t CArtSetAnimation::GetLayerOffsetY() const
{
    if (!m_pCurrentFrame || CArtSetData::ReadFrame(m_pCurrentFrame).layerCount != 1)
        return 0;
    return CArtSetData::ReadLayer(m_pFile->GetData().FrameLayer(m_pCurrentFrame, 0)).y;
}

// Edges are inclusive: at x 5.7 with a layer offset of 3 and a width of 10, the rectangle runs
// from 8 to 17. A width of 0 puts right one less than left.
CArtSetRect CArtSetAnimation::GetRect() const
{
    const int64_t left = int64_t(GetLayerOffsetX()) + WholePosition(m_X);
    const int64_t top = int64_t(GetLayerOffsetY()) + WholePosition(m_Y);
    CArtSetRect rect;
    rect.left = SaturateToInt32(left);
    rect.top = SaturateToInt32(top);
    rect.right = SaturateToInt32(left + GetWidth() - 1);
    rect.bottom = SaturateToInt32(top + GetHeight() - 1);
    return rect;
}

// Moves the frame's stored bounds by the whole part of the position; layer offsets play no part.
// Leaves out untouched when it returns false.
bool CArtSetAnimation::GetBounds(CArtSetRect& out) const
{
    if (!m_pCurrentFrame)
        return false;
    const CArtSetData::Frame frame = CArtSetData::ReadFrame(m_pCurrentFrame);
    // A left edge of -1 means no bounds, just as the flag does.
    if (frame.noBounds != 0 || frame.bounds.left == -1)
        return false;
    const int64_t x = WholePosition(m_X);
    const int64_t y = WholePosition(m_Y);
    out = {SaturateToInt32(frame.bounds.left + x), SaturateToInt32(frame.bounds.top + y),
           SaturateToInt32(frame.bounds.right + x), SaturateToInt32(frame.bounds.bottom + y)};
    return true;
}

// True means the animation was visible and had a way to draw, not that pixels changed: layers that
// are clipped away or cannot be attached are skipped without affecting the result.
bool CArtSetAnimation::Draw(const CBitmapSurfaceDesc& target, int32_t dx, int32_t dy,
                            bool doubleSize, int32_t blitMode)
{
    if (!m_bVisible || !m_pCurrentFrame)
        return false;
    if (!target.m_pBits)
    {
        if (!m_pFile || !m_pFile->IsInTextures())
            return false;
        return DrawTextured(GetCurrentRenderContext(), dx, dy, 255);
    }
    const CArtSetData& data = m_pFile->GetData();
    const int32_t layers = CArtSetData::ReadFrame(m_pCurrentFrame).layerCount;
    IOMBitmap* scratch = ArtScratchBitmap().Get();
    for (int32_t l = 0; l < layers && scratch; ++l)
    {
        const CArtSetData::Layer layer =
            CArtSetData::ReadLayer(data.FrameLayer(m_pCurrentFrame, l));
        // In software a key naming no bitmap draws nothing.
        size_t imageSize = 0;
        const uint8_t* image =
            data.GetBitmapImage(data.FindBitmapIndex(layer.bitmapKey), &imageSize);
        // The scratch bitmap is shared, so each layer attaches its own image before anything is
        // blitted from it.
        if (!image || !scratch->AttachImage(image, imageSize))
            continue;
        CArtLayerPlacement place;
        if (!PlaceArtLayer(layer, m_X, m_Y, dx, dy, m_Clip, place))
            continue;
        int64_t right = place.right;
        int64_t bottom = place.bottom;
        if (doubleSize)
        {
            // Doubles an inclusive span while its top-left corner stays put: 10 to 19 becomes 10
            // to 29, which is 20 pixels instead of 10.
            right = 2 * place.right - place.left + 1;
            bottom = 2 * place.bottom - place.top + 1;
        }
        if (!ArtRectInRange(place.left, place.top, right, bottom) ||
            !ArtRectInRange(place.srcLeft, place.srcTop, place.srcRight, place.srcBottom))
            continue;
        scratch->SetPaletteBits(GetArtPixelLayout());
        // The range test above is what makes these narrowing casts lossless.
        const OMRect src{int32_t(place.srcLeft), int32_t(place.srcTop), int32_t(place.srcRight),
                         int32_t(place.srcBottom)};
        const OMRect dst{int32_t(place.left), int32_t(place.top), int32_t(right), int32_t(bottom)};
        scratch->BltToBufferRect(target, src, dst, blitMode != 0);
    }
    return true;
}

bool CArtSetAnimation::DrawTextured(CRenderContext* context, int32_t dx, int32_t dy, uint32_t alpha)
{
    if (!m_bVisible || !m_pCurrentFrame || !m_pFile)
        return false;
    // Comes before the context check, so textures are brought up to date even when there is
    // nothing to draw into, and before the chunks are read below.
    m_pFile->UpdateTextures();
    if (!context)
        return true;
    const CArtSetData& data = m_pFile->GetData();
    // Without bitmaps there is nothing to draw from.
    if (data.GetBitmapCount() <= 0)
        return true;
    // White with the alpha in the top byte, so 128 gives 0x80FFFFFF. Alpha has to stay within 0 to
    // 255, as higher bits are shifted out.
    const uint32_t colour = (alpha << 24) | 0xFFFFFFu;
    const int32_t layers = CArtSetData::ReadFrame(m_pCurrentFrame).layerCount;
    for (int32_t l = 0; l < layers; ++l)
    {
        const CArtSetData::Layer layer =
            CArtSetData::ReadLayer(data.FrameLayer(m_pCurrentFrame, l));
        const int32_t index = m_pFile->FindBitmapIndex(layer.bitmapKey);
        CArtLayerPlacement place;
        if (!PlaceArtLayer(layer, m_X, m_Y, dx, dy, m_Clip, place))
            continue;
        // A bitmap can be spread over several textures, each placed by its offset in the image, so
        // each chunk is clipped against the layer separately.
        for (const OMBitmapChunk& chunk : m_pFile->GetChunks(index))
        {
            CTextureBitmap* texture = chunk.material ? chunk.material->GetTextureBitmap() : nullptr;
            if (!texture)
                continue;
            // Chunk offsets count from the image's corner, but it is the source's left edge that
            // lands at the layer position, so that edge is subtracted. At x 100 with a source
            // starting at 64, a chunk at 64 begins at 100.
            const double fx = double(m_X) + dx + layer.x - double(layer.source.left) + chunk.x;
            const double fy = double(m_Y) + dy + layer.y - double(layer.source.top) + chunk.y;
            const double width = texture->GetWidth();
            const double height = texture->GetHeight();
            const double chunkLeft = std::trunc(fx);
            const double chunkTop = std::trunc(fy);
            // Truncating the sum, not the width, lets a chunk's right edge agree with the left
            // edge of a neighbour that starts where it ends, leaving no gap.
            const double chunkRight = std::trunc(fx + width);
            const double chunkBottom = std::trunc(fy + height);
            const double left = std::max(chunkLeft, double(place.left));
            const double top = std::max(chunkTop, double(place.top));
            const double right = std::min(chunkRight, double(place.right));
            const double bottom = std::min(chunkBottom, double(place.bottom));
            const double chunkWidth = chunkRight - chunkLeft;
            const double chunkHeight = chunkBottom - chunkTop;
            // Skips chunks outside the clipped layer and also keeps the divisions below from
            // dividing by zero.
            if (left >= right || top >= bottom || chunkWidth <= 0 || chunkHeight <= 0)
                continue;
            // All four edges move by half a pixel, so the size is unchanged, and the texture
            // coordinates come from the unshifted edges. A chunk 64 wide at 100 that is clipped to
            // start at 116 begins at u 0.25.
            context->DrawScreenRect(
                float(left - 0.5), float(top - 0.5), float(right - 0.5), float(bottom - 0.5),
                float((left - chunkLeft) / chunkWidth), float((top - chunkTop) / chunkHeight),
                float((right - chunkLeft) / chunkWidth), float((bottom - chunkTop) / chunkHeight),
                chunk.material, colour);
        }
    }
    return true;
}
