#pragma once

#include "ui/Font.h"

#include <cstdint>

class CTextureFont;
class CTextureFontManager;

// A 2D font drawn from a texture font's glyphs as screen polygons through
// the render context; size is the drawn line height in pixels.
class C2DTextureFont : public CFont
{
public:
    C2DTextureFont(CTextureFontManager* manager, int32_t charSet, const char* face, float size,
                   uint32_t colour, bool bold, bool italic, bool shadow, int32_t shadowDx,
                   int32_t shadowDy, uint32_t shadowColour);
    ~C2DTextureFont() override;
    C2DTextureFont(const C2DTextureFont&) = delete;
    C2DTextureFont& operator=(const C2DTextureFont&) = delete;

    void DrawTextBlock(CFontTarget& target, const char* text, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t length) override;
    void DrawTextLine(CFontTarget& target, int32_t x, int32_t y, const char* text, int32_t clipLeft,
                      int32_t clipTop, int32_t clipRight, int32_t clipBottom,
                      int32_t length) override;
    int32_t GetLineHeight() override;
    int32_t GetTextHeight(const char* text) override;
    int32_t GetBreakIndex(const char* text, int32_t width) override;
    int32_t GetTextWidth(const char* text, int32_t count, bool keepTrailingBlanks) override;
    void RestoreDeviceObjects() override;

    CTextureFont* GetTextureFont() const { return m_pFont; }
    float GetSize() const { return m_Size; }

private:
    // Draws quads (4 vertices each, line units) at (x, y): the shadow first
    // when it is on, then the text.
    void DrawQuads(CFontTarget& target, const struct CQuadVertex* quads, int32_t count, float x,
                   float y, uint32_t alphaMask);

    CTextureFont* m_pFont = nullptr;
    uint32_t m_Colour = 0xFFFFFFFFu;
    bool m_bShadow = false;
    int32_t m_ShadowDx = 0;
    int32_t m_ShadowDy = 0;
    uint32_t m_ShadowColour = 0;
    float m_Size = 11.0f;
};
