/*
 * Measures, wraps and draws text with the glyphs of a texture font obtained from the manager. The
 * font works in line units, where 1 is the height of a line, so pixel widths are divided by m_Size
 * on the way in and results are multiplied by it on the way out. Both drawing methods have the
 * font build quads and hand them to DrawQuads, which turns them into coloured screen polygons. The
 * font pointer may be null, and the methods that use it then draw nothing or return a plain
 * default.
 */
#include "ui/2DTextureFont.h"

#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/TextureFont.h"
#include "ui/TextureFontManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The texture font's break search in wrap mode: the start of the word that
// crosses the width, or just after a newline.
int WrapIndexAt(const CTextureFont& font, const char* text, float x)
{
    // x is in line units. Measuring and block drawing both break lines through this call, so the
    // same text and width break at the same place.
    return font.GetIndexAtX(text, x, true, true, true, false, true);
}

} // namespace

C2DTextureFont::C2DTextureFont(CTextureFontManager* manager, int32_t charSet, const char* face,
                               float size, uint32_t colour, bool bold, bool italic, bool shadow,
                               int32_t shadowDx, int32_t shadowDy, uint32_t shadowColour)
    : m_Colour(colour), m_bShadow(shadow), m_ShadowDx(shadowDx), m_ShadowDy(shadowDy),
      m_ShadowColour(shadowColour), m_Size(size)
{
    // The size is not part of the request; it is applied only when measuring and drawing. Without
    // a manager the pointer keeps its null initialiser.
    if (manager)
        m_pFont = manager->GetFont(charSet, face, bold, italic);
    // Paired with ReleaseHolder in the destructor; copying is deleted, so the two calls stay
    // balanced.
    if (m_pFont)
        m_pFont->AddHolder();
}

C2DTextureFont::~C2DTextureFont()
{
    if (m_pFont)
        m_pFont->ReleaseHolder();
}

// Truncates, so a size of 11.5 gives 11.
int32_t C2DTextureFont::GetLineHeight()
{
    return int32_t(m_Size);
}

int32_t C2DTextureFont::GetTextHeight(const char* /*text*/)
{
    return int32_t(m_Size);
}

// Gives the index of the last character before the break, or -1 when the search reaches the end of
// the text. For 11 characters with a break at 6 the result is 5. Without a font it is the full
// length, not -1.
int32_t C2DTextureFont::GetBreakIndex(const char* text, int32_t width)
{
    const int32_t length = text ? int32_t(std::strlen(text)) : 0;
    if (!m_pFont)
        return length;
    const int b = WrapIndexAt(*m_pFont, text, float(width) / m_Size);
    return b == length ? -1 : b - 1;
}

// Rounds up so that a box of the returned width is not narrower than the text: 3.3 line units at
// size 11 are 36.3 pixels, returned as 37.
int32_t C2DTextureFont::GetTextWidth(const char* text, int32_t count, bool keepTrailingBlanks)
{
    if (!m_pFont || !text)
        return 0;
    return int32_t(std::ceil(m_pFont->GetWidth(text, count, keepTrailingBlanks, false) * m_Size));
}

void C2DTextureFont::RestoreDeviceObjects()
{
    if (m_pFont)
        m_pFont->Finalise();
}

