// Seeds for the 3D UI's readers: node property text and ".bsnd" button
// sounds, written with the UI's own writer.

#include "core/MemoryIOStream.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "ui/ButtonSoundFile.h"

using fuzz_seeds::Bytes;

namespace
{
// Makes seeds for the UI's readers in two ways: property text is written as literals and turned
// into bytes, while button sounds are built as trees of entries and passed through the sound
// file's writer. The literals mix the forms a reader must tell apart, such as quoted values, bare
// flags, lists in angle brackets and both kinds of line end. The entries hold their children in a
// list, so a child is finished before it is added to its parent.
std::vector<uint8_t> SoundFileBytes(const std::vector<CButtonSoundEntry>& entries)
{
    CMemoryIOStream stream;
    ButtonSoundFile::Write(stream, entries);
    return std::vector<uint8_t>(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}

// Makes an entry of kind 1. The name and select cue vary; the rollover cue and loop setting are
// the same for each button.
CButtonSoundEntry Button(const char* name, const char* cue)
{
    CButtonSoundEntry entry;
    entry.m_Kind = 1;
    entry.m_Name = name;
    entry.m_Sounds.m_SelectLoops = 1;
    entry.m_Sounds.m_SelectCue = cue;
    entry.m_Sounds.m_RolloverCue = "roll";
    return entry;
}
} // namespace

FUZZ_SEEDS(UIPropertyText)
{
    // Commas separate properties but also occur inside the quoted value of Up, so splitting on
    // every comma would break that value.
    seeds.push_back({"node", Bytes("typeface=Arial\ntype=button\nID=Play, Down=Quit,Up=\"a, b\"\n"
                                   "opaque\nlist=<1,2,3>\r\n")});
    seeds.push_back({"floats", Bytes("x=\"1.5, -2, 3e2\",opaque,location = Board\n")});
}

FUZZ_SEEDS(ButtonSoundFile)
{
    seeds.push_back({"empty", SoundFileBytes({})});
    CButtonSoundEntry menu;
    menu.m_Kind = 0;
    menu.m_Name = "menu";
    menu.m_Children.push_back(Button("quit", "click"));
    // Shares the name "play" with a kind 1 button in the same list, but has kind 0 and a child, so
    // name and kind disagree.
    CButtonSoundEntry wrong;
    wrong.m_Kind = 0;
    wrong.m_Name = "play";
    wrong.m_Children.push_back(Button("inner", "x"));
    CButtonSoundEntry other;
    // Kind 7 matches neither of the kinds the other entries use.
    other.m_Kind = 7;
    other.m_Name = "other";
    seeds.push_back({"tree", SoundFileBytes({Button("play", "select"), menu, wrong, other,
                                             Button("missing", "lost")})});
}

FUZZ_SEEDS(TextFieldProperties)
{
    seeds.push_back({"label", Bytes("justification=right\ncolor=\"255,0,0,255\"\nnum_lines=1\n"
                                    "default_text=$12.50\n")});
    seeds.push_back({"entry", Bytes("editable\nnlws\nnum_lines=3\nmax_lines=0\nwrap_text\n"
                                    "highlight_color=<0,255,0>\nshadow\nshadow_offset=\"0.1,0.1\"\n"
                                    "vert_justification=bottom\ndefault_text=\"a b\nc\"\n")});
    seeds.push_back({"sized", Bytes("font_height=0.25\ngrowable\nhscale=0.5\ntext_blend=1\n"
                                    "shadow_blend=2\nType_Face=../x\nbold\nitalic\n")});
}

FUZZ_SEEDS(WidgetProperties)
{
    seeds.push_back({"cycle", Bytes("num_states=3\ndefault_state=7\nrclickback\n")});
    seeds.push_back({"list", Bytes("item_scroll\nsmooth_scroll\nscroll_snap\nnum_lines=4\n")});
    seeds.push_back({"tree", Bytes("num_lines=0\ncolor=\"1,2,3\"\nhighlight_color=<9>\n"
                                   "shadow\nbold\nType_Face=../x\n\x05\x0d\x00\x10\x2a")});
    // Both numbers lie outside the 32-bit integer range, one on each side.
    seeds.push_back({"huge", Bytes("num_states=99999999999\ndefault_state=-99999999999\n")});
}
