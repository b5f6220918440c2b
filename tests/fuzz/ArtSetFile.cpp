// The art-set reader: a refusal, or a file whose every sprite animates and
// draws inside the target, in software and cut into chunk textures, and
// whose launcher sprites draw and hit-test inside their pictures.

#include "ui/ArtSetFile.h"
#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "tests/fuzz/FuzzSupport.h"
#include "ui/ArtSetAnimation.h"
#include "updater/ArtSetFile.h"

#include <vector>

namespace
{

void DriveGameArt(const uint8_t* data, size_t size)
{
    // Texture chunks only for small files: the cutting is bounded by the
    // bitmaps' sizes, not by the fuzzer's time.
    CArtSetFile file;
    if (!file.LoadFromMemory(data, size, size < 4096))
        return;
    std::vector<uint16_t> pixels(64 * 48);
    CBitmapSurfaceDesc target;
    target.m_pBits = pixels.data();
    target.m_Width = 64;
    target.m_Height = 48;
    target.m_Pitch = 128;
    target.m_BitsPerPixel = 15;
    const CArtSetData& records = file.GetData();
    for (int32_t s = 0; s < records.GetSpriteCount() && s < 8; ++s)
    {
        const uint8_t* sprite = records.GetData() + records.GetSpriteOffset(s);
        CArtSetAnimation* animation = file.CreateSprite(CArtSetData::SpriteName(sprite));
        if (!animation)
            continue;
        animation->m_X = -3.5f;
        animation->m_Y = 2.0f;
        for (int step = 0; step < 6; ++step)
        {
            animation->Animate(step == 3 ? 1e7f : 37.0f);
            animation->Draw(target, 1, -2, step % 2 == 1, 0);
            animation->DrawTextured(nullptr, 0, 0, 255);
            CArtSetRect bounds;
            (void)animation->GetBounds(bounds);
            (void)animation->GetRect();
        }
        animation->SetFrame(-1);
    }
}

void DriveLauncherArt(const uint8_t* data, size_t size)
{
    updater::CArtSetFile* file = updater::CArtSetFile::Create();
    if (file->LoadFromMemory(data, size))
    {
        updater::CBackBuffer target(64, 48);
        for (const char* name : {"BackGround", "Play", "Exit", "mousecursor"})
        {
            updater::CArtSetSprite* sprite = file->CreateSprite(name);
            if (!sprite)
                continue;
            for (int frame = 0; frame < sprite->GetFrameCount() && frame < 8; ++frame)
            {
                sprite->SetFrame(frame);
                sprite->SetPosition(-3.5f, 2.0f);
                sprite->Draw(&target, 1, -2);
                (void)sprite->HitTest(4, 4);
                (void)sprite->GetWidth();
                (void)sprite->GetHeight();
            }
        }
    }
    updater::CArtSetFile::Release(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DriveGameArt(data, size);
    DriveLauncherArt(data, size);
    return 0;
}
