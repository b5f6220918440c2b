#pragma once

#include "core/math/Vector3.h"
#include "tools/datagen/DataGen.h"

namespace datagen
{

// The sample level under "data/levels/sample/": its level text
// ("sample.ini"), its terrain and sky meshes, the ground's pictures, its
// logic script and the cut scene that plays, with the few shared files a
// level loads that the game's screens do not make
// ("data/objects/wind/wind.mesh", the glow and shadow textures), and the
// sound manager's default bank, which a program asks for as it starts.
// Deterministic. The level's cache files are not written: its first load
// makes them.
bool WriteSampleLevel(CDataSet& set);

// Where the level text lies, and the terrain's fixed GUID.
extern const char* const kSampleLevelPath;
extern const uint8_t kSampleTerrainGuid[16];
// The cut scene the level's logic script plays, and the script's last
// state, where it rests once the scene has played.
extern const char* const kSampleCutScenePath;
extern const int32_t kSampleScriptLastState;
// Where the crate's attach point puts it: above the grass, to fall.
extern const CVector3 kSampleCratePosition;
// The grove of cubic trees on the sand's far edge (centres, half a side
// above the ground), which the level draws as imposters from afar and
// which cast dynamic shadows from the sun, and their colour (0xAARRGGBB).
constexpr int kSampleTreeCount = 3;
constexpr float kSampleTreeHalfSize = 2.0f;
constexpr uint32_t kSampleTreeColour = 0xFF1E6E28u;
extern const CVector3 kSampleTreePositions[kSampleTreeCount];
// The "GroundDetailConst" record that grows grass on the patch terrain.
extern const char* const kSampleGroundDetailPath;
// The ground info file: the patch terrain's two ground types, grass (map
// colour 0, 0, 0, the ground map's west half) and sand (1, 1, 1, its east).
extern const char* const kSampleGroundInfoPath;
// The patch terrain's lightmap archive the level names; not written: the
// level's light-data bake makes it, and a load after that reads it.
extern const char* const kSamplePatchLightmapPath;

} // namespace datagen
