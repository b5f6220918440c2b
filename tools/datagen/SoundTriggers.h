#pragma once

#include "tools/datagen/DataGen.h"

#include <string>
#include <vector>

namespace datagen
{

// One cue fired by a mesh's animation: the cue, the sequence and the time
// in it, and the node of the mesh it sounds from (empty: the root).
struct CSoundTrigger
{
    std::string cue;
    std::string animation;
    float time = 0.0f;
    std::string joint;
    bool stackable = false;
    float volume = 1.0f;
};

// Writes the ".sndt" file beside the mesh at meshPath (its extension
// replaced), which the game reads whenever it loads the mesh.
bool WriteSoundTriggers(CDataSet& set, const std::string& meshPath,
                        const std::vector<CSoundTrigger>& triggers);

} // namespace datagen
