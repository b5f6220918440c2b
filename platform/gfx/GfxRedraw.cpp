// Frames held until Present and drawn again only where they changed: the
// comparison of two frames' draws, and the device's holding and replaying.
#include "platform/gfx/GfxRedraw.h"

#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxDeviceInternal.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/GfxVertexShader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform
{
namespace
{
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t h, uint64_t word)
{
    h ^= word;
    h *= kMultiplier;
    return h ^ (h >> 29);
}

// Pixels a primitive may reach beyond the box of its vertices: pixel
// centres sit half a pixel off, and lines and points are a pixel wide.
constexpr int32_t kMargin = 2;
} // namespace

// Takes the length first, then eight bytes at a time, then the rest; a null pointer stops after
// the length. Eleven bytes give one full word and a tail of three, whose count goes into the top
// byte, which a tail of at most seven bytes leaves free on a little-endian machine.
uint64_t GfxHashBytes(uint64_t seed, const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = Mix(seed, bytes);
    if (!p)
        return h;
    while (bytes >= 8)
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = Mix(h, word);
        p += 8;
        bytes -= 8;
    }
    uint64_t tail = 0;
    if (bytes)
        std::memcpy(&tail, p, bytes);
    return Mix(h, tail ^ (uint64_t(bytes) << 56));
}

// An empty rectangle adds nothing; taken as a box at the origin it would stretch the union to that
// corner. {10, 10, 20, 20} and {15, 5, 30, 12} give {10, 5, 30, 20}.
GfxRect GfxRectUnion(const GfxRect& a, const GfxRect& b)
{
    if (GfxRectEmpty(a))
        return b;
    if (GfxRectEmpty(b))
        return a;
    return GfxRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                   std::max(a.Bottom, b.Bottom)};
}

// Rectangles that do not meet come out crossed, such as a left of 20 with a right of 10, and
// become the default rectangle. That gives emptiness one form, which matters where bounds are
// compared with memcmp.
GfxRect GfxRectIntersect(const GfxRect& a, const GfxRect& b)
{
    GfxRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom)};
    return GfxRectEmpty(r) ? GfxRect{} : r;
}

// Compares the frames draw by draw in order and gives one box around what differs; equal frames
// give an empty box. A draw inserted early shifts those after it, so they mostly compare as
// changed too, at the cost of a larger box. Two small changes in opposite corners likewise cost
// the space between them.
GfxRect GfxFrameDamage(const std::vector<GfxDrawTrace>& previous,
                       const std::vector<GfxDrawTrace>& current)
{
    GfxRect damage;
    const size_t common = std::min(previous.size(), current.size());
    for (size_t i = 0; i < common; ++i)
    {
        if (previous[i].Hash == current[i].Hash &&
            std::memcmp(&previous[i].Bounds, &current[i].Bounds, sizeof(GfxRect)) == 0)
            continue;
        // The old place counts as well, to wipe the draw from where it was. A picture moving from
        // {10, 10, 20, 20} to {15, 10, 25, 20} damages {10, 10, 25, 20}.
        damage = GfxRectUnion(damage, previous[i].Bounds);
        damage = GfxRectUnion(damage, current[i].Bounds);
    }
    for (size_t i = common; i < previous.size(); ++i)
        damage = GfxRectUnion(damage, previous[i].Bounds);
    for (size_t i = common; i < current.size(); ++i)
        damage = GfxRectUnion(damage, current[i].Bounds);
    return damage;
}

