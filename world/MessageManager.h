#pragma once

#include "world/GameActionLayer.h"

#include <string>

class CRenderContext;
struct CLockedSurfaceInfo;

// The on-screen message list: three short text lines in which the session
// and the debug switches show messages. Line 0 holds session text lines,
// line 1 centred notices, line 2 the top status line. Until the 2D UI draws
// them the lines are kept as text only. The first instance constructed
// becomes the global list until it is destroyed.
class CMessageManager : public CGameActionLayer
{
public:
    static constexpr int kLineCount = 3;

    CMessageManager();
    ~CMessageManager() override;

    // Makes the lines when they do not exist yet.
    void EnsureLines();
    // A non-empty text replaces the line's text. Nothing for a line that
    // does not exist.
    void SetMessageLine(const char* text, int line);
    void ClearLine(int line);
    void ClearAllLines();
    // Deletes the lines; the next SetMessageLine makes them again.
    void Clear();
    // The line's text; empty for a line that does not exist.
    const std::string& GetLineText(int line) const;
    // Whether any line holds a character other than white space: only then
    // is there anything to draw.
    bool HasVisibleText() const;

    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;

private:
    bool m_bHasLines = false;
    std::string m_Lines[kLineCount];
};

// The global message list, or null while there is none.
CMessageManager* GetMessageManager();
