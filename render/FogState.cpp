#include "render/FogState.h"
#include "render/TextureFormatCodes.h"

#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/RasterizerInterface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float kFarAway = 100000.0f;
constexpr float kNearlyNoFog = 0.00001f;
// A level file may give any distance. Kept between these, a range and its
// inverse are both finite, and so is every reach the fog ramp derives from
// them: closer than a millimetre is full fog anyway, and past 1e30 there is
// no fog to see.
constexpr float kNearestFog = 0.001f;
constexpr float kFarthestFog = 1e30f;

// Device format codes tried for the ramp texture, in order.

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// A fog distance and its inverse; no distance (zero or less) puts the fog
// beyond anything the scene reaches.
void SetRange(float distance, float& range, float& inverse)
{
    const bool set = distance > 0.0f;
    range = set ? std::clamp(distance, kNearestFog, kFarthestFog) : kFarAway;
    inverse = set ? 1.0f / range : kNearlyNoFog;
}
} // namespace

CFogState::CFogState()
{
    CFogParams defaults;
    defaults.SetDefaults();
    SetParams(defaults);
    // A new state reports no fog until someone gives it parameters.
    m_FogRange = m_InvFogRange = m_LayerRange = m_InvLayerRange = 0.0f;
    m_Enabled = false;
    m_RampRatio = 0.0f;
    m_RampInsideColor = {0, 0, 0, 0};
    m_RampFogColor = {0, 0, 0, 0};
}

CFogState::~CFogState()
{
    DeleteRampMaterial();
}

float CFogState::GetDetailScale(const CFogParams& params)
{
    const CRenderOptions* options = CSettings::GetRenderOptions();
    const float quality = options ? options->m_DistanceScale : 1.0f;
    return params.m_LODScalar + (1.0f - params.m_LODScalar) * quality;
}

void CFogState::SetParams(const CFogParams& params)
{
    m_Enabled = true;
    m_Params = params;
    const float scale = GetDetailScale(params);

    SetRange(params.m_FogDistance * scale, m_FogRange, m_InvFogRange);
    SetRange(params.m_LayerDistance * scale, m_LayerRange, m_InvLayerRange);
    m_FarClip = params.m_FarClipPlane * scale;
    m_CurrentColor = params.m_FogColor;
    m_InvLayerThickness = (params.m_UseLayeredFog && params.m_LayerTop != params.m_LayerBottom)
                              ? 1.0f / (params.m_LayerTop - params.m_LayerBottom)
                              : kFarAway;
    m_CameraLayerFactor = GetLayeredFogFactor(m_CameraPos);
    m_MinFog = m_CameraLayerFactor * params.m_OffsetCoefficient;
}

void CFogState::SetCamera(const CCameraView& camera)
{
    if (!m_Enabled)
        return;
    m_CameraPos = camera.m_XForm.position;
    m_CameraDir = camera.m_XForm.orientation.row[0];
    const float inLayer = GetLayeredFogFactor(m_CameraPos);
    m_CameraLayerFactor = inLayer;
    m_MinFog = inLayer * m_Params.m_OffsetCoefficient;
    m_CurrentColor = m_Params.m_FogColor;
    if (m_Params.m_UseLayeredFog)
        m_CurrentColor.Lerp(m_Params.m_LayerInsideColor, inLayer);
}

float CFogState::GetLayeredFogFactor(const CVector3& point) const
{
    if (!m_Enabled || !m_Params.m_UseLayeredFog)
        return 1.0f;
    return Clamp01((m_Params.m_LayerTop - point.z) * m_InvLayerThickness);
}

float CFogState::ComputeRawFogAmount(float layerFactor, float depth) const
{
    if (!m_Params.m_UseLayeredFog)
        return depth * layerFactor * m_InvFogRange;
    const CTextureBitmap* ramp = m_RampMaterial ? m_RampMaterial->GetTextureBitmap() : nullptr;
    if (!ramp || !ramp->HasPixels() || ramp->GetWidth() != kRampSize ||
        ramp->GetHeight() != kRampSize)
        return depth * (m_InvFogRange + layerFactor * (m_InvLayerRange - m_InvFogRange));

    // Bilinear lookup of the ramp's fog amounts. The fractions are taken
    // over N texels while the indices are over N - 1.
    constexpr int n = int(kRampSize);
    const float g = Clamp01(depth * m_InvFogRange);
    const int i = std::clamp(int(std::floor(g * float(n - 1))), 0, n - 1);
    const int j = std::clamp(int(std::floor(layerFactor * float(n - 1))), 0, n - 1);
    const int i1 = std::min(i + 1, n - 1);
    const int j1 = std::min(j + 1, n - 1);
    const uint8_t* texels = const_cast<CTextureBitmap*>(ramp)->GetLevelData(0);
    auto alpha = [texels](int column, int row)
    { return float(texels[(size_t(row) * kRampSize + size_t(column)) * 4 + 3]) * 0.0039215698f; };
    const float rowFraction = layerFactor * float(n) - float(j);
    const float columnFraction = g * float(n) - float(i);
    const float atI = alpha(i, j) + (alpha(i, j1) - alpha(i, j)) * rowFraction;
    const float atI1 = alpha(i1, j) + (alpha(i1, j1) - alpha(i1, j)) * rowFraction;
    return atI + (atI1 - atI) * columnFraction;
}

