#pragma once

#include "tools/datagen/DataGen.h"

#include <initializer_list>

namespace datagen
{

// The particle definition of the main menu's sparkle, and the effect point
// text that starts it.
inline constexpr const char* kSparklePath = "data/particles/sparkle.psys";
inline constexpr const char* kSparkleEffect =
    "attach = { type = particlesystem, source = data/particles/sparkle.psys }";

// The rain the wind controller names as its one precipitation type, with
// its streak texture beside it.
inline constexpr const char* kRainPath = "data/particles/rain.psys";
bool WriteRainParticles(CDataSet& set);

// The binary forms (".param") the engine reads in place of the named
// definitions, made as CDataSet::WriteConvertedForm makes them, with the
// particle types registered.
bool WriteConvertedDefinitions(CDataSet& set, std::initializer_list<const char*> sources);

} // namespace datagen