// Gives the pixel box of the positions, cut to the area, and falls back to the whole area when a
// position cannot be boxed. Too large a box only costs drawing; too small a one would leave stale
// pixels. Positions are row vectors, so the matrix keeps its translation in m[12] to m[14];
// pretransformed ones are pixels already and use neither matrix nor viewport.
GfxRect GfxBoundPositions(const float* positions, size_t count, size_t floatsPerPosition,
                          bool pretransformed, const GfxMatrix& clipFromModel,
                          const GfxViewport& viewport, const GfxRect& area)
{
    if (count == 0)
        return GfxRect{};
    float low[2] = {INFINITY, INFINITY};
    float high[2] = {-INFINITY, -INFINITY};
    const float* m = clipFromModel.m;
    for (size_t i = 0; i < count; ++i)
    {
        const float* p = positions + i * floatsPerPosition;
        float x = p[0];
        float y = p[1];
        if (!pretransformed)
        {
            const float z = floatsPerPosition > 2 ? p[2] : 0.0f;
            const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
            const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
            const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
            // Behind the eye the projection turns over: no box holds it.
            if (!(cw > 1.0e-6f))
                return area;
            // From -1..1 to pixels, with y turned over because clip space points up. In a 640 by
            // 480 viewport at 0, 0 the centre lands on 320, 240 and a y of 1 on row 0.
            x = float(viewport.X) + (cx / cw + 1.0f) * 0.5f * float(viewport.Width);
            y = float(viewport.Y) + (1.0f - cy / cw) * 0.5f * float(viewport.Height);
        }
        // Min and max do not carry a NaN along reliably, so one bad vertex gives up the box.
        if (!std::isfinite(x) || !std::isfinite(y))
            return area;
        low[0] = std::min(low[0], x);
        low[1] = std::min(low[1], y);
        high[0] = std::max(high[0], x);
        high[1] = std::max(high[1], y);
    }
    // Far outside the target: clamp before turning into integers.
    auto pixel = [](float v) { return std::clamp(v, -1.0e8f, 1.0e8f); };
    // Rounded outwards before the margin: 10.4 to 20.2 becomes 8 to 23. The clamp leaves the
    // margin room within int32_t.
    const GfxRect box{
        int32_t(std::floor(pixel(low[0]))) - kMargin, int32_t(std::floor(pixel(low[1]))) - kMargin,
        int32_t(std::ceil(pixel(high[0]))) + kMargin, int32_t(std::ceil(pixel(high[1]))) + kMargin};
    return GfxRectIntersect(box, area);
}

// --- The device ------------------------------------------------------------------------

namespace
{
// Beyond these a frame is drawn as it comes: holding it would cost more
// than it could save (a scene of many draws changes as a whole).
constexpr size_t kMaxHeldDraws = 512;
constexpr size_t kMaxHeldBytes = 8u << 20;

// Every change of a texture's pixels from the CPU side counts on one of its
// levels; the device's own writes stop the holding of the frame.
uint64_t TextureStamp(CGfxTexture* texture)
{
    // A sum, so one write to one level of one face is enough to move the stamp as long as the
    // counts only rise.
    uint64_t stamp = 0;
    const uint32_t faces = texture->IsCube() ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
            if (CGfxSurface* surface = texture->Surface(face, level))
                stamp += surface->GetCpuWriteCount();
    return stamp;
}

template <typename T>
uint64_t HashValue(uint64_t h, const T& value)
{
    // Hashes the raw bytes, so T must have no padding, or padding that is alike each time;
    // otherwise equal values could hash apart.
    return GfxHashBytes(h, &value, sizeof(value));
}

// Adds or releases one reference on each object the state points to. Both calls must see the same
// pointers, so a recorded state is not to be edited between them. Held draws have empty streams
// and indices, so those two matter only for the live state that ReplayHeld saves.
void ReferenceState(const GfxDeviceState& state, bool add)
{
    auto touch = [add](auto* object)
    {
        if (!object)
            return;
        if (add)
            object->AddRef();
        else
            object->Release();
    };
    for (CGfxTexture* texture : state.Textures)
        touch(texture);
    touch(state.Declaration);
    touch(state.VertexShader);
    for (const GfxStreamSource& stream : state.Streams)
        touch(stream.Buffer);
    touch(state.Indices);
}
} // namespace

GfxRect CGfxDevice::BackBufferRect() const
{
    return m_BackBuffer ? m_BackBuffer->GetRect() : GfxRect{};
}

