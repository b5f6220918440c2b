// The loading screen's art, the art-set file a level names under
// "LoadScreenUI": the screen loads it (or refuses it), shows its slideshow
// and progress bar through a whole load, and draws into a small surface in
// software. Whatever the file, the screen's sprites come from it, the
// slideshow keeps to its pictures and the progress to 0..1.

#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "tests/fuzz/FuzzSupport.h"
#include "ui/ArtSetAnimation.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "world/LoadingScreen2D.h"
#include "world/UIActionLayer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

void Render(CLoadingScreen2D& screen)
{
    std::vector<uint16_t> pixels(size_t(96) * 64, 0);
    CBitmapSurfaceDesc surface;
    surface.m_pBits = pixels.data();
    surface.m_Width = 96;
    surface.m_Height = 64;
    surface.m_Pitch = 96 * 2;
    surface.m_BitsPerPixel = 15;
    screen.GetLayer()->GetUIManager()->Render(surface, 0, 0);
}

void CheckSlideshow(const CLoadingScreen2D& screen)
{
    const CUISprite* slides = screen.GetSlideshowSprite();
    if (!slides || !slides->GetAnimation())
        return;
    const CArtSetAnimation* art = slides->GetAnimation();
    if (art->GetFrameCount() < 1 || art->GetFrameIndex() < 0 ||
        art->GetFrameIndex() >= art->GetFrameCount())
        fuzz_support::Fail("the slideshow shows a picture it does not have");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string path = (fuzz_support::TempFolder() / "loading.art").string();
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::vector<std::string> art = {path};
    // The screen deletes itself when the load is done.
    auto* screen = new CLoadingScreen2D();
    screen->AddStage(2.0f, "Opening");
    screen->AddStage(1.0f, "Creating");
    screen->Start(&art, false);
    if (!screen->GetLayer())
        fuzz_support::Fail("a started screen has no layer");
    if (screen->GetArtFileCount() > 1)
        fuzz_support::Fail("one file gave more than one art set");
    for (int32_t stage = 0; stage < 3; ++stage)
    {
        screen->SetCurrentStage(stage);
        for (int step = 0; step < 8; ++step)
        {
            screen->Tick(step == 5 ? 30.0f : 0.05f);
            CheckSlideshow(*screen);
            if (!(screen->GetProgress() >= 0.0f && screen->GetProgress() <= 1.0f))
                fuzz_support::Fail("the progress left 0..1");
        }
        Render(*screen);
    }
    screen->DoneLoading();
    return 0;
}
