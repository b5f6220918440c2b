/*
 * Keeps a list of text lines with a caret and draws them inside a box attach point of a mesh node.
 * Each string has a text line object at the same index, copied from a template that
 * ParseProperties builds; without the template there is no layout and no caret. Edits change the
 * strings first, then LayoutLine or RefreshLayout brings position, colour and shown text of the
 * objects into step. Picking stores where the ray met the box, and the caret is placed from that
 * hit. Code that adds or removes lines must keep strings, objects, current line and shown
 * highlight consistent.
 */
#include "ui/3DUITextField.h"

#include "core/DebugSwitches.h"
#include "core/InputEvent.h"
#include "core/math/Color.h"
#include "core/math/GenericIntersection.h"
#include "core/math/RayInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/XFormNode.h"
#include "render/RenderContext.h"
#include "ui/3DUIManager.h"
#include "ui/BaseUIContainer.h"
#include "ui/TextLine.h"
#include "ui/TextureFontManager.h"
#include "ui/UIPropertyText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

// Time between two flips, so a full on and off cycle lasts one second.
constexpr float kCaretBlinkTime = 0.5f;
// Face, edges and corners of the pick rectangle, taken as a parallelogram.
constexpr uint32_t kTextFieldPickMask = 511;
constexpr uint32_t kTextFieldDebugBoxColor = 0xFF00FF00u;
constexpr float kTextFieldDebugBoxScale = 1.05f;

// Virtual-key codes the field acts on.
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyPageUp = 33;
constexpr int32_t kKeyPageDown = 34;
constexpr int32_t kKeyEnd = 35;
constexpr int32_t kKeyHome = 36;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeyInsert = 45;
constexpr int32_t kKeyDelete = 46;
// The left button pressed, and the pointer moved while it is held.
constexpr int32_t kControlLeftButton = 1;
constexpr int32_t kControlLeftDrag = -4;

// The four numbers of a colour key as a vector (0..1) and an alpha.
void ReadTextFieldColor(const char* text, const char* key, CVector3& color, float& alpha)
{
    float values[4];
    GetPropertyFloats(text, key, values, 4, 255.0f);
    // The property counts from 0 to 255, so 128 becomes about 0.502.
    color = {values[0] / 255.0f, values[1] / 255.0f, values[2] / 255.0f};
    alpha = values[3] / 255.0f;
}

// An integer value, clamped to the range of int32_t; 0 for no number.
int32_t TextFieldInt(const std::string& value)
{
    // Parsing stops at the first character that is no digit, so "12abc" gives 12. The wider type
    // lets "99999999999" be clamped to 2147483647 rather than overflow.
    const long long parsed = std::strtoll(value.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(parsed, INT32_MIN, INT32_MAX));
}

bool TextFieldFlag(const char* text, const char* key)
{
    // Only whether the key is found counts; no value is asked for.
    return GetProperty(text, key, nullptr);
}

// Justification names: index 1 for the first, 2 for the second, else 0.
int32_t ReadTextFieldJustification(const char* text, const char* key, const char* one,
                                   const char* two)
{
    std::string value;
    // A missing key and an unknown word both give 0, the left or top placement; letter case does
    // not matter.
    if (!GetProperty(text, key, &value))
        return 0;
    if (strcasecmp(value.c_str(), one) == 0)
        return 1;
    if (strcasecmp(value.c_str(), two) == 0)
        return 2;
    return 0;
}
} // namespace

// Gives -1 for null as well as for no newline, so that FindBreak can add 1 and get 0 for no break.
int32_t FindNewline(const char* text)
{
    const char* found = text ? std::strchr(text, '\n') : nullptr;
    return found ? int32_t(found - text) : -1;
}

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
// 0xFFFF8000 gives about (1, 0.502, 0).
CVector3 ColorToVector3(uint32_t packed)
{
    constexpr float kUnit = 1.0f / 255.0f;
    return {float(packed >> 16 & 0xFF) * kUnit, float(packed >> 8 & 0xFF) * kUnit,
            float(packed & 0xFF) * kUnit};
}

uint32_t ColorSetAlpha(uint32_t packed, float alpha)
{
    const float scaled = alpha * 255.0f;
    // The fraction is cut off, so an alpha of 0.5 gives 127. Values of 1 and above give 255;
    // negative values and NaN fail both comparisons and give 0.
    const uint32_t a = scaled >= 255.0f ? 255u : scaled > 0.0f ? uint32_t(scaled) : 0u;
    return (packed & 0x00FFFFFFu) | a << 24;
}

C3DUITextField::C3DUITextField()
{
    m_LocalXForm.SetIdentity();
    // The field draws its own text on a node other elements own: its states
    // never hide the node.
    m_bHideOnState0 = false;
    m_bOwnVisibility = false;
    m_State = UIState::kNormal;
}

// Defined here, where CTextLine is a complete type, as deleting through the unique_ptr members
// requires.
C3DUITextField::~C3DUITextField() = default;

// Null means either a line past the objects or a slot that has not been filled yet.
CTextLine* C3DUITextField::GetLineObject(uint32_t line) const
{
    return line < m_LineObjects.size() ? m_LineObjects[line].get() : nullptr;
}

// A line's own object is preferred because its width scale may differ from the template's. The
// result is null only when there is neither.
const CTextLine* C3DUITextField::MeasureLine(uint32_t line) const
{
    if (CTextLine* object = GetLineObject(line))
        return object;
    return m_pTemplate.get();
}

