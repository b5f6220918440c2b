#pragma once

#include "platform/gfx/GfxTypes.h"
#include "render/DDTexture.h"

#include <cstdint>

namespace platform
{
class CGfxSurface;
class CGfxTexture;
} // namespace platform
class CBitmapBase;
class CTextureBitmap;
class CD3DRasterizer;
struct CLockedSurfaceInfo;

// A texture with a device texture of its own: a render target, a cube map, or
// a bitmap that needs its own format. Addressed by its index in the texture
// cache; keeps its description so that the device texture can be made again
// after the device was reset.
class CCustomTextureEntry : public CCachedTextureBase
{
public:
    CCustomTextureEntry() = default;
    ~CCustomTextureEntry() override;

    // Unlinks the bitmap (both ways) and gives up the device texture; the
    // entry keeps its place until a new entry takes it.
    void Release() override;
    // The device texture; uploads the bitmap's pixels when they are newer.
    platform::CGfxTexture* GetTexture(CFixedTextureCache* cache) override;
    // Gives up the device texture and the palette slot only (the
    // description and bitmap stay); an open lock is closed first.
    void ReleaseDeviceTexture();
    // The texel at (u, v) of a level of a 2D texture; opaque white for a
    // cube, a volume or an entry without a device texture.
    CColor GetColor(float u, float v, int level) override;

    // Locks level 0 (of cube face `face`) for the CPU and describes it in
    // info. False when the entry is not lockable, info is null, a lock is
    // already open or the surface cannot be had. The contents count as valid
    // from then on.
    bool LockSurface(int32_t face, CLockedSurfaceInfo* info, uint32_t flags);
    // Closes the open lock (nothing without one).
    void UnlockSurface();

    CBitmapBase* m_pBitmap = nullptr;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Depth = 1;
    platform::GfxFormat m_Format = platform::GfxFormat::A8R8G8B8;
    uint8_t m_bContentsValid = 0;
    uint8_t m_bRenderTarget = 0;
    uint8_t m_bLockable = 0;
    uint8_t m_bMipMapped = 0;
    uint8_t m_bCube = 0;
    uint8_t m_bManaged = 0;
    CD3DRasterizer* m_pRasterizer = nullptr;
    uint8_t m_bReleased = 0;
    platform::CGfxTexture* m_pTexture = nullptr; // one reference
    int32_t m_Index = -1;
    // The rasterizer's palette slot of a palettised bitmap, -1 when none.
    int32_t m_PaletteSlot = -1;
    // A system-memory twin that a lockable texture is written through when
    // the device gives it no dynamic texture; copied up at every unlock.
    platform::CGfxTexture* m_pProxy = nullptr;         // one reference
    platform::CGfxSurface* m_pLockedSurface = nullptr; // one reference while locked

private:
    // The bitmap as a 2D bitmap, null when it is of another kind. Worked out
    // once per bitmap: a bitmap's kind holds while it lives, and a linked
    // bitmap releases this entry (which forgets the answer) before it goes.
    CTextureBitmap* AsTextureBitmap();
    // The six faces of a cube map, every level.
    void UploadCubeFaces();
    // Every level of a 2D bitmap, through its palette when it has one.
    void UploadBitmap(CTextureBitmap& bitmap);
    // Gives the palette slot back to the rasterizer's store.
    void ReleasePaletteSlot();

    // The bitmap AsTextureBitmap last looked at, and its answer.
    CBitmapBase* m_pKindOf = nullptr;
    CTextureBitmap* m_pAsTextureBitmap = nullptr;
};