// Has to run before the pixels change. When a held draw depends on the surface, StopHolding draws
// the frame so far at once, so it still sees the old contents.
void CGfxDevice::BeforeSurfaceWrite(CGfxSurface* surface)
{
    if (!m_RedrawChanges || !surface)
        return;
    // Another thread must not walk m_Held or draw, so it only leaves a flag, and FinishHeldFrame
    // then draws the whole frame.
    if (!IsDeviceThread())
    {
        // A texture filled on another thread may be one a held draw samples.
        m_ForeignWrite.store(true, std::memory_order_relaxed);
        return;
    }
    if (!IsHolding())
        return;
    if (surface == m_BackBuffer || surface == m_DepthStencil)
    {
        StopHolding();
        return;
    }
    const CGfxTexture* texture = surface->GetContainer();
    if (!texture)
        return;
    // A texture no held draw binds may change freely: draws recorded later take its new stamp into
    // their hash.
    for (const GfxRecordedDraw& held : m_Held)
    {
        for (const CGfxTexture* bound : held.State.Textures)
        {
            if (bound == texture)
            {
                StopHolding();
                return;
            }
        }
    }
}

// Takes the draw and returns true, or returns false after StopHolding has drawn what was held, so
// the caller can draw this one at once and the order is kept. A held draw owns copies of its
// vertices and indices, a hash of what shapes its pixels and a box it should stay inside.
// FinishHeldFrame compares hash and box; ReplayHeld draws from the copies.
bool CGfxDevice::RecordDraw(GfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride, const void* indices, GfxFormat indexFormat,
                            int32_t baseVertex, uint32_t startVertex, uint32_t startIndex)
{
    const CGfxVertexDeclaration* declaration = m_State.Declaration;
    if (m_Held.size() >= kMaxHeldDraws)
    {
        m_HeldTooMuch = true;
        StopHolding();
        return false;
    }
    bool holdable = m_RenderTarget == m_BackBuffer && !m_DrawsDiscarded && declaration;
    // Only vertices in one stream are copied.
    if (holdable)
        for (const GfxVertexElement& e : declaration->GetElements())
            holdable = holdable && e.Stream == 0;
    const uint8_t* source = static_cast<const uint8_t*>(vertices);
    // Memory passed in by the caller comes without a size, so the range checks below only limit
    // draws from bound buffers.
    size_t sourceBytes = SIZE_MAX;
    const uint8_t* indexSource = static_cast<const uint8_t*>(indices);
    size_t indexSourceBytes = SIZE_MAX;
    if (holdable && !vertices)
    {
        // From the bound buffers: only what the draw reads is kept.
        const GfxStreamSource& stream = m_State.Streams[0];
        holdable = stream.Buffer && stream.Stride > 0 && stream.Offset <= stream.Buffer->GetSize();
        if (holdable)
        {
            stride = stream.Stride;
            source = stream.Buffer->GetData() + stream.Offset;
            sourceBytes = stream.Buffer->GetSize() - stream.Offset;
        }
        // A format of Unknown marks a draw without indices, even with an index buffer bound. The
        // buffer's own format wins over the one passed in.
        if (holdable && m_State.Indices && indexFormat != GfxFormat::Unknown)
        {
            indexFormat = m_State.Indices->GetIndexFormat();
            indexSource = m_State.Indices->GetData();
            indexSourceBytes = m_State.Indices->GetSize();
        }
    }
    if (!holdable)
    {
        StopHolding();
        return false;
    }

    GfxRecordedDraw held;
    held.Type = type;
    held.PrimitiveCount = primitiveCount;
    held.Stride = stride;
    const uint32_t count = GfxVertexCount(type, primitiveCount);
    if (indexSource)
    {
        const uint32_t indexSize = indexFormat == GfxFormat::Index32 ? 4 : 2;
        const size_t first = size_t(startIndex) * indexSize;
        const size_t bytes = size_t(count) * indexSize;
        // Compared by subtraction, as a sum could wrap. In a 1200-byte buffer, start index 500 at
        // two bytes each leaves 200 bytes, so 120 indices, 240 bytes, do not fit.
        if (first > indexSourceBytes || bytes > indexSourceBytes - first)
        {
            StopHolding();
            return false;
        }
        std::vector<uint32_t> values(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (indexSize == 4)
                std::memcpy(&values[i], indexSource + first + i * 4u, 4);
            else
            {
                uint16_t v;
                std::memcpy(&v, indexSource + first + i * 2u, 2);
                values[i] = v;
            }
        }
        // Keeps just the vertices from the lowest to the highest index. Indices 100, 101 and 103
        // with a base of 20 and a stride of 24 copy four vertices, 96 bytes from byte 2880.
        const uint32_t low = *std::min_element(values.begin(), values.end());
        const uint32_t high = *std::max_element(values.begin(), values.end());
        const int64_t firstVertex = int64_t(baseVertex) + low;
        const size_t vertexBytes = size_t(high - low + 1) * stride;
        if (firstVertex < 0 || size_t(firstVertex) * stride > sourceBytes ||
            vertexBytes > sourceBytes - size_t(firstVertex) * stride)
        {
            StopHolding();
            return false;
        }
        held.VertexCount = high - low + 1;
        held.Vertices.assign(source + size_t(firstVertex) * stride,
                             source + size_t(firstVertex) * stride + vertexBytes);
        held.IndexFormat = indexFormat;
        held.Indices.resize(bytes);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Counted from the lowest index, so 100, 101 and 103 become 0, 1 and 3. The copy then
            // says nothing of where the vertices lay, and the same shape written elsewhere in a
            // buffer next frame hashes the same.
            const uint32_t v = values[i] - low;
            if (indexSize == 4)
                std::memcpy(held.Indices.data() + i * 4u, &v, 4);
            else
            {
                const uint16_t v16 = uint16_t(v);
                std::memcpy(held.Indices.data() + i * 2u, &v16, 2);
            }
        }
    }
    else
    {
        const size_t first = size_t(startVertex) * stride;
        const size_t bytes = size_t(count) * stride;
        if (first > sourceBytes || bytes > sourceBytes - first)
        {
            StopHolding();
            return false;
        }
        held.VertexCount = count;
        held.Vertices.assign(source + first, source + first + bytes);
    }
    if (m_HeldBytes + held.Vertices.size() + held.Indices.size() > kMaxHeldBytes)
    {
        m_HeldTooMuch = true;
        StopHolding();
        return false;
    }

    // What decides the draw's pixels.
    using RS = GfxRenderState;
    const GfxDeviceState& s = m_State;
    // Whole blocks of state are hashed, even states this draw does not use: a needless difference
    // costs a redraw, a missed one would leave a wrong picture.
    uint64_t h = GfxHashBytes(0x5EED, s.RenderStates.data(), sizeof(s.RenderStates));
    h = GfxHashBytes(h, s.SamplerStates, sizeof(s.SamplerStates));
    h = GfxHashBytes(h, s.StageStates, sizeof(s.StageStates));
    h = GfxHashBytes(h, s.Transforms, sizeof(s.Transforms));
    h = HashValue(h, s.Material);
    if (!s.Lights.empty())
    {
        h = GfxHashBytes(h, s.Lights.data(), s.Lights.size() * sizeof(GfxLight));
        h = GfxHashBytes(h, s.LightEnabled.data(), s.LightEnabled.size());
    }
    h = HashValue(h, s.Viewport);
    // A scissor that is off cannot change the picture, so moving it must not count.
    if (s.RenderStates[size_t(RS::ScissorTestEnable)])
        h = HashValue(h, s.Scissor);
    h = HashValue(h, PaletteStamp());
    // The id tells which texture, the stamp which contents. An address would not do, since traces
    // outlive the references and a new texture may get a freed one's address.
    for (CGfxTexture* texture : s.Textures)
    {
        h = HashValue(h, texture ? texture->GetId() : 0);
        h = HashValue(h, texture ? TextureStamp(texture) : 0);
    }
    h = HashValue(h, declaration->GetId());
    if (s.VertexShader)
    {
        h = HashValue(h, s.VertexShader->GetId());
        h = GfxHashBytes(h, s.Constants, sizeof(s.Constants));
    }
    h = HashValue(h, uint32_t(type));
    h = HashValue(h, primitiveCount);
    h = HashValue(h, stride);
    h = HashValue(h, uint32_t(held.IndexFormat));
    h = GfxHashBytes(h, held.Vertices.data(), held.Vertices.size());
    h = GfxHashBytes(h, held.Indices.data(), held.Indices.size());
    held.Trace.Hash = h;

    // Where it can reach.
    const GfxViewport& vp = s.Viewport;
    // Viewport, target and scissor bound the draw whatever its vertices are; this box stands when
    // the positions cannot be used below.
    GfxRect area = GfxRectIntersect(
        GfxRect{int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)},
        BackBufferRect());
    if (s.RenderStates[size_t(RS::ScissorTestEnable)])
        area = GfxRectIntersect(area, s.Scissor);
    held.Trace.Bounds = area;
    const GfxVertexElement* position = declaration->Find(GfxDeclUsage::PositionT, 0);
    const bool pretransformed = position && position->Type == GfxDeclType::Float4;
    if (!pretransformed)
        position = declaration->Find(GfxDeclUsage::Position, 0);
    // A vertex shader may move vertices anywhere, so its draws keep the whole area. The three
    // floats read must lie inside the stride.
    if (!s.VertexShader && position && !GfxRectEmpty(area) &&
        (position->Type == GfxDeclType::Float3 || position->Type == GfxDeclType::Float4) &&
        size_t(position->Offset) + 12 <= stride)
    {
        std::vector<float> xyz(size_t(held.VertexCount) * 3);
        for (uint32_t i = 0; i < held.VertexCount; ++i)
            std::memcpy(&xyz[size_t(i) * 3],
                        held.Vertices.data() + size_t(i) * stride + position->Offset, 12);
        GfxMatrix clip;
        if (!pretransformed)
        {
            GfxMatrix worldView;
            auto multiply = [](const GfxMatrix& a, const GfxMatrix& b, GfxMatrix& out)
            {
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        out.m[r * 4 + c] =
                            a.m[r * 4 + 0] * b.m[0 * 4 + c] + a.m[r * 4 + 1] * b.m[1 * 4 + c] +
                            a.m[r * 4 + 2] * b.m[2 * 4 + c] + a.m[r * 4 + 3] * b.m[3 * 4 + c];
            };
            // Row vectors pass through world, view and projection in that order, as
            // GfxBoundPositions expects.
            multiply(s.Transforms[size_t(GfxTransform::World)],
                     s.Transforms[size_t(GfxTransform::View)], worldView);
            multiply(worldView, s.Transforms[size_t(GfxTransform::Projection)], clip);
        }
        held.Trace.Bounds =
            GfxBoundPositions(xyz.data(), held.VertexCount, 3, pretransformed, clip, vp, area);
    }
    // Without the depth test depth is not written either.
    held.UsesDepth =
        s.RenderStates[size_t(RS::ZEnable)] || s.RenderStates[size_t(RS::StencilEnable)];

    // The copies replace the buffers, so stream and index pointers are dropped before the
    // references are taken: the caller may refill or release those buffers before the replay.
    // DropHeld releases the references.
    held.State = m_State;
    for (GfxStreamSource& stream : held.State.Streams)
        stream = GfxStreamSource{};
    held.State.Indices = nullptr;
    ReferenceState(held.State, true);
    m_HeldBytes += held.Vertices.size() + held.Indices.size();
    m_Held.push_back(std::move(held));
    ++m_Counters.DrawCalls;
    m_Counters.Primitives += primitiveCount;
    return true;
}

