#pragma once

#include "mesh/AttachObject.h"

#include <cstdint>

class CAdPanel;
class CAdPanelConstants;

// The advertising network's side: groups the panels by ad name and puts
// the network's ads on them. No client library is built in, so nothing
// creates one and GetAdManager answers null; the world and the panels ask
// it all the same.
class CAdManager
{
public:
    virtual ~CAdManager() = default;
    virtual void Tick(float dt) = 0;
    virtual int RegisterInstance(CAdPanel* panel) = 0;
    virtual void RemoveInstance(CAdPanel* panel) = 0;
};

CAdManager* GetAdManager();
// Destroys the manager, when there is one, and clears the cell.
void DestroyAdManager();

// One "advertisement" panel on a mesh instance. Each frame it is drawn it
// measures its on-screen size and how squarely it faces the camera.
class CAdPanel : public CAttachObject
{
public:
    ~CAdPanel() override;
    void Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
              CAttachObjectSourceData* data) override;
    void Render(CRenderContext& context) override;
    // The constants' box carried by the attach point's world matrix.
    CBox& GetBounds(CBox& out) override;

    const CAdPanelConstants* GetConstants() const { return m_pConstants; }
    // The dot of the panel's x axis with the direction toward the camera;
    // 0 when the panel faces away.
    float GetFacing() const { return m_Facing; }
    // The length in pixels of the diagonal of the screen box of the panel's
    // front corners that lie in view; 0 when fewer than two do.
    float GetScreenSize() const { return m_ScreenSize; }
    uint32_t GetLastRenderTime() const { return m_LastRenderTime; }

private:
    CAdPanelConstants* m_pConstants = nullptr;
    CAttachObjectCarrier* m_pCarrier = nullptr;
    CMeshInstance* m_pInstance = nullptr;
    int32_t m_AttachIndex = -1;
    uint32_t m_LastRenderTime = 0;
    float m_Facing = 0.0f;
    float m_ScreenSize = 0.0f;
};
