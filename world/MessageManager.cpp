#include "world/MessageManager.h"

#include <cctype>

namespace
{
CMessageManager* g_pMessageManager = nullptr;
const std::string kNoText;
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
    m_bHasLines = true;
}

void CMessageManager::SetMessageLine(const char* text, int line)
{
    EnsureLines();
    if (line < 0 || line >= kLineCount || !text || !*text)
        return;
    m_Lines[line] = text;
}

void CMessageManager::ClearLine(int line)
{
    if (m_bHasLines && line >= 0 && line < kLineCount)
        m_Lines[line].clear();
}

void CMessageManager::ClearAllLines()
{
    for (int line = 0; line < kLineCount; ++line)
        ClearLine(line);
}

void CMessageManager::Clear()
{
    for (std::string& text : m_Lines)
        text.clear();
    m_bHasLines = false;
}

const std::string& CMessageManager::GetLineText(int line) const
{
    if (line < 0 || line >= kLineCount)
        return kNoText;
    return m_Lines[line];
}

bool CMessageManager::HasVisibleText() const
{
    for (const std::string& text : m_Lines)
    {
        for (unsigned char c : text)
        {
            if (!std::isspace(c))
                return true;
        }
    }
    return false;
}

void CMessageManager::Render(CRenderContext* /*renderContext*/,
                             CLockedSurfaceInfo** /*backBufferLock*/)
{
    // The lines are drawn by the 2D UI's text fields, which come with the
    // user interface; until then there is nothing to draw.
}
