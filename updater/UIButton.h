#pragma once

#include "updater/UIElement.h"

namespace updater
{

class CArtSetSprite;

// A button drawn with a sprite of the art file: its frame follows the state.
class CUIButton : public CUIElement
{
public:
    CUIButton(CArtSetSprite* sprite, int commandId);

    void SetSelected(bool selected) override;
    void Render(CBackBuffer* target, int dx, int dy) override;
    void SetState(int state) override;
    void HandleInput(SUIInputEvent& event) override;
    void HandlePointer(float x, float y, bool down) override;
    void HandleKey(int key, int character) override;
    void Tick(float) override {}

    virtual void UpdateSpriteFrame();
    virtual bool HitTest(float x, float y);

    CArtSetSprite* GetSprite() const { return m_pSprite; }
    void SetPosition(int x, int y)
    {
        m_X = x;
        m_Y = y;
    }
    void SetHotKey(int key) { m_HotKey = key; }

private:
    // The state after a pointer event: hit or not, button down or up.
    void ApplyPointer(bool hit, bool down);
    void ToggleSelection();

    CArtSetSprite* m_pSprite;
    int m_X = 0;
    int m_Y = 0;
    int m_HotKey = -1;
};

} // namespace updater
