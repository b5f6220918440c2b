/*
 * Fills a sound effect's settings from either of two sources, the property text of an attach node
 * or a binary stream, and makes live effects from them. Reading the text turns percentages into
 * plain radii and sums the entry weights; the stream carries those results, so loading needs no
 * conversion. One routine both reads and writes, and its field order is the stored layout. Version
 * 1002 data differs in where the names lie.
 */
#include "effects/TriggeredSoundConstants.h"

#include "core/IOStream.h"
#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "effects/TriggeredSound.h"
#include "mesh/AttachPoint.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"

#include <cmath>
#include <string>

namespace
{
// Cuts toward zero, so 2.9 gives 2. The upper bound is exclusive because 2147483648 does not fit
// an int32; values outside the range, and NaN, which fails the comparisons, give 0.
int32_t SoundIntFromFloat(float value)
{
    const float t = std::trunc(value);
    return t >= -2147483648.0f && t < 2147483648.0f ? int32_t(t) : 0;
}

bool SerializeFlagByte(uint8_t* value, CIOStream& stream, bool write)
{
    return SerializeByteBlock(value, 1, stream, write);
}

// The smallest stored entry: a name length of 0, probability and delay.
constexpr int64_t kSmallestStoredEntry = 12;
} // namespace

bool CTriggeredSoundConstants::ReadProperties(const char* text, const CAttachNodeShape& node,
                                              const CXForm&)
{
    m_Files.clear();
    m_Trigger.ReadTriggerProperties(text);
    // A written -1 passes through the signed conversion and becomes 0xFFFFFFFF, the same value as
    // kUnlimited.
    m_MaxCount = HasPropertyKeyword(text, "maxCount")
                     ? uint32_t(SoundIntFromFloat(ReadPropertyFloat(text, "maxCount", -1.0f)))
                     : kUnlimited;
    m_PlayTime =
        HasPropertyKeyword(text, "playTime") ? ReadPropertyFloat(text, "playTime", -1.0f) : -1.0f;
    m_bLooping = ReadPropertyBool(text, "looping", false) ? 1 : 0;
    if (ReadPropertyBool(text, "positional", false))
    {
        if (HasPropertyKeyword(text, "maxRadius"))
            m_MaxRadius = ReadPropertyFloat(text, "maxRadius", 0.0f);
        else
        {
            DebugPrintf("CTriggeredSound::Serialize - The new max tool should be writing out the "
                        "maxRadius variable.\n");
            m_MaxRadius = node.m_Radius;
        }
        // The text gives a percentage of the maximum, so the maximum must be set first: 25 with a
        // maximum of 800 gives 200.
        m_MinRadius = ReadPropertyFloat(text, "minRadius", 50.0f) / 100.0f * m_MaxRadius;
        m_Height = ReadPropertyFloat(text, "height", 0.0f);
        m_DirMaxRadius = ReadPropertyFloat(text, "dirMaxRadius", 360.0f);
        m_DirMinRadius = ReadPropertyFloat(text, "dirMinRadius", 100.0f) / 100.0f * m_DirMaxRadius;
    }
    else
    {
        m_MaxRadius = m_MinRadius = m_Height = 0.0f;
        m_DirMinRadius = m_DirMaxRadius = 360.0f;
    }
    m_bMoving = ReadPropertyBool(text, "moving", false) ? 1 : 0;
    m_Volume = ReadPropertyFloat(text, "volume", 0.0f);
    // The negated test also catches NaN; that, 0, negative values and values above 1 become full
    // volume.
    if (!(m_Volume > 0.0f && m_Volume <= 1.0f))
        m_Volume = 1.0f;
    m_Class = SoundIntFromFloat(ReadPropertyFloat(text, "class", 0.0f));
    m_bRandom = ReadPropertyBool(text, "random", false) ? 1 : 0;

    m_TotalProbability = 0.0f;
    // Returns false when the name is missing, which ends the numbered loop below. An entry that is
    // found adds its weight to the total, keeping the total in step with the list.
    const auto addEntry = [&](const char* nameKey, const char* delayKey, const char* weightKey)
    {
        const char* name = GetPropertyString(text, nameKey, false, false, nullptr);
        if (!name)
            return false;
        FileEntry entry;
        entry.m_Name = name;
        entry.m_Delay = ReadPropertyFloat(text, delayKey, 0.0f);
        entry.m_Probability = ReadPropertyFloat(text, weightKey, 1.0f);
        m_TotalProbability += entry.m_Probability;
        m_Files.push_back(std::move(entry));
        return true;
    };
    // The result is ignored, so the unnumbered entry is optional. Numbering then starts at 0 and
    // stops at the first gap: with filename0 and filename2, the latter is not read.
    addEntry("filename", "delay", "probability");
    for (int n = 0;; ++n)
    {
        const std::string suffix = std::to_string(n);
        if (!addEntry(("filename" + suffix).c_str(), ("delay" + suffix).c_str(),
                      ("probability" + suffix).c_str()))
            break;
    }
    // The log line stands in when the message box reports false; an empty list still counts as a
    // successful read.
    if (m_Files.empty() && !platform::ShowMessageBox("Warning!", "Zero Files in Sound Attachment!"))
        DebugPrintf("Warning! Zero Files in Sound Attachment!\n");
    return true;
}