CTextLine* C3DUITextField::EnsureLineObject(uint32_t line)
{
    if (!m_pTemplate)
        return nullptr;
    if (m_LineObjects.size() <= line)
        m_LineObjects.resize(size_t(line) + 1);
    // Every gap up to the line is filled, not just the requested slot. New objects take over the
    // template's settings, so a change to the template must come before the objects are made or be
    // applied to them too.
    for (uint32_t i = 0; i <= line; ++i)
        if (!m_LineObjects[i])
        {
            m_LineObjects[i] = std::make_unique<CTextLine>(nullptr);
            m_LineObjects[i]->CopyFrom(*m_pTemplate);
        }
    return m_LineObjects[line].get();
}

// --- Text and layout ----------------------------------------------------------

void C3DUITextField::ClearText(uint32_t keep)
{
    // One empty line always remains, so the caret has a line to stand in. The count passed in
    // limits the line objects kept and also becomes the new line limit; per-line colours and the
    // scroll offsets are left alone.
    m_Lines.assign(1, std::string());
    if (m_LineObjects.size() > keep)
        m_LineObjects.resize(keep);
    for (std::unique_ptr<CTextLine>& object : m_LineObjects)
        if (object)
            object->SetText("");
    m_MaxLines = keep;
    m_CurrentLine = 0;
    m_CaretPosition = 0;
    m_ShownHighlightLine = -1;
}

// Squeezes a line that is too wide and never stretches a short one: 150 units of text in a box of
// 100 get a scale of 0.667, 80 units get 1. An end of 0 measures the whole text. The template must
// exist.
void C3DUITextField::FitLineWidth(uint32_t line, int32_t end)
{
    const std::string& text = m_Lines[line];
    const int32_t count = end > 0 ? end : int32_t(text.size());
    const float width = m_pTemplate->GetUnscaledWidth(text.c_str(), count, false, false) *
                        m_pTemplate->GetLineHeight();
    const float box = BoxWidth();
    if (CTextLine* object = EnsureLineObject(line))
        object->SetWidthScale(width > box && width > 0.0f ? box / width : 1.0f);
}

// Returns the index at which the next line starts, or 0 when the line needs no break. A wrapping
// field asks the template how much fits in the box; otherwise only a newline breaks, so "ab\ncd"
// gives 3.
int32_t C3DUITextField::FindBreak(uint32_t line)
{
    const std::string& text = m_Lines[line];
    if (m_pTemplate && !m_bAutoFit && m_bWrap)
    {
        const int32_t end =
            m_pTemplate->GetIndexAtX(text.c_str(), BoxWidth(), true, true, true, false, true);
        // An index at the end of the text means that all of it fits.
        return end >= int32_t(text.size()) ? 0 : end;
    }
    const int32_t end = FindNewline(text.c_str()) + 1;
    if (m_pTemplate && m_bAutoFit)
        FitLineWidth(line, end);
    return end;
}

// The text joins the last line, which is then split again and again until no break is left.
// "ab\ncd" becomes "ab" and "cd": a newline at the break is dropped, while a wrapped break keeps
// all characters. The rest gets shorter with each split, so the loop ends.
void C3DUITextField::AppendText(const char* text, bool relayout)
{
    if (!text)
        return;
    if (m_Lines.empty())
        m_Lines.emplace_back();
    uint32_t line = uint32_t(m_Lines.size() - 1);
    m_Lines[line] += text;
    int32_t end = FindBreak(line);
    while (end > 0)
    {
        // The rest is copied out before the line is cut, and the reference is not used after
        // push_back, which may move the strings.
        std::string rest = m_Lines[line].substr(size_t(end));
        std::string& cut = m_Lines[line];
        cut.resize(cut[size_t(end) - 1] == '\n' ? size_t(end) - 1 : size_t(end));
        m_Lines.push_back(std::move(rest));
        ++line;
        end = FindBreak(line);
    }
    // Trimming comes before the highlight is set, because it removes lines from the top and so
    // changes the index of the last one. The caret then ends up behind the appended text.
    TrimToMaxLines();
    SetHighlightedLine(uint32_t(m_Lines.size() - 1));
    SetCaretPosition(GetLineLength(m_CurrentLine));
    if (relayout)
        RefreshLayout(false);
}

void C3DUITextField::AddLine(const char* text)
{
    if (!m_Lines.empty() && !m_Lines.back().empty())
        m_Lines.emplace_back();
    AppendText(text, false);
    RefreshLayout(false);
}

// Digits are cut off, not rounded: -12.5 with two decimals and the dollar sign gives "-$12.50",
// and 0.99 with one decimal gives "0.9". A line that does not exist is ignored.
void C3DUITextField::SetNumber(float value, int32_t decimals, bool dollarSign, uint32_t line)
{
    if (line >= m_Lines.size())
        return;
    // The sign goes in front once; the digits are those of the magnitude.
    std::string text = value < 0.0f ? "-" : "";
    // No number writes 0; one past the integer range its largest value.
    const float magnitude = std::isnan(value) ? 0.0f : std::min(std::fabs(value), 2147483520.0f);
    if (dollarSign)
        text += '$';
    // The limit above is the largest float below 2^31, so this conversion stays in range.
    const int32_t whole = int32_t(magnitude);
    text += std::to_string(whole);
    if (decimals > 0)
    {
        text += '.';
        float fraction = magnitude - float(whole);
        // Each round moves one digit in front of the point and takes it off: 0.5 becomes 5.0,
        // writes 5 and leaves 0. More than nine decimals are not written.
        for (int32_t i = 0; i < std::min(decimals, 9); ++i)
        {
            fraction *= 10.0f;
            const int32_t digit = std::clamp(int32_t(fraction), 0, 9);
            text += char('0' + digit);
            fraction -= float(digit);
        }
    }
    m_Lines[line] = text;
    // The new text may be shorter, so the caret is pulled back to its end.
    if (line == m_CurrentLine)
        m_CaretPosition = std::min(m_CaretPosition, GetLineLength(line));
    LayoutLine(line, false);
}

