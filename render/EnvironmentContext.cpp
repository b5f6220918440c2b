/*
 * Builds and tears down the managers that make up one layer's environment. CreateEnvironment
 * empties the object before it fills it, so it can run again on the same object, and the
 * destructor goes through the same release before it detaches from the current render context.
 * Each pointer is nulled once deleted, so a second release finds nothing to do.
 */
#include "render/EnvironmentContext.h"

#include "assets/SourceDataSet.h"
#include "lighting/LightManager.h"
#include "lighting/ReflectionManager.h"
#include "lighting/ShadowManager.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "render/FogState.h"
#include "render/RenderContext.h"
#include "render/WeatherManager.h"

namespace
{
constexpr const char* kGlowTexturePath = "data/ombcore/textures/glow.tga";

CRenderContext* WorldRenderContext()
{
    return GetCurrentRenderContext();
}
} // namespace

CEnvironmentContext::~CEnvironmentContext()
{
    ReleaseMembers();
    CRenderContext* renderContext = WorldRenderContext();
    if (renderContext && renderContext->GetEnvironmentContext() == this)
    {
        renderContext->SetEnvironmentContext(nullptr);
        DebugPrintf("Context being reset on layer destruction - probably not what we want.\n");
    }
}

void CEnvironmentContext::CreateEnvironment(bool withReflections)
{
    ReleaseMembers();
    m_FogState = new CFogState();
    m_LightManager = new CLightManager(nullptr);
    m_WeatherManager = new CWeatherManager();
    if (withReflections)
    {
        m_ReflectionManager = new CReflectionManager();
        CSourceDataSet* dataSet = GetWorldDataSet();
        // Without a data set, or when the asset is not a material, the cast yields null and the
        // reflections start with no glow material.
        CSourceAsset* glow = dataSet ? dataSet->GetObjectByName(kGlowTexturePath) : nullptr;
        m_ReflectionManager->Initialize(WorldRenderContext(), nullptr,
                                        dynamic_cast<CMaterial*>(glow), 0.0f, 1.0f);
        m_ReflectionManager->AllocateCustomMaps(0, nullptr, nullptr);
    }
}

void CEnvironmentContext::ReleaseMembers()
{
    delete m_LightManager;
    m_LightManager = nullptr;
    // The ramp is deleted through the fog state, so this must come before the delete, and unlike
    // delete the call needs the null check.
    if (m_FogState)
        m_FogState->DeleteRampMaterial();
    delete m_FogState;
    m_FogState = nullptr;
    delete m_WeatherManager;
    m_WeatherManager = nullptr;
    delete m_ReflectionManager;
    m_ReflectionManager = nullptr;
    delete m_ShadowManager;
    m_ShadowManager = nullptr;
}
