#pragma once

class CLight;

// Dynamic shadows of one environment; created on demand by the shadow code.
class CShadowManager
{
public:
    CShadowManager() = default;
    virtual ~CShadowManager() = default;
    CShadowManager(const CShadowManager&) = delete;
    CShadowManager& operator=(const CShadowManager&) = delete;

    // A moving shadow-casting spot or directional light asks for a
    // colour-map shadow when it joins the environment's lights. The base
    // makes none.
    virtual void AddShadowMap(CLight* /*light*/) {}
};