void C2DTextureFont::DrawQuads(CFontTarget& target, const CQuadVertex* quads, int32_t count,
                               float x, float y, uint32_t alphaMask)
{
    CRenderContext* context = target.context ? target.context : GetCurrentRenderContext();
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    // Leaves before anything is unlocked or begun, so there is nothing to undo on this path.
    if (!context || !m_pFont || count <= 0)
        return;
    // The renderer cannot draw into a locked back buffer.
    const bool relock = target.lock && target.lock->m_Bits && rasterizer;
    if (relock)
        rasterizer->UnlockBackBuffer();
    // Inside a frame the pass already open is used; otherwise one is begun here, and only that one
    // is ended below.
    const bool ownPass = !rasterizer || !rasterizer->IsInFrame();
    if (ownPass)
        context->BeginPass(nullptr, nullptr, true);
    CMaterial* material = m_pFont->GetMaterial(0);
    auto drawAll = [&](float atX, float atY, uint32_t colour)
    {
        for (int32_t q = 0; q < count; ++q)
        {
            CRenderContext::ScreenPolygonPoint points[4];
            for (int v = 0; v < 4; ++v)
            {
                const CQuadVertex& vertex = quads[q * 4 + v];
                // The glyph plane is y to the right and z up, while screen y grows downwards,
                // hence the subtraction. At size 20 and origin (100, 50), a vertex with y 0.5 and
                // z -1 lands on (109.5, 69.5).
                points[v] = {atX + vertex.y * m_Size - 0.5f,
                             atY - vertex.z * m_Size - 0.5f,
                             vertex.u0,
                             vertex.v0,
                             vertex.u1,
                             vertex.v1,
                             colour};
            }
            context->DrawScreenPolygon(points, material, 4, nullptr);
        }
    };
    // The offset is in pixels and does not scale with the size. The mask replaces the top byte of
    // both colours, so any alpha stored in them is ignored.
    if (m_bShadow)
        drawAll(x + float(m_ShadowDx), y + float(m_ShadowDy),
                (m_ShadowColour & 0xFFFFFFu) | alphaMask);
    drawAll(x, y, (m_Colour & 0xFFFFFFu) | alphaMask);
    if (ownPass)
        context->EndPass();
    if (relock)
    {
        // The new lock may differ from the old one or be null, so callers must read target again
        // after drawing. The description is reset first so that a failed lock leaves no old values
        // in it.
        target.lock = rasterizer->LockBackBuffer();
        target.surface = CBitmapSurfaceDesc();
        if (target.lock)
            target.lock->ToBitmapInfo(target.surface);
    }
}

void C2DTextureFont::DrawTextBlock(CFontTarget& target, const char* text, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t /*length*/)
{
    if (!m_pFont || !text || !*text || m_Size <= 0.0f)
        return;
    // The right edge is inclusive: 10 to 109 is 100 pixels, or 5 line units at size 20.
    const float width = float(right - left + 1) / m_Size;
    const CTextureFont::ClipRect clip{0.0f, 0.0f, width, float(top - bottom + 1) / m_Size};
    // Room for one quad per byte of the whole text; the buffer is reused for each line.
    std::vector<CQuadVertex> quads(std::strlen(text) * 4);
    float y = float(top);
    const char* at = text;
    while (*at)
    {
        const int b = WrapIndexAt(*m_pFont, at, width);
        // With no progress the loop would never end.
        if (b < 1)
            break;
        float lineWidth = 0.0f;
        const int built = m_pFont->BuildQuads(at, &lineWidth, &clip, b, quads.data(), nullptr);
        DrawQuads(target, quads.data(), built, float(left), y, 0xFF000000u);
        // Truncation keeps later lines on whole pixels: from 10 at size 14.5 they start at 24,
        // then 38.
        y = std::trunc(y + m_Size);
        if (y > float(bottom))
            break;
        // Never steps past the terminator, even if the break index lies beyond it.
        at += std::min<size_t>(size_t(b), std::strlen(at));
    }
}

void C2DTextureFont::DrawTextLine(CFontTarget& target, int32_t x, int32_t y, const char* text,
                                  int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                                  int32_t clipBottom, int32_t /*length*/)
{
    if (!m_pFont || !text || !*text || m_Size <= 0.0f)
        return;
    const float alpha = 1.0f;
    // Moves the clip rectangle to the text origin, in line units with up positive. At x 100 and
    // size 20, clip edges 80 and 300 become -1 and 10; at y 50, a clip top of 40 becomes 0.5.
    const CTextureFont::ClipRect clip{float(clipLeft - x) / m_Size, -float(clipTop - y) / m_Size,
                                      float(clipRight - x) / m_Size,
                                      -float(clipBottom - y) / m_Size};
    std::vector<CQuadVertex> quads(std::strlen(text) * 4);
    float lineWidth = 0.0f;
    const int built =
        m_pFont->BuildQuads(text, &lineWidth, &clip, int(std::strlen(text)), quads.data(), nullptr);
    const uint32_t alphaMask = uint32_t(std::min(int(alpha * 255.0f), 255)) << 24;
    DrawQuads(target, quads.data(), built, float(x), float(y), alphaMask);
}
