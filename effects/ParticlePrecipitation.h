#pragma once

#include "render/WeatherManager.h"

#include <cstdint>
#include <memory>

// The weather's precipitation made by the particle code: a particle system
// started from the data set's definition, registered with the manager, with
// no emitter node; its emit rate scale is the weather's strength.
std::unique_ptr<IPrecipitation> MakeParticlePrecipitation(int32_t slot);
