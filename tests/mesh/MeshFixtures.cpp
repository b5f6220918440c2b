/*
 * Builds the objects and byte streams that the mesh tests start from. One group of functions
 * returns objects filled with easily recognised values: tracks, a material, a sequence table and
 * attach points. The other returns streams in layouts that have to be put together by hand, such
 * as cube maps, LZO levels, legacy materials and damaged payloads. These take what the normal
 * writers produce and splice it at known offsets, so they must follow any change in the stored
 * layouts. LegacyMaterialBytes builds on LzoBitmapStream, which packs its levels with LzoCompress,
 * and an empty vector reports that a stream could not be made.
 */
#include "tests/mesh/MeshFixtures.h"

#include "core/Serialize.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/TextureBitmap.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <string>

namespace mesh_testing
{

// Gives the track at least one key of each kind used here, so that a round trip which loses one
// kind is noticed.
std::unique_ptr<CAnimTrack> MakeFullTrack(const char* name)
{
    auto track = std::make_unique<CAnimTrack>();
    track->SetName(name);
    track->m_FrameRate = 30.0f;
    track->m_FramePeriod = 1.0f / 30.0f;
    // The second number of a key is one divided by the time to the next key, and the last key has
    // 1. The rotation keys at 0 and 2 seconds give 0.5, and the scalar keys at 0 and 0.5 seconds
    // give 2.
    track->m_PositionKeys = {PositionKey(0.0f, 1.0f, {0, 0, 0}),
                             PositionKey(1.0f, 1.0f, {4, 8, 12})};
    CRotationKey r0{0.0f, 0.5f, {0, 0, 0, 1}};
    // With the scalar part last, this is a turn of 90 degrees about z: both components are the
    // sine and cosine of 45 degrees.
    CRotationKey r1{2.0f, 1.0f, {0, 0, 0.70710677f, 0.70710677f}};
    track->m_RotationKeys = {r0, r1};
    CScaleKey s0{0.0f, 1.0f, {}};
    s0.m_Scale.SetIdentity();
    // Copying the identity key means that the second one differs only in its time and its x scale.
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
    // The keys were put straight into the vectors, so this call has to follow the last of them.
    track->UpdateHasKeys();
    return track;
}

std::unique_ptr<CAnimTrackSet> MakeTrackSet()
{
    auto set = std::make_unique<CAnimTrackSet>();
    set->AddTrack(MakeFullTrack("Hips"));
    // The second track has a single scalar key and nothing else, in contrast to the full one
    // before it.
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
    // The largest value is 15 * 0x0F = 0xE1, so no channel carries into the next and the pixels
    // form a grey ramp.
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (i * 0x0F0F0Fu);
    // Pixel 5 is column 1 of row 1 in the 4 x 4 image and the only one that is not fully opaque.
    // It gives the texture its alpha.
    pixels[5] = 0x80FF0000u;
    material->InitFromPixels(pixels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "Crowd");
    // The bitmap has to be there first: a texture with alpha and mode 0x200 keeps the reference
    // 0x40, while one without alpha loses it.
    material->SetBlendState(0x200, 0x40, 7, true);
    material->SetOpacity(0.5f);
    // The parameter 7, this 11 and the 13 below are all different, so that fields read in the
    // wrong order do not pass for right.
    material->m_Word4104 = 11;
    material->m_Bias = -0.25f;
    material->m_ExtraWord = 13;
    material->SetAnimTrack(MakeFullTrack("uv"));
    return material;
}

// Splices six face bitmaps into the stream of a material that has no cube map. If it had one, its
// own faces would follow at byte 10, where the name is expected.
std::vector<uint8_t> MaterialBytesWithCubemap(CMaterial& material)
{
    std::vector<uint8_t> plain =
        WrittenBytes([&](CIOStream& s) { return material.WriteStream(s); });
    // Version (2 bytes), version-4104 word (4), cube-map flag (4).
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 6);
    // The number 1 as four little-endian bytes; it replaces the zero flag in bytes 6 to 9 of the
    // plain stream.
    const uint8_t one[4] = {1, 0, 0, 0};
    out.insert(out.end(), one, one + 4);
    for (uint32_t face = 0; face < 6; ++face)
    {
        CTextureBitmap bitmap;
        // The face number goes into the low byte, which is the blue channel, so that each face can
        // be told apart after loading.
        const uint32_t pixel = 0xFF000000u | face;
        bitmap.InitFromPixels(&pixel, 4, 1, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0);
        const auto bytes = WrittenBytes([&](CIOStream& s) { return bitmap.Serialize(s, true); });
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.insert(out.end(), plain.begin() + 10, plain.end());
    return out;
}

std::vector<uint8_t> LzoCompress(const uint8_t* bytes, size_t count)
{
    // The static initialiser runs lzo_init once, even with several threads, and remembers the
    // outcome. After a failure every call returns an empty vector.
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready)
        return {};
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    // LZO can make data that does not compress larger, so the buffer allows for its worst case:
    // 4096 bytes in need 4096 + 256 + 67 = 4419. The real length is cut to size after the call.
    std::vector<uint8_t> out(count + count / 16 + 64 + 3);
    lzo_uint length = 0;
    if (lzo1x_1_compress(bytes, count, out.data(), &length, work.data()) != LZO_E_OK)
        return {};
    out.resize(length);
    return out;
}

