#include "tests/mesh/MeshFixtures.h"

#include "core/Serialize.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/TextureBitmap.h"

#include <cstring>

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

CAnimationSequence SequenceRecord(const char* name, int32_t kind, int32_t mode, int32_t start,
                                  int32_t count, float duration, int32_t extra)
{
    CAnimationSequence r;
    r.SetDefaults();
    std::memset(r.m_Name, 0, sizeof(r.m_Name));
    std::strncpy(r.m_Name, name, sizeof(r.m_Name) - 1);
    r.m_Kind = kind;
    r.m_Mode = mode;
    r.m_Start = start;
    r.m_Count = count;
    r.m_Duration = duration;
    r.m_InvDuration = 1.0f / duration;
    r.m_Extra = extra;
    return r;
}

std::unique_ptr<CAnimationInfo> MakeSequenceTable()
{
    constexpr int32_t kHeader = CAnimationSequence::kKindHeader;
    constexpr int32_t kKeys = CAnimationSequence::kKindTransformKeys;
    auto table = std::make_unique<CAnimationInfo>();
    table->m_AttachType = AttachTypes::kAnimationInfo;
    table->m_Sorted = 1;
    table->m_Records = {
        SequenceRecord("cheer", kHeader, 1, 0, 1, 2.0f, 2),
        SequenceRecord("", kKeys, 1, 0, 1, 2.0f, 0),
        SequenceRecord("ev", CAnimationSequence::kKindEventRange, 1, 0, 10, 2.0f, 7),
        SequenceRecord("idle_a", kHeader, 0, 0, 1, 1.0f, 1),
        SequenceRecord("", kKeys, 0, 30, 1, 1.0f, 0),
        SequenceRecord("idle_b", kHeader, 0, 0, 1, 1.0f, 1),
        SequenceRecord("", kKeys, 0, 60, 1, 1.0f, 0),
        SequenceRecord("walk", kHeader, 1, 0, 1, 1.0f, 1),
        SequenceRecord("", kKeys, 1, 0, 1, 1.0f, 0),
        SequenceRecord("wave", kHeader, 2, 0, 1, 2.0f, 1),
        SequenceRecord("", kKeys, 2, 0, 1, 2.0f, 0),
    };
    return table;
}

std::unique_ptr<CAnimTrack> MakeLinearTrack()
{
    auto track = std::make_unique<CAnimTrack>();
    track->SetName("Linear");
    track->m_FrameRate = 30.0f;
    track->m_FramePeriod = 1.0f / 30.0f;
    track->m_PositionKeys = {PositionKey(0.0f, 1.0f / 3.0f, {0, 0, 0}),
                             PositionKey(3.0f, 1.0f, {30, 0, 0})};
    track->UpdateHasKeys();
    return track;
}

std::vector<std::unique_ptr<CAttachPoint>> MakeAttachPoints()
{
    using namespace AttachTypes;
    std::vector<std::unique_ptr<CAttachPoint>> points;
    const auto make = [&](int32_t type) -> CAttachPoint*
    {
        points.emplace_back(CreateAttachPoint(type));
        points.back()->m_Matrix.position = {1.0f, 2.0f, 3.0f};
        return points.back().get();
    };
    make(kGeneric);
    make(kEffect);
    auto* table = static_cast<CAnimationInfo*>(make(kAnimationInfo));
    table->m_Records = MakeSequenceTable()->m_Records;
    auto* camera = static_cast<CCameraAttachInfo*>(make(kCamera));
    camera->m_Text = "cam_main";
    camera->m_CameraValue = 1;
    camera->m_FieldOfView = 0.8f;
    camera->m_Near = 0.5f;
    camera->m_Far = 250.0f;
    auto* path = static_cast<CPathAttachment*>(make(kPath));
    path->m_Text = "path_in";
    path->m_Data = {1, 2, 3, 4, 5};
    static_cast<CRawDataAttachPoint*>(make(kSpline))->SetData(6, "spline");
    auto* xref = static_cast<CXRefObjectParams*>(make(kXRefObject));
    xref->m_FileName = "data/meshes/case.mesh";
    xref->m_Keywords = "UsePhysics shadow";
    xref->m_ObjectKind = 16;
    xref->m_SecondValue = 3;
    static_cast<CRawDataAttachPoint*>(make(kLight))->SetData(4, "lite");
    static_cast<CStringAttach*>(make(kString))->m_Text = "door Big_Door_Left";
    auto* textures = static_cast<CMultiTextureAttachment*>(make(kMultiTexture));
    std::strcpy(textures->m_Name, "digits");
    textures->m_MaterialSlot = 2;
    textures->m_Flags = CMultiTextureAttachment::kFlagManual;
    textures->m_MaterialIndices = {4, 5, 6};
    auto* guid = static_cast<CGUIDAttachPoint*>(make(kGUID));
    for (int i = 0; i < 16; ++i)
        guid->m_GUID[i] = uint8_t(i * 17);
    auto* box = static_cast<CBoxAttachment*>(make(kBox));
    box->m_Text = "hitbox";
    box->m_Box = {{-1, -2, -3}, {1, 2, 3}};
    auto* sphere = static_cast<CSphereAttachment*>(make(kSphere));
    sphere->m_Text = "ball";
    sphere->m_Radius = 2.5f;
    auto* cylinder = static_cast<CCylinderAttachment*>(make(kCylinder));
    cylinder->m_Text = "can";
    cylinder->m_Height = 4.0f;
    cylinder->m_Radius = 1.5f;
    auto* cone = static_cast<CConeAttachment*>(make(kCone));
    cone->m_Text = "beam";
    cone->m_Height = 6.0f;
    cone->m_Radius = 2.0f;
    cone->m_Third = 0.25f;
    auto* convex = static_cast<CConvexAttachment*>(make(kConvex));
    convex->m_Text = "region";
    convex->m_Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    convex->m_FaceStarts = {0, 3, 6, 9};
    convex->m_FaceIndices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto* capsule = static_cast<CCapsuleAttachment*>(make(kCapsule));
    capsule->m_Text = "pill";
    capsule->m_Height = 3.0f;
    capsule->m_Radius = 0.5f;
    auto* joint = static_cast<CNodeRefAttachPoint*>(make(kNodeRef));
    std::strcpy(joint->m_Name, "Bip01 R Hand");
    joint->m_NameKey = ComputeNameKey(joint->m_Name);
    static_cast<CLODPixelAttach*>(make(kLODPixel))->m_SwitchSize = 40.0f;
    auto* torus = static_cast<CTorusAttachment*>(make(kTorus));
    torus->m_Text = "ring";
    torus->m_RingRadius = 3.0f;
    torus->m_TubeRadius = 0.5f;
    return points;
}

std::vector<uint8_t> AttachRecordBytes(CAttachPoint& point)
{
    return WrittenBytes(
        [&](CIOStream& s)
        {
            int32_t type = point.m_AttachType;
            int32_t size = point.GetDataSize();
            return SerializeInt32(&type, s, true) && SerializeInt32(&size, s, true) &&
                   point.Serialize(s, true, size);
        });
}

} // namespace mesh_testing
