/*
 * Gives samplers neutral defaults: ticks ignored, values zero, device available.
 */
#include "core/DeviceSampler.h"

void CDeviceSampler::Tick(float) {}

float CDeviceSampler::GetValue(int)
{
    return 0.0f;
}

void CDeviceSampler::SetActive(bool) {}

bool CDeviceSampler::IsAvailable()
{
    return true;
}