// Returns as RecordDraw does. The rectangles are stored uncut, since the replay restores the
// viewport and scissor that limit them; only the box for the comparison is cut here.
bool CGfxDevice::RecordClear(uint32_t rectCount, const GfxRect* rects, uint32_t flags,
                             uint32_t color, float z, uint32_t stencil)
{
    if (m_RenderTarget != m_BackBuffer || m_DrawsDiscarded || m_Held.size() >= kMaxHeldDraws)
    {
        m_HeldTooMuch = m_HeldTooMuch || m_Held.size() >= kMaxHeldDraws;
        StopHolding();
        return false;
    }
    GfxRecordedDraw held;
    held.IsClear = true;
    held.Flags = flags;
    held.Color = color;
    held.Z = z;
    held.Stencil = stencil;
    const GfxViewport& vp = m_State.Viewport;
    GfxRect area = GfxRectIntersect(
        GfxRect{int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)},
        BackBufferRect());
    if (m_State.RenderStates[size_t(GfxRenderState::ScissorTestEnable)])
        area = GfxRectIntersect(area, m_State.Scissor);
    if (rects && rectCount)
    {
        held.Rects.assign(rects, rects + rectCount);
        GfxRect bounds;
        for (const GfxRect& r : held.Rects)
            bounds = GfxRectUnion(bounds, GfxRectIntersect(r, area));
        area = bounds;
    }
    // The clear reads no state but these.
    uint64_t h = GfxHashBytes(0xC1EA, &flags, sizeof(flags));
    h = HashValue(h, color);
    h = HashValue(h, z);
    h = HashValue(h, stencil);
    h = HashValue(h, area);
    h = GfxHashBytes(h, held.Rects.data(), held.Rects.size() * sizeof(GfxRect));
    held.Trace = GfxDrawTrace{h, area};
    // A clear reads the viewport and scissor only; it keeps no resource.
    held.State = m_State;
    for (GfxStreamSource& stream : held.State.Streams)
        stream = GfxStreamSource{};
    held.State.Indices = nullptr;
    // With these null, DropHeld finds nothing to release, which is why no reference is taken here,
    // and BeforeSurfaceWrite does not mistake old bindings for textures the clear needs.
    for (CGfxTexture*& texture : held.State.Textures)
        texture = nullptr;
    held.State.Declaration = nullptr;
    held.State.VertexShader = nullptr;
    m_Held.push_back(std::move(held));
    return true;
}

