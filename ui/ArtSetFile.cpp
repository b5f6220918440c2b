/*
 * Turns a loaded art set into sprite animations and, when textures are wanted, into square chunk
 * textures cut from its bitmaps. Both load calls end in AfterLoad, which drops what an earlier
 * load left and runs UpdateTextures; that builds the chunk materials and asks the current
 * rasterizer for their device textures. Chunk lists share their index with the bitmaps, so a
 * result of FindBitmapIndex goes straight to GetChunks. Without a rasterizer the materials are
 * still built, and a later UpdateTextures tries again to give them device textures.
 */
#include "ui/ArtSetFile.h"

#include "assets/bitmap/OMBitmap.h"
#include "core/Profiler.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/ArtSetAnimation.h"

#include <algorithm>
#include <vector>

namespace
{

// Shared by all art sets; each file keeps its own copy, brought up to date in PrepareForSurface.
int32_t g_ArtPixelLayout = 15;

// Profiler category of the 2D UI's texture work.
constexpr uint32_t kArtSetProfileCategory = 8;
// A8R8G8B8.
constexpr uint32_t kChunkTextureFormat = 21;

CRasterizerInterface* CurrentArtRasterizer()
{
    // Looked up at each use and null while no render context is current, so callers must test the
    // result.
    CRenderContext* context = GetCurrentRenderContext();
    return context ? context->GetRasterizer() : nullptr;
}

// The chunk side: the smaller dimension, at least 32, raised to a power of
// two.
int32_t ChunkSide(int32_t w, int32_t h)
{
    int32_t s = std::min(w, h);
    if (s <= 32)
        return 32;
    // A 100 x 40 bitmap has s = 40, which becomes 64; 200 x 100 becomes 128, which BuildTextures
    // then cuts down to 64. The upper bound keeps the shift from overflowing.
    int32_t power = 32;
    while (power < s && power < (1 << 24))
        power <<= 1;
    return power;
}

} // namespace

int32_t GetArtPixelLayout()
{
    return g_ArtPixelLayout;
}

void SetArtPixelLayout(int32_t layout)
{
    g_ArtPixelLayout = layout;
}

CArtSetFile::CArtSetFile() = default;

CArtSetFile::~CArtSetFile()
{
    // Close frees only the chunk textures. The animations go next, before the data is cleared,
    // because they hold pointers into its bytes.
    Close();
    for (CArtSetAnimation* animation : m_Animations)
        delete animation;
    m_Animations.clear();
    m_Data.Clear();
}

bool CArtSetFile::Load(const char* path, bool inTextures)
{
    // Must be set before AfterLoad, because UpdateTextures reads the member and the passed
    // argument is ignored.
    m_bInTextures = inTextures;
    return AfterLoad(m_Data.Load(path), inTextures);
}

bool CArtSetFile::LoadFromMemory(const uint8_t* bytes, size_t size, bool inTextures)
{
    m_bInTextures = inTextures;
    return AfterLoad(m_Data.LoadFromMemory(bytes, size), inTextures);
}

bool CArtSetFile::AfterLoad(bool loaded, bool /*inTextures*/)
{
    // Chunks and animations of an earlier load point into bytes that are
    // gone.
    ClearTextures();
    for (CArtSetAnimation* animation : m_Animations)
        delete animation;
    m_Animations.clear();
    // A failed load has already lost the old chunks and animations, so pointers from CreateSprite
    // end with the next load whether it succeeds or not.
    if (!loaded)
        return false;
    UpdateTextures();
    return true;
}

CArtSetAnimation* CArtSetFile::CreateSprite(const char* name)
{
    const uint8_t* sprite = m_Data.FindSprite(name);
    if (!sprite)
        return nullptr;
    // Each call makes a new animation, even for a name used before. The file deletes it, so the
    // caller must not.
    auto* animation = new CArtSetAnimation(sprite, m_Data.GetData(), this);
    m_Animations.push_back(animation);
    return animation;
}

void CArtSetFile::UpdateTextures()
{
    if (!m_bInTextures || !m_Data.IsLoaded())
        return;
    if (m_ChunkLists.empty())
    {
        CProfileSection hardware("UIHardwareTextures", kArtSetProfileCategory);
        {
            CProfileSection create("UICreateTextures", kArtSetProfileCategory);
            BuildTextures();
        }
        CProfileSection assign("UIAssignDevice", kArtSetProfileCategory);
        AssignDevice();
        return;
    }
    // The first chunk of bitmap 0 speaks for the whole set: if it has no device texture, or bitmap
    // 0 has no chunks, all chunks are assigned again.
    const std::vector<OMBitmapChunk>& first = m_ChunkLists.front();
    if (first.empty() || !first.front().material || !first.front().material->GetDeviceTexture())
        AssignDevice();
}