// Rewrites an uncompressed bitmap stream so that each level is an LZO block of its own. Apart from
// the compression field the header is copied unchanged, so the sizes in it are still those of the
// unpacked data.
std::vector<uint8_t> LzoBitmapStream(CTextureBitmap& bitmap)
{
    const std::vector<uint8_t> raw =
        WrittenBytes([&](CIOStream& s) { return bitmap.Serialize(s, true); });
    const uint32_t levels = bitmap.GetLevelCount();
    const uint32_t dataSize = bitmap.GetDataSize();
    // The stream must consist of the header, one 4-byte entry per level and the plain data. If the
    // length differs, the offsets below would not hold, so nothing is returned.
    if (raw.size() != kBitmapHeaderSize + levels * 4 + dataSize)
        return {};
    const uint8_t* data = raw.data() + kBitmapHeaderSize + levels * 4;
    std::vector<uint8_t> out(raw.begin(), raw.begin() + long(kBitmapHeaderSize));
    const uint16_t compression = 0x3000;
    std::memcpy(out.data() + 14, &compression, 2);
    std::vector<uint8_t> packed;
    std::vector<uint32_t> ends;
    for (uint32_t i = 0; i < levels; ++i)
    {
        const uint32_t begin = bitmap.GetLevelOffset(i);
        // The last level has no successor whose offset could mark its end, so it runs to the end
        // of the data.
        const uint32_t end = i + 1 < levels ? bitmap.GetLevelOffset(i + 1) : dataSize;
        const std::vector<uint8_t> level = LzoCompress(data + begin, end - begin);
        packed.insert(packed.end(), level.begin(), level.end());
        // The table stores where each level ends in the packed data and not how long it is: levels
        // packed into 100 and 40 bytes give 100 and 140.
        ends.push_back(uint32_t(packed.size()));
    }
    // The table stands before the data but is known only after packing, which is why both are
    // collected separately first.
    for (uint32_t end : ends)
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&end),
                   reinterpret_cast<const uint8_t*>(&end) + 4);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<uint8_t> ReplaceMaterialBitmap(const std::vector<uint8_t>& material,
                                           const std::vector<uint8_t>& bitmapStream)
{
    // The material's bitmap is its last asset: find the last asset header
    // and keep the header with its body size patched.
    static const char kTag[16] = "Ombrel Co Asset";
    size_t at = std::string::npos;
    // Testing i + 48 against the size keeps a whole header within the data and avoids the
    // wrap-around that size - 48 would have on short input. The loop does not stop at a hit, so at
    // ends on the last header.
    for (size_t i = 0; i + 48 <= material.size(); ++i)
        if (std::memcmp(material.data() + i, kTag, 16) == 0)
            at = i;
    if (at == std::string::npos)
        return {};
    std::vector<uint8_t> out(material.begin(), material.begin() + long(at + 48));
    const uint32_t size = uint32_t(bitmapStream.size());
    // The length at byte 40 has to match the new body. The zero at byte 44 lets the body follow
    // directly after the 48 header bytes; the rest of the header stays that of the old bitmap.
    std::memcpy(out.data() + at + 40, &size, 4);
    const uint32_t names = 0;
    std::memcpy(out.data() + at + 44, &names, 4);
    out.insert(out.end(), bitmapStream.begin(), bitmapStream.end());
    return out;
}

