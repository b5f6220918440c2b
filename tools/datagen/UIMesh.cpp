#include "tools/datagen/UIMesh.h"

#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/UVSet.h"
#include "tools/meshtool/MeshTool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace datagen
{
namespace
{
constexpr float kFrameRate = 30.0f;

uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// A rectangle of width x height in the x = 0 plane centred on the origin,
// its front towards the camera; the texture's top row at the top (+z), its
// left column on the left (+y). Its material is two-sided, so one face
// shows and picks from either side. With bothWindings a second, back face
// lies on the first: a blended panel (translucent, or fading) is then
// blended twice over, which is the look the screens were made with. The
// back faces have corners of their own: faces sharing corners would run the
// same edge the same way twice, which the mesh's edge structure does not
// allow.
CMeshGeometry* MakeRect(CShadedMesh* owner, float width, float height, uint16_t material,
                        bool bothWindings)
{
    const float w = width * 0.5f, h = height * 0.5f;
    const int32_t vertices = bothWindings ? 8 : 4;
    const int32_t faces = bothWindings ? 4 : 2;
    std::vector<CVector3> positions = {{0.0f, w, -h}, {0.0f, -w, -h}, {0.0f, -w, h}, {0.0f, w, h},
                                       {0.0f, w, -h}, {0.0f, -w, -h}, {0.0f, -w, h}, {0.0f, w, h}};
    positions.resize(size_t(vertices));
    const float uvs[8][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    std::vector<uint16_t> corners = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6};
    corners.resize(size_t(faces) * 3);
    auto* geometry = new CMeshGeometry(owner, vertices, faces, 1, 0);
    geometry->m_Positions = positions;
    geometry->m_FaceIndices = corners;
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2, vertices);
    CUVSet* uv = geometry->GetUVSet(0);
    for (int32_t v = 0; v < vertices; ++v)
        uv->SetElementUV(v, uvs[v]);
    for (int32_t f = 0; f < faces; ++f)
    {
        CUVFace& face = uv->m_Faces[size_t(f)];
        face.m_MapIndex = material;
        for (int32_t c = 0; c < 3; ++c)
            face.m_Elements[c] = corners[size_t(f) * 3 + size_t(c)];
    }
    uv->UpdateRange();
    mesh_tool::BuildSmoothNormals(*geometry);
    return geometry;
}

// The texture cache takes square pictures of a power of two only (and
// refuses the rest, which then show no texture): a picture of another shape is
// stretched to the square that holds it, which the panel's corners, mapped
// to the texture's corners, stretch back. The square is no larger than the
// panel needs on the screen (largest texels across): the cache keeps few
// textures of the largest size, and a screen whose panels all asked for it
// would not fit.
CImage SquareImage(const CImage& image, int largest)
{
    int edge = 4;
    while (edge < image.width || edge < image.height)
        edge *= 2;
    edge = std::min(edge, std::max(4, largest));
    if (image.width == edge && image.height == edge)
        return image;
    CImage square{edge, edge, std::vector<uint32_t>(size_t(edge) * size_t(edge), 0u)};
    if (image.width <= 0 || image.height <= 0)
        return square;
    for (int y = 0; y < edge; ++y)
    {
        // The texels of the picture under this one: the nearest when the
        // picture is smaller, else all of them, averaged (weighted by their
        // opacity, so that clear texels lend no colour to an edge).
        const int y0 = y * image.height / edge;
        const int y1 = std::max(y0 + 1, (y + 1) * image.height / edge);
        for (int x = 0; x < edge; ++x)
        {
            const int x0 = x * image.width / edge;
            const int x1 = std::max(x0 + 1, (x + 1) * image.width / edge);
            uint64_t a = 0, r = 0, g = 0, b = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                {
                    const uint32_t t = image.texels[size_t(sy) * size_t(image.width) + size_t(sx)];
                    const uint64_t alpha = t >> 24;
                    a += alpha;
                    r += ((t >> 16) & 0xFF) * alpha;
                    g += ((t >> 8) & 0xFF) * alpha;
                    b += (t & 0xFF) * alpha;
                }
            const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint32_t texel = 0;
            if (a > 0)
                texel = uint32_t((a + count / 2) / count) << 24 | uint32_t((r + a / 2) / a) << 16 |
                        uint32_t((g + a / 2) / a) << 8 | uint32_t((b + a / 2) / a);
            square.texels[size_t(y) * size_t(edge) + size_t(x)] = texel;
        }
    }
    return square;
}

// Whether a panel is ever drawn blended: a translucent texel in its pictures,
// a picture swapped in by name at run time (a texture set, a movie's
// material), or a sequence of the node or of a node above it that takes the
// opacity below one (the fades of buttons and groups). An opaque panel
// drawn twice in one place covers itself and shows nothing new.
bool IsEverBlended(const CUIMesh& desc, size_t index, const std::vector<CImage>& frames)
{
    for (const CImage& frame : frames)
        if (std::any_of(frame.texels.begin(), frame.texels.end(),
                        [](uint32_t t) { return (t >> 24) != 0xFF; }))
            return true;
    const CNode& node = desc.nodes[index];
    if (!node.textureSet.empty() || !node.material.empty())
        return true;
    for (int at = int(index); at >= 0 && size_t(at) < desc.nodes.size();
         at = desc.nodes[size_t(at)].parent)
    {
        for (const CSequence& sequence : desc.nodes[size_t(at)].sequences)
            for (const CKey& key : sequence.keys)
                if (key.opacity < 1.0f)
                    return true;
        if (desc.nodes[size_t(at)].parent >= at)
            break; // parents come earlier; anything else would not end
    }
    return false;
}

CMaterial* MakeMaterial(const CImage& picture, const std::string& name, int largest)
{
    const CImage image = SquareImage(picture, largest);
    const bool translucent = std::any_of(image.texels.begin(), image.texels.end(),
                                         [](uint32_t t) { return (t >> 24) != 0xFF; });
    auto* material = new CMaterial;
    material->InitFromPixels(image.texels.data(), 4, uint32_t(image.width), uint32_t(image.height),
                             0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name.c_str());
    material->SetBlendState(translucent ? 0x200 : 0x100, 0x40, 0, true);
    return material;
}

CAttachPoint* Placed(int32_t type, float x, float y, float z)
{
    CAttachPoint* point = CreateAttachPoint(type);
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = {x, y, z};
    return point;
}

CStringAttach* Text(const std::string& text)
{
    auto* point = static_cast<CStringAttach*>(Placed(AttachTypes::kString, 0, 0, 0));
    point->m_Text = text;
    return point;
}

// Appends the node's sequences to its track (one after the other, a frame
// apart) and its table.
void AddSequences(CShadedMesh& node, const std::vector<CSequence>& sequences)
{
    if (sequences.empty())
        return;
    auto track = std::make_unique<CAnimTrack>();
    track->SetName(node.GetName());
    track->m_FrameRate = kFrameRate;
    track->m_FramePeriod = 1.0f / kFrameRate;
    auto* table = static_cast<CAnimationInfo*>(CreateAttachPoint(AttachTypes::kAnimationInfo));
    table->m_Matrix.SetIdentity();
    table->m_Sorted = 1;
    // The table is searched by halving over names, so it goes in name order;
    // the track's frames follow the order given.
    std::vector<std::pair<std::string, std::pair<int32_t, const CSequence*>>> entries;
    int32_t frame = 0;
    for (const CSequence& sequence : sequences)
    {
        const int32_t frames = std::max(1, int32_t(std::lround(sequence.duration * kFrameRate)));
        std::vector<CKey> keys = sequence.keys;
        if (keys.empty())
            keys.push_back(CKey{});
        // A sequence played once holds its frame one period before its end,
        // so its keys are laid over the frames it plays: the last key is the
        // held pose.
        const float played = sequence.mode == 0
                                 ? std::max(0.0f, sequence.duration - 1.0f / kFrameRate)
                                 : sequence.duration;
        const float squeeze = sequence.duration > 0.0f ? played / sequence.duration : 0.0f;
        for (CKey& key : keys)
            key.time = std::clamp(key.time, 0.0f, sequence.duration) * squeeze;
        // The last pose closes the sequence's frames, so that no frame of it
        // (a looping pose's tail) leans toward the next sequence's first key.
        if (keys.back().time < sequence.duration)
        {
            CKey closing = keys.back();
            closing.time = sequence.duration;
            keys.push_back(closing);
        }
        for (const CKey& key : keys)
        {
            const float t = float(frame) / kFrameRate + key.time;
            track->m_PositionKeys.push_back({t, 0.0f, {0.0f, key.dy, key.dz}});
            CScaleKey scale{t, 0.0f, {}};
            scale.m_Scale.SetIdentity();
            for (int i = 0; i < 3; ++i)
                scale.m_Scale(i, i) = key.scale;
            track->m_ScaleKeys.push_back(scale);
            track->m_ScalarKeys.push_back({t, 0.0f, key.opacity, key.opacity});
        }
        entries.push_back({sequence.name, {frame, &sequence}});
        frame += frames + 1;
    }
    // Spans, and each scalar segment running to the next key's value.
    auto spans = [](auto& keys)
    {
        for (size_t i = 0; i + 1 < keys.size(); ++i)
        {
            const float span = keys[i + 1].m_Time - keys[i].m_Time;
            keys[i].m_InvSpan = span > 0.0f ? 1.0f / span : 0.0f;
        }
    };
    for (size_t i = 0; i + 1 < track->m_ScalarKeys.size(); ++i)
        track->m_ScalarKeys[i].m_End = track->m_ScalarKeys[i + 1].m_Start;
    spans(track->m_PositionKeys);
    spans(track->m_ScaleKeys);
    spans(track->m_ScalarKeys);
    track->m_RotationKeys.push_back({0.0f, 0.0f, {0, 0, 0, 1}});
    track->UpdateHasKeys();
    track->ComputeDuration();

    // The search compares names without case.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b)
                     { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
    for (const auto& [name, where] : entries)
    {
        const CSequence& sequence = *where.second;
        CAnimationSequence header;
        header.SetDefaults();
        std::memset(header.m_Name, 0, sizeof(header.m_Name));
        std::strncpy(header.m_Name, name.c_str(), sizeof(header.m_Name) - 1);
        header.m_Kind = CAnimationSequence::kKindHeader;
        header.m_Mode = sequence.mode;
        header.m_Start = 0;
        header.m_Count = 1;
        header.m_Rate = kFrameRate;
        header.m_Duration = sequence.duration;
        header.m_InvDuration = sequence.duration > 0.0f ? 1.0f / sequence.duration : 0.0f;
        header.m_Extra = 1 + (sequence.stagger >= 0.0f ? 1 : 0) + (sequence.frame >= 0 ? 1 : 0);
        CAnimationSequence keys = header;
        std::memset(keys.m_Name, 0, sizeof(keys.m_Name));
        keys.m_Kind = CAnimationSequence::kKindTransformKeys;
        keys.m_Start = where.first;
        keys.m_Count = std::max(1, int32_t(std::lround(sequence.duration * kFrameRate)));
        keys.m_Extra = 0;
        table->m_Records.push_back(header);
        table->m_Records.push_back(keys);
        if (sequence.stagger >= 0.0f)
        {
            CAnimationSequence stagger = keys;
            stagger.m_Kind = CAnimationSequence::kKindStagger;
            stagger.m_Rate = sequence.stagger;
            stagger.m_Extra = 0;
            table->m_Records.push_back(stagger);
        }
        if (sequence.frame >= 0)
        {
            // One frame over the whole sequence, of the node's first (and
            // only) texture set.
            CAnimationSequence flip = keys;
            flip.m_Kind = CAnimationSequence::kKindFlipBook;
            flip.m_Mode = CAnimationSequence::kModeOnce;
            flip.m_Start = sequence.frame;
            flip.m_Count = 1;
            flip.m_Extra = 0;
            table->m_Records.push_back(flip);
        }
    }
    node.AddAttachPoint(table, false, -1);
    node.m_pTrackSet = std::make_unique<CAnimTrackSet>();
    node.m_pTrackSet->AddTrack(std::move(track));
}

void UpdateTree(CShadedMesh& node)
{
    node.UpdateBounds();
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
        UpdateTree(*node.GetChild(i));
}
} // namespace

CImage MakeFlat(int width, int height, uint32_t colour)
{
    return CImage{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

CImage MakePanel(int width, int height, uint32_t top, uint32_t bottom, uint32_t frame)
{
    CImage image = MakeFlat(width, height, top);
    const int border = std::max(1, std::min(width, height) / 16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool edge =
                x < border || y < border || x >= width - border || y >= height - border;
            image.texels[size_t(y) * size_t(width) + size_t(x)] =
                edge ? frame : Mix(top, bottom, height > 1 ? float(y) / float(height - 1) : 0.0f);
        }
    return image;
}

CImage MakeMarked(int width, int height, uint32_t background, uint32_t ink, int count)
{
    CImage image = MakePanel(width, height, background, Mix(background, 0xFF000000u, 0.4f), ink);
    // The marks are short ticks just above the bottom edge, half way to the
    // ink: the middle stays free for the words a screen writes over the
    // picture, which a bright bar there would hide.
    const int slots = std::max(1, count);
    const int bar = std::max(1, width / (2 * slots + 1));
    const int border = std::max(1, std::min(width, height) / 16);
    const int tick = std::max(1, height / 8);
    const int bottom = std::max(0, height - border);
    const uint32_t mark = Mix(background, ink, 0.5f);
    for (int i = 0; i < count; ++i)
        for (int y = std::max(0, bottom - tick); y < bottom; ++y)
            for (int x = (2 * i + 1) * bar; x < (2 * i + 2) * bar && x < width; ++x)
                image.texels[size_t(y) * size_t(width) + size_t(x)] = mark;
    return image;
}

CImage MakeBackdrop(int width, int height, uint32_t top, uint32_t bottom, uint32_t glow)
{
    CImage image = MakeFlat(width, height, top);
    const int band = std::max(2, width / 10);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float u = (float(x) + 0.5f) / float(width) - 0.5f;
            const float v = (float(y) + 0.5f) / float(height) - 0.35f;
            const float reach = std::max(0.0f, 1.0f - 1.9f * std::sqrt(u * u + 1.4f * v * v));
            uint32_t colour = Mix(top, bottom, height > 1 ? float(y) / float(height - 1) : 0.0f);
            colour = Mix(colour, glow, 0.55f * reach * reach);
            if ((x + y) / band % 2 == 1)
                colour = Mix(colour, 0xFF000000u, 0.08f);
            image.texels[size_t(y) * size_t(width) + size_t(x)] = colour;
        }
    return image;
}

uint32_t ColourFor(const std::string& name, int index)
{
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ uint8_t(c)) * 16777619u;
    h = (h ^ uint32_t(index)) * 16777619u;
    h ^= h >> 15;
    // Bright enough to read text on: each channel in 64..255.
    const uint32_t r = 64 + (h & 0xFF) * 3 / 4, g = 64 + ((h >> 8) & 0xFF) * 3 / 4,
                   b = 64 + ((h >> 16) & 0xFF) * 3 / 4;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

std::vector<uint8_t> EncodeTarga(const CImage& image)
{
    OMGenericDibImpl bitmap;
    if (!bitmap.CreatePixels(image.width, image.height, 24))
        return {};
    bitmap.CreateAlphaPlane(255);
    uint8_t* alpha = bitmap.GetAlphaPlane();
    for (int y = 0; y < image.height; ++y)
    {
        uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < image.width; ++x)
        {
            const uint32_t t = image.texels[size_t(y) * size_t(image.width) + size_t(x)];
            row[3 * x] = uint8_t(t);
            row[3 * x + 1] = uint8_t(t >> 8);
            row[3 * x + 2] = uint8_t(t >> 16);
            alpha[size_t(y) * size_t(image.width) + size_t(x)] = uint8_t(t >> 24);
        }
    }
    return WriteTargaImage(bitmap, false);
}

bool WriteTarga(CDataSet& set, const std::string& path, const CImage& image)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<uint8_t> bytes = EncodeTarga(image);
    set.AddTime(EKind::kTexture,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (bytes.empty())
        return set.Fail("\"" + path + "\" could not be encoded");
    return set.WriteBytes(path, bytes, EKind::kTexture);
}

float ScreenDistance(float fieldOfView)
{
    return 400.0f / std::tan(fieldOfView * 0.5f);
}

std::unique_ptr<CShadedMesh> BuildMesh(const CUIMesh& desc)
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName(desc.rootName.c_str());
    // A mesh is lit by the lights it carries: without one the panels of a
    // screen draw black. A white ambient light of its own shows every
    // texture as it is painted, whatever lights the scene holds.
    {
        CLightDesc light;
        light.Init();
        light.m_Type = CLightDesc::kAmbient;
        light.m_Flags = CLight::kFlagEnabled | CLightDesc::kFlagLocal;
        light.m_Color = {1.0f, 1.0f, 1.0f};
        CMemoryIOStream bytes;
        if (light.Serialize(bytes, true))
        {
            auto* point = static_cast<CLightAttachPoint*>(Placed(AttachTypes::kLight, 0, 0, 0));
            point->SetData(bytes.GetSize(), bytes.GetMemory());
            root->AddAttachPoint(point, false, -1);
        }
    }
    std::vector<CShadedMesh*> nodes;
    std::vector<CMaterial*> materials;
    const float distance = ScreenDistance(desc.fieldOfView);
    for (size_t i = 0; i < desc.nodes.size(); ++i)
    {
        const CNode& d = desc.nodes[i];
        auto* node = new CShadedMesh;
        node->SetName(d.name.c_str());
        int32_t panelMaterial = -1;
        if (d.panel && d.width > 0.0f && d.height > 0.0f)
        {
            const uint16_t first = uint16_t(materials.size());
            panelMaterial = first;
            std::vector<CImage> frames = d.frames;
            if (frames.empty())
                frames.push_back(
                    MakePanel(32, 32, ColourFor(d.name, 0), ColourFor(d.name, 1), 0xFFFFFFFFu));
            // Texels across: the power of two nearest above nine tenths of
            // the panel's larger side in screen pixels.
            int largest = 4;
            while (float(largest) < 0.9f * std::max(d.width, d.height))
                largest *= 2;
            for (size_t f = 0; f < frames.size(); ++f)
            {
                const std::string name =
                    f == 0 && !d.material.empty() ? d.material : d.name + "_" + std::to_string(f);
                materials.push_back(MakeMaterial(frames[f], name, largest));
            }
            node->SetGeometryBuffer(
                MakeRect(node, d.width, d.height, first, IsEverBlended(desc, i, frames)), true);
            if (frames.size() > 1 || !d.textureSet.empty())
            {
                auto* set = static_cast<CMultiTextureAttachment*>(
                    Placed(AttachTypes::kMultiTexture, 0, 0, 0));
                std::strncpy(set->m_Name, d.textureSet.c_str(), sizeof(set->m_Name) - 1);
                set->m_MaterialSlot = first;
                for (size_t f = 0; f < frames.size(); ++f)
                    set->m_MaterialIndices.push_back(int32_t(first + f));
                node->AddAttachPoint(set, false, -1);
            }
            if (d.pick)
            {
                auto* pick = new CShadedMesh;
                pick->SetName(("JOINT_COLLISION_" + d.name).c_str());
                pick->SetGeometryBuffer(MakeRect(pick, d.width, d.height, first, true), true);
                node->AddChild(pick, uint32_t(node->AddAttachPoint(
                                         Placed(AttachTypes::kGeneric, 0, 0, 0), false, -1)));
            }
        }
        // A text field reads its properties from the box it lays its lines
        // out in: the box, not a string beside it, carries the first text.
        const bool textInBox = d.box && !d.properties.empty();
        for (size_t p = textInBox ? 1 : 0; p < d.properties.size(); ++p)
            node->AddAttachPoint(Text(d.properties[p]), false, -1);
        if (d.camera)
        {
            auto* lens = static_cast<CCameraAttachInfo*>(
                Placed(AttachTypes::kCamera, -distance, 0.0f, 0.0f));
            lens->m_FieldOfView = desc.fieldOfView;
            lens->m_Near = 1.0f;
            lens->m_Far = distance * 4.0f;
            node->AddAttachPoint(lens, false, -1);
        }
        if (d.box)
        {
            auto* box = static_cast<CBoxAttachment*>(Placed(AttachTypes::kBox, 0, 0, 0));
            box->m_Box = {{-1.0f, -d.width * 0.5f, -d.height * 0.5f},
                          {1.0f, d.width * 0.5f, d.height * 0.5f}};
            if (d.boxFacesCamera)
            {
                // Turned half round the vertical axis: the box's x towards
                // the camera and its y to the right, so that lines laid out
                // along y read left to right, seen from the front.
                box->m_Matrix.orientation.row[0] = {-1.0f, 0.0f, 0.0f};
                box->m_Matrix.orientation.row[1] = {0.0f, -1.0f, 0.0f};
            }
            else if (d.boxBoard)
            {
                box->m_Matrix.orientation.row[0] = {0.0f, 1.0f, 0.0f};
                box->m_Matrix.orientation.row[1] = {1.0f, 0.0f, 0.0f};
                box->m_Matrix.orientation.row[2] = {0.0f, 0.0f, -1.0f};
            }
            else if (d.boxDown)
            {
                box->m_Matrix.orientation.row[0] = {-1.0f, 0.0f, 0.0f};
                box->m_Matrix.orientation.row[2] = {0.0f, 0.0f, -1.0f};
            }
            if (textInBox)
                box->m_Text = d.properties.front();
            node->AddAttachPoint(box, false, -1);
        }
        if (!d.xref.empty())
        {
            auto* xref = static_cast<CXRefObjectParams*>(Placed(AttachTypes::kXRefObject, 0, 0, 0));
            xref->m_FileName = d.xref;
            node->AddAttachPoint(xref, false, -1);
        }
        if (!d.effect.empty())
        {
            auto* effect = static_cast<CEffectAttachPoint*>(Placed(AttachTypes::kEffect, 0, 0, 0));
            // The stored effects are the text parsed by the kinds this
            // program knows; the text itself is kept beside the point.
            CAttachNodeShape shape;
            shape.m_Box = {{-1.0f, -d.width * 0.5f, -d.height * 0.5f},
                           {1.0f, d.width * 0.5f, d.height * 0.5f}};
            shape.m_Radius = 0.5f * std::sqrt(d.width * d.width + d.height * d.height);
            // The panel's corners and its first material, for sprites.
            const float w = d.width * 0.5f, h = d.height * 0.5f;
            const CVector3 corners[4] = {
                {0.0f, -w, -h}, {0.0f, w, -h}, {0.0f, -w, h}, {0.0f, w, h}};
            if (d.panel && d.width > 0.0f && d.height > 0.0f)
            {
                shape.m_pPoints = corners;
                shape.m_PointCount = 4;
                shape.m_MaterialIndex = panelMaterial;
            }
            effect->ParseProperties(d.effect.c_str(), shape);
            node->AddAttachPoint(effect, false, -1);
            node->AddAttachPoint(Text("effect=" + d.effect), false, -1);
        }
        AddSequences(*node, d.sequences);
        const bool hung = d.parent >= 0 && size_t(d.parent) < i;
        CShadedMesh* parent = hung ? nodes[size_t(d.parent)] : root.get();
        const bool parentTurned = hung && desc.nodes[size_t(d.parent)].turned;
        // The turn (x to -z, y to -y, z to -x) is its own inverse: a place in
        // a turned parent's frame reads the screen offset the same way.
        CAttachPoint* place = parentTurned ? Placed(AttachTypes::kGeneric, -d.z, -d.y, -d.x)
                                           : Placed(AttachTypes::kGeneric, d.x, d.y, d.z);
        if (d.turned != parentTurned)
        {
            place->m_Matrix.orientation.row[0] = {0.0f, 0.0f, -1.0f};
            place->m_Matrix.orientation.row[1] = {0.0f, -1.0f, 0.0f};
            place->m_Matrix.orientation.row[2] = {-1.0f, 0.0f, 0.0f};
        }
        parent->AddChild(node, uint32_t(parent->AddAttachPoint(place, false, -1)));
        nodes.push_back(node);
    }
    for (size_t i = 0; i < materials.size(); ++i)
    {
        root->SetMaterial(int32_t(i), materials[i]);
        materials[i]->Release();
    }
    root->m_nCoverageCount = uint32_t(materials.size());
    UpdateTree(*root);
    root->ComputeTextureCoverage();
    root->UpdateMaterialFlags();
    return root;
}