// Members are read in place, so a read that fails midway leaves a mix of old and new settings.
bool CTriggeredSoundConstants::Serialize(CIOStream& stream, bool write)
{
    int32_t version = kVersion;
    if (!SerializeInt32(&version, stream, write))
        return false;
    if (!write && version < kOldestVersion)
    {
        DebugPrintf(
            "Error, encountered an old version of CTriggeredSoundConstants you must re-expiort!\n");
        return false;
    }
    // The unsigned limit travels as a signed value: kUnlimited is stored as -1, and the cast after
    // reading restores it.
    int32_t maxCount = int32_t(m_MaxCount);
    int32_t fileCount = int32_t(m_Files.size());
    if (!(m_Trigger.Serialize(stream, write) && SerializeInt32(&m_Class, stream, write) &&
          SerializeInt32(&m_Volume, stream, write) && SerializeInt32(&m_Height, stream, write) &&
          SerializeInt32(&m_MaxRadius, stream, write) &&
          SerializeInt32(&m_MinRadius, stream, write) &&
          SerializeInt32(&m_DirMinRadius, stream, write) &&
          SerializeInt32(&m_DirMaxRadius, stream, write) &&
          SerializeFlagByte(&m_bLooping, stream, write) &&
          SerializeFlagByte(&m_bMoving, stream, write) &&
          SerializeInt32(&m_PlayTime, stream, write) && SerializeInt32(&maxCount, stream, write) &&
          SerializeInt32(&fileCount, stream, write) &&
          SerializeFlagByte(&m_bRandom, stream, write) &&
          SerializeInt32(&m_TotalProbability, stream, write)))
        return false;
    if (!write)
    {
        m_MaxCount = uint32_t(maxCount);
        // The count sizes the entries before any is read: it must fit the
        // bytes that are left.
        const int64_t left = stream.RemainingBytes();
        // With 24 bytes left, two entries pass and three (36 bytes) are refused. The product is
        // 64-bit so that a large count cannot overflow, and a negative byte count skips the size
        // test.
        if (fileCount < 0 || (left >= 0 && int64_t(fileCount) * kSmallestStoredEntry > left))
        {
            DebugPrintf("CTriggeredSoundConstants: %d sound files do not fit the data\n",
                        fileCount);
            return false;
        }
        m_Files.assign(size_t(fileCount), FileEntry());
    }
    for (FileEntry& entry : m_Files)
    {
        bool ok;
        if (version >= kVersion)
            ok = SerializeString(&entry.m_Name, stream, write);
        else
        {
            // Version 1002 keeps a 4-byte value in the name's place; it is read to stay in step
            // with the data and then dropped.
            int32_t placeholder = 0;
            ok = SerializeInt32(&placeholder, stream, write);
        }
        if (!(ok && SerializeInt32(&entry.m_Probability, stream, write) &&
              SerializeInt32(&entry.m_Delay, stream, write)))
            return false;
    }
    // The version 1002 names follow the last entry, zero-terminated and in entry order. Writing
    // uses kVersion, so this runs on reads alone.
    if (version < kVersion)
        for (FileEntry& entry : m_Files)
            if (!SerializeZString(&entry.m_Name, stream, write))
                return false;
    return true;
}

CAttachObject* CTriggeredSoundConstants::CreateInstance(CAttachObjectCarrier* carrier,
                                                        CMeshInstance* instance,
                                                        int32_t attachIndex)
{
    auto* object = new CTriggeredSound();
    object->Init(carrier, instance, attachIndex, this);
    return object;
}