void C3DUITextField::ColorLine(uint32_t line, bool highlighted)
{
    CTextLine* object = GetLineObject(line);
    if (!object)
        return;
    if (highlighted)
    {
        object->SetColor(m_HighlightColor);
        object->SetAlpha(m_HighlightAlpha);
    }
    else
    {
        object->SetColor(ColorToVector3(GetLineColor(line)));
        object->SetAlpha(m_pTemplate ? m_pTemplate->GetAlpha() : 1.0f);
    }
}

void C3DUITextField::SetLineColor(uint32_t line, uint32_t packed)
{
    CTextLine* object = GetLineObject(line);
    if (!object)
        return;
    object->SetColor(ColorToVector3(packed));
    while (m_LineColors.size() <= line)
        m_LineColors.push_back(GetLineColor(uint32_t(m_LineColors.size())));
    m_LineColors[line] = packed;
}

uint32_t C3DUITextField::GetLineColor(uint32_t line) const
{
    if (line < m_LineColors.size())
        return m_LineColors[line];
    const CVector3 color = m_pTemplate ? m_pTemplate->GetColor() : CVector3{1.0f, 1.0f, 1.0f};
    return ColorFromVector3(color).GetWord();
}

// The caret keeps its column when it changes lines, unless the new line is shorter.
void C3DUITextField::SetHighlightedLine(uint32_t line)
{
    if (line >= m_Lines.size())
        return;
    m_CurrentLine = line;
    m_CaretPosition = std::min(m_CaretPosition, GetLineLength(line));
    UpdateLineColors(false);
}

// m_ShownHighlightLine is the line now drawn in the highlight colour, -1 for none. Without force
// only that line and the current one are recoloured; with force all objects are.
void C3DUITextField::UpdateLineColors(bool force)
{
    if (force)
    {
        for (uint32_t i = 0; i < m_LineObjects.size(); ++i)
        {
            const bool highlighted = m_bHighlightEnabled && i == m_CurrentLine;
            if (highlighted)
                m_ShownHighlightLine = int32_t(i);
            ColorLine(i, highlighted);
        }
        return;
    }
    if (m_ShownHighlightLine == int32_t(m_CurrentLine))
        return;
    if (m_ShownHighlightLine >= 0)
        ColorLine(uint32_t(m_ShownHighlightLine), false);
    if (m_bHighlightEnabled && GetLineObject(m_CurrentLine))
    {
        m_ShownHighlightLine = int32_t(m_CurrentLine);
        ColorLine(m_CurrentLine, true);
    }
    else
        m_ShownHighlightLine = -1;
}

void C3DUITextField::SetScrollOffset(float lines)
{
    if (lines == m_ScrollOffset)
        return;
    m_ScrollOffset = lines;
    RefreshLayout(true);
}

void C3DUITextField::SetHorizontalScroll(float fraction)
{
    if (fraction == m_HorizontalScroll)
        return;
    m_HorizontalScroll = fraction;
    RefreshLayout(true);
}

void C3DUITextField::SetAlignment(int32_t justification)
{
    m_Justification = justification;
    // No force is needed, since RefreshLayout notices a changed horizontal justification itself.
    // It has no such check for the vertical one, so SetVerticalAlignment forces the layout.
    RefreshLayout(false);
}

void C3DUITextField::SetVerticalAlignment(int32_t justification)
{
    m_VertJustification = justification;
    RefreshLayout(true);
}

// Asking for more lines than the limit raises the limit through ClearText, which empties the
// field. A count of 0 is taken as 1. The line height follows from the box: 120 units for 4 lines
// give 30.
void C3DUITextField::SetVisibleLines(uint32_t count)
{
    if (m_MaxLines < count)
        ClearText(count);
    m_VisibleLines = count == 0 ? 1 : std::min(count, m_MaxLines);
    if (m_VisibleLines == 0)
        m_VisibleLines = 1;
    if (m_pTemplate)
        m_pTemplate->SetLineHeight(BoxHeight() / float(m_VisibleLines));
    // The objects were copied with the old line height, so they are dropped and the layout copies
    // them anew from the template.
    m_LineObjects.clear();
    m_ShownHighlightLine = -1;
    RefreshLayout(false);
}

// A negative line means the whole field: the template is scaled too, so that lines created later
// get the same factor.
void C3DUITextField::SetWidthScale(float factor, int32_t line)
{
    if (line < 0)
    {
        if (m_pTemplate)
            m_pTemplate->SetWidthScale(factor);
        for (std::unique_ptr<CTextLine>& object : m_LineObjects)
            if (object)
                object->SetWidthScale(factor);
        return;
    }
    if (CTextLine* object = EnsureLineObject(uint32_t(line)))
        object->SetWidthScale(factor);
}

float C3DUITextField::MeasureWidestLine() const
{
    float widest = 0.0f;
    for (uint32_t i = 0; i < m_Lines.size(); ++i)
    {
        const CTextLine* measure = MeasureLine(i);
        const std::string& text = m_Lines[i];
        if (measure)
            widest =
                std::max(widest, measure->GetWidth(text.c_str(), int(text.size()), false, false));
    }
    return widest;
}

// Forces every line when the justification has changed since the last layout.
void C3DUITextField::RefreshLayout(bool force)
{
    if (!m_pTemplate)
        return;
    if (m_Justification != m_LaidOutJustification)
        force = true;
    // Stored before the loop, because LayoutLine calls back here while the two values differ.
    m_LaidOutJustification = m_Justification;
    // Objects past the text show nothing any more.
    if (m_LineObjects.size() > m_Lines.size())
        m_LineObjects.resize(m_Lines.size());
    if (m_ShownHighlightLine >= int32_t(m_LineObjects.size()))
        m_ShownHighlightLine = -1;
    // Must be known before any line is laid out, since LayoutLine takes the range of the
    // horizontal scroll from it.
    m_WidestLine = MeasureWidestLine();
    for (uint32_t i = 0; i < m_Lines.size(); ++i)
        LayoutLine(i, force);
}