// Releases what RecordDraw referenced and draws nothing, so a caller that still needs the draws
// replays them first.
void CGfxDevice::DropHeld()
{
    for (GfxRecordedDraw& held : m_Held)
        ReferenceState(held.State, false);
    m_Held.clear();
    m_HeldBytes = 0;
}

// Gives up holding in mid-frame: what was held is drawn in full and then released, in that order,
// as DropHeld empties the list ReplayHeld walks.
void CGfxDevice::StopHolding()
{
    m_Recording = false;
    ReplayHeld(nullptr);
    DropHeld();
    // This frame leaves no traces to compare with: the next is drawn whole.
    m_PreviousValid = false;
    m_PreviousTraces.clear();
}

// Needs the finished frame's DrawCalls, so it must run before the counters are reset. If frame 1
// passes a limit, frame 2 is not held; with 600 draws in frame 2, frame 3 is not either, with 40
// it is. A frame stopped by its bytes but with few draws is thus tried again after one frame.
void CGfxDevice::StartHoldingNextFrame()
{
    // A frame with more draws than can be held is drawn as it comes, and
    // so is the next while it has as many: holding it would only copy and
    // replay what cannot be compared. Once a frame has few enough draws,
    // the next is held again (and drawn whole, as nothing before it was
    // held).
    const bool tooMany =
        m_HeldTooMuch || (m_SkippedTooMany && m_Counters.DrawCalls > kMaxHeldDraws);
    m_HeldTooMuch = false;
    m_SkippedTooMany = m_RedrawChanges && tooMany;
    m_Recording = m_RedrawChanges && !tooMany;
}

