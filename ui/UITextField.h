#pragma once

#include "ui/UIElement.h"

#include <cstdint>
#include <string>
#include <vector>

class CFont;

// The 2D UI's text area: a bounded list of lines, wrapped at the field's
// width, revealed at a number of characters per second, scrolled smoothly
// or by whole lines, with old lines pushed out on a timer, drawn with a 2D
// font. Line numbers are absolute: the first kept line's number only grows.
class CUITextField : public CUIElement
{
public:
    // The state of a field whose text was confirmed.
    static constexpr int32_t kStateConfirmed = 9;

    CUITextField(int32_t commandId, CFont* font, int32_t left, int32_t top, int32_t right,
                 int32_t bottom);
    ~CUITextField() override;

    void SetNumLines(int32_t count);
    void Clear();
    void AddText(const char* text);
    // The text replaces the field's lines and is revealed again from its
    // start.
    void SetText(const char* text);
    // i-th kept line (0 = oldest); null past the end.
    const char* GetLineText(int32_t index) const;
    void SetRevealRate(float charactersPerSecond);
    void SetScrollSpeed(float pixelsPerSecond) { m_ScrollSpeed = pixelsPerSecond; }
    // The reveal rate (and its reciprocal) and the scroll speed.
    void SetFloatOptionA(float value) { SetRevealRate(value); }
    void SetFloatOptionB(float value) { SetScrollSpeed(value); }

    void Render(const CBitmapSurfaceDesc& target, int32_t dx, int32_t dy) override;
    void Tick(float ms) override;
    void HandleInput(CInputEvent& event) override;
    void PointerInput(int32_t x, int32_t y, bool pressed) override;

    int32_t GetLineCount() const { return int32_t(m_Lines.size()); }
    int32_t GetFirstLineNumber() const { return m_FirstLineNumber; }
    int32_t GetLineCapacity() const { return m_LineCapacity; }
    int32_t GetLineHeight() const { return m_LineHeight; }
    float GetScroll() const { return m_Scroll; }
    int32_t GetRevealLine() const { return m_RevealLine; }
    int32_t GetRevealedCharacters() const { return m_RevealedCharacters; }
    float GetRevealAccumulator() const { return m_RevealAccumulator; }

    // Set directly by the owner.
    int32_t m_Justification = 0; // 0 left, 1 centred, 2 right
    bool m_bSmoothScroll = true;
    float m_PushOutInterval = 0.0f; // seconds; 0: off

private:
    void ClampScroll();
    bool AllShown() const { return m_RevealLine == m_FirstLineNumber + GetLineCount(); }

    CFont* m_pFont;
    int32_t m_LineHeight = 1;
    int32_t m_Left, m_Top, m_Right, m_Bottom;
    std::vector<std::string> m_Lines;
    int32_t m_FirstLineNumber = 0;
    int32_t m_LineCapacity = 1;
    float m_Scroll = 0.0f;
    float m_ScrollSpeed = 0.0f;
    float m_PushOutTimer = 0.0f;
    float m_RevealRate = -1.0f;
    float m_RevealInterval = 0.0f;
    int32_t m_RevealLine = 0;
    int32_t m_RevealedCharacters = 0;
    float m_RevealAccumulator = 0.0f;
};
