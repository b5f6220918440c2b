// The launcher's art file: a refusal, or sprites whose every frame draws and
// hit-tests inside the picture.

#include "updater/ArtSetFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    updater::CArtSetFile* file = updater::CArtSetFile::Create();
    if (file->LoadFromMemory(data, size))
    {
        updater::CBackBuffer target(64, 48);
        for (const char* name : {"BackGround", "Play", "Exit", "Readme"})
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
    return 0;
}
