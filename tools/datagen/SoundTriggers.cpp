/*
 * Copies a mesh's sound triggers into fixed-size records and hands them to the data set as text,
 * failing early on a path too short to rename.
 */
#include "tools/datagen/SoundTriggers.h"

#include "effects/SoundTriggerFile.h"

#include <cstring>

namespace datagen
{

bool WriteSoundTriggers(CDataSet& set, const std::string& meshPath,
                        const std::vector<CSoundTrigger>& triggers)
{
    // Also keeps the unsigned size() - 4 below from wrapping.
    if (meshPath.size() < 4)
        return set.Fail("\"" + meshPath + "\" has no extension to replace");
    std::vector<CSoundTriggerFileRecord> records(triggers.size());
    for (size_t i = 0; i < triggers.size(); ++i)
    {
        const CSoundTrigger& t = triggers[i];
        CSoundTriggerFileRecord& r = records[i];
        // At most size - 1 characters are copied, so longer names are cut and the last byte keeps
        // its initial value.
        std::strncpy(r.m_WavFilename, t.cue.c_str(), sizeof(r.m_WavFilename) - 1);
        std::strncpy(r.m_AnimationName, t.animation.c_str(), sizeof(r.m_AnimationName) - 1);
        std::strncpy(r.m_JointName, t.joint.c_str(), sizeof(r.m_JointName) - 1);
        r.m_LocalAnimationTriggerTime = t.time;
        r.m_bStackablePlayedSound = t.stackable ? 1 : 0;
        r.m_VolumeScalar = t.volume;
        r.m_bOnScreenOnly = 1;
    }
    // Four characters go and the dot stays: "a.mesh" becomes "a.sndt", so the extension must have
    // four letters.
    const std::string path = meshPath.substr(0, meshPath.size() - 4) + "sndt";
    return set.WriteText(path, WriteSoundTriggerText(records, 1.8f), EKind::kText);
}

} // namespace datagen