// In a box 100 wide, text of 60 starts at 20 when centred and at 40 when right aligned. Text wider
// than the box gives a negative offset and so sticks out on the left.
float C3DUITextField::GetLineXOffset(uint32_t line) const
{
    const CTextLine* measure = MeasureLine(line);
    if (!measure || line >= m_Lines.size())
        return 0.0f;
    const std::string& text = m_Lines[line];
    const float w = BoxWidth();
    const float m = measure->GetWidth(text.c_str(), int(text.size()), false, false);
    float offset = 0.0f;
    if (m_Justification == 1)
        offset = (w - m) * 0.5f;
    else if (m_Justification == 2)
        offset = w - m;
    if (IsSelected() && IsInteractive() && line == m_CurrentLine)
    {
        // Keep the caret inside the box.
        const float c = measure->GetWidth(text.c_str(), int(m_CaretPosition), true, false);
        // With no offset and the caret at 130 in a box of 100, the line moves to -30 and the caret
        // stands at the right edge. An offset of -50 with the caret at 20 becomes -20, which puts
        // it at the left edge.
        if (c >= 0.0f)
        {
            if (offset + c < 0.0f)
                offset = -c;
            else if (offset + c > w)
                offset = w - c;
        }
    }
    return offset;
}

// Distance from the top of the box down to the line. Free space is shared out only when all lines
// fit: two lines of 20 in a box of 100 leave 60, so the first starts at 30 when centred and at 60
// at the bottom.
float C3DUITextField::GetLineTop(uint32_t line) const
{
    const CTextLine* measure = MeasureLine(line);
    const float h = measure ? measure->GetLineHeight() : 0.0f;
    const float count = float(m_Lines.size());
    float top = h * float(line);
    if (m_VisibleLines >= m_Lines.size())
    {
        const float free = BoxHeight() - h * count;
        if (m_VertJustification == 1)
            top += free * 0.5f;
        else if (m_VertJustification == 2)
            top += free;
    }
    return top;
}

// Brings one object into step with its string: colour first, then position, then text. With force
// the text is set again even if it has not changed.
void C3DUITextField::LayoutLine(uint32_t line, bool force)
{
    if (!m_pTemplate)
        return;
    // A new justification moves all lines, so the whole field is laid out before this one.
    if (m_Justification != m_LaidOutJustification)
        RefreshLayout(false);
    // The string is gone, so its object goes too; objects behind it move down one index, and a
    // highlight index now past the end is dropped.
    if (line >= m_Lines.size())
    {
        if (line < m_LineObjects.size())
        {
            m_LineObjects.erase(m_LineObjects.begin() + line);
            if (m_ShownHighlightLine >= int32_t(m_LineObjects.size()))
                m_ShownHighlightLine = -1;
        }
        return;
    }
    CTextLine* object = EnsureLineObject(line);
    if (m_bHighlightEnabled && line == m_CurrentLine)
    {
        // The line highlighted before gets its normal colour back here, so two lines are not shown
        // highlighted at once.
        if (m_ShownHighlightLine >= 0 && m_ShownHighlightLine != int32_t(line))
            ColorLine(uint32_t(m_ShownHighlightLine), false);
        m_ShownHighlightLine = int32_t(line);
        ColorLine(line, true);
    }
    else
    {
        if (m_ShownHighlightLine == int32_t(line))
            m_ShownHighlightLine = -1;
        ColorLine(line, false);
    }

    const std::string& text = m_Lines[line];
    if (text.empty())
    {
        object->SetText(nullptr);
        return;
    }
    // Text runs along the box's y axis and lines go down its z axis from the top, on the face at
    // the largest x.
    float horizontal = m_Box.min.y + GetLineXOffset(line);
    // Vertical justification applies only while the field is not scrolled; a scrolled field counts
    // its lines from the top of the box.
    const float vertical =
        m_ScrollOffset == 0.0f
            ? m_Box.max.z - GetLineTop(line)
            : m_Box.max.z - m_pTemplate->GetLineHeight() * (float(line) + m_ScrollOffset);
    const float boxWidth = BoxWidth();
    if (m_WidestLine > boxWidth)
    {
        const float j = m_Justification == 1 ? 0.5f : m_Justification == 2 ? 1.0f : 0.0f;
        // The fraction runs over the part that does not fit: with the widest line at 300 in a box
        // of 100, a left aligned field moves left by 100 at 0.5 and by 200 at 1. Centred text is
        // unmoved at 0.5 and right aligned text at 1, where their overhang already matches the
        // fraction.
        horizontal -= (m_WidestLine - boxWidth) * (m_HorizontalScroll - j);
    }
    object->SetPosition({m_Box.max.x, horizontal, vertical});
    const char* shown = object->GetText();
    // A line that has only moved keeps its text and gets a new position and clip origin.
    if (force || !shown || text != shown)
    {
        object->SetClipOrigin({horizontal, vertical}, false);
        if (force)
            object->SetText(nullptr);
        // After a forced clear this is a change of text even when the string is the same as
        // before.
        object->SetText(text.c_str());
    }
    else
        object->SetClipOrigin({horizontal, vertical}, true);
}

void C3DUITextField::PlayTextAnimation(const char* name, float startTime, float blendTime,
                                       float speed)
{
    // The template plays it as well, since EnsureLineObject copies later lines from it.
    if (m_pTemplate)
        m_pTemplate->PlayAnimationByName(name, startTime, blendTime, speed);
    for (std::unique_ptr<CTextLine>& object : m_LineObjects)
        if (object)
            object->PlayAnimationByName(name, startTime, blendTime, speed);
}

