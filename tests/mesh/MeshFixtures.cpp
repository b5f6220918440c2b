#include "tests/mesh/MeshFixtures.h"

#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"

namespace mesh_testing
{

std::unique_ptr<CAnimTrack> MakeFullTrack(const char* name)
{
    auto track = std::make_unique<CAnimTrack>();
    track->SetName(name);
    track->m_FrameRate = 30.0f;
    track->m_FramePeriod = 1.0f / 30.0f;
    track->m_PositionKeys = {PositionKey(0.0f, 1.0f, {0, 0, 0}),
                             PositionKey(1.0f, 1.0f, {4, 8, 12})};
    CRotationKey r0{0.0f, 0.5f, {0, 0, 0, 1}};
    CRotationKey r1{2.0f, 1.0f, {0, 0, 0.70710677f, 0.70710677f}};
    track->m_RotationKeys = {r0, r1};
    CScaleKey s0{0.0f, 1.0f, {}};
    s0.m_Scale.SetIdentity();
    CScaleKey s1 = s0;
    s1.m_Time = 1.0f;
    s1.m_Scale(0, 0) = 2.0f;
    track->m_ScaleKeys = {s0, s1};
    track->m_ScalarKeys = {{0.0f, 2.0f, 0.0f, 1.0f}, {0.5f, 1.0f, 1.0f, 1.0f}};
    track->m_VectorKeys = {PositionKey(0.0f, 1.0f, {1, 2, 3})};
    track->m_pMorph = std::make_unique<CMorphChannels>();
    track->m_pMorph->m_Channels = {{{0.0f, 1.0f, 0.25f}, {1.0f, 1.0f, 0.75f}},
                                   {{0.0f, 1.0f, 0.5f}}};
    track->m_pMorph->m_IndexLists = {{{0.0f, 1.0f, 3}}};
    track->UpdateHasKeys();
    return track;
}

std::unique_ptr<CAnimTrackSet> MakeTrackSet()
{
    auto set = std::make_unique<CAnimTrackSet>();
    set->AddTrack(MakeFullTrack("Hips"));
    auto second = std::make_unique<CAnimTrack>();
    second->SetName("Glow");
    second->m_ScalarKeys = {{0.0f, 1.0f, 0.5f, 0.5f}};
    set->AddTrack(std::move(second));
    return set;
}

std::unique_ptr<CMaterial> MakeMaterial()
{
    auto material = std::make_unique<CMaterial>();
    std::vector<uint32_t> pixels(16);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (i * 0x0F0F0Fu);
    pixels[5] = 0x80FF0000u;
    material->InitFromPixels(pixels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "Crowd");
    material->SetBlendState(0x200, 0x40, 7, true);
    material->SetOpacity(0.5f);
    material->m_Word4104 = 11;
    material->m_Bias = -0.25f;
    material->m_ExtraWord = 13;
    material->SetAnimTrack(MakeFullTrack("uv"));
    return material;
}

std::vector<uint8_t> MaterialBytesWithCubemap(CMaterial& material)
{
    std::vector<uint8_t> plain =
        WrittenBytes([&](CIOStream& s) { return material.WriteStream(s); });
    // Version (2 bytes), version-4104 word (4), cube-map flag (4).
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 6);
    const uint8_t one[4] = {1, 0, 0, 0};
    out.insert(out.end(), one, one + 4);
    for (uint32_t face = 0; face < 6; ++face)
    {
        CTextureBitmap bitmap;
        const uint32_t pixel = 0xFF000000u | face;
        bitmap.InitFromPixels(&pixel, 4, 1, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0);
        const auto bytes = WrittenBytes([&](CIOStream& s) { return bitmap.Serialize(s, true); });
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.insert(out.end(), plain.begin() + 10, plain.end());
    return out;
}

} // namespace mesh_testing
