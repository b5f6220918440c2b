#pragma once

#include "ui/UIElement.h"

#include <cstdint>

class CArtSetAnimation;

// A 2D element that shows an art-set animation (owned by its art file) at
// an offset; the draw flag, when non-zero, draws it at double size.
class CUISprite : public CUIElement
{
public:
    CUISprite(CArtSetAnimation* animation, int32_t x, int32_t y, int32_t drawFlag = 0);

    void Tick(float ms) override;
    void Render(const CBitmapSurfaceDesc& target, int32_t x, int32_t y) override;

    CArtSetAnimation* GetAnimation() const { return m_pAnimation; }
    void SetAnimation(CArtSetAnimation* animation) { m_pAnimation = animation; }
    int32_t GetOffsetX() const { return m_OffsetX; }
    int32_t GetOffsetY() const { return m_OffsetY; }
    void SetOffset(int32_t x, int32_t y)
    {
        m_OffsetX = x;
        m_OffsetY = y;
    }
    int32_t GetDrawFlag() const { return m_DrawFlag; }
    void SetDrawFlag(int32_t flag) { m_DrawFlag = flag; }

private:
    CArtSetAnimation* m_pAnimation;
    int32_t m_OffsetX;
    int32_t m_OffsetY;
    int32_t m_DrawFlag;
};
