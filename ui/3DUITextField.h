#pragma once

#include "core/math/Box.h"
#include "core/math/HitRecord.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "ui/3DUIElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextLine;
class CXFormNode;

// Index of the first '\n' of the text, or -1 (also for null).
int32_t FindNewline(const char* text);
// Red, green and blue of a packed colour (0xAARRGGBB), each 0..1.
CVector3 ColorToVector3(uint32_t packed);
// The packed colour with its alpha byte set to alpha x 255 (truncated and
// clamped to 0..255).
uint32_t ColorSetAlpha(uint32_t packed, float alpha);

// The element of a UI mesh that shows text: the lines of a label, a score or
// an entry box, in the rectangle of its node's box attach point. Text runs
// along +y of the box from its minimum y, lines stack down -z from its
// maximum z, and glyphs lie at its maximum x. Each line is drawn by its own
// CTextLine, copied from a template built from the node's properties. An
// editable field takes typed keys with a blinking caret while selected
// (state 5).
class C3DUITextField : public C3DUIElement
{
public:
    // State set by Enter in an editable field whose line limit is 0: the
    // entry is finished.
    static constexpr int32_t kEntryDoneState = 9;

    C3DUITextField();
    ~C3DUITextField() override;

    const char* GetTypeName() const override { return "Text Field"; }
    // Reads font, colours, shadow, justification, line limits and behaviour,
    // and binds the field to its box attach point (attachIndex). Any other
    // attach point leaves the field without template: it lays out and draws
    // nothing.
    void ParseProperties(const char* text, int32_t attachIndex) override;
    bool IsSelected() const override { return m_State == UIState::kSelected; }
    bool IsPointOverYou(int32_t x, int32_t y) override;
    // Draws the lines, the caret and (debug switch on, selected) the box.
    void RenderSelectionBox(CRenderContext& context) override;
    void SetState(int32_t state) override;
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;

    // --- Text and layout
    // One empty line; line objects from keep on are deleted, the others
    // blanked; keep becomes the line limit.
    void ClearText(uint32_t keep);
    // Appends to the last line and breaks it at newlines (or, with wrap, at
    // the box width); the last line becomes current with the caret at its
    // end. Null does nothing.
    void AppendText(const char* text, bool relayout);
    // Starts a new line unless the last is empty, then appends.
    void AddLine(const char* text);
    // Replaces line n with the number: optional "$", the integer part, and
    // with decimals > 0 a point and up to 9 digits (a negative value gets
    // one '-' in front). A line beyond the text does nothing.
    void SetNumber(float value, int32_t decimals, bool dollarSign, uint32_t line);
    // Ignored for a line without object yet.
    void SetLineColor(uint32_t line, uint32_t packed);
    void SetHighlightedLine(uint32_t line);
    // The highlight UpdateLineColors applies: on or off, its colour and its
    // weight.
    void SetHighlightStyle(bool enabled, const CVector3& colour, float weight)
    {
        m_bHighlightEnabled = enabled;
        m_HighlightColor = colour;
        m_HighlightAlpha = weight;
    }
    bool IsHighlightEnabled() const { return m_bHighlightEnabled; }
    const CVector3& GetHighlightColor() const { return m_HighlightColor; }
    void UpdateLineColors(bool force);
    void SetScrollOffset(float lines);
    void SetHorizontalScroll(float fraction);
    // 0 left, 1 centred, 2 right.
    void SetAlignment(int32_t justification);
    // 0 top, 1 centred, 2 bottom.
    void SetVerticalAlignment(int32_t justification);
    void SetVisibleLines(uint32_t count);
    // -1: the template and every line object.
    void SetWidthScale(float factor, int32_t line);
    void RefreshLayout(bool force);
    void PlayTextAnimation(const char* name, float startTime, float blendTime, float speed);
    void PlayAnimationOnLines(const CAnimationSequence* sequence, float startTime, float blendTime,
                              float speed);
    void DeleteBeforeCaret();
    // Drops the oldest lines past the limit (a growable field raises the
    // limit instead). At least one line stays, whatever the limit.
    void TrimToMaxLines();
    void SetCaretPosition(uint32_t position);

