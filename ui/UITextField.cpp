/*
 * Holds wrapped text as a window of lines with absolute numbers, so a line's index is its number
 * minus m_FirstLineNumber. AddText appends, wraps and drops the oldest lines; Tick then advances
 * the reveal position and the scroll, and Render draws the lines between the two. Dropping lines
 * moves the window, so the reveal line and scroll are brought back inside it each time. Pointer
 * events run a separate small state machine; in state 0 both Tick and Render do nothing.
 */
#include "ui/UITextField.h"

#include "core/InputEvent.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>

CUITextField::CUITextField(int32_t commandId, CFont* font, int32_t left, int32_t top, int32_t right,
                           int32_t bottom)
    : m_pFont(font), m_Left(left), m_Top(top), m_Right(right), m_Bottom(bottom)
{
    m_State = 1;
    m_CommandId = commandId;
    // Without a font, or with a zero height, the line height stays 1, because Render divides by
    // it.
    if (font && font->GetLineHeight() != 0)
        m_LineHeight = font->GetLineHeight();
    m_Lines.emplace_back();
}

CUITextField::~CUITextField() = default;

void CUITextField::SetNumLines(int32_t count)
{
    Clear();
    m_LineCapacity = count;
    m_RevealLine = m_FirstLineNumber;
    m_RevealedCharacters = 0;
    m_Scroll = float(m_FirstLineNumber) * float(m_LineHeight);
}

void CUITextField::Clear()
{
    // One empty line stays for AddText to append to. The line numbers and the reveal position are
    // left alone, so callers that want a fresh reveal reset them.
    m_Lines.assign(1, std::string());
}

void CUITextField::SetText(const char* text)
{
    Clear();
    // Reset before AddText, which moves the reveal position to the end itself when no reveal rate
    // is set.
    m_RevealLine = m_FirstLineNumber;
    m_RevealedCharacters = 0;
    AddText(text);
}

const char* CUITextField::GetLineText(int32_t index) const
{
    if (index < 0 || index >= GetLineCount())
        return nullptr;
    return m_Lines[size_t(index)].c_str();
}

void CUITextField::SetRevealRate(float charactersPerSecond)
{
    m_RevealRate = charactersPerSecond;
    // An interval of 0 stands for "show at once" and is what AddText tests; it also avoids
    // dividing by zero.
    m_RevealInterval = charactersPerSecond > 0.0f ? 1.0f / charactersPerSecond : 0.0f;
}

void CUITextField::ClampScroll()
{
    const float low = float(m_FirstLineNumber) * float(m_LineHeight);
    const float high = float(m_FirstLineNumber + GetLineCount()) * float(m_LineHeight);
    m_Scroll = std::clamp(m_Scroll, low, high);
}

void CUITextField::AddText(const char* text)
{
    if (!text)
        return;
    if (m_Lines.empty())
        m_Lines.emplace_back();
    // New text continues the last line, so two calls without a break between them join into one
    // line.
    m_Lines.back() += text;
    if (m_pFont)
    {
        // Both edges belong to the field: left 10 and right 109 give 100 pixels.
        const int32_t width = m_Right - m_Left + 1;
        int32_t b = m_pFont->GetBreakIndex(m_Lines.back().c_str(), width);
        // Every split moves at least one character on; an index outside the
        // line ends the wrapping.
        while (b >= 0 && size_t(b) < m_Lines.back().size())
        {
            // The break index is the last character that stays: index 2 in "ab cd" leaves "ab "
            // and moves "cd" on.
            std::string rest = m_Lines.back().substr(size_t(b) + 1);
            m_Lines.back().resize(size_t(b) + 1);
            const bool empty = rest.empty();
            m_Lines.push_back(std::move(rest));
            // A break on the very last character leaves an empty line, which later text will
            // continue.
            if (empty)
                break;
            b = m_pFont->GetBreakIndex(m_Lines.back().c_str(), width);
        }
    }
    // Keep at least one line, whatever the capacity.
    const size_t capacity = size_t(std::max(m_LineCapacity, 1));
    while (m_Lines.size() > capacity)
    {
        m_Lines.erase(m_Lines.begin());
        ++m_FirstLineNumber;
        if (m_RevealLine < m_FirstLineNumber)
        {
            m_RevealLine = m_FirstLineNumber;
            m_RevealedCharacters = 0;
        }
    }
    ClampScroll();
    // One past the last line means everything is shown, which is what AllShown compares against.
    if (m_RevealInterval == 0.0f)
        m_RevealLine = m_FirstLineNumber + GetLineCount();
    m_PushOutTimer = 0.0f;
}

