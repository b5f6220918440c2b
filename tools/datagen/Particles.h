#pragma once

namespace datagen
{

// The particle definition of the main menu's sparkle, and the effect point
// text that starts it.
inline constexpr const char* kSparklePath = "data/particles/sparkle.psys";
inline constexpr const char* kSparkleEffect =
    "attach = { type = particlesystem, source = data/particles/sparkle.psys }";

} // namespace datagen
