/*
 * Reads a tree of button sounds from a stream, applying each set to a live element as soon as it
 * is parsed, and writes such a tree from plain entries. Read takes the marker and passes the root
 * to CReader, whose ReadBlock looks names up in the current container, recurses for containers and
 * hands button sounds to the function held by Apply. Data for an element that is not found is
 * still parsed, which keeps the stream in step. WriteBlock emits the fields in the order CReader
 * expects, so the two must change together.
 */
#include "ui/ButtonSoundFile.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIContainer.h"
#include "ui/3DUIElement.h"
#include "ui/BaseUIContainer.h"

#include <strings.h>

namespace ButtonSoundFile
{
namespace
{
// Entry kinds.
constexpr uint8_t kKindContainer = 0;
constexpr uint8_t kKindButton = 1;
// The least an entry takes: its kind and its name's length.
constexpr int64_t kMinEntrySize = 1 + 4;

// What a button block does to a button; an empty cue leaves that sound.
void ApplyToButton(C3DUIElement& element, const CButtonSounds& sounds)
{
    // The name may belong to an element of another kind, whose sounds are then dropped.
    auto* button = dynamic_cast<C3DUIButton*>(&element);
    if (!button)
        return;
    // A loop flag counts only together with its cue; beside an empty cue its byte is read and
    // ignored.
    if (!sounds.m_SelectCue.empty())
        button->SetSelectSoundByName(sounds.m_SelectCue.c_str(), sounds.m_SelectLoops != 0);
    if (!sounds.m_RolloverCue.empty())
        button->SetRolloverSoundByName(sounds.m_RolloverCue.c_str(), sounds.m_RolloverLoops != 0);
    if (!sounds.m_RolloffCue.empty())
        button->SetRollOffSoundByName(sounds.m_RolloffCue.c_str());
    if (!sounds.m_DeselectCue.empty())
        button->SetDeselectSoundByName(sounds.m_DeselectCue.c_str());
}

ApplyFunction& Apply()
{
    // Built on first use and returned by reference, so SetApplyFunction replaces the very object
    // that ReadBlock calls.
    static ApplyFunction apply = ApplyToButton;
    return apply;
}

class CReader
{
public:
    explicit CReader(CIOStream& stream) : m_Stream(stream) {}

    // Reads one container block into container (null: read and discard).
    bool ReadBlock(CBaseUIContainer* container, int depth)
    {
        // The root block has depth 0, so depth 16 is still read and 17 refused, which bounds the
        // recursion whatever the file holds.
        if (depth > kMaxDepth)
            return Fail("containers nested too deep");
        uint16_t count = 0;
        if (!SerializeUInt16(&count, m_Stream, false))
            return Fail("the data ends inside a container block");
        // An entry takes at least 5 bytes, so a count of 100 with 499 bytes left fails here,
        // before the block changes an element.
        if (!Fits(int64_t(count) * kMinEntrySize))
            return Fail("an entry count larger than the file");
        for (uint16_t i = 0; i < count; ++i)
        {
            uint8_t kind = 0;
            std::string name;
            // ReadString may have logged a more exact reason already; Fail prints just the first
            // one.
            if (m_Stream.ReadElements(&kind, 1, 1) != 1 || !ReadString(name))
                return Fail("the data ends inside an entry");
            // A null element does not end the entry: its data must still be consumed, or the next
            // entry would start at the wrong byte.
            C3DUIElement* element =
                container ? container->FindElementByName(name.c_str()) : nullptr;
            if (kind == kKindContainer)
            {
                // Only a container's block can be applied; another element's
                // is read past like a missing one's.
                C3DUIContainer* child = element && element->IsContainer()
                                            ? dynamic_cast<C3DUIContainer*>(element)
                                            : nullptr;
                if (!ReadBlock(child, depth + 1))
                    return false;
            }
            else if (kind == kKindButton)
            {
                CButtonSounds sounds;
                if (!ReadButton(sounds))
                    return false;
                if (element && Apply())
                    Apply()(*element, sounds);
            }
        }
        return true;
    }

