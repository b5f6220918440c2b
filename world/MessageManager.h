#pragma once

#include "world/UIActionLayer.h"

#include <cstdint>
#include <string>

class CRenderContext;
class CUITextField;
struct CLockedSurfaceInfo;

// The on-screen message list: a 2D UI layer with three text fields in which
// the session and the debug switches show short texts. Line 0 holds session
// text lines, line 1 centred notices, line 2 the top status line. The fields
// are made on first use, with the world's debug font; without that font
// there are no lines and nothing is shown. The first instance constructed
// becomes the global list until it is destroyed. The world draws the list
// over every layer, not through the layer stack.
class CMessageManager : public CUIActionLayer
{
public:
    static constexpr int kLineCount = 3;
    // The control id every line carries.
    static constexpr int32_t kLineControlId = 666;

    CMessageManager();
    ~CMessageManager() override;

    // Makes the lines when the 2D UI holds no element yet and the world's
    // debug font exists.
    void EnsureLines();
    // A non-empty text replaces the line's text and the answer is null.
    // Otherwise the answer is the line's field (so a caller may ask for it
    // with an empty text), or null when the line does not exist.
    CUITextField* SetMessageLine(const char* text, int line);
    // Empties the line; nothing when it does not exist.
    void ClearLine(int line);
    void ClearAllLines();
    // Deletes the lines; the next SetMessageLine makes them again.
    void Clear();
    // The line's field, or null when it does not exist.
    CUITextField* GetLine(int line) const;
    // The line's kept text (its wrapped pieces joined); empty for a line that
    // does not exist.
    std::string GetLineText(int line) const;
    // Whether any line holds a character other than white space: only then
    // is there anything to draw.
    bool HasVisibleText() const;

    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;

protected:
    // The debug font is a texture font: the lines draw through the device.
    bool DrawsThroughDevice() const override { return true; }
};

// The global message list, or null while there is none.
CMessageManager* GetMessageManager();