// Decides at the end of a frame how much of it to draw: nothing, the damaged box or everything.
// Drawing less than everything relies on the back buffer still holding the previous frame's
// picture, and on that frame having been held and cleared in the same way.
void CGfxDevice::FinishHeldFrame()
{
    m_Recording = false;
    const GfxRect whole = BackBufferRect();
    // Only a frame that starts from a clear of everything it tests draws the
    // same over any earlier picture.
    bool cleared = !m_Held.empty() && m_Held[0].IsClear && m_Held[0].Rects.empty() &&
                   (m_Held[0].Flags & kGfxClearTarget) &&
                   std::memcmp(&m_Held[0].Trace.Bounds, &whole, sizeof(whole)) == 0;
    // Depth or stencil left from an earlier frame could make equal draws come out differently.
    // Once a draw uses either, the first clear must include depth, and stencil too if the format
    // has it.
    if (cleared && m_DepthStencil)
    {
        bool usesDepth = false;
        for (const GfxRecordedDraw& held : m_Held)
            usesDepth = usesDepth || held.UsesDepth;
        const bool stencil = GfxDescribeFormat(m_DepthStencil->GetFormat()).Stencil;
        if (usesDepth && (!(m_Held[0].Flags & kGfxClearZBuffer) ||
                          (stencil && !(m_Held[0].Flags & kGfxClearStencil))))
            cleared = false;
    }
    std::vector<GfxDrawTrace> traces;
    traces.reserve(m_Held.size());
    for (const GfxRecordedDraw& held : m_Held)
        traces.push_back(held.Trace);
    // Read and reset in one step, so a write flagged after this is kept for the next frame.
    const bool foreign = m_ForeignWrite.exchange(false, std::memory_order_relaxed);
    m_LastRedrawn = whole;
    if (!cleared || !m_PreviousValid || foreign)
    {
        ReplayHeld(nullptr);
    }
    else
    {
        const GfxRect damage = GfxFrameDamage(m_PreviousTraces, traces);
        m_LastRedrawn = damage;
        // A full box needs no scissor. An empty one draws nothing, because the back buffer already
        // shows this picture.
        if (std::memcmp(&damage, &whole, sizeof(whole)) == 0)
            ReplayHeld(nullptr);
        else if (!GfxRectEmpty(damage))
            ReplayHeld(&damage);
    }
    DropHeld();
    // After a write from another thread the hashes may describe contents the draws did not see, so
    // the next frame cannot build on this one.
    m_PreviousValid = cleared && !foreign;
    m_PreviousTraces = std::move(traces);
}

