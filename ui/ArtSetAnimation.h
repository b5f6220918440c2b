#pragma once

#include "assets/ArtSetData.h"

#include <cstdint>

class CArtSetFile;
class CRenderContext;
struct CBitmapSurfaceDesc;

// One playing instance of a named sprite of an art-set file: current frame,
// frame clock, position, velocity and clip rectangle. Made and owned by its
// file; the records stay in the file's memory.
class CArtSetAnimation
{
public:
    CArtSetAnimation(const uint8_t* spriteRecord, const uint8_t* fileBase, CArtSetFile* file);
    CArtSetAnimation(const CArtSetAnimation&) = delete;
    CArtSetAnimation& operator=(const CArtSetAnimation&) = delete;

    // Past the end: 0 when looping, else the last; below 0: the last when
    // looping, else 0. A sprite without frames ignores it (null).
    const uint8_t* SetFrame(int32_t index);
    const uint8_t* NextFrame() { return SetFrame(m_FrameIndex + 1); }
    const uint8_t* PrevFrame() { return SetFrame(m_FrameIndex - 1); }
    // Advances the frame clock by speed x ms, stepping frames, then moves.
    void Animate(float ms);

    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetLayerOffsetX() const;
    int32_t GetLayerOffsetY() const;
    CArtSetRect GetRect() const;
    bool GetBounds(CArtSetRect& out) const;

    // Software drawing into a surface; a surface without pixels draws as
    // textures when the file is in textures.
    bool Draw(const CBitmapSurfaceDesc& target, int32_t dx = 0, int32_t dy = 0,
              bool doubleSize = false, int32_t blitMode = 0);
    bool DrawTextured(CRenderContext* context, int32_t dx, int32_t dy, uint32_t alpha);

    CArtSetFile* GetFile() const { return m_pFile; }
    const uint8_t* GetSpriteRecord() const { return m_pSpriteRecord; }
    const uint8_t* GetCurrentFrame() const { return m_pCurrentFrame; }
    int32_t GetFrameIndex() const { return m_FrameIndex; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    float GetFrameTime() const { return m_FrameTime; }

    // The owner changes these directly.
    float m_Speed = 1.0f;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_VelocityX = 0.0f;
    float m_VelocityY = 0.0f;
    float m_AccelerationX = 0.0f;
    float m_AccelerationY = 0.0f;
    bool m_bLoop = true;
    bool m_bVisible = true;
    bool m_bAnimating = true;
    CArtSetRect m_Clip{0, 0, 1000000, 1000000};

private:
    CArtSetFile* m_pFile;
    const uint8_t* m_pSpriteRecord;
    const uint8_t* m_pFileBase;
    int32_t m_FrameIndex = 0;
    float m_FrameTime = 0.0f;
    int32_t m_FrameCount = 0;
    const uint8_t* m_pCurrentFrame = nullptr;
    const uint8_t* m_pFirstFrame = nullptr;
};
