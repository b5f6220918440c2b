#pragma once

#include <cstdint>

class CRenderContext;
class CSourceAsset;

// Reflections and environment maps of one environment.
class CReflectionManager
{
public:
    // What the environment asks of the custom reflection maps.
    struct MapRequest
    {
        uint32_t m_Words[4] = {};
    };

    CReflectionManager() = default;
    ~CReflectionManager() = default;
    CReflectionManager(const CReflectionManager&) = delete;
    CReflectionManager& operator=(const CReflectionManager&) = delete;

    // Binds the render context, the owner, the glow texture (may be null)
    // and the two blend factors.
    void Init(CRenderContext* renderContext, void* owner, CSourceAsset* glowTexture,
              float minFactor, float maxFactor)
    {
        m_pRenderContext = renderContext;
        m_pOwner = owner;
        m_pGlowTexture = glowTexture;
        m_MinFactor = minFactor;
        m_MaxFactor = maxFactor;
    }
    void AllocateCustomMaps(uint32_t count, const MapRequest& request)
    {
        m_CustomMapCount = count;
        m_Request = request;
    }

    CRenderContext* GetRenderContext() const { return m_pRenderContext; }
    CSourceAsset* GetGlowTexture() const { return m_pGlowTexture; }
    uint32_t GetCustomMapCount() const { return m_CustomMapCount; }
    float GetMinFactor() const { return m_MinFactor; }
    float GetMaxFactor() const { return m_MaxFactor; }

private:
    CRenderContext* m_pRenderContext = nullptr;
    void* m_pOwner = nullptr;
    CSourceAsset* m_pGlowTexture = nullptr;
    float m_MinFactor = 0.0f;
    float m_MaxFactor = 1.0f;
    uint32_t m_CustomMapCount = 0;
    MapRequest m_Request;
};
