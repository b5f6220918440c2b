#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class C3DUIElement;
class CBaseUIContainer;
class CIOStream;

// The ".bsnd" companion of a UI mesh: the sounds of its buttons, by element
// name, in nested container blocks starting at the manager's own container.
// Little-endian: u16 marker (0: nothing more), then a container block (u16
// count, then entries of u8 kind and a u32-length name); kind 0 holds the
// named container's block, kind 1 a button block, other kinds nothing.
struct CButtonSounds
{
    uint8_t m_SelectLoops = 0;
    std::string m_SelectCue;
    uint8_t m_RolloverLoops = 0;
    std::string m_RolloverCue;
    std::string m_RolloffCue;
    std::string m_DeselectCue;
};

// One entry of a container block, for the writer.
struct CButtonSoundEntry
{
    uint8_t m_Kind = 1;
    std::string m_Name;
    std::vector<CButtonSoundEntry> m_Children; // kind 0
    CButtonSounds m_Sounds;                    // kind 1
};

namespace ButtonSoundFile
{
// Deeper nesting than any UI has is refused.
constexpr int kMaxDepth = 16;

// Gives a button element its sounds: by default the button's Set...SoundByName
// for each cue that is not empty (an empty cue leaves that sound as it is).
// A test may stand in its own; null puts the default back.
using ApplyFunction = std::function<void(C3DUIElement& button, const CButtonSounds& sounds)>;
void SetApplyFunction(ApplyFunction apply);

// The companion path of a mesh path: cut at the first ".mesh" (any case)
// and ".bsnd" appended.
std::string GetCompanionPath(const std::string& meshPath);

// Reads the file into the container's elements. Entries naming a missing
// element, or a kind-0 entry naming an element that is not a container, are
// read and discarded. A broken file stops the read, keeps the sounds set so
// far, logs one line and returns false.
bool Read(CIOStream& stream, CBaseUIContainer& root);

// Writes a file of the entries (none: marker 0).
bool Write(CIOStream& stream, const std::vector<CButtonSoundEntry>& entries);
} // namespace ButtonSoundFile
