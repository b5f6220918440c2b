/*
 * Passes ticks and draws on to an art-set animation it does not own, adding the sprite's offset;
 * without an animation both do nothing.
 */
#include "ui/UISprite.h"

#include "ui/ArtSetAnimation.h"

CUISprite::CUISprite(CArtSetAnimation* animation, int32_t x, int32_t y, int32_t drawFlag)
    : m_pAnimation(animation), m_OffsetX(x), m_OffsetY(y), m_DrawFlag(drawFlag)
{
}

void CUISprite::Tick(float ms)
{
    if (m_pAnimation)
        m_pAnimation->Animate(ms);
}

void CUISprite::Render(const CBitmapSurfaceDesc& target, int32_t x, int32_t y)
{
    // State 0 hides the sprite, but Tick still advances its animation.
    if (m_State != 0 && m_pAnimation)
        m_pAnimation->Draw(target, x + m_OffsetX, y + m_OffsetY, m_DrawFlag != 0, 0);
}