void C3DUITextField::PlayAnimationOnLines(const CAnimationSequence* sequence, float startTime,
                                          float blendTime, float speed)
{
    if (m_pTemplate)
        m_pTemplate->PlayAnimation(sequence, startTime, blendTime, speed);
    for (std::unique_ptr<CTextLine>& object : m_LineObjects)
        if (object)
            object->PlayAnimation(sequence, startTime, blendTime, speed);
}

// Does nothing at the start of a line, so lines are not joined. With the caret at 2 in "abc" the
// "b" goes and the caret moves to 1.
void C3DUITextField::DeleteBeforeCaret()
{
    if (m_CaretPosition == 0 || m_CurrentLine >= m_Lines.size())
        return;
    m_Lines[m_CurrentLine].erase(m_CaretPosition - 1, 1);
    --m_CaretPosition;
    LayoutLine(m_CurrentLine, false);
}

void C3DUITextField::TrimToMaxLines()
{
    // A growable field raises its limit to fit the text and loses no lines.
    if (m_bGrowable)
    {
        m_MaxLines = std::max(m_MaxLines, uint32_t(m_Lines.size()));
        return;
    }
    // A limit of 0 (after ClearText(0)) still keeps the line being typed in,
    // so there is always a current line for the caret.
    const size_t limit = std::max<uint32_t>(m_MaxLines, 1);
    // The oldest line goes first, and its object with it, so that indices still match. With a
    // limit of 3 and five lines, two rounds run and a current line of 4 becomes 2.
    while (m_Lines.size() > limit)
    {
        m_Lines.erase(m_Lines.begin());
        if (!m_LineObjects.empty())
            m_LineObjects.erase(m_LineObjects.begin());
        m_ShownHighlightLine = m_ShownHighlightLine > 0 ? m_ShownHighlightLine - 1 : -1;
        if (m_CurrentLine > 0)
            --m_CurrentLine;
        else
        {
            // The current line itself was removed, so the caret starts again at the front of the
            // new first line.
            SetHighlightedLine(0);
            m_CaretPosition = 0;
        }
    }
}

// Positions past the end are cut to the line's length. The line is laid out again because
// GetLineXOffset may have to shift it to keep the caret in view.
void C3DUITextField::SetCaretPosition(uint32_t position)
{
    const uint32_t length = m_CurrentLine < m_Lines.size() ? GetLineLength(m_CurrentLine) : 0;
    position = std::min(position, length);
    if (position == m_CaretPosition)
        return;
    m_CaretPosition = position;
    LayoutLine(m_CurrentLine, true);
}

const char* C3DUITextField::GetHighlightedLineText() const
{
    return m_CurrentLine < m_Lines.size() ? m_Lines[m_CurrentLine].c_str() : nullptr;
}

uint32_t C3DUITextField::GetHighlightedLineLength() const
{
    return m_CurrentLine < m_Lines.size() ? GetLineLength(m_CurrentLine) : 0;
}

// --- Properties --------------------------------------------------------------

