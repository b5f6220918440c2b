/*
 * Loads the sound triggers that accompany a mesh and writes the same text format back. The loader
 * derives the companion file's name, and the parser reads a version and a count, then one record
 * after another through a shared cursor. Fields are taken line by line, so the order of lines and
 * the version tests must agree between reader and writer. Each record ends up on the node of its
 * joint, or on the given node when no such joint is found, together with an attach point.
 */
#include "effects/SoundTriggerFile.h"

#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/PropertyText.h"
#include "mesh/AttachPoint.h"
#include "sound/SoundMan.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The cursor moved past the next line feed, or to the end of the text.
const char* SoundTriggerNextLine(const char* cursor)
{
    // At the end of the text this stays on the terminating zero, so the chained skips below cannot
    // run past it.
    const char* end = std::strchr(cursor, '\n');
    return end ? end + 1 : cursor + std::strlen(cursor);
}

// The key's text value, cut to the field (its last byte stays 0); empty
// when the key is missing.
template <size_t N>
void ReadSoundTriggerName(const char* cursor, const char* key, char (&field)[N])
{
    const char* value = GetPropertyString(cursor, key, false, false, nullptr);
    std::memset(field, 0, N);
    if (value)
        std::strncpy(field, value, N - 1);
}

int32_t RoundedEventId(float value)
{
    // The upper bound is 2^31, the first float too large for the integer. Values outside the
    // range, and NaN, which fails both comparisons, become 0: 2.5 gives 3, while 3e9 gives 0.
    const float rounded = std::round(value);
    return rounded >= -2147483648.0f && rounded < 2147483648.0f ? int32_t(rounded) : 0;
}
} // namespace

// The caller's cursor moves only once the whole record has been walked. A text that breaks off
// inside a record still yields that record; only an empty remainder returns false.
bool ReadSoundTriggerRecord(const char*& cursor, float version, CSoundTriggerFileRecord& record)
{
    if (!*cursor)
        return false;
    const char* c = SoundTriggerNextLine(cursor); // the record's header line
    ReadSoundTriggerName(c, "m_WavFilename", record.m_WavFilename);
    c = SoundTriggerNextLine(c);
    ReadSoundTriggerName(c, "m_AnimationName", record.m_AnimationName);
    c = SoundTriggerNextLine(c);
    // Steps over the m_AnimationFrame line, whose value is not kept.
    c = SoundTriggerNextLine(c);
    ReadSoundTriggerName(c, "m_JointName", record.m_JointName);
    c = SoundTriggerNextLine(c);
    record.m_bOnScreenOnly = 1;
    // From here on, a line that exists only from some version on must be both read and stepped
    // over under the same test, or the following fields would be looked up from the wrong line.
    if (version >= 1.5f)
    {
        record.m_bOnScreenOnly = ReadPropertyBool(c, "m_bOnScreenOnly", true) ? 1 : 0;
        c = SoundTriggerNextLine(c);
    }
    record.m_AttachPosition = {0.0f, 0.0f, 0.0f};
    if (version >= 1.4f)
    {
        record.m_AttachPosition = ReadPropertyVector3(c, "m_AttachPosition");
        c = SoundTriggerNextLine(c);
    }
    record.m_LocalAnimationTriggerTime = ReadPropertyFloat(c, "m_LocalAnimationTriggerTime", 0.0f);
    // Leaves the trigger time and passes m_bPlayOnce and m_PlayChance; from version 1.6 on
    // m_Priority follows and is passed as well.
    c = SoundTriggerNextLine(SoundTriggerNextLine(SoundTriggerNextLine(c)));
    if (version >= 1.6f)
        c = SoundTriggerNextLine(c);
    record.m_bEndWithAnimation = 0;
    if (version >= 1.7f)
    {
        record.m_bEndWithAnimation = ReadPropertyBool(c, "m_bEndWithAnimation", false) ? 1 : 0;
        c = SoundTriggerNextLine(c);
    }
    record.m_bStackablePlayedSound = ReadPropertyBool(c, "m_bStackablePlayedSound", false) ? 1 : 0;
    c = SoundTriggerNextLine(c);
    record.m_VolumeScalar = ReadPropertyFloat(c, "m_VolumeScalar", 0.0f);
    c = SoundTriggerNextLine(c);
    record.m_OrthoRadius = ReadPropertyFloat(c, "m_OrthoRadius", 0.0f);
    // The second step passes the falloff line that follows the radius; the minimum radius below is
    // handled alike.
    c = SoundTriggerNextLine(SoundTriggerNextLine(c));
    record.m_MinOrthoRadius = ReadPropertyFloat(c, "m_MinOrthoRadius", 0.0f);
    c = SoundTriggerNextLine(SoundTriggerNextLine(c));
    record.m_EventID = 0;
    if (version >= 1.8f)
    {
        record.m_EventID = RoundedEventId(ReadPropertyFloat(c, "m_EventID", 0.0f));
        c = SoundTriggerNextLine(c);
    }
    cursor = c;
    // Looping, positional and radius values come from the cue, not from the text. Without a sound
    // manager the record keeps the values it came with.
    if (CSoundMan* sounds = GetSoundMan())
    {
        const int32_t cue = sounds->FindCue(record.m_WavFilename);
        record.m_bCuePositional = record.m_bPositional = sounds->IsCue3D(cue) ? 1 : 0;
        record.m_bLooping = sounds->IsCueLooping(cue) ? 1 : 0;
        record.m_CueRadius = record.m_Radius = sounds->GetCueRange(cue);
    }
    return true;
}