float CFogState::ComputeFogFactor(float layerFactor, float depth) const
{
    if (!m_Enabled)
        return 1.0f;
    // Clamped in every case: the ramp's fractions may reach past the last
    // texel, and a visibility outside 0..1 means nothing to the device.
    const float amount = std::max(ComputeRawFogAmount(layerFactor, depth), m_MinFog);
    return 1.0f - Clamp01(amount);
}

float CFogState::ComputeRawFogFactor(float layerFactor, float depth) const
{
    if (!m_Enabled)
        return 1.0f;
    return 1.0f - Clamp01(ComputeRawFogAmount(layerFactor, depth));
}

float CFogState::GetFogFactor(const CVector3& point) const
{
    if (!m_Enabled)
        return 1.0f;
    const float depth = Vec3Dot(point - m_CameraPos, m_CameraDir);
    return ComputeFogFactor(GetLayeredFogFactor(point), depth);
}

void CFogState::PrepareRamp(CRasterizerInterface* rasterizer)
{
    if (!m_RampMaterial)
    {
        std::vector<uint8_t> zeros(size_t(kRampSize) * kRampSize * 4, 0);
        m_RampMaterial = new CMaterial();
        m_RampMaterial->InitFromPixels(zeros.data(), 4, kRampSize, kRampSize, 0xFF0000u, 0xFF00u,
                                       0xFFu, 0xFF000000u, 0, "FogTexture");
        m_RampMaterial->SetBlendState(0x200, 0, 0, true);
        uint32_t& flags = m_RampMaterial->m_MaterialFlags;
        flags |= CMaterial::kClampU | CMaterial::kClampV;
        flags &= ~(CMaterial::kMirrorU | CMaterial::kMirrorV);
        flags = (flags & ~CMaterial::kBlendGroupMask) | 0x100000u;
        // The fog queries read the ramp's pixels after it is uploaded.
        if (CTextureBitmap* bitmap = m_RampMaterial->GetTextureBitmap())
            bitmap->SetFlags(CTextureBitmap::kPinnedStorage);
    }
    RebuildRamp(rasterizer);
}

void CFogState::RebuildRamp(CRasterizerInterface* rasterizer)
{
    if (!m_RampMaterial || !m_Params.m_UseLayeredFog)
        return;
    CTextureBitmap* bitmap = m_RampMaterial->GetTextureBitmap();
    if (!bitmap || !bitmap->HasPixels())
        return;
    const uint32_t width = bitmap->GetWidth();
    const uint32_t height = bitmap->GetHeight();

    bool newTexture = false;
    if (!bitmap->GetTextureLink() && rasterizer)
        newTexture = rasterizer->CreateCustomTextureWithFormats(
                         bitmap, {kFormatA8R3G3B2, kFormatA8R8G8B8, kFormatA4R4G4B4}, width, height,
                         1, false, false, false, false, false) >= 0;

    const float ratio = m_LayerRange / (m_FogRange + 0.0001f);
    if (std::fabs(ratio - m_RampRatio) > 0.01f ||
        !(m_Params.m_LayerInsideColor == m_RampInsideColor) ||
        !(m_Params.m_FogColor == m_RampFogColor))
    {
        m_RampRatio = ratio;
        m_RampInsideColor = m_Params.m_LayerInsideColor;
        m_RampFogColor = m_Params.m_FogColor;
    }
    else if (!newTexture)
        return;

    uint8_t* texels = bitmap->GetLevelData(0);
    const float w = float(width);
    for (uint32_t y = 0; y < height; ++y)
    {
        const float t = height > 1 ? 1.0f - float(y) / float(height - 1) : 1.0f;
        // Cubic Bezier with control values 0, 0, 1, 1.
        const float s = 3.0f * t * t * (1.0f - t) + t * t * t;
        const float exponent = 1.55f * s + 0.2f;
        const float k =
            (1.0f / (m_InvLayerRange + (m_InvFogRange - m_InvLayerRange) * s) + 0.0001f) /
            (m_FogRange + 0.0001f);
        // Clamped before it becomes a column: the reach may be far past the
        // ramp (or, with broken ranges, not a number, which leaves no fog).
        const float reach = w * k;
        const int end = reach >= float(width - 1) ? int(width) - 1
                        : reach > 0.0f            ? int(std::ceil(reach))
                                                  : 0;
        CColor color = m_Params.m_LayerInsideColor;
        color.Lerp(m_Params.m_FogColor, s);
        color.a = 255;
        auto* row = reinterpret_cast<CColor*>(texels + size_t(y) * width * 4);
        for (int x = 0; x < int(width); ++x)
        {
            CColor texel = color;
            if (x < end)
                texel.a = uint8_t(255.0f * std::pow(float(x) / (w * k), exponent));
            row[x] = texel;
        }
    }
    bitmap->SetFlags(CTextureBitmap::kPixelsChanged);
}

void CFogState::DeleteRampMaterial()
{
    delete m_RampMaterial;
    m_RampMaterial = nullptr;
}
