#pragma once

#include "mesh/ShadedMesh.h"

#include <memory>

namespace datagen
{

// The wind controller the weather loads ("data/objects/wind/wind.mesh"): two
// wave nodes, "wave0" (larger) and "wave1", whose size weighs their pull
// along the controller's forward axis; the sequences "Calm" and "Gusty" on
// the root, which move the waves; and the "NumPrecipTypes" text naming the
// rain as its one precipitation type.
std::unique_ptr<CShadedMesh> BuildWindController();

// The wind types the controller's sequences give, in order.
inline constexpr const char* kWindControllerSequences[] = {"Calm", "Gusty"};

} // namespace datagen
