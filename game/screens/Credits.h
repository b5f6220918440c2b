#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>

class C3DUIButtonGroup;
class C3DUITextField;
class CInputEvent;

// The credits: a fixed text built line by line into one field, which then
// scrolls upward at a steady speed and starts again from the top once its
// last line has passed. Back (the key or "but_back") returns to a new main
// menu at once.
class CCredits : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Shell/Credits/Credits.mesh";
    static constexpr uint32_t kVisibleLines = 18;
    // Line objects kept by the field: far more than the text needs.
    static constexpr uint32_t kKeptLines = 1000;
    static constexpr float kLinesPerSecond = 2.5f;
    // The count the screen starts from before the credits' own lines.
    static constexpr int32_t kFirstLineCount = 8;
    static constexpr int32_t kCreditsLineCount = 166;
    static const char* const kCreditsLines[kCreditsLineCount];

    CCredits();
    ~CCredits() override;

    // Pushing the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    void Tick(float seconds) override;
    void Destroy() override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override;

    float GetScrollOffset() const { return m_ScrollOffset; }
    float GetScrollSpeed() const { return m_ScrollSpeed; }
    int32_t GetLineCount() const { return m_LineCount; }
    int32_t GetWrapLength() const { return m_WrapLength; }

private:
    // Leaves for a new main menu.
    void LeaveToMenu();

    C3DUIButtonGroup* m_pMain = nullptr;
    C3DUITextField* m_pText = nullptr;
    float m_ScrollOffset = 0.0f;
    float m_ScrollSpeed = kLinesPerSecond;
    int32_t m_LineCount = kFirstLineCount;
    int32_t m_VisibleLineCount = 0;
    int32_t m_WrapLength = 0;
    bool m_bBuilt = false;
    bool m_bDestroyed = false;
};