// The text must end in a zero byte, since the line steps search for it. A null text just empties
// the node's list.
void ParseSoundTriggerText(const char* text, CShadedMesh* node)
{
    if (!node)
        return;
    node->m_SoundTriggers.clear();
    if (!text)
        return;
    const float version = ReadPropertyFloat(text, "SOUND_TRIGGER_VERSION", 0.0f);
    const char* cursor = SoundTriggerNextLine(text);
    const float claimed = std::trunc(ReadPropertyFloat(cursor, "NumTriggers", 0.0f));
    cursor = SoundTriggerNextLine(cursor);
    // Written as a negated comparison so that NaN is turned away along with counts below 1.
    if (!(claimed >= 1.0f))
        return;
    const int64_t count = claimed < 2147483648.0f ? int64_t(claimed) : INT64_C(2147483647);
    for (int64_t i = 0; i < count; ++i)
    {
        auto record = std::make_unique<CSoundTriggerFileRecord>();
        if (!ReadSoundTriggerRecord(cursor, version, *record))
            break; // the text claimed more records than it holds
        CShadedMesh* holder = node;
        // An empty or unknown joint name leaves the given node as the holder.
        if (record->m_JointName[0])
            if (CShadedMesh* joint = node->FindNodeByName(record->m_JointName))
                holder = joint;
        auto* point = new CGenericAttachPoint();
        point->m_AttachType = AttachTypes::kGeneric;
        point->m_Matrix.SetIdentity();
        point->m_Matrix.position = record->m_AttachPosition;
        // Node and index are stored together because the index only has meaning on that node. Both
        // must be set before the record is moved into the holder's list.
        record->m_pNode = holder;
        record->m_AttachIndex = holder->AddAttachPoint(point, false, -1);
        holder->m_SoundTriggers.push_back(std::move(record));
    }
}

void ReadSoundTriggerFile(CShadedMesh* node, const char* meshName)
{
    if (!node || !meshName || !node->m_SoundTriggers.empty())
        return;
    const size_t length = std::strlen(meshName);
    // A name too short to hold an extension has no companion file.
    if (length < 4)
        return;
    // The dot belongs to the part that is kept: "tree.mesh" becomes "tree." plus "sndt".
    const std::string file = std::string(meshName, length - 4) + "sndt";
    if (!AssetOrFileExists(file.c_str()))
        return;
    uint8_t* text = LoadFile(file.c_str(), nullptr);
    // Without a sound manager nothing is parsed and the list stays empty, so a later call for this
    // node tries again. The buffer is released on either path, as the records hold their own
    // copies of the names.
    if (text && GetSoundMan())
        ParseSoundTriggerText(reinterpret_cast<const char*>(text), node);
    else
        node->m_SoundTriggers.clear();
    if (text)
        FreeFileBuffer(text);
}

std::string WriteSoundTriggerText(const std::vector<CSoundTriggerFileRecord>& records,
                                  float version)
{
    std::string text;
    char line[512];
    const auto add = [&](const char* format, auto... values)
    {
        // A format without values is appended as it stands and does not pass through the line
        // buffer.
        if constexpr (sizeof...(values) == 0)
        {
            text += format;
        }
        else
        {
            std::snprintf(line, sizeof(line), format, values...);
            text += line;
        }
        text += "\n";
    };
    add("SOUND_TRIGGER_VERSION = %g", double(version));
    add("NumTriggers = %d", int(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
    {
        const CSoundTriggerFileRecord& r = records[i];
        add("TRIGGER %d", int(i));
        add("m_WavFilename = %s", r.m_WavFilename);
        add("m_AnimationName = %s", r.m_AnimationName);
        // The frame counts 30 to the second, so 0.5 s is written as 15.
        add("m_AnimationFrame = %g", double(r.m_LocalAnimationTriggerTime * 30.0f));
        add("m_JointName = %s", r.m_JointName);
        if (version >= 1.5f)
            add("m_bOnScreenOnly = %d", r.m_bOnScreenOnly ? 1 : 0);
        if (version >= 1.4f)
            add("m_AttachPosition = %g, %g, %g", double(r.m_AttachPosition.x),
                double(r.m_AttachPosition.y), double(r.m_AttachPosition.z));
        // Nine significant digits are enough to read the same float back.
        add("m_LocalAnimationTriggerTime = %.9g", double(r.m_LocalAnimationTriggerTime));
        // The reader ignores the values of these fixed lines but counts them, so leaving one out
        // would shift the fields after it.
        add("m_bPlayOnce = 0");
        add("m_PlayChance = 1");
        if (version >= 1.6f)
            add("m_Priority = 0");
        if (version >= 1.7f)
            add("m_bEndWithAnimation = %d", r.m_bEndWithAnimation ? 1 : 0);
        add("m_bStackablePlayedSound = %d", r.m_bStackablePlayedSound ? 1 : 0);
        add("m_VolumeScalar = %.9g", double(r.m_VolumeScalar));
        add("m_OrthoRadius = %.9g", double(r.m_OrthoRadius));
        add("m_OrthoFalloff = 0");
        add("m_MinOrthoRadius = %.9g", double(r.m_MinOrthoRadius));
        add("m_MinOrthoFalloff = 0");
        if (version >= 1.8f)
            add("m_EventID = %d", int(r.m_EventID));
    }
    return text;
}