void C3DUITextField::ParseProperties(const char* text, int32_t attachIndex)
{
    // Old text goes before anything is read, so with null properties the field is left empty and
    // its other settings stay as they were.
    ClearText(m_MaxLines);
    C3DUIElement::ParseProperties(text, attachIndex);
    if (!text)
        return;

    m_bDynamicSort = TextFieldFlag(text, "dynamic_sort");
    const bool bold = TextFieldFlag(text, "bold");
    const bool italic = TextFieldFlag(text, "italic");
    CTextureFontManager* fonts = GetCurrentFontManager();
    std::string face;
    if (!GetProperty(text, "Type_Face", &face) || face.empty())
        face = fonts ? fonts->GetDefaultFace() : "Times New Roman";
    m_bGrowable = TextFieldFlag(text, "growable");
    std::string animMesh = "data/fonts/fontAnim.mesh";
    std::string animJoint = "JOINT_default";
    std::string defaultAnim = "idle";
    std::string value;
    // A key that is present but empty keeps the default, here and for the next two.
    if (GetProperty(text, "anim_mesh", &value) && !value.empty())
        animMesh = value;
    if (GetProperty(text, "anim_joint", &value) && !value.empty())
        animJoint = value;
    if (GetProperty(text, "default_anim", &value) && !value.empty())
        defaultAnim = value;
    CVector3 color, shadowColor;
    float alpha = 1.0f, shadowAlpha = 1.0f;
    ReadTextFieldColor(text, "color", color, alpha);
    ReadTextFieldColor(text, "highlight_color", m_HighlightColor, m_HighlightAlpha);
    // The mere presence of the colour key turns highlighting on.
    m_bHighlightEnabled = TextFieldFlag(text, "highlight_color");
    const bool shadow = TextFieldFlag(text, "shadow");
    ReadTextFieldColor(text, "shadow_color", shadowColor, shadowAlpha);
    float offset[3];
    const bool hasShadowOffset = GetPropertyFloats(text, "shadow_offset", offset, 3, 1.0f);
    // Two 16-bit values share one word, the text's in the low half and the shadow's in the high
    // half: 2 and 3 give 0x00030002.
    uint32_t selector = 0;
    if (GetProperty(text, "text_blend", &value))
        selector |= uint32_t(TextFieldInt(value)) & 0xFFFFu;
    if (GetProperty(text, "shadow_blend", &value))
        selector |= (uint32_t(TextFieldInt(value)) & 0xFFFFu) << 16;
    m_Justification = ReadTextFieldJustification(text, "justification", "centered", "right");
    m_VertJustification =
        ReadTextFieldJustification(text, "vert_justification", "centered", "bottom");
    SetInteractive(TextFieldFlag(text, "editable"));
    m_bNoLeadingSpace = TextFieldFlag(text, "nlws");
    m_bAutoFit = TextFieldFlag(text, "auto_hscale");
    float widthScale = 1.0f;
    GetPropertyFloats(text, "hscale", &widthScale, 1, 1.0f);

    // The template every line is copied from.
    m_LineObjects.clear();
    m_ShownHighlightLine = -1;
    m_pTemplate =
        std::make_unique<CTextLine>(fonts ? fonts->GetFont(face.c_str(), bold, italic) : nullptr);
    m_pTemplate->SetAnimationMesh(animMesh.c_str(), animJoint.c_str());
    C3DUIManager* manager = m_pContainer ? m_pContainer->GetManager() : nullptr;
    // A field without a manager animates; with one, the manager's setting decides.
    if (!manager || manager->GetTextAnimation())
        m_pTemplate->PlayAnimationByName(defaultAnim.c_str(), 0.0f, 0.0f, 1.0f);
    m_pTemplate->SetColor(color);
    m_pTemplate->SetAlpha(alpha);
    m_pTemplate->SetShadow(shadow);
    m_pTemplate->SetShadowColor(shadowColor);
    m_pTemplate->SetShadowAlpha(shadowAlpha);
    if (hasShadowOffset)
        m_pTemplate->SetShadowOffset({offset[0], offset[1], offset[2]});
    m_pTemplate->SetMaterialSelector(selector);

    // The node: only a box attach point gives the field its rectangle.
    m_AttachIndex = attachIndex;
    const CShadedMesh* mesh = m_pNode ? m_pNode->m_pSourceMesh : nullptr;
    const CAttachPoint* point = mesh ? mesh->GetAttachPoint(attachIndex) : nullptr;
    const auto* box = point && point->m_AttachType == AttachTypes::kBox
                          ? dynamic_cast<const CBoxAttachment*>(point)
                          : nullptr;
    // Without a rectangle there is nowhere to draw. Dropping the template makes the layout methods
    // and the caret do nothing, while the field can still hold text.
    if (!box)
    {
        m_pTemplate.reset();
        return;
    }
    // The matrix is filled before its address is handed on; it is a member, so it lives as long as
    // the template does.
    m_pNode->GetAttachPointLocalMatrix(attachIndex, m_LocalXForm);
    m_pTemplate->SetParent(m_pNode->GetAttachPointNode(attachIndex), &m_LocalXForm);
    m_Box = box->m_Box;

    float lineHeight = BoxHeight();
    m_VisibleLines = 1;
    float fontHeight = 0.0f;
    // A line count wins over a font height: a box of 100 with num_lines 4 gives lines of 25. With
    // a font_height of 30 instead, 3.33 lines fit and 3 are visible. With neither key, one line
    // fills the box.
    if (GetProperty(text, "num_lines", &value))
    {
        m_VisibleLines = uint32_t(std::max(1, TextFieldInt(value)));
        lineHeight = BoxHeight() / float(m_VisibleLines);
    }
    else if (GetPropertyFloats(text, "font_height", &fontHeight, 1, 0.0f) && fontHeight > 0.0f)
    {
        lineHeight = fontHeight;
        // A line height far below the box's gives no more lines than a
        // count could.
        const float fit = BoxHeight() / lineHeight;
        m_VisibleLines = fit >= 1.0f ? uint32_t(std::min(double(fit), double(INT32_MAX))) : 0u;
    }
    m_MaxLines = m_VisibleLines;
    // A limit above the visible count lets the field hold lines that are reached by scrolling;
    // zero, negative or missing values leave both equal.
    if (GetProperty(text, "max_lines", &value) && TextFieldInt(value) > 0)
        m_MaxLines = uint32_t(TextFieldInt(value));
    m_bAutoFit = m_MaxLines == 1 && !m_bGrowable;

    m_pTemplate->SetLineHeight(lineHeight);
    SetWidthScale(widthScale, -1);
    // The corners are the top left and the bottom right of the box, in the same y and z units as
    // the line positions.
    m_pTemplate->SetClipRect({m_Box.min.y, m_Box.max.z}, {m_Box.max.y, m_Box.min.z});
    m_pTemplate->SetClipEnabled(true);
    // Read before the default text is appended, because FindBreak decides by this flag where to
    // split it.
    m_bWrap = TextFieldFlag(text, "wrap_text");
    if (GetProperty(text, "default_text", &value))
        AppendText(value.c_str(), true);
    RefreshLayout(true);
}

// --- Picking and input ----------------------------------------------------------

bool C3DUITextField::GetBoxWorldXForm(CXForm& out)
{
    // Fails when the field has no node or attach point; the output is then left untouched.
    CXFormNode* node =
        m_pNode && m_AttachIndex >= 0 ? m_pNode->GetAttachPointNode(m_AttachIndex) : nullptr;
    if (!node)
        return false;
    // Composed anew on each call, so picking and caret follow a node that moves.
    out.SetComposed(node->GetWorldXForm(), m_LocalXForm);
    return true;
}

// Tests the pick ray against the box's front rectangle. A hit is stored for PlaceCaretAtHit; a
// miss leaves the previous one in place.
bool C3DUITextField::IsPointOverYou(int32_t x, int32_t y)
{
    CXForm world;
    if (!m_pContainer || !GetBoxWorldXForm(world))
        return false;
    RayInfo ray;
    if (!m_pContainer->MakePickRay(float(x), float(y), ray))
        return false;
    ray.Setup();
    // The three corners are top left, top right and bottom left, so the hit's U runs across the
    // text and V down the lines.
    const CVector3 p0 = world.TransformPoint({m_Box.max.x, m_Box.min.y, m_Box.max.z});
    const CVector3 p1 = world.TransformPoint({m_Box.max.x, m_Box.max.y, m_Box.max.z});
    const CVector3 p2 = world.TransformPoint({m_Box.max.x, m_Box.min.y, m_Box.min.z});
    CVector3 normal = Vec3Normalized(Vec3Cross(p1 - p0, p2 - p0));
    // The rectangle is tested from the side the ray comes from: across then
    // down, seen from the front, turns away from the viewer.
    if (Vec3Dot(normal, ray.m_Start - p0) < 0.0f)
        normal = -normal;
    if (!ray.IntersectPolygon(p0, p1, p2, normal, kTextFieldPickMask, nullptr))
        return false;
    m_PickHit = ray.m_Hit;
    return true;
}

