/*
 * Defines the event record, the state numbers and the base class that the 2D elements share. An
 * element carries one state, a command id that is reported while it is in a state asked for, and a
 * link to the next element for passing the focus on. Derived classes must supply Render and Tick;
 * the input handlers do nothing until overridden.
 */
#pragma once

#include "updater/BackBuffer.h"

#include <string>

namespace updater
{

// The record a pointer or key becomes for the 2D UI.
struct SUIInputEvent
{
    void* source = nullptr;
    int kind = 0; // 4 move (up), -4 move (down), 1 held/pressed, -1 released, 0 key
    float x = 0;
    float y = 0;
    float value = 1.0f;
    int flags = 0;
};
constexpr int kEventConsumed = 0x20;

// Element states.
enum
{
    kStateDisabled = 0,
    kStateNormal = 1,
    kStateHighlighted = 2,
    kStatePressed = 3,
    kStatePressedSelected = 4,
    kStateSelected = 5,
    kStateSelectedHighlighted = 6,
    kStateInactive = 7,
    kStateInactiveHighlighted = 8,
};

// Base of the launcher's 2D UI.
class CUIElement
{
public:
    CUIElement() = default;
    // Virtual because the manager deletes its elements through pointers to this base.
    virtual ~CUIElement() = default;
    CUIElement(const CUIElement&) = delete;
    CUIElement& operator=(const CUIElement&) = delete;

    virtual int GetCommandIfState(int state);
    virtual void SetEnabled(bool enabled);
    virtual bool IsInactive() const;
    virtual bool IsSelected() const;
    virtual bool IsPressedOrSelected() const;
    virtual bool IsHighlighted() const;
    virtual void SetSelected(bool selected);
    virtual void Render(CBackBuffer* target, int dx, int dy) = 0;
    virtual void SetStateIfCommand(int commandId, int state);
    virtual void SetState(int state) { m_State = state; }
    virtual void HandleInput(SUIInputEvent&) {}
    virtual void HandlePointer(float, float, bool) {}
    virtual void HandleKey(int, int) {}
    virtual void Tick(float milliseconds) = 0;
    virtual void SetInputEnabled(bool enabled) { m_bInputEnabled = enabled; }
    virtual void PassFocusToNext();

    int GetState() const { return m_State; }
    int GetCommandId() const { return m_CommandId; }
    void SetCommandId(int id) { m_CommandId = id; }
    CUIElement* GetNext() const { return m_pNext; }
    void SetNext(CUIElement* next) { m_pNext = next; }
    bool IsInputEnabled() const { return m_bInputEnabled; }
    int GetHoverTime() const { return m_HoverTime; }
    void SetHoverTime(int ms) { m_HoverTime = ms; }
    const std::string& GetName() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    bool IsFocusable() const { return m_bFocusable; }
    void SetFocusable(bool focusable) { m_bFocusable = focusable; }

protected:
    int m_State = kStateNormal;
    // GetCommandIfState also returns -1 for "not in that state", so an element left at -1 is never
    // reported as activated.
    int m_CommandId = -1;
    // Not owned. The manager links its elements in a ring through this pointer.
    CUIElement* m_pNext = nullptr;
    bool m_bInputEnabled = true;
    // Milliseconds spent highlighted without a break; the manager's Tick adds to it and puts it
    // back to 0.
    int m_HoverTime = 0;
    std::string m_Name;
    bool m_bFocusable = true;
};

} // namespace updater