bool WriteMesh(CDataSet& set, const std::string& path, const CUIMesh& desc)
{
    // The materials go beside the mesh, as an archive and its database.
    std::string stem = path;
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    const std::string archive = stem + "_materials.mob";
    const std::string database = stem + "_materials.omb";
    if (!set.Claim(path) || !set.Claim(archive) || !set.Claim(database))
        return false;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CShadedMesh> mesh = BuildMesh(desc);
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (!folder.empty())
        CreateDirectoryPath(folder.c_str());
    if (!mesh->SaveToFile(path.c_str(), true))
        return set.Fail("\"" + path + "\" could not be written");
    set.AddTime(EKind::kMesh,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (const std::string& file : {path, archive, database})
        if (file == path || FileExists(file.c_str()))
            if (!set.RecordFile(file, EKind::kMesh))
                return false;
    return true;
}

std::string Props(const std::string& type, const std::string& id, const std::string& more)
{
    std::string text = "type=" + type + "\r\nID=" + id;
    if (!more.empty())
        text += "\r\n" + more;
    return text;
}

CSequence Still(const std::string& name, float duration, int mode)
{
    return CSequence{name, duration, mode, {CKey{}}};
}

CSequence Slide(const std::string& name, float dy, float dz, float duration, bool out)
{
    CKey away{0.0f, dy, dz, 1.0f, 1.0f};
    CKey home{};
    if (out)
    {
        away.time = duration;
        return CSequence{name, duration, 0, {home, away}};
    }
    home.time = duration;
    return CSequence{name, duration, 0, {away, home}};
}

CSequence Pose(const std::string& name, float dy, float dz, int mode)
{
    return CSequence{name, 0.5f, mode, {CKey{0.0f, dy, dz, 1.0f, 1.0f}}};
}

CSequence ShowFrame(const std::string& name, int frame)
{
    CSequence sequence = Pose(name, 0.0f, 0.0f);
    sequence.frame = frame;
    return sequence;
}

CSequence Move(const std::string& name, float dy0, float dz0, float dy1, float dz1, float duration)
{
    return CSequence{name,
                     duration,
                     0,
                     {CKey{0.0f, dy0, dz0, 1.0f, 1.0f}, CKey{duration, dy1, dz1, 1.0f, 1.0f}}};
}

CSequence Fade(const std::string& name, float from, float to, float duration)
{
    return CSequence{name, duration, 0, {CKey{0, 0, 0, 1, from}, CKey{duration, 0, 0, 1, to}}};
}

std::vector<CSequence> ButtonLooks()
{
    const float big = 1.08f;
    auto pose = [](const std::string& name, float scale, float opacity) {
        return CSequence{name, 0.5f, 1, {CKey{0, 0, 0, scale, opacity}}};
    };
    auto move = [](const std::string& name, float s0, float o0, float s1, float o1) {
        return CSequence{name, 0.15f, 0, {CKey{0, 0, 0, s0, o0}, CKey{0.15f, 0, 0, s1, o1}}};
    };
    return {
        pose("Normal_idle", 1.0f, 1.0f),
        pose("Over_idle", big, 1.0f),
        pose("Selected_idle", 0.96f, 1.0f),
        pose("SelectedOver_idle", big, 1.0f),
        pose("Disabled_idle", 1.0f, 0.4f),
        pose("DisabledOver_idle", 1.0f, 0.5f),
        pose("Hidden_idle", 1.0f, 0.0f),
        move("Normal_Over", 1.0f, 1.0f, big, 1.0f),
        move("Over_Normal", big, 1.0f, 1.0f, 1.0f),
        move("Normal_Selected", 1.0f, 1.0f, 0.96f, 1.0f),
        move("Over_Selected", big, 1.0f, 0.96f, 1.0f),
        move("Selected_Normal", 0.96f, 1.0f, 1.0f, 1.0f),
        move("Selected_Over", 0.96f, 1.0f, big, 1.0f),
        move("Hide", 1.0f, 1.0f, 1.0f, 0.0f),
        move("Unhide", 1.0f, 0.0f, 1.0f, 1.0f),
    };
}

} // namespace datagen
