#pragma once

#include "core/math/Color.h"
#include "core/math/Vector3.h"
#include "render/FogParams.h"

#include <cstdint>

class CCameraView;
class CMaterial;
class CRasterizerInterface;

// The fog of one drawing layer: distance fog along the camera's viewing
// direction, optionally with a horizontal fog layer between two heights that
// has its own colour and visibility distance. It derives ranges from its
// parameters, follows the camera, answers fog-factor queries for points
// (lines, billboards, quads, shadows) and, for layered fog, keeps a 128 x 128
// fog ramp texture that the vertex shaders sample: x is the distance (column
// 0 at the camera), y the depth into the layer (row 0 above it); each texel
// holds the fog colour of its row and, in alpha, the fog amount.
//
// Fog factors are visibilities: 1 means no fog. A state that was never given
// parameters answers 1 to every query.
class CFogState
{
public:
    static constexpr uint32_t kRampSize = 128;

    CFogState();
    ~CFogState();
    CFogState(const CFogState&) = delete;
    CFogState& operator=(const CFogState&) = delete;

    void SetParams(const CFogParams& params);
    // Follows the camera: position, viewing direction, and the colour and
    // least fog that depend on where the camera is in the layer.
    void SetCamera(const CCameraView& camera);

    // How deep a point is in the fog layer: 0 at or above its top, 1 at or
    // below its bottom; 1 without layered fog.
    float GetLayeredFogFactor(const CVector3& point) const;
    // Visibility of a point with the layered factor and depth along the view;
    // never less fog than the least fog at the camera.
    float ComputeFogFactor(float layerFactor, float depth) const;
    // The same without the least-fog floor (the vertex-shader set-up adds
    // that itself).
    float ComputeRawFogFactor(float layerFactor, float depth) const;
    float GetFogFactor(const CVector3& point) const;

    // Creates the ramp material when there is none, then rebuilds it.
    void PrepareRamp(CRasterizerInterface* rasterizer);
    // Recomputes the ramp's texels when the ranges or colours moved (or its
    // device texture is new); nothing without layered fog or a ramp.
    void RebuildRamp(CRasterizerInterface* rasterizer);
    CMaterial* GetRampMaterial() const { return m_RampMaterial; }
    void DeleteRampMaterial();

    bool IsEnabled() const { return m_Enabled; }
    const CFogParams& GetParams() const { return m_Params; }
    const CColor& GetCurrentColor() const { return m_CurrentColor; }
    float GetFarClip() const { return m_FarClip; }
    float GetFogRange() const { return m_FogRange; }
    float GetInvFogRange() const { return m_InvFogRange; }
    float GetLayerRange() const { return m_LayerRange; }
    float GetInvLayerRange() const { return m_InvLayerRange; }
    float GetInvLayerThickness() const { return m_InvLayerThickness; }
    float GetCameraLayerFactor() const { return m_CameraLayerFactor; }
    float GetMinFog() const { return m_MinFog; }

    // LODScalar + (1 - LODScalar) x the settings' distance scale (1 without
    // settings): full distances at full quality.
    static float GetDetailScale(const CFogParams& params);

private:
    // Fog amount (0 none .. 1 full) before the floor.
    float ComputeRawFogAmount(float layerFactor, float depth) const;

    bool m_Enabled = false;
    CFogParams m_Params;
    float m_InvLayerThickness = 100000.0f;
    float m_FarClip = 0.0f;
    float m_FogRange = 0.0f;
    float m_InvFogRange = 0.0f;
    float m_LayerRange = 0.0f;
    float m_InvLayerRange = 0.0f;
    float m_CameraLayerFactor = 1.0f;
    float m_MinFog = 0.0f;
    CColor m_CurrentColor = kColorOpaqueWhite;
    CVector3 m_CameraPos = {0.0f, 0.0f, 0.0f};
    CVector3 m_CameraDir = {0.0f, 0.0f, 0.0f};
    CMaterial* m_RampMaterial = nullptr; // owned
    float m_RampRatio = 0.0f;
    CColor m_RampInsideColor = {0, 0, 0, 0};
    CColor m_RampFogColor = {0, 0, 0, 0};
};
