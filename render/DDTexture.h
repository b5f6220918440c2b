#pragma once

#include "core/math/Color.h"

namespace platform
{
class CGfxTexture;
}
class CFixedTextureCache;

class CCachedTextureBase;

// The rasterizer's texture record of a bitmap: what a bitmap's texture link
// points to once the bitmap is on the graphics device.
class CDDTexture
{
public:
    CDDTexture() = default;
    virtual ~CDDTexture() = default;
    CDDTexture(const CDDTexture&) = delete;
    CDDTexture& operator=(const CDDTexture&) = delete;

    // The texel at (u, v) of a mip level; opaque white when it cannot be read.
    virtual CColor GetColor(float u, float v, int level);
    virtual void SetScale(float /*scale*/) {}
    // The on-screen size in texels the bitmap is drawn at this frame.
    virtual void RequestSize(float /*texels*/) {}
    virtual float GetDesiredSize() { return 0.0f; }
    // Gives up the device texture and unlinks the bitmap.
    virtual void Release() {}
    // The record as one the device draws with, null when it is not one (a
    // check made for every draw, cheaper than a dynamic_cast).
    virtual CCachedTextureBase* AsCachedTexture() { return nullptr; }
};

// A texture record the device draws with.
class CCachedTextureBase : public CDDTexture
{
public:
    // The device texture, uploaded from the bitmap when its pixels are newer.
    virtual platform::CGfxTexture* GetTexture(CFixedTextureCache* cache) = 0;
    CCachedTextureBase* AsCachedTexture() final { return this; }
};
