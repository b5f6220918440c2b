#pragma once

#include "tools/datagen/DataGen.h"

#include <string>

namespace datagen
{

// The sample level's loading art: a "BACKGROUND" of a dusk gradient with a
// light band across its lower part, and a "PROGRESS_BAR" inside that band.
inline constexpr const char* kSampleLoadingArtPath = "data/levels/sample/loading.art";
constexpr int kSampleLoadingArtWidth = 320;
constexpr int kSampleLoadingArtHeight = 240;
bool WriteSampleLoadingArt(CDataSet& set);

} // namespace datagen
