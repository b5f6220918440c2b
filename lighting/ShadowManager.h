#pragma once

// Dynamic shadows of one environment; created on demand by the shadow code.
class CShadowManager
{
public:
    CShadowManager() = default;
    ~CShadowManager() = default;
    CShadowManager(const CShadowManager&) = delete;
    CShadowManager& operator=(const CShadowManager&) = delete;
};
