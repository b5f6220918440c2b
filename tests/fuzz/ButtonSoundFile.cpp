// The ".bsnd" button-sound reader over a small element tree: a button
// "play" at the top and a group "menu" holding a button "quit", so that
// found, missing and wrongly kinded entries are all reached.

#include "ui/ButtonSoundFile.h"
#include "core/MemoryIOStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "ui/3DUIContainer.h"
#include "ui/BaseUIContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ButtonSoundFile::SetApplyFunction(
        [](C3DUIElement& button, const CButtonSounds& sounds)
        { button.SetHelpText(sounds.m_SelectCue + sounds.m_RolloverCue); });
    CBaseUIContainer root;
    auto* play = new C3DUIElement;
    play->SetName("play");
    root.AddElement(play);
    auto* menu = new C3DUIContainer;
    menu->SetName("menu");
    auto* quit = new C3DUIElement;
    quit->SetName("quit");
    menu->AddElement(quit);
    root.AddElement(menu);

    CMemoryIOStream in;
    in.SetMemory(data, static_cast<int>(size), false);
    ButtonSoundFile::Read(in, root);
    if (play->GetHelpText().size() > size || quit->GetHelpText().size() > size)
        fuzz_support::Fail("cues longer than the file");
    ButtonSoundFile::SetApplyFunction(nullptr);
    return 0;
}