// Writes a material in one of the layouts before 4102, adding the groups of fields step by step as
// the version rises. The first failed write stops the chain through ok.
std::vector<uint8_t> LegacyMaterialBytes(const LegacyMaterial& f, CTextureBitmap& bitmap)
{
    std::vector<uint8_t> levels =
        f.compression == 0x3000
            ? LzoBitmapStream(bitmap)
            : WrittenBytes([&](CIOStream& s) { return bitmap.Serialize(s, true); });
    // This also catches the empty vector that LzoBitmapStream returns on failure, before the
    // header is read below.
    if (levels.size() < kBitmapHeaderSize)
        return {};
    return WrittenBytes(
        [&](CIOStream& s)
        {
            // The serialisers take pointers to values they can change, and f is const, so each
            // field is copied first.
            uint16_t version = f.version;
            uint16_t compression = f.compression;
            bool ok = SerializeUInt16(&version, s, true) && SerializeUInt16(&compression, s, true);
            // Only 4101 has the track flag, with the track behind it. For other versions f.track
            // is ignored, and a null track in 4101 writes just a zero flag.
            if (f.version == 4101)
            {
                uint32_t hasTrack = f.track ? 1 : 0;
                ok = ok && SerializeUInt32(&hasTrack, s, true) &&
                     (!f.track || f.track->Serialize(s, true));
            }
            uint32_t renderFlags = f.renderFlags, blend = f.blendParameter, extra = f.extraWord;
            float bias = f.bias, opacity = f.opacity;
            if (f.version >= 4100)
                ok = ok && SerializeUInt32(&renderFlags, s, true) &&
                     SerializeInt32(&bias, s, true) && SerializeUInt32(&blend, s, true);
            if (f.version >= 4098)
                ok = ok && SerializeInt32(&opacity, s, true) && SerializeUInt32(&extra, s, true) &&
                     s.WriteToStream(f.source, 1, int(std::strlen(f.source) + 1));
            // The buffer starts zeroed and at most 67 characters are copied, so the name is
            // terminated and the bytes after it are zero.
            char name[68] = {};
            std::strncpy(name, f.name, sizeof(name) - 1);
            // In these layouts the low bits 0x5FF carry the bitmap's flags, which have no field of
            // their own.
            uint32_t materialFlags = f.materialFlags | (bitmap.GetFlags() & 0x5FF);
            // The third entry counts bytes per pixel, so a 32-bit bitmap stores 4.
            uint32_t head[4] = {bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetBitsPerPixel() / 8,
                                0};
            uint32_t masks[4] = {bitmap.GetRedMask(), bitmap.GetGreenMask(), bitmap.GetBlueMask(),
                                 bitmap.GetAlphaMask()};
            // These words are not zero, so a reader that used them for something would go visibly
            // wrong.
            uint32_t ignored[2] = {0xDEAD, 0xBEEF};
            // Log2 sizes, level count, top-level size and data size, as the
            // bitmap stream stores them.
            uint32_t layout[5];
            std::memcpy(layout, levels.data() + 48, sizeof(layout));
            ok = ok && s.WriteToStream(name, 1, 68) && SerializeUInt32Array(head, 4, s, true) &&
                 s.WriteToStream(masks, 1, 16) && SerializeUInt32(&materialFlags, s, true) &&
                 SerializeUInt32Array(ignored, 2, s, true) &&
                 SerializeUInt32Array(layout, 5, s, true) &&
                 SerializeUInt32Array(ignored, 2, s, true);
            // Only the bitmap header is replaced by the legacy fields above; the level table and
            // the data follow just as the bitmap stream has them, packed or not.
            return ok && s.WriteToStream(levels.data() + kBitmapHeaderSize, 1,
                                         int(levels.size() - kBitmapHeaderSize));
        });
}

CAnimationSequence SequenceRecord(const char* name, int32_t kind, int32_t mode, int32_t start,
                                  int32_t count, float duration, int32_t extra)
{
    CAnimationSequence r;
    r.SetDefaults();
    // The whole name field is cleared, so no default text stays behind a shorter name and the last
    // byte remains a terminator.
    std::memset(r.m_Name, 0, sizeof(r.m_Name));
    std::strncpy(r.m_Name, name, sizeof(r.m_Name) - 1);
    r.m_Kind = kind;
    r.m_Mode = mode;
    r.m_Start = start;
    r.m_Count = count;
    r.m_Duration = duration;
    // The duration must not be zero; 2 seconds give 0.5.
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
    // A header's last number says how many records after it belong to it: "cheer" has 2, its keys
    // and the event "ev", and the others have 1. The headers are in alphabetical order, as
    // m_Sorted promises, so a new one must go in at its place.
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
    // x covers 30 units in 3 seconds, so linear interpolation gives 10 * t, for example 15 at 1.5
    // seconds.
    track->m_PositionKeys = {PositionKey(0.0f, 1.0f / 3.0f, {0, 0, 0}),
                             PositionKey(3.0f, 1.0f, {30, 0, 0})};
    track->UpdateHasKeys();
    return track;
}