void CArtSetFile::BuildTextures()
{
    ClearTextures();
    const int32_t count = m_Data.GetBitmapCount();
    // Bitmaps that fail below keep an empty list, so that list index and bitmap index stay equal.
    m_ChunkLists.assign(size_t(std::max(count, 0)), {});
    CRasterizerInterface* rasterizer = CurrentArtRasterizer();
    const CLockedSurfaceInfo* surface = rasterizer ? rasterizer->GetLockedSurfaceInfo() : nullptr;
    const bool swapRedBlue = surface && surface->m_RedMask == 0xFF;
    for (int32_t b = 0; b < count; ++b)
    {
        size_t size = 0;
        const uint8_t* image = m_Data.GetBitmapImage(b, &size);
        CBitmapHandle bitmap = image ? CreateBitmapFromImageData(image, size) : CBitmapHandle();
        if (!bitmap)
        {
            DebugPrintf("Invalid Bitmap In Artset.\n");
            continue;
        }
        OMRect bounds;
        bitmap->GetBounds(&bounds);
        // Bounds are inclusive: x0 = 0 and x1 = 99 make a width of 100.
        const int32_t w = bounds.x1 - bounds.x0 + 1;
        const int32_t h = bounds.y1 - bounds.y0 + 1;
        if (w <= 0 || h <= 0)
            continue;
        if (swapRedBlue)
            bitmap->SwapPaletteRedBlue();

        int32_t s = ChunkSide(w, h);
        // Chunks along the longer side, rounded up: 100 x 40 has s = 64 and n = (100 + 63) / 64 =
        // 2. One chunk covers the shorter side, as s is at least that long.
        const int32_t n = (std::max(w, h) + s - 1) / s;
        int32_t columns = 1;
        int32_t rows = 1;
        // Larger bitmaps get a grid of 64-pixel chunks in both directions: 200 x 100 gives (199 >>
        // 6) + 1 = 4 columns and (99 >> 6) + 1 = 2 rows.
        if (s > 64)
        {
            s = 64;
            columns = ((bounds.x1 - bounds.x0) >> 6) + 1;
            rows = ((h - 1) >> 6) + 1;
        }
        else if (w < h)
            rows = n;
        else
            columns = n;

        std::vector<OMBitmapChunk>& chunks = m_ChunkLists[size_t(b)];
        chunks.reserve(size_t(columns) * size_t(rows));
        std::vector<uint32_t> pixels;
        for (int32_t c = 0; c < columns; ++c)
            for (int32_t r = 0; r < rows; ++r)
            {
                // Cleared for each chunk, so pixels the blit leaves unwritten have zero alpha
                // instead of showing the previous chunk.
                pixels.assign(size_t(s) * size_t(s), 0);
                const int32_t x = bounds.x0 + c * s;
                const int32_t y = bounds.y0 + r * s;
                const OMRect src{x, y, x + s - 1, y + s - 1};
                const OMRect dst{0, 0, s - 1, s - 1};
                bitmap->BltToBuffer(pixels.data(), src, dst, s, s, 4 * s, 32, true);
                auto* material = new CMaterial();
                material->InitFromPixels(pixels.data(), 4, uint32_t(s), uint32_t(s), 0xFF0000u,
                                         0xFF00u, 0xFFu, 0xFF000000u, 256, "OMBitmapChunk");
                // Clamping keeps filtering at a chunk's border from blending in texels of the
                // opposite edge.
                material->m_MaterialFlags |= CMaterial::kClampU | CMaterial::kClampV;
                material->UpdateDerivedFlags();
                material->SetBlendState(512, 1, 0, true);
                chunks.push_back({material, x, y});
            }
    }
}

void CArtSetFile::AssignDevice()
{
    CRasterizerInterface* rasterizer = CurrentArtRasterizer();
    if (!rasterizer)
        return;
    for (std::vector<OMBitmapChunk>& chunks : m_ChunkLists)
        for (OMBitmapChunk& chunk : chunks)
        {
            CTextureBitmap* texture = chunk.material ? chunk.material->GetTextureBitmap() : nullptr;
            if (texture)
                rasterizer->CreateCustomTexture(texture, kChunkTextureFormat, texture->GetWidth(),
                                                texture->GetHeight(), 1, false, false, false, false,
                                                true);
        }
}

void CArtSetFile::ClearTextures()
{
    for (std::vector<OMBitmapChunk>& chunks : m_ChunkLists)
        for (OMBitmapChunk& chunk : chunks)
            delete chunk.material;
    // The empty list is also what makes the next UpdateTextures build again, which Reload relies
    // on.
    m_ChunkLists.clear();
}

void CArtSetFile::Reload()
{
    ClearTextures();
    UpdateTextures();
}

int32_t CArtSetFile::FindBitmapIndex(int32_t key) const
{
    // A negative result becomes 0, so callers can't tell a miss from a match on bitmap 0.
    return std::max(m_Data.FindBitmapIndex(key), 0);
}

const std::vector<OMBitmapChunk>& CArtSetFile::GetChunks(int32_t index) const
{
    // Static, so the returned reference stays valid after the call.
    static const std::vector<OMBitmapChunk> kNoChunks;
    if (index < 0 || size_t(index) >= m_ChunkLists.size())
        return kNoChunks;
    return m_ChunkLists[size_t(index)];
}

void CArtSetFile::PrepareForSurface()
{
    if (m_ArtPixelLayout != g_ArtPixelLayout)
        m_ArtPixelLayout = g_ArtPixelLayout;
}

void CArtSetFile::Close()
{
    // Data and animations stay, so UpdateTextures can build the chunks again afterwards.
    ClearTextures();
}