// Call only after IsPointOverYou has returned true, since the stored hit is used as it is.
void C3DUITextField::PlaceCaretAtHit()
{
    if (m_Lines.empty())
        return;
    const float u = m_PickHit.m_U;
    const float v = m_PickHit.m_V;
    float line = v * float(m_VisibleLines) - m_ScrollOffset;
    if (m_ScrollOffset == 0.0f && m_VisibleLines >= m_Lines.size() && m_pTemplate)
    {
        const float h = std::max(m_pTemplate->GetLineHeight(), 0.01f);
        const float free = BoxHeight() - h * float(m_Lines.size());
        const float k = m_VertJustification == 1 ? 0.5f : m_VertJustification == 2 ? 1.0f : 0.0f;
        line = (BoxHeight() * v - free * k) / h;
    }
    const float floored = std::floor(line);
    const uint32_t last = uint32_t(m_Lines.size() - 1);
    if (!(floored > 0.0f))
        m_CurrentLine = 0;
    else if (floored >= float(last))
        m_CurrentLine = last;
    else
        m_CurrentLine = uint32_t(floored);
    UpdateLineColors(false);
    const CTextLine* measure = MeasureLine(m_CurrentLine);
    const std::string& text = m_Lines[m_CurrentLine];
    uint32_t caret = 0;
    if (measure)
    {
        const float x = (u - m_HorizontalScroll) * BoxWidth() - GetLineXOffset(m_CurrentLine);
        caret = uint32_t(
            std::max(0, measure->GetIndexAtX(text.c_str(), x, false, true, false, true, true)));
    }
    m_CaretPosition = std::min(caret, GetLineLength(m_CurrentLine));
    LayoutLine(m_CurrentLine, true);
}

// A newly selected field shows its caret at once and for a full blink period; setting the same
// state again does not restart it.
void C3DUITextField::SetState(int32_t state)
{
    if (state == m_State)
        return;
    C3DUIElement::SetState(state);
    if (IsSelected())
    {
        m_bCaretVisible = true;
        m_CaretTimer = kCaretBlinkTime;
    }
}

// Adds one character at the caret if the filters let it pass. Upper case is applied before them
// unless the field keeps case.
void C3DUITextField::InsertCharacter(int32_t character)
{
    const char c0 = char(character);
    // An event that carries no character inserts nothing.
    if (c0 == 0)
        return;
    if (m_Lines.empty())
        m_Lines.emplace_back();
    const bool leadingSpace = m_bNoLeadingSpace && c0 == ' ' && m_CaretPosition == 0;
    // The character functions are undefined for negative values, which a plain char can have, so
    // the unsigned type is used.
    unsigned char c = static_cast<unsigned char>(c0);
    if (!m_bKeepCase)
        c = static_cast<unsigned char>(std::toupper(c));
    bool accepted = !leadingSpace;
    if (accepted)
    {
        // Only the first filter that is set applies. The numeric one checks single characters and
        // not the whole number, so "1-.2" passes.
        if (m_bAlphanumericOnly)
            accepted = std::isalnum(c) != 0;
        else if (m_bIdentifierOnly)
            accepted = std::isalnum(c) || c == '_';
        else if (m_bNumericOnly)
            accepted = std::isdigit(c) || c == '.' || c == '-';
    }
    if (accepted)
    {
        std::string& line = m_Lines[m_CurrentLine];
        line.insert(line.begin() + std::min<size_t>(m_CaretPosition, line.size()), char(c));
        ++m_CaretPosition;
    }
    LayoutLine(m_CurrentLine, false);
}

