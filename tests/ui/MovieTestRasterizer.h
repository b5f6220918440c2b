/*
 * Stands in for the graphics device by keeping textures and the back buffer in ordinary memory.
 * Creating a texture walks the requested formats, allocates a block for the first accepted one and
 * links its entry to the bitmap; from then on the lock, unlock, state and release calls find that
 * block through the bitmap pointer. Locking hands out the raw pixels, so a test can read back what
 * was written. Drawing does nothing, and the create and release counters record the traffic.
 */
#pragma once

#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxTypes.h"
#include "render/CustomTextureEntry.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace testing_support
{

// A rasterizer without a device for the movie's tests: custom textures are
// blocks of memory in the format the test lets it make, the back buffer a
// 0xFFRRGGBB block of 64 x 48.
class CMovieTestRasterizer : public CRasterizerInterface
{
public:
    struct Texture
    {
        // Held by pointer because the bitmap keeps this address: when m_Textures grows, the entry
        // itself does not move.
        std::unique_ptr<CCustomTextureEntry> entry;
        std::vector<uint8_t> pixels;
        uint32_t pitch = 0;
        uint32_t bytesPerPixel = 0;
        bool locked = false;
    };

    // Formats the device makes (all when empty); sides must be powers of
    // two when m_bPow2Only.
    std::vector<platform::GfxFormat> m_Accepted;
    bool m_bPow2Only = false;
    // Nothing is removed from this list, so an index returned by CreateCustomTextureWithFormats
    // stays good.
    std::vector<std::unique_ptr<Texture>> m_Textures;
    // Counts successful creations only; a refused size or format leaves it alone.
    int m_Creates = 0;
    int m_Releases = 0;
    CLockedSurfaceInfo m_Back;
    std::vector<uint32_t> m_BackPixels;

    CMovieTestRasterizer()
    {
        m_Back.m_Width = 64;
        m_Back.m_Height = 48;
        m_Back.m_BytesPerPixel = 4;
        m_Back.m_Format = uint32_t(platform::GfxFormat::X8R8G8B8);
        m_BackPixels.assign(64 * 48, 0xFF000000u);
    }

    static uint32_t BytesPerPixel(platform::GfxFormat format)
    {
        switch (format)
        {
        case platform::GfxFormat::R8G8B8:
            return 3;
        case platform::GfxFormat::A8R8G8B8:
        case platform::GfxFormat::X8R8G8B8:
            return 4;
        default:
            return 2;
        }
    }

    // The null check on the bitmap keeps a null argument from matching an entry that has no
    // bitmap.
    Texture* Find(const CTextureBitmap* bitmap)
    {
        for (auto& texture : m_Textures)
            if (texture->entry->m_pBitmap == bitmap && bitmap)
                return texture.get();
        return nullptr;
    }
    // The texture of a material, or null.
    Texture* Of(CMaterial* material)
    {
        return material ? Find(material->GetTextureBitmap()) : nullptr;
    }

    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return &m_Back; }
    CLockedSurfaceInfo* LockBackBuffer() override
    {
        // Bits and pitch are set only between lock and unlock. Rows here are packed, 64 * 4 = 256
        // bytes, unlike those of the textures.
        m_Back.m_Bits = m_BackPixels.data();
        m_Back.m_Pitch = 64 * 4;
        return &m_Back;
    }
    void UnlockBackBuffer() override
    {
        m_Back.m_Bits = nullptr;
        m_Back.m_Pitch = 0;
    }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
    }

    int32_t CreateCustomTextureWithFormats(CTextureBitmap* bitmap, std::vector<uint32_t> formats,
                                           uint32_t width, uint32_t height, uint32_t, bool, bool,
                                           bool, bool, bool) override
    {
        // A power of two has a single bit set: 64 & 63 is 0, but 48 & 47 is 32. Zero is ruled out
        // separately.
        auto pow2 = [](uint32_t v) { return v && (v & (v - 1)) == 0; };
        if (m_bPow2Only && (!pow2(width) || !pow2(height)))
            return -1;
        // The caller's order is its preference: the first accepted format wins, and -1 comes back
        // when none is.
        for (uint32_t code : formats)
        {
            const auto format = platform::GfxFormat(code);
            if (!m_Accepted.empty() &&
                std::find(m_Accepted.begin(), m_Accepted.end(), format) == m_Accepted.end())
                continue;
            auto texture = std::make_unique<Texture>();
            texture->entry = std::make_unique<CCustomTextureEntry>();
            texture->entry->m_Format = format;
            texture->entry->m_Width = width;
            texture->entry->m_Height = height;
            texture->entry->m_pBitmap = bitmap;
            texture->bytesPerPixel = BytesPerPixel(format);
            // A 64-pixel row of a 2-byte format takes 136 bytes, so code that steps by width
            // instead of pitch lands on the wrong pixels.
            texture->pitch = width * texture->bytesPerPixel + 8; // rows padded, as devices do
            texture->pixels.assign(size_t(texture->pitch) * height, 0xEE);
            bitmap->SetTextureLink(texture->entry.get());
            m_Textures.push_back(std::move(texture));
            ++m_Creates;
            return int32_t(m_Textures.size() - 1);
        }
        return -1;
    }
    uint32_t GetTextureState(CTextureBitmap* bitmap) override
    {
        Texture* texture = Find(bitmap);
        // 2 means no texture, 1 a texture whose contents are not valid, 0 one that is ready.
        return !texture ? 2 : texture->entry->m_bContentsValid ? 0 : 1;
    }
    bool LockTextureSurface(CTextureBitmap* bitmap, int32_t, CLockedSurfaceInfo* info,
                            uint32_t) override
    {
        Texture* texture = Find(bitmap);
        // A second lock is refused until the first is undone, which exposes unbalanced lock calls.
        if (!texture || texture->locked || !info)
            return false;
        texture->locked = true;
        // The contents count as valid from the lock on, not from the unlock.
        texture->entry->m_bContentsValid = 1;
        info->m_Bits = texture->pixels.data();
        info->m_Width = texture->entry->m_Width;
        info->m_Height = texture->entry->m_Height;
        info->m_Pitch = texture->pitch;
        info->m_BytesPerPixel = texture->bytesPerPixel;
        info->m_Format = uint32_t(texture->entry->m_Format);
        return true;
    }
    bool UnlockTextureSurface(CTextureBitmap* bitmap, uint32_t) override
    {
        Texture* texture = Find(bitmap);
        if (!texture || !texture->locked)
            return false;
        texture->locked = false;
        return true;
    }
    void ReleaseMaterialTextures(CMaterial* material) override
    {
        Texture* texture = Of(material);
        if (!texture)
            return;
        // Only the entry is released; the pixel block stays in m_Textures for the test to inspect.
        texture->entry->Release();
        ++m_Releases;
    }

private:
    uint32_t m_Stats[6] = {};
};

} // namespace testing_support