void CUITextField::Tick(float ms)
{
    if (m_State == 0)
        return;
    if (AllShown() && m_PushOutInterval > 0.0f)
    {
        // The wait only runs while all text is shown, and any AddText call restarts it. The line
        // feed goes through AddText, so its capacity limit decides whether old lines drop out.
        m_PushOutTimer += ms * 0.001f;
        if (m_PushOutInterval < m_PushOutTimer)
        {
            m_PushOutTimer = 0.0f;
            AddText("\n");
        }
    }
    // Taken after the push-out, since AddText may change both numbers.
    const int32_t end = m_FirstLineNumber + GetLineCount();
    if (m_RevealRate > 0.0f)
    {
        if (m_RevealLine < end)
        {
            const float t = ms * 0.001f + m_RevealAccumulator;
            // Whole characters are revealed and the unused time is carried over: at 20 per second,
            // 120 ms gives 2 characters and keeps 0.02 s.
            const float steps = std::trunc(m_RevealRate * t);
            // The limits keep the conversion to an integer defined; a non-finite step count
            // reveals nothing.
            const int64_t k = std::isfinite(steps) ? int64_t(std::clamp(steps, 0.0f, 1e9f)) : 0;
            m_RevealAccumulator = t - m_RevealInterval * float(k);
            for (int64_t i = 0; i < k && m_RevealLine < end; ++i)
            {
                ++m_RevealedCharacters;
                const std::string& line = m_Lines[size_t(m_RevealLine - m_FirstLineNumber)];
                // The count rises before this test, so an empty line still takes one step, as does
                // a line of one character.
                if (m_RevealedCharacters >= int32_t(line.size()))
                {
                    ++m_RevealLine;
                    m_RevealedCharacters = 0;
                }
            }
        }
        else
            m_RevealAccumulator = 0.0f;
    }
    else
    {
        m_RevealLine = end;
        m_RevealedCharacters = 0;
    }
    if (m_ScrollSpeed == 0.0f)
    {
        if (m_RevealRate > 0.0f)
        {
            const int32_t v = std::min(m_RevealLine, end - 1);
            m_Scroll = float(m_LineHeight * (v + 2) + m_Top - m_Bottom - 1);
            ClampScroll();
        }
    }
    else
    {
        m_Scroll += ms * m_ScrollSpeed * 0.001f;
        ClampScroll();
    }
}

void CUITextField::Render(const CBitmapSurfaceDesc& target, int32_t dx, int32_t dy)
{
    if (m_State == 0 || !m_pFont)
        return;
    const int32_t s = int32_t(m_Scroll);
    const int32_t first = std::max(s / m_LineHeight, m_FirstLineNumber);
    const int32_t sub = m_bSmoothScroll ? s % m_LineHeight : 0;
    const int32_t visible = (m_Bottom - m_Top + sub + 1) / m_LineHeight;
    // The last line is inclusive, which covers a line partly visible at the bottom edge; it never
    // goes past the reveal line or the last kept line.
    const int32_t last =
        std::min({first + visible, m_RevealLine, m_FirstLineNumber + GetLineCount() - 1});
    CFontTarget fontTarget;
    fontTarget.surface = target;
    int32_t y = m_Top - sub;
    for (int32_t n = first; n <= last; ++n, y += m_LineHeight)
    {
        const std::string& line = m_Lines[size_t(n - m_FirstLineNumber)];
        if (line.empty())
            continue;
        const int32_t length = int32_t(line.size());
        const int32_t w = m_pFont->GetTextWidth(line.c_str(), length, false);
        const int32_t room = m_Right - m_Left + 1;
        const float offset = m_Justification == 1   ? float(room - w) * 0.5f
                             : m_Justification == 2 ? float(room - w)
                                                    : 0.0f;
        // Only the line being revealed is cut short; the lines before it are drawn whole.
        const int32_t shown = n == last && n == m_RevealLine ? m_RevealedCharacters : length;
        m_pFont->DrawTextLine(fontTarget, int32_t(float(m_Left) + offset + float(dx)), y + dy,
                              line.c_str(), m_Left + dx, m_Top + dy, m_Right + dx, m_Bottom + dy,
                              shown);
    }
}

void CUITextField::HandleInput(CInputEvent& event)
{
    const int32_t control = event.m_Control;
    if (control == 1 || control == -4)
        PointerInput(int32_t(event.m_X), int32_t(event.m_Y), true);
    else if (control == 4 || control == -1)
        PointerInput(int32_t(event.m_X), int32_t(event.m_Y), false);
}

void CUITextField::PointerInput(int32_t x, int32_t y, bool pressed)
{
    const bool inside = x >= m_Left && x <= m_Right && y >= m_Top && y <= m_Bottom;
    // The next state for (inside, pressed), or -1 for no change.
    int32_t next = -1;
    // From 1, pressing inside gives 3 and releasing there gives 5; moving inside first gives 2,
    // and a press then gives 5. A press outside returns 5 to 1, while states 4 and 6 to 9 return
    // to 1 on a press anywhere. State 0 ignores the pointer.
    switch (m_State)
    {
    case 1:
        next = inside ? (pressed ? 3 : 2) : -1;
        break;
    case 2:
        next = inside ? (pressed ? 5 : -1) : 1;
        break;
    case 3:
        next = inside ? (pressed ? -1 : 5) : 1;
        break;
    case 5:
        next = !inside && pressed ? 1 : -1;
        break;
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
        next = pressed ? 1 : -1;
        break;
    default:
        break;
    }
    if (next != -1)
        SetState(next);
}