// Pointer events select or deselect the field; typed keys count only while it is selected.
// Navigation keys work in read-only fields too, all other keys need an interactive one.
void C3DUITextField::HandleInput(CInputEvent& event)
{
    if (IsInactive())
        return;
    const int32_t control = event.m_Control;
    // A drag reaches every layer, also below the one that took its press:
    // only an untaken drag moves the caret here.
    const bool ownDrag = control == kControlLeftDrag && !event.IsConsumed();
    if (control == kControlLeftButton || ownDrag)
    {
        if (IsPointOverYou(int32_t(event.m_X), int32_t(event.m_Y)))
        {
            SetState(UIState::kSelected);
            PlaceCaretAtHit();
        }
        else
            SetState(UIState::kNormal);
    }
    if (!IsSelected() || control != kTypedKeyControl)
        return;
    const int32_t key = int32_t(event.m_X);
    const uint32_t count = uint32_t(m_Lines.size());
    switch (key)
    {
    case kKeyEscape:
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyUp:
    case kKeyDown:
        event.m_Flags |= kInputFlagConsumed;
        if (key == kKeyEscape)
            SetState(UIState::kNormal);
        else if (key == kKeyPageUp)
            m_CurrentLine = m_CurrentLine > m_VisibleLines ? m_CurrentLine - m_VisibleLines : 0;
        else if (key == kKeyPageDown && count > 0)
        {
            const uint32_t next = m_CurrentLine + m_VisibleLines;
            // The second test catches an addition that wrapped around; both cases end at the last
            // line.
            m_CurrentLine = next >= count || next < m_CurrentLine ? count - 1 : next;
        }
        else if (key == kKeyUp && m_CurrentLine > 0)
            --m_CurrentLine;
        else if (key == kKeyDown && m_CurrentLine + 1 < count)
            ++m_CurrentLine;
        if (m_CurrentLine < count)
            m_CaretPosition = std::min(m_CaretPosition, GetLineLength(m_CurrentLine));
        return;
    default:
        break;
    }
    // A read-only field leaves the remaining keys unconsumed for others.
    if (!IsInteractive())
        return;
    // From here every key is consumed, including those that change nothing, so typing does not
    // also trigger something elsewhere.
    event.m_Flags |= kInputFlagConsumed;
    if (m_Lines.empty())
        m_Lines.emplace_back();
    const uint32_t length = GetLineLength(m_CurrentLine);
    switch (key)
    {
    case kKeyBackspace:
        DeleteBeforeCaret();
        break;
    case kKeyEnter:
        // With a limit of 0, Enter finishes the entry. Otherwise it moves to the start of the next
        // line without splitting the current one, adds an empty line at the end of the text, and
        // does nothing on the last permitted line.
        if (m_MaxLines == 0)
            SetState(kEntryDoneState);
        else if (m_CurrentLine + 1 < m_MaxLines)
        {
            ++m_CurrentLine;
            m_CaretPosition = 0;
            if (m_CurrentLine == m_Lines.size())
                m_Lines.emplace_back();
            else if (m_CurrentLine > m_Lines.size())
                m_CurrentLine = uint32_t(m_Lines.size() - 1);
        }
        break;
    case kKeyEnd:
        SetCaretPosition(length);
        break;
    case kKeyHome:
        SetCaretPosition(0);
        break;
    case kKeyLeft:
        if (m_CaretPosition > 0)
            SetCaretPosition(m_CaretPosition - 1);
        break;
    case kKeyRight:
        if (m_CaretPosition < length)
            SetCaretPosition(m_CaretPosition + 1);
        break;
    case kKeyInsert:
        // Has its own case so that the default branch does not treat it as a character.
        break;
    case kKeyDelete:
        if (m_CaretPosition < length)
        {
            // Deleting forward is a step right followed by a backspace: in "abc" with the caret at
            // 1, it moves to 2, the "b" goes and it is back at 1.
            ++m_CaretPosition;
            DeleteBeforeCaret();
        }
        break;
    default:
        // The key code travels in m_X and the character it produces in m_Y.
        InsertCharacter(int32_t(event.m_Y));
        break;
    }
}

void C3DUITextField::Tick(float dt)
{
    if (IsInactive())
        return;
    for (std::unique_ptr<CTextLine>& object : m_LineObjects)
        if (object)
            object->Tick(dt);
    m_CaretTimer -= dt;
    // The timer starts afresh instead of carrying the remainder over, so a long frame flips the
    // caret just once.
    if (m_CaretTimer <= 0.0f)
    {
        m_CaretTimer = kCaretBlinkTime;
        m_bCaretVisible = !m_bCaretVisible;
    }
}

// --- Drawing -----------------------------------------------------------------

void C3DUITextField::RenderCaret(CRenderContext& context)
{
    CXForm world;
    if (!m_pTemplate || m_CurrentLine >= m_Lines.size() || !GetBoxWorldXForm(world))
        return;
    const float h = m_pTemplate->GetLineHeight();
    float top = (m_ScrollOffset + float(m_CurrentLine)) * h;
    float bottom = top + h;
    // A line that is scrolled wholly above or below the box shows no caret.
    if (bottom <= 0.0f || BoxHeight() <= top)
        return;
    const CTextLine* measure = MeasureLine(m_CurrentLine);
    const std::string& text = m_Lines[m_CurrentLine];
    const float c = GetLineXOffset(m_CurrentLine) +
                    measure->GetWidth(text.c_str(), int(m_CaretPosition), true, true);
    // A partly visible line gets a shortened caret: a top of -10 and a bottom of 10 draw only from
    // 0 to 10.
    top = std::max(top, 0.0f);
    bottom = std::min(bottom, BoxHeight());
    const CVector3 from = world.TransformPoint({m_Box.max.x, m_Box.min.y + c, m_Box.max.z - top});
    const CVector3 to = world.TransformPoint({m_Box.max.x, m_Box.min.y + c, m_Box.max.z - bottom});
    context.DrawLine(from, to, ColorSetAlpha(GetLineColor(m_CurrentLine), m_pTemplate->GetAlpha()));
}

// Despite its name this draws the field's text too. A hidden field, an invisible node and zero
// opacity draw nothing.
void C3DUITextField::RenderSelectionBox(CRenderContext& context)
{
    if (m_State == UIState::kHidden || !m_pNode || !m_pNode->IsVisible())
        return;
    const float opacity = m_pNode->GetOpacity();
    if (opacity <= 0.0f)
        return;
    for (std::unique_ptr<CTextLine>& object : m_LineObjects)
        if (object)
        {
            // The node's opacity is passed on every frame, so the text fades together with the
            // mesh it sits on.
            object->SetAlpha(opacity);
            object->Render(context, m_bDynamicSort);
        }
    if (m_bCaretVisible && IsSelected() && IsInteractive() && !m_Lines.empty())
        RenderCaret(context);
    CXForm world;
    if (GetDebugSwitches().m_bEngineDebugging && IsSelected() && GetBoxWorldXForm(world))
    {
        const CVector3 centre = (m_Box.min + m_Box.max) * 0.5f;
        // Corners are scaled away from the centre, so a side from 0 to 100 becomes -2.5 to 102.5
        // and the outline stands clear of the box.
        const CBox scaled = {centre + (m_Box.min - centre) * kTextFieldDebugBoxScale,
                             centre + (m_Box.max - centre) * kTextFieldDebugBoxScale};
        context.DrawDebugOrientedBox(scaled, world, kTextFieldDebugBoxColor);
    }
}