// The state passed in must be a copy and not m_State itself, which these calls change while it is
// being read.
void CGfxDevice::ApplyHeldState(const GfxDeviceState& state)
{
    for (size_t i = 0; i < state.RenderStates.size(); ++i)
        SetRenderState(GfxRenderState(i), state.RenderStates[i]);
    for (uint32_t stage = 0; stage < kGfxMaxStages; ++stage)
    {
        for (size_t i = 0; i < size_t(GfxSamplerState::Count); ++i)
            SetSamplerState(stage, GfxSamplerState(i), state.SamplerStates[stage][i]);
        for (size_t i = 0; i < size_t(GfxStageState::Count); ++i)
            SetTextureStageState(stage, GfxStageState(i), state.StageStates[stage][i]);
        SetTexture(stage, state.Textures[stage]);
    }
    for (size_t i = 0; i < size_t(GfxTransform::Count); ++i)
        SetTransform(GfxTransform(i), state.Transforms[i]);
    SetMaterial(state.Material);
    // Lights on now but off or absent in the state are turned off first: with lights 0 to 3 on and
    // a state of two lit ones, 2 and 3 go off.
    for (uint32_t i = 0; i < m_State.LightEnabled.size(); ++i)
        if (m_State.LightEnabled[i] && !(i < state.LightEnabled.size() && state.LightEnabled[i]))
            LightEnable(i, false);
    for (uint32_t i = 0; i < state.Lights.size(); ++i)
    {
        SetLight(i, state.Lights[i]);
        if (state.LightEnabled[i])
            LightEnable(i, true);
    }
    SetViewport(state.Viewport);
    SetScissorRect(state.Scissor);
    SetSoftwareVertexProcessing(state.SoftwareProcessing);
    SetVertexDeclaration(state.Declaration);
    SetVertexShader(state.VertexShader);
    SetVertexShaderConstantF(0, state.Constants[0], kGfxMaxShaderConstants);
    m_State.CurrentPalette = state.CurrentPalette;
    // Held states have empty streams and indices, so this unbinds the buffers for them; for the
    // live state it puts the caller's back.
    for (uint32_t i = 0; i < kGfxMaxStreams; ++i)
        SetStreamSource(i, state.Streams[i].Buffer, state.Streams[i].Offset,
                        state.Streams[i].Stride);
    SetIndices(state.Indices);
}