    // --- Queries
    uint32_t GetLineCount() const { return uint32_t(m_Lines.size()); }
    // n must be below the line count.
    const std::string& GetLineText(uint32_t line) const { return m_Lines[line]; }
    uint32_t GetLineLength(uint32_t line) const { return uint32_t(m_Lines[line].size()); }
    const char* GetHighlightedLineText() const;
    uint32_t GetHighlightedLineLength() const;
    // The colour set for the line, else the template's with alpha 255.
    uint32_t GetLineColor(uint32_t line) const;
    uint32_t GetCurrentLine() const { return m_CurrentLine; }
    uint32_t GetCaretPosition() const { return m_CaretPosition; }
    uint32_t GetMaxLines() const { return m_MaxLines; }
    uint32_t GetVisibleLines() const { return m_VisibleLines; }
    float GetScrollOffset() const { return m_ScrollOffset; }
    bool IsCaretVisible() const { return m_bCaretVisible; }
    const CBox& GetBox() const { return m_Box; }
    int32_t GetJustification() const { return m_Justification; }
    int32_t GetVerticalJustification() const { return m_VertJustification; }
    bool IsAutoFit() const { return m_bAutoFit; }
    const CHitRecord& GetPickHit() const { return m_PickHit; }
    // Null before the node was read, and for a field without box.
    CTextLine* GetTemplate() const { return m_pTemplate.get(); }
    // Null when line n has no object (yet).
    CTextLine* GetLineObject(uint32_t line) const;

    // --- Settings the screens write directly
    void SetWrap(bool wrap) { m_bWrap = wrap; }
    void SetKeepCase(bool keep) { m_bKeepCase = keep; }
    void SetNumericOnly(bool on) { m_bNumericOnly = on; }
    void SetGrowable(bool growable) { m_bGrowable = growable; }

private:
    float BoxWidth() const { return m_Box.max.y - m_Box.min.y; }
    float BoxHeight() const { return m_Box.max.z - m_Box.min.z; }
    // The line's object, or the template when it has none.
    const CTextLine* MeasureLine(uint32_t line) const;
    CTextLine* EnsureLineObject(uint32_t line);
    void LayoutLine(uint32_t line, bool force);
    float GetLineXOffset(uint32_t line) const;
    float GetLineTop(uint32_t line) const;
    float MeasureWidestLine() const;
    // The first break of line n, 0 for none; sets its width scale when
    // fitting.
    int32_t FindBreak(uint32_t line);
    void FitLineWidth(uint32_t line, int32_t end);
    void ColorLine(uint32_t line, bool highlighted);
    void PlaceCaretAtHit();
    void InsertCharacter(int32_t character);
    void RenderCaret(CRenderContext& context);
    // The node's world transform after the local one; false without node.
    bool GetBoxWorldXForm(CXForm& out);

    CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    CXForm m_LocalXForm;
    int32_t m_AttachIndex = -1;
    CHitRecord m_PickHit;
    CVector3 m_HighlightColor = {1.0f, 1.0f, 1.0f};
    float m_HighlightAlpha = 1.0f;
    int32_t m_ShownHighlightLine = -1;
    bool m_bHighlightEnabled = false;
    bool m_bDynamicSort = false;
    bool m_bWrap = false;
    bool m_bKeepCase = true;
    bool m_bNumericOnly = false;
    bool m_bNoLeadingSpace = false;
    bool m_bAlphanumericOnly = false;
    bool m_bIdentifierOnly = false;
    bool m_bCaretVisible = true;
    bool m_bAutoFit = false;
    bool m_bGrowable = false;
    uint32_t m_MaxLines = 1;
    float m_ScrollOffset = 0.0f;
    float m_HorizontalScroll = 0.0f;
    int32_t m_Justification = 0;
    int32_t m_VertJustification = 0;
    std::vector<std::string> m_Lines;
    std::vector<uint32_t> m_LineColors;
    std::vector<std::unique_ptr<CTextLine>> m_LineObjects;
    std::unique_ptr<CTextLine> m_pTemplate;
    uint32_t m_VisibleLines = 1;
    uint32_t m_CurrentLine = 0;
    uint32_t m_CaretPosition = 0;
    float m_CaretTimer = 0.5f;
    float m_WidestLine = 0.0f;
    int32_t m_LaidOutJustification = 0;
};
