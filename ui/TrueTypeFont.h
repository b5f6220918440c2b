#pragma once

#include "ui/Font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class OMGenericDibImpl;
struct OMRect;
namespace platform
{
class CFontFace;
}

// A 2D font of a TrueType face: text is drawn white into a shared scratch
// bitmap at 2^shift times the size, reduced to coverage and blended in its
// colour (and first its shadow colour) into the 2D surface.
class CTrueTypeFont : public CFont
{
public:
    // Face names of this length or more make no font.
    static constexpr size_t kMaxFaceName = 31;

    CTrueTypeFont(int32_t charSet, const char* face, int32_t size, uint32_t colour, bool bold,
                  bool italic, bool shadow, int32_t shadowDx, int32_t shadowDy,
                  uint32_t shadowColour, int32_t scaleShift);
    ~CTrueTypeFont() override;

    bool Init(int32_t charSet, const char* face, int32_t size, uint32_t colour, bool bold,
              bool italic, bool shadow, int32_t shadowDx, int32_t shadowDy, uint32_t shadowColour,
              int32_t scaleShift);

    void DrawTextBlock(CFontTarget& target, const char* text, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t length) override;
    void DrawTextLine(CFontTarget& target, int32_t x, int32_t y, const char* text, int32_t clipLeft,
                      int32_t clipTop, int32_t clipRight, int32_t clipBottom,
                      int32_t length) override;
    int32_t GetLineHeight() override;
    int32_t GetTextHeight(const char* text) override;
    int32_t GetBreakIndex(const char* text, int32_t width) override;
    int32_t GetTextWidth(const char* text, int32_t count, bool keepTrailingBlanks) override;

    bool HasFace() const { return m_pFace != nullptr; }
    int32_t GetShadowDx() const { return m_ShadowDx; }
    int32_t GetShadowDy() const { return m_ShadowDy; }
    int32_t GetScaleShift() const { return m_ScaleShift; }
    // The shared scratch bitmap (null before the first TrueType font).
    static OMGenericDibImpl* GetScratchBitmap();

private:
    // Width of the first count characters at the scaled size, in scratch
    // pixels (advances and kerning).
    int64_t ScaledExtent(const char* text, int32_t count) const;
    // Draws count characters of each line of text with the top-left of the
    // clipped area at scratch (0, 0) and blends it into the target.
    void DrawLines(CFontTarget& target, int64_t x, int64_t y, const char* text, int32_t length,
                   const OMRect& clip, bool singleLine);

    std::unique_ptr<platform::CFontFace> m_pFace;
    uint32_t m_Colour = 0xFFFFFFFFu;
    bool m_bShadow = false;
    int32_t m_ShadowDx = 0;
    int32_t m_ShadowDy = 0;
    uint32_t m_ShadowColour = 0;
    int32_t m_ScaleShift = 0;
    // Per code at the scaled size: advance and A width (scratch pixels).
    float m_Advance[256] = {};
    float m_AWidth[256] = {};
    std::unordered_map<uint16_t, int32_t> m_Kerning;
    int32_t m_ScaledHeight = 0;
};