// Draws the held list in order, inside the clip when one is given. The held states overwrite
// m_State on the way, so a copy is saved first, with references that keep its objects alive, and
// applied again at the end.
void CGfxDevice::ReplayHeld(const GfxRect* clip)
{
    if (m_Held.empty())
        return;
    m_Replaying = true;
    // The counters count what the caller asked for, once, when it asked;
    // the GL work of drawing it is counted now.
    const GfxFrameCounters asked = m_Counters;
    GfxDeviceState live = m_State;
    ReferenceState(live, true);
    for (const GfxRecordedDraw& held : m_Held)
    {
        ApplyHeldState(held.State);
        if (clip)
        {
            // The clip works through the scissor, cut with the draw's own where it had one: {0, 0,
            // 100, 100} within a clip of {50, 50, 200, 200} leaves {50, 50, 100, 100}. The next
            // ApplyHeldState undoes it.
            GfxRect scissor = *clip;
            if (held.State.RenderStates[size_t(GfxRenderState::ScissorTestEnable)])
                scissor = GfxRectIntersect(held.State.Scissor, *clip);
            if (GfxRectEmpty(scissor))
                continue;
            SetRenderState(GfxRenderState::ScissorTestEnable, 1);
            SetScissorRect(scissor);
        }
        if (held.IsClear)
        {
            Clear(uint32_t(held.Rects.size()), held.Rects.empty() ? nullptr : held.Rects.data(),
                  held.Flags, held.Color, held.Z, held.Stencil);
        }
        else if (!held.Indices.empty())
        {
            // The smallest index is 0 because RecordDraw counted the indices from the lowest one.
            DrawIndexedPrimitiveUP(held.Type, 0, held.VertexCount, held.PrimitiveCount,
                                   held.Indices.data(), held.IndexFormat, held.Vertices.data(),
                                   held.Stride);
        }
        else
        {
            DrawPrimitiveUP(held.Type, held.PrimitiveCount, held.Vertices.data(), held.Stride);
        }
    }
    ApplyHeldState(live);
    ReferenceState(live, false);
    // Figures for GL work are carried over and the rest go back to what they were. A new counter
    // of GL work has to join this list, or replays lose it.
    GfxFrameCounters counters = asked;
    counters.GlStateCalls = m_Counters.GlStateCalls;
    counters.ProgramBinds = m_Counters.ProgramBinds;
    counters.ProgramCacheMisses = m_Counters.ProgramCacheMisses;
    counters.ProgramBinaryLoads = m_Counters.ProgramBinaryLoads;
    counters.TextureBinds = m_Counters.TextureBinds;
    counters.TextureUploads = m_Counters.TextureUploads;
    counters.BufferUploads = m_Counters.BufferUploads;
    counters.UploadBytes = m_Counters.UploadBytes;
    m_Counters = counters;
    m_Replaying = false;
}

} // namespace platform
