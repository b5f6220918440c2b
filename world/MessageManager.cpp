/*
 * Lays out three text fields from a style table and the screen size, and routes short texts into
 * them by line number. The fields are built lazily: SetMessageLine calls EnsureLines first, while
 * the reading and clearing methods go through GetLine and treat a missing field as empty. A line
 * number is simply the element's position in the 2D manager, so the creation order in EnsureLines
 * is what ties numbers to styles. Drawing is skipped while the fields hold nothing but white
 * space.
 */
#include "world/MessageManager.h"

#include "ui/Font.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"
#include "world/GameWorld.h"

#include <cctype>
#include <vector>

namespace
{
CMessageManager* g_pMessageManager = nullptr;

// How each line is laid out and behaves, in the screen's width W, height H
// and the font's line height L.
struct MessageLineStyle
{
    int32_t displayLines;
    float revealRate;
    float scrollSpeed;
    float pushOutInterval;
    // Centred, smoothly scrolled notices; the other lines are left-aligned
    // and scroll by whole lines.
    bool centredNotice;
};

constexpr MessageLineStyle kMessageLineStyles[CMessageManager::kLineCount] = {
    {4, 0.0f, 0.0f, 2.0f, false},
    {100, -1.0f, 16.0f, 0.0f, true},
    {8, 16.0f, 0.0f, 0.0f, false},
};

void MessageLineRect(int line, int32_t w, int32_t h, int32_t l, int32_t rect[4])
{
    switch (line)
    {
    case 0:
        rect[0] = 10;
        rect[1] = h - 170;
        rect[2] = w - 80;
        rect[3] = h - 170 + 4 * l;
        break;
    case 1:
        rect[0] = w / 2 - 220;
        rect[1] = h / 2 - 130;
        rect[2] = w / 2 + 220;
        rect[3] = h / 2 + 60;
        break;
    default:
        rect[0] = 10;
        rect[1] = 10;
        rect[2] = w - 10;
        rect[3] = 3 * l + 10;
        break;
    }
}
} // namespace

CMessageManager* GetMessageManager()
{
    return g_pMessageManager;
}

CMessageManager::CMessageManager()
{
    if (!g_pMessageManager)
        g_pMessageManager = this;
}

CMessageManager::~CMessageManager()
{
    if (g_pMessageManager == this)
        g_pMessageManager = nullptr;
}

void CMessageManager::EnsureLines()
{
    CUIManager* manager = GetUIManager();
    // Any existing element counts as the lines being there, so repeated calls build nothing twice.
    if (!manager->GetElements().empty())
        return;
    CGameWorld* world = GetGameWorld();
    CFont* font = world ? world->GetDebugFont() : nullptr;
    // Nothing is created without a font, so a later call tries again.
    if (!font)
        return;
    const int32_t w = world->GetScreenWidth();
    const int32_t h = world->GetScreenHeight();
    const int32_t l = font->GetLineHeight();
    for (int line = 0; line < kLineCount; ++line)
    {
        int32_t rect[4];
        MessageLineRect(line, w, h, l, rect);
        const MessageLineStyle& style = kMessageLineStyles[line];
        // All fields share one control ID, so they are told apart by insertion order, which has to
        // follow the line number.
        auto* field = new CUITextField(kLineControlId, font, rect[0], rect[1], rect[2], rect[3]);
        field->SetNumLines(style.displayLines);
        field->SetFloatOptionA(style.revealRate);
        field->SetFloatOptionB(style.scrollSpeed);
        field->m_PushOutInterval = style.pushOutInterval;
        field->m_bSmoothScroll = style.centredNotice;
        field->m_Justification = style.centredNotice ? 1 : 0;
        manager->AddElement(field);
    }
}

CUITextField* CMessageManager::GetLine(int line) const
{
    const std::vector<CUIElement*>& elements = m_p2DUIManager->GetElements();
    // The element count is checked too, since the manager may hold fewer elements than there are
    // lines until EnsureLines has succeeded.
    if (line < 0 || line >= kLineCount || size_t(line) >= elements.size())
        return nullptr;
    return dynamic_cast<CUITextField*>(elements[size_t(line)]);
}

CUITextField* CMessageManager::SetMessageLine(const char* text, int line)
{
    EnsureLines();
    CUITextField* field = GetLine(line);
    if (!field)
        return nullptr;
    if (!text || !*text)
        return field;
    field->SetText(text);
    return nullptr;
}

void CMessageManager::ClearLine(int line)
{
    // The capacity passed back in is the current one, so the line keeps its size.
    if (CUITextField* field = GetLine(line))
        field->SetNumLines(field->GetLineCapacity());
}

void CMessageManager::ClearAllLines()
{
    for (int line = 0; line < kLineCount; ++line)
        ClearLine(line);
}

void CMessageManager::Clear()
{
    m_p2DUIManager->RemoveAllElements();
}

std::string CMessageManager::GetLineText(int line) const
{
    std::string text;
    if (const CUITextField* field = GetLine(line))
        for (int32_t i = 0; i < field->GetLineCount(); ++i)
            text += field->GetLineText(i);
    return text;
}

bool CMessageManager::HasVisibleText() const
{
    for (int line = 0; line < kLineCount; ++line)
    {
        const CUITextField* field = GetLine(line);
        // The cast keeps isspace defined for characters above 127, which are negative where char
        // is signed.
        for (int32_t i = 0; field && i < field->GetLineCount(); ++i)
            for (const char* c = field->GetLineText(i); *c; ++c)
                if (!std::isspace(static_cast<unsigned char>(*c)))
                    return true;
    }
    return false;
}

void CMessageManager::Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock)
{
    if (HasVisibleText())
        CUIActionLayer::Render(renderContext, backBufferLock);
}
