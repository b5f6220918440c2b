/*
 * Derives a vertex kind, a buffer format and a shader key from a mesh's feature bytes.
 * ComputeVertexKind returns the kind without storing it, so the key reflects it only if the caller
 * writes it to kVertexKind before PackShaderKey.
 */
#include "render/ShaderFeatures.h"

#include <cstring>

namespace
{
using F = CShaderFeatures;

// Gaps between weights set each field's range: fog's 1024 lies below 4096, leaving 0 to 3.
constexpr uint32_t kKeyWeights[CShaderFeatures::kCount] = {
    1,     4,      32,     1024,    256,     512,     4096,     8192,     16384,    32768,
    65536, 131072, 262144, 1048576, 2097152, 8388608, 16777216, 33554432, 67108864, 536870912};
} // namespace

void CShaderFeatures::Clear()
{
    std::memset(m_Bytes, 0, sizeof(m_Bytes));
    // 255 overflows this field (0 to 7) and, if packed, also sets the ground billboard bit.
    m_Bytes[kVertexKind] = 255;
}

uint32_t PackShaderKey(const CShaderFeatures& features)
{
    uint32_t key = 7;
    for (uint32_t i = 0; i < CShaderFeatures::kCount; ++i)
        key += uint32_t(features.m_Bytes[i]) * kKeyWeights[i];
    return key;
}

int32_t ComputeVertexKind(const CShaderFeatures& f)
{
    if (f[F::kFacing] || f[F::kGroundBillboard])
        return 5;
    // Tested before the single-feature cases below, which would otherwise claim a skinned, warped
    // mesh as 3.
    if (((f[F::kWaveWarp] || f[F::kRefraction]) && f[F::kBones]) || f[F::kOutputMode])
        return 4;
    if (f[F::kBones])
        return 3;
    if (f[F::kWaveWarp] || f[F::kRefraction])
        return 2;
    if (f[F::kFlag100])
    {
        if (f[F::kSecondUV])
            return 6;
        // With any of these set, the flag falls through to 6.
        if (!f[F::kVertexColour] && !f[F::kReflection] && !f[F::kPointLights] && !f[F::kDirLights])
            return 7;
    }
    if (f[F::kSecondUV] || f[F::kVertexColour] || f[F::kFlag100])
        return 6;
    return 1;
}

int32_t GetBufferFormatForVertexKind(int32_t kind)
{
    switch (kind)
    {
    case 1:
        return 16;
    case 2:
        return 12;
    case 3:
        return 18;
    case 4:
        return 10;
    case 5:
        return 14;
    case 6:
        return 20;
    case 7:
        return 22;
    default:
        return 2;
    }
}
