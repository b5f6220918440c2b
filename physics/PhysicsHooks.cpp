/*
 * Keeps two replaceable functions that supply the level time and camera position; without them the
 * time is 0 and the camera query returns false.
 */
#include "physics/PhysicsHooks.h"

namespace
{
PhysicsLevelTimeHook g_TimeHook = nullptr;
PhysicsCameraHook g_CameraHook = nullptr;
} // namespace

void SetPhysicsLevelHooks(PhysicsLevelTimeHook time, PhysicsCameraHook camera)
{
    g_TimeHook = time;
    g_CameraHook = camera;
}

float GetPhysicsLevelTime()
{
    return g_TimeHook ? g_TimeHook() : 0.0f;
}

bool GetPhysicsCameraPosition(CVector3& position)
{
    return g_CameraHook && g_CameraHook(position);
}
