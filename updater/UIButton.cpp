/*
 * Turns pointer and key input into the state of a toggle button and shows that state as a sprite
 * frame. HandleInput() and HandlePointer() place the sprite, test for a hit and pass the result to
 * ApplyPointer(), which moves the state at most one step per call; a matching hot key goes
 * straight to ToggleSelection(). Render() picks the frame from the state just before drawing.
 */
#include "updater/UIButton.h"

#include "updater/ArtSetFile.h"

namespace updater
{
namespace
{

// Frame per state, for sprites of more than 3 frames and of 3 or fewer.
constexpr int kFrameMany[9] = {-1, 0, 1, 2, 5, 3, 4, 3, 4};
// Both tables are indexed by state; the -1 for state 0 is not read, as UpdateSpriteFrame() returns
// before that. State 4 shows frame 5 of a large sprite but frame 0 of a small one.
constexpr int kFrameFew[9] = {-1, 0, 1, 2, 0, 2, 2, 0, 1};

bool IsLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

CUIButton::CUIButton(CArtSetSprite* sprite, int commandId) : m_pSprite(sprite)
{
    m_CommandId = commandId;
}

void CUIButton::SetSelected(bool selected)
{
    if (m_State == kStateHighlighted || m_State == kStateSelectedHighlighted ||
        m_State == kStateInactiveHighlighted)
        SetState(selected ? kStateSelectedHighlighted : kStateHighlighted);
    else
        SetState(selected ? kStateSelected : kStateNormal);
}

void CUIButton::SetState(int state)
{
    if (state != m_State)
        m_State = state;
}

void CUIButton::UpdateSpriteFrame()
{
    if (!m_pSprite || m_State <= 0 || m_State > 8)
        return;
    const int frame = m_pSprite->GetFrameCount() > 3 ? kFrameMany[m_State] : kFrameFew[m_State];
    m_pSprite->SetFrame(frame);
}

void CUIButton::Render(CBackBuffer* target, int dx, int dy)
{
    if (m_State == kStateDisabled || !m_pSprite)
        return;
    UpdateSpriteFrame();
    m_pSprite->SetPosition(float(m_X), float(m_Y));
    m_pSprite->Draw(target, dx, dy);
}

bool CUIButton::HitTest(float x, float y)
{
    return m_pSprite && m_pSprite->HitTest(x, y);
}

void CUIButton::ToggleSelection()
{
    SetState(IsSelected() ? kStateNormal : kStateSelected);
}

// A click runs from normal through pressed to selected on release. The next hit with the pointer
// up highlights it, and from there a press and release lead through kStatePressedSelected back to
// normal. Leaving while pressed cancels the change.
void CUIButton::ApplyPointer(bool hit, bool down)
{
    switch (m_State)
    {
    case kStateNormal:
        if (hit)
            SetState(down ? kStatePressed : kStateHighlighted);
        break;
    case kStateHighlighted:
        if (hit && down)
            SetState(kStatePressed);
        else if (!hit)
            SetState(kStateNormal);
        break;
    case kStatePressed:
        if (hit && !down)
            SetState(kStateSelected);
        else if (!hit)
        {
            if (m_pSprite)
                m_pSprite->SetFrame(0);
            SetState(kStateNormal);
        }
        break;
    case kStatePressedSelected:
        if (hit && !down)
            SetState(kStateNormal);
        else if (!hit)
            SetState(kStateSelected);
        break;
    case kStateSelected:
        if (hit && !down)
            SetState(kStateSelectedHighlighted);
        break;
    case kStateSelectedHighlighted:
        if (hit && down)
            SetState(kStatePressedSelected);
        else if (!hit)
            SetState(kStateSelected);
        break;
    default:
        break;
    }
}

void CUIButton::HandleInput(SUIInputEvent& event)
{
    if (!m_bInputEnabled || IsInactive())
        return;
    if (event.kind == 0)
    {
        const int key = int(event.y);
        // Setting bit 0x20 makes 'A' (0x41) equal 'a' (0x61); the letter test holds other keys to
        // an exact match.
        if (key == m_HotKey || (IsLetter(key) && (key | 0x20) == (m_HotKey | 0x20)))
        {
            ToggleSelection();
            event.flags |= kEventConsumed;
        }
        return;
    }
    bool down;
    if (event.kind == 1 || event.kind == -4)
        down = true;
    else if (event.kind == 4 || event.kind == -1)
        down = false;
    else
        return;
    // Placed before the hit test, so a button moved since the last Render() is tested where it is
    // now.
    if (m_pSprite)
        m_pSprite->SetPosition(float(m_X), float(m_Y));
    // A consumed event counts as a miss but still reaches ApplyPointer(), so a highlighted button
    // returns to normal. Kinds 4 and -4 can change the state without consuming the event.
    const bool hit = (event.flags & kEventConsumed) == 0 && HitTest(event.x, event.y);
    if (hit && (event.kind == 1 || event.kind == -1))
        event.flags |= kEventConsumed;
    ApplyPointer(hit, down);
}

void CUIButton::HandlePointer(float x, float y, bool down)
{
    if (!m_bInputEnabled || m_State == kStateDisabled)
        return;
    if (m_pSprite)
        m_pSprite->SetPosition(float(m_X), float(m_Y));
    const bool hit = HitTest(x, y);
    // An inactive button follows only the hover; ApplyPointer() has no case for its two states.
    if (m_State == kStateInactive && hit)
        SetState(kStateInactiveHighlighted);
    else if (m_State == kStateInactiveHighlighted && !hit)
        SetState(kStateInactive);
    else
        ApplyPointer(hit, down);
}

void CUIButton::HandleKey(int, int character)
{
    if (!m_bInputEnabled || IsInactive())
        return;
    if (character == m_HotKey || (character > 32 && (character | 0x20) == (m_HotKey | 0x20)))
        ToggleSelection();
}

} // namespace updater