std::vector<std::unique_ptr<CAttachPoint>> MakeAttachPoints()
{
    using namespace AttachTypes;
    std::vector<std::unique_ptr<CAttachPoint>> points;
    // The vector owns each point and the caller gets a plain pointer to fill it in. The pointer
    // stays valid when the vector grows, because only the owning pointers move. The casts below
    // depend on CreateAttachPoint making the class that belongs to the type.
    const auto make = [&](int32_t type) -> CAttachPoint*
    {
        points.emplace_back(CreateAttachPoint(type));
        points.back()->m_Matrix.position = {1.0f, 2.0f, 3.0f};
        return points.back().get();
    };
    make(kGeneric);
    make(kEffect);
    auto* table = static_cast<CAnimationInfo*>(make(kAnimationInfo));
    // Only the records are copied from the temporary table; the other fields stay as the new point
    // has them.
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
    // The size counts the six letters without a terminator, as raw data is handled by length. The
    // light data below does the same with four.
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
    // A tetrahedron with four triangles: each entry is the place in m_FaceIndices where a face
    // begins, and the last face runs to the end of the list. The corners go counter-clockwise as
    // seen from outside.
    convex->m_FaceStarts = {0, 3, 6, 9};
    convex->m_FaceIndices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    auto* capsule = static_cast<CCapsuleAttachment*>(make(kCapsule));
    capsule->m_Text = "pill";
    capsule->m_Height = 3.0f;
    capsule->m_Radius = 0.5f;
    auto* joint = static_cast<CNodeRefAttachPoint*>(make(kNodeRef));
    std::strcpy(joint->m_Name, "Bip01 R Hand");
    // The key is derived from the name, so it has to be computed after the name is set.
    joint->m_NameKey = ComputeNameKey(joint->m_Name);
    static_cast<CLODPixelAttach*>(make(kLODPixel))->m_SwitchSize = 40.0f;
    auto* torus = static_cast<CTorusAttachment*>(make(kTorus));
    torus->m_Text = "ring";
    torus->m_RingRadius = 3.0f;
    torus->m_TubeRadius = 0.5f;
    return points;
}

// A record is the type, the payload size and then the payload, with the same size passed on to
// Serialize.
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

// Makes a mesh stream in which two attach points carry payloads that do not fit their type, with
// ordinary points before and after them and a child mesh at the end. The later parts show whether
// a reader found its place again.
std::vector<uint8_t> UnreadablePayloadRecord()
{
    const auto words = [](std::initializer_list<int32_t> values)
    {
        std::vector<uint8_t> out;
        for (int32_t v : values)
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&v),
                       reinterpret_cast<const uint8_t*>(&v) + 4);
        return out;
    };
    // A raw block of the payload's bytes, written under another type.
    const auto raw = [](int32_t type, const std::vector<uint8_t>& payload)
    {
        // The point must be created as a raw block and given its type afterwards. Asking for the
        // other type directly would make another class, and the cast would be wrong.
        auto* point = static_cast<CRawDataAttachPoint*>(CreateAttachPoint(AttachTypes::kSpline));
        point->m_AttachType = type;
        point->SetData(int32_t(payload.size()), payload.data());
        // The type number also goes into the x position, by which a test can recognise the point.
        point->m_Matrix.position = {float(type), 0.0f, 0.0f};
        return point;
    };
    const auto text = [](const char* t)
    {
        auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
        point->m_Text = t;
        return point;
    };
    // Version 1001, one effect named "spark" with a body of eight bytes.
    std::vector<uint8_t> effects = words({1001, 1});
    for (char ch : std::string("spark"))
        effects.push_back(uint8_t(ch));
    effects.push_back(0);
    effects.insert(effects.end(), 8, 0x5A);
    // A texture set whose count is negative.
    std::vector<uint8_t> damaged(CMultiTextureAttachment::kNameSize, 'n');
    const std::vector<uint8_t> tail = words({-1, 3, 4});
    damaged.insert(damaged.end(), tail.begin(), tail.end());

    CShadedMesh root;
    root.SetName("root");
    root.AddAttachPoint(text("before"), false, 1);
    root.AddAttachPoint(raw(AttachTypes::kEffect, effects), false, 2);
    root.AddAttachPoint(raw(AttachTypes::kMultiTexture, damaged), false, 3);
    root.AddAttachPoint(text("after"), false, 4);
    auto* child = new CShadedMesh;
    child->SetName("child");
    root.AddChild(child, 3);
    return WrittenBytes([&](CIOStream& s) { return root.Serialize(s, true); });
}

} // namespace mesh_testing
