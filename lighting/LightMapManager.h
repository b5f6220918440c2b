#pragma once

// Keeps the lightmap materials that mesh instances use. One exists; the world owns it.
class CLightMapManager
{
public:
    CLightMapManager() = default;
    ~CLightMapManager() = default;
    CLightMapManager(const CLightMapManager&) = delete;
    CLightMapManager& operator=(const CLightMapManager&) = delete;
};
