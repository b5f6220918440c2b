#pragma once

#include <cstdint>

class CDDTexture;
class CTextureBitmap;

// A named surface description: one texture bitmap, a blend state and the
// flag words the renderer reads when it sets up a draw.
class CMaterial
{
public:
    // Material flags.
    static constexpr uint32_t kBlendGroupMask = 0x300001; // frame-buffer blend group
    static constexpr uint32_t kUnlit = 0x200;
    static constexpr uint32_t kTwoSided = 0x800;
    static constexpr uint32_t kClampU = 0x10000;
    static constexpr uint32_t kClampV = 0x20000;
    static constexpr uint32_t kMirrorU = 0x40000;
    static constexpr uint32_t kMirrorV = 0x80000;
    // Render flags.
    static constexpr uint32_t kAlphaRefMask = 0xFF;
    static constexpr uint32_t kBlendModeMask = 0x700;
    static constexpr uint32_t kTextureHasAlpha = 0x100000;
    static constexpr uint32_t kAlphaBlended = 0x200000;
    static constexpr uint32_t kBlendMode300 = 0x400000;
    static constexpr uint32_t kOpaque = 0x800000;
    static constexpr uint32_t kConstantOpacity = 0x1000000;
    static constexpr uint32_t kForceOpaque = 0x2000000;

    CMaterial();
    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Drops the bitmap (one reference) and unlinks it from this material.
    void ReleaseTextures();

    // Replaces the bitmap with one made from a block of pixels (see
    // CTextureBitmap::InitFromPixels); a null name gives "NoName".
    void InitFromPixels(const void* pixels, uint32_t bytesPerPixel, uint32_t width, uint32_t height,
                        uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask,
                        uint32_t requestFlags, const char* name);

    // Blend mode (0x100-0x700), alpha reference, blend parameter, two-sided.
    void SetBlendState(uint32_t mode, uint32_t alphaRef, uint32_t blendParameter, bool twoSided);
    void SetOpacity(float value);
    // Recomputes the render flags that follow from the bitmap and the mode.
    void UpdateDerivedFlags();

    CTextureBitmap* GetTextureBitmap() const { return m_pTextureBitmap; }
    // The rasterizer's record of the bitmap, or null.
    CDDTexture* GetDeviceTexture() const;
    const char* GetName() const { return m_Name; }
    uint32_t GetBlendMode() const { return m_RenderFlags & kBlendModeMask; }
    bool IsBlendGroupTranslucent() const
    {
        return (m_MaterialFlags & 0x300000u) != 0 && (m_MaterialFlags & 0x1u) == 0;
    }

    uint16_t m_FormatVersion = 4104;
    char m_Name[68] = {};
    uint32_t m_MaterialFlags = 64;
    uint32_t m_RenderFlags = 0;
    uint32_t m_Word4104 = 0;
    float m_Bias = 0.0f;
    uint32_t m_BlendParameter = 0;
    float m_Opacity = 0.0f;
    uint32_t m_ExtraWord = 0;

private:
    CTextureBitmap* m_pTextureBitmap = nullptr; // one reference held
};