    bool Fail(const char* why)
    {
        if (!m_bFailed)
            DebugPrintf("ButtonSoundFile: %s; the rest of the file is ignored\n", why);
        m_bFailed = true;
        return false;
    }

private:
    // Whether size more bytes can follow; unknown sizes are trusted and the
    // reads themselves stop at the end.
    bool Fits(int64_t size)
    {
        const int64_t left = m_Stream.RemainingBytes();
        return left < 0 || size <= left;
    }

    bool ReadString(std::string& text)
    {
        uint32_t length = 0;
        if (!SerializeUInt32(&length, m_Stream, false))
            return false;
        // Checked before the resize, so a length beyond the known remaining bytes is refused
        // without allocating for it.
        if (!Fits(length))
            return Fail("a text longer than the file");
        text.resize(length);
        return length == 0 || m_Stream.ReadElements(text.data(), 1, int(length)) == int(length);
    }

    bool ReadButton(CButtonSounds& sounds)
    {
        if (m_Stream.ReadElements(&sounds.m_SelectLoops, 1, 1) != 1 ||
            !ReadString(sounds.m_SelectCue) ||
            m_Stream.ReadElements(&sounds.m_RolloverLoops, 1, 1) != 1 ||
            !ReadString(sounds.m_RolloverCue) || !ReadString(sounds.m_RolloffCue) ||
            !ReadString(sounds.m_DeselectCue))
            return Fail("the data ends inside a button's sounds");
        return true;
    }

    CIOStream& m_Stream;
    bool m_bFailed = false;
};

bool WriteString(CIOStream& stream, const std::string& text)
{
    // The copy gives SerializeString a string it may change while the caller's entry stays const.
    std::string copy = text;
    return SerializeString(&copy, stream, true);
}

bool WriteBlock(CIOStream& stream, const std::vector<CButtonSoundEntry>& entries)
{
    uint16_t count = uint16_t(entries.size());
    // 65536 entries would wrap to a count of 0, so the size is tested before the count is written.
    if (entries.size() > 0xFFFF || !SerializeUInt16(&count, stream, true))
        return false;
    for (const CButtonSoundEntry& entry : entries)
    {
        uint8_t kind = entry.m_Kind;
        if (!stream.WriteToStream(&kind, 1, 1) || !WriteString(stream, entry.m_Name))
            return false;
        if (kind == kKindContainer && !WriteBlock(stream, entry.m_Children))
            return false;
        if (kind == kKindButton)
        {
            const CButtonSounds& s = entry.m_Sounds;
            if (!stream.WriteToStream(&s.m_SelectLoops, 1, 1) ||
                !WriteString(stream, s.m_SelectCue) ||
                !stream.WriteToStream(&s.m_RolloverLoops, 1, 1) ||
                !WriteString(stream, s.m_RolloverCue) || !WriteString(stream, s.m_RolloffCue) ||
                !WriteString(stream, s.m_DeselectCue))
                return false;
        }
    }
    return true;
}
} // namespace

void SetApplyFunction(ApplyFunction apply)
{
    Apply() = apply ? std::move(apply) : ApplyFunction(ApplyToButton);
}

std::string GetCompanionPath(const std::string& meshPath)
{
    std::string path = meshPath;
    // Adding to i instead of subtracting from the size keeps a path shorter than 5 characters from
    // wrapping below zero. "ui/Main.MESH" gives "ui/Main.bsnd", and a path without the extension
    // just gets the suffix.
    for (size_t i = 0; i + 5 <= path.size(); ++i)
        if (strncasecmp(path.c_str() + i, ".mesh", 5) == 0)
        {
            path.resize(i);
            break;
        }
    return path + ".bsnd";
}

bool Read(CIOStream& stream, CBaseUIContainer& root)
{
    CReader reader(stream);
    uint16_t marker = 0;
    if (!SerializeUInt16(&marker, stream, false))
        return reader.Fail("no marker");
    // A marker of 0 is a success that changes no element; other values all announce a block.
    if (marker == 0)
        return true;
    return reader.ReadBlock(&root, 0);
}

bool Write(CIOStream& stream, const std::vector<CButtonSoundEntry>& entries)
{
    uint16_t marker = entries.empty() ? 0 : 1;
    if (!SerializeUInt16(&marker, stream, true))
        return false;
    return entries.empty() || WriteBlock(stream, entries);
}
} // namespace ButtonSoundFile
