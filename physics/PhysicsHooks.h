#pragma once

#include "core/math/Vector3.h"

// What physics reads of the loaded level without knowing the level: its
// running time (the shape caches stamp their slots with it) and the active
// camera's position. The level installs both while it lives; tests install
// their own. Unset, the time is 0 and there is no camera.
using PhysicsLevelTimeHook = float (*)();
using PhysicsCameraHook = bool (*)(CVector3& position);

void SetPhysicsLevelHooks(PhysicsLevelTimeHook time, PhysicsCameraHook camera);
float GetPhysicsLevelTime();
// False, leaving position alone, without a camera.
bool GetPhysicsCameraPosition(CVector3& position);
