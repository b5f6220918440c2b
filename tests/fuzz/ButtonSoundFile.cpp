// The ".bsnd" button-sound reader over a small element tree: a button
// "play" at the top and a group "menu" holding a button "quit", so that
// found, missing and wrongly kinded entries are all reached. The buttons
// take their cues by name as in a game (without a sound manager none is
// found).

#include "ui/ButtonSoundFile.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIContainer.h"
#include "ui/BaseUIContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBaseUIContainer root;
    auto* play = new C3DUIButton;
    play->SetName("play");
    root.AddElement(play);
    auto* menu = new C3DUIContainer;
    menu->SetName("menu");
    auto* quit = new C3DUIButton;
    quit->SetName("quit");
    menu->AddElement(quit);
    root.AddElement(menu);

    CMemoryIOStream in;
    in.SetMemory(data, static_cast<int>(size), false);
    ButtonSoundFile::Read(in, root);
    for (const C3DUIButton* button : {play, quit})
        if (button->GetSelectCueName().size() + button->GetRolloverCueName().size() +
                button->GetRollOffCueName().size() + button->GetDeselectCueName().size() >
            size)
            fuzz_support::Fail("cues longer than the file");
    return 0;
}
