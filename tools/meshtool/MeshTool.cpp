/*
 * Builds meshes entirely in code: simple sample shapes, UI panels, physics floors, a coloured box,
 * a sky dome and an animated strip. The builders fill arrays of positions, texture coordinates,
 * corners and face materials, and MakeGeometry turns these into a geometry with one UV set and
 * smooth normals. Materials sit on the root, and the faces of child nodes index the root's list,
 * so the order of that list has to match the numbers in the faces. Bounds, texture coverage and
 * material flags are worked out once the nodes are attached. Animations share one timeline per
 * track, cut into slots of ten seconds, and the sequence records find their keys there by frame
 * number.
 */
#include "tools/meshtool/MeshTool.h"

#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkinWeights.h"
#include "mesh/UVSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <strings.h>
#include <vector>

namespace mesh_tool
{
namespace
{
using UV = std::array<float, 2>;

// One vertex per position, its texture coordinate shared by every corner
// on it; each face names its material.
CMeshGeometry* MakeGeometry(CShadedMesh* owner, const std::vector<CVector3>& positions,
                            const std::vector<UV>& uvs, const std::vector<uint16_t>& corners,
                            const std::vector<uint16_t>& materials)
{
    // The face count comes from materials, so corners must hold three indices for each of its
    // entries, and uvs one entry per position. Corner indices are 16 bits wide, which limits a
    // mesh to 65536 vertices.
    const int32_t vertices = int32_t(positions.size());
    const int32_t faces = int32_t(materials.size());
    auto* geometry = new CMeshGeometry(owner, vertices, faces, 1, 0);
    geometry->m_Positions = positions;
    geometry->m_FaceIndices = corners;
    // The UV set gets one element per vertex, so a UV element has the same index as its vertex and
    // the corner list can serve for both.
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2, vertices);
    CUVSet* uv = geometry->GetUVSet(0);
    for (int32_t v = 0; v < vertices; ++v)
        uv->SetElementUV(v, uvs[size_t(v)].data());
    for (int32_t f = 0; f < faces; ++f)
    {
        CUVFace& face = uv->m_Faces[size_t(f)];
        face.m_MapIndex = materials[size_t(f)];
        for (int32_t c = 0; c < 3; ++c)
            face.m_Elements[c] = corners[size_t(f) * 3 + size_t(c)];
    }
    uv->UpdateRange();
    // Normals are derived from the positions and faces, so this has to follow the filling of both.
    BuildSmoothNormals(*geometry);
    return geometry;
}

// A square of side size in the z = height plane, centred on (cx, cy), on
// one material.
CMeshGeometry* MakeSquare(CShadedMesh* owner, float cx, float cy, float height, float size,
                          uint16_t material)
{
    // A size of 1 centred on (0.5, 0.5) gives h = 0.5 and corners from (0, 0) to (1, 1).
    const float h = size * 0.5f;
    return MakeGeometry(owner,
                        {{cx - h, cy - h, height},
                         {cx + h, cy - h, height},
                         {cx + h, cy + h, height},
                         {cx - h, cy + h, height}},
                        {UV{0, 0}, UV{1, 0}, UV{1, 1}, UV{0, 1}}, {0, 1, 2, 0, 2, 3},
                        {material, material});
}

// A checker of two colours (0xAARRGGBB), size x size texels in cells of 2.
CMaterial* MakeMaterial(const char* name, uint32_t a, uint32_t b, uint32_t size, uint32_t blendMode)
{
    // The parity of the cell numbers picks the colour: with size 8, row 0 reads a a b b a a b b
    // and row 2 starts with b. Passing the same colour twice gives a plain texture, which the
    // panel, floor and box builders use.
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            pixels[size_t(y) * size + x] = ((x / 2 + y / 2) % 2 == 0) ? a : b;
    auto* material = new CMaterial;
    // The four masks pick red, green, blue and alpha out of 0xAARRGGBB, so they must change along
    // with the pixel layout.
    material->InitFromPixels(pixels.data(), 4, size, size, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                             0, name);
    material->SetBlendState(blendMode, 0x40, 0, false);
    return material;
}

// The root keeps the only reference.
void GiveMaterials(CShadedMesh& root, const std::vector<CMaterial*>& materials)
{
    // A material's place in the list becomes its index on the root, the number that the faces
    // carry.
    for (size_t i = 0; i < materials.size(); ++i)
    {
        root.SetMaterial(int32_t(i), materials[i]);
        // Drops the reference from creation once the root has the material. The caller's pointers
        // then last only as long as the root keeps the materials, which BuildPhysicsMesh relies on
        // when it sets flags later.
        materials[i]->Release();
    }
    root.m_nCoverageCount = uint32_t(materials.size());
}

// Returns a point that is not attached yet; the caller passes it to AddAttachPoint. Only the
// position is written here, so a caller that needs a plain orientation sets the identity itself.
CStringAttach* NamedAttachPoint(const char* text, const CVector3& position)
{
    auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
    point->m_Text = text;
    point->m_Matrix.position = position;
    return point;
}

// Reaches only the children attached so far, so the builders call it after their last AddChild.
void UpdateTree(CShadedMesh& node)
{
    node.UpdateBounds();
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
        UpdateTree(*node.GetChild(i));
}

// A unit square from the origin to (1, 1) at z = 0, whose texture coordinates equal x and y. The 8
// texel checker shows four cells along each side.
std::unique_ptr<CShadedMesh> BuildQuad()
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("quad");
    root->SetGeometryBuffer(MakeSquare(root.get(), 0.5f, 0.5f, 0.0f, 1.0f, 0), true);
    GiveMaterials(*root, {MakeMaterial("quad_checker", 0xFFFFFFFFu, 0xFF202020u, 8, 0x100)});
    return root;
}

// A cube from -1 to 1 on each axis with 24 vertices and 12 faces, plus a lid and a tag as child
// nodes. The lid uses the root's material 0 and the tag its material 1.
std::unique_ptr<CShadedMesh> BuildCube()
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("cube");
    // Four vertices of its own per side, so that every side has its own
    // texture square; sides 0 to 2 on material 0, 3 to 5 on material 1.
    std::vector<CVector3> positions;
    std::vector<UV> uvs;
    std::vector<uint16_t> corners, materials;
    // Each row holds a side's outward normal n and two directions s and t along the side, with s x
    // t = n. Because of that, one corner order faces outwards on all six sides; a new row has to
    // keep the rule.
    const CVector3 axes[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (int side = 0; side < 6; ++side)
    {
        const CVector3& n = axes[side][0];
        const CVector3& s = axes[side][1];
        const CVector3& t = axes[side][2];
        const uint16_t base = uint16_t(positions.size());
        const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& q : square)
        {
            // On the first side, the corner (1, -1) gives the position (1, 1, -1) and the texture
            // coordinate (1, 0).
            positions.push_back({n.x + s.x * q[0] + t.x * q[1], n.y + s.y * q[0] + t.y * q[1],
                                 n.z + s.z * q[0] + t.z * q[1]});
            uvs.push_back({(q[0] + 1) * 0.5f, (q[1] + 1) * 0.5f});
        }
        // Front faces turn clockwise as seen from in front: each side is
        // wound so that it faces out of the cube.
        for (uint16_t c : {0, 2, 1, 0, 3, 2})
            corners.push_back(uint16_t(base + c));
        const uint16_t material = side < 3 ? 0 : 1;
        materials.insert(materials.end(), {material, material});
    }
    root->SetGeometryBuffer(MakeGeometry(root.get(), positions, uvs, corners, materials), true);
    GiveMaterials(*root, {MakeMaterial("cube_wood", 0xFF8B5A2Bu, 0xFF6B4226u, 16, 0x100),
                          MakeMaterial("cube_glass", 0x8080C0FFu, 0x80A0E0FFu, 8, 0x200)});

    // AddAttachPoint returns the index that AddChild needs below, so the points come before the
    // children. The lid hangs at the middle of the top side and the tag at the middle of the +x
    // side.
    const int32_t lidPoint = root->AddAttachPoint(NamedAttachPoint("lid", {0, 0, 1}), false, -1);
    const int32_t tagPoint = root->AddAttachPoint(NamedAttachPoint("tag", {1, 0, 0}), false, -1);
    auto* lid = new CShadedMesh;
    lid->SetName("cube_lid");
    lid->SetGeometryBuffer(MakeSquare(lid, 0.0f, 0.0f, 0.1f, 1.5f, 0), true);
    auto* tag = new CShadedMesh;
    tag->SetName("cube_tag");
    tag->SetGeometryBuffer(MakeSquare(tag, 0.0f, 0.0f, 0.05f, 0.5f, 1), true);
    root->AddChild(lid, uint32_t(lidPoint));
    root->AddChild(tag, uint32_t(tagPoint));
    return root;
}

// A strip 4 long and 1 wide, made of eight faces and bent by three joints. BuildAnimatedStrip
// starts from this mesh and names its tracks after these joints.
std::unique_ptr<CShadedMesh> BuildStrip()
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("strip");
    // Five columns of two vertices along x; column c at x = c.
    constexpr int kColumns = 5;
    std::vector<CVector3> positions;
    std::vector<UV> uvs;
    std::vector<uint16_t> corners, materials;
    for (int c = 0; c < kColumns; ++c)
    {
        for (int row = 0; row < 2; ++row)
        {
            positions.push_back({float(c), float(row), 0.0f});
            uvs.push_back({float(c) / (kColumns - 1), float(row)});
        }
    }
    for (int c = 0; c + 1 < kColumns; ++c)
    {
        // Vertices are stored in pairs, the lower of column c at 2c and the upper at 2c + 1. For c
        // = 1, a is 2 and b is 4, which gives the faces 2 4 5 and 2 5 3.
        const uint16_t a = uint16_t(c * 2), b = uint16_t(c * 2 + 2);
        corners.insert(corners.end(), {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)});
        materials.insert(materials.end(), {0, 0});
    }
    CMeshGeometry* geometry = MakeGeometry(root.get(), positions, uvs, corners, materials);

    // Joints at x = 0, 2 and 4, each the parent of the next.
    auto* skeleton = new CSkeletonData;
    const char* names[] = {"strip_root", "strip_mid", "strip_tip"};
    for (int j = 0; j < 3; ++j)
    {
        SkeletonJoint joint;
        joint.m_LocalBind.SetIdentity();
        // The bind is relative to the parent, so offsets of 0, 2 and 2 put the joints at x = 0, 2
        // and 4. The first joint's parent is -1, meaning none.
        joint.m_LocalBind.position = {j == 0 ? 0.0f : 2.0f, 0.0f, 0.0f};
        joint.m_Parent = j - 1;
        std::strncpy(joint.m_Name, names[j], sizeof(joint.m_Name) - 1);
        joint.m_NameKey = ComputeNameKey(names[j]);
        skeleton->m_Joints.push_back(joint);
    }
    // Needs the whole chain of joints, so it follows the loop.
    skeleton->ComputeInverseBindTransforms();

    // Columns on a joint follow it alone; columns between two share them.
    auto skin = std::make_unique<CSkinWeights>();
    skin->m_InfluenceLimit = 2;
    skin->m_JointCount = 3;
    skin->m_VertexCount = int32_t(positions.size());
    // The influences of vertex v lie from m_Offsets[v] up to m_Offsets[v + 1], so the list starts
    // with 0 and gains one entry per vertex. Six vertices with one influence and four with two
    // make 14 influences and 11 offsets.
    skin->m_Offsets.push_back(0);
    for (size_t v = 0; v < positions.size(); ++v)
    {
        // Column 3 gives first = 1 and lies between joints, so joints 1 and 2 take half each.
        // Column 4 gives first = 2 and follows joint 2 with the full weight. The weights of a
        // vertex add up to 1.
        const int column = int(v / 2);
        const int first = column / 2;
        const bool between = column % 2 == 1;
        for (int k = 0; k < (between ? 2 : 1); ++k)
        {
            SkinInfluence influence;
            influence.m_Bone = uint16_t(first + k);
            influence.m_Weight = between ? 0.5f : 1.0f;
            // The vertex as seen from the joint, whose bind position is x = 2 * index. A vertex at
            // x = 3 is stored as +1 for joint 1 and -1 for joint 2.
            influence.m_VectorA = {positions[v].x - 2.0f * float(first + k), positions[v].y,
                                   positions[v].z};
            skin->m_Influences.push_back(influence);
        }
        skin->m_Offsets.push_back(uint16_t(skin->m_Influences.size()));
    }
    geometry->SetSkinWeights(skin.release());
    root->SetGeometryBuffer(geometry, true);
    root->m_pSkeleton = skeleton;
    GiveMaterials(*root, {MakeMaterial("strip_stripes", 0xFFFF4040u, 0xFFFFFF40u, 8, 0x100)});
    return root;
}
} // namespace

// Face normals come first, since the fan loop below sums them. Needs the positions and face
// indices in place, and can be run again after they change.
void BuildSmoothNormals(CMeshGeometry& geometry)
{
    geometry.ComputeFaceNormals();
    geometry.ComputeVertexNormals();
    geometry.BuildNormals(0.5f);
    // Building the normals groups the corners into smooth fans; each fan's
    // direction is the mean of its faces' normals.
    geometry.m_NormalDirections.assign(size_t(geometry.m_NormalCount), 0);
    for (int32_t n = 0; n < geometry.m_NormalCount; ++n)
    {
        const MeshNormalRecord& record = geometry.m_NormalRecords[size_t(n)];
        CVector3 sum = {0.0f, 0.0f, 0.0f};
        // A corner reference divided by four gives its face, so reference 9 belongs to face 2. The
        // sum is not divided by the number of faces, as normalizing it gives the direction of the
        // mean anyway.
        for (int32_t i = record.m_First; i < record.m_End; ++i)
            sum += geometry.m_FaceNormals[size_t(geometry.m_CornerRefs[size_t(i)] / 4)];
        sum.Normalize();
        geometry.m_NormalDirections[size_t(n)] = CMeshGeometry::FindNearestUnitDirection(sum);
    }
}

// These names serve both as the command line words and as the file names under --all, so changing
// one changes both. FindShape needs them to differ from each other. A value outside the enum gives
// an empty string.
const char* GetShapeName(EShape shape)
{
    switch (shape)
    {
    case EShape::kTexturedQuad:
        return "quad";
    case EShape::kTwoMaterialCube:
        return "cube";
    case EShape::kSkinnedStrip:
        return "strip";
    }
    return "";
}

// The match is exact, letter case included. A null name matches nothing, and out is left untouched
// when the result is false.
bool FindShape(const char* name, EShape& out)
{
    for (EShape shape : kAllShapes)
    {
        if (name != nullptr && std::strcmp(name, GetShapeName(shape)) == 0)
        {
            out = shape;
            return true;
        }
    }
    return false;
}

// The shape must be one of the enumerators. The builders it calls leave bounds, coverage and flags
// to the end of this function, so a new shape needs a case here, a name in GetShapeName and a
// place in kAllShapes.
std::unique_ptr<CShadedMesh> BuildShape(EShape shape)
{
    std::unique_ptr<CShadedMesh> root;
    switch (shape)
    {
    case EShape::kTexturedQuad:
        root = BuildQuad();
        break;
    case EShape::kTwoMaterialCube:
        root = BuildCube();
        break;
    case EShape::kSkinnedStrip:
        root = BuildStrip();
        break;
    }
    UpdateTree(*root);
    root->ComputeTextureCoverage();
    root->UpdateMaterialFlags();
    return root;
}

// The error pointer may be null, and its text is set only on failure.
bool WriteShape(EShape shape, const char* path, std::string* error)
{
    std::unique_ptr<CShadedMesh> root = BuildShape(shape);
    if (!root->SaveToFile(path, true))
    {
        if (error != nullptr)
            *error = "the mesh or its materials could not be written";
        return false;
    }
    return true;
}

namespace
{
// A square of side size in the x = 0 plane centred on (cy, cz), wound both
// ways so that it shows and picks from either side. The back faces have
// vertices of their own: two faces running an edge the same way would make
// the mesh's edge structure malformed.
CMeshGeometry* MakeUISquare(CShadedMesh* owner, float cy, float cz, float size, uint16_t material)
{
    const float h = size * 0.5f;
    const std::vector<CVector3> corners = {{0.0f, cy + h, cz - h},
                                           {0.0f, cy - h, cz - h},
                                           {0.0f, cy - h, cz + h},
                                           {0.0f, cy + h, cz + h}};
    // The texture's u grows towards -y and its v grows downwards, so the picture is upright and
    // not mirrored for a viewer on the -x side, where BuildUIMesh puts the root camera.
    const std::vector<UV> uvs = {UV{0, 1}, UV{1, 1}, UV{1, 0}, UV{0, 0}};
    std::vector<CVector3> positions = corners;
    positions.insert(positions.end(), corners.begin(), corners.end());
    std::vector<UV> bothUVs = uvs;
    bothUVs.insert(bothUVs.end(), uvs.begin(), uvs.end());
    // Vertices 4 to 7 repeat 0 to 3, and the last two faces run the other way round: 4 6 5 is 0 2
    // 1 on the copies.
    return MakeGeometry(owner, positions, bothUVs, {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6},
                        {material, material, material, material});
}

// The returned index is valid on this node only, so the child has to be added to the same node.
int32_t AddPlacePoint(CShadedMesh& node, const CVector3& position)
{
    CAttachPoint* point = CreateAttachPoint(AttachTypes::kGeneric);
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = position;
    return node.AddAttachPoint(point, false, -1);
}

void AddTexts(CShadedMesh& node, const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
    {
        CStringAttach* point = NamedAttachPoint(text.c_str(), {0, 0, 0});
        // The identity also resets the position, which is harmless here because texts sit at the
        // node's origin.
        point->m_Matrix.SetIdentity();
        node.AddAttachPoint(point, false, -1);
    }
}

// Every effect text is parsed against the same shape, the panel's square in the x = 0 plane, so
// the material index must be the one the panel's faces use. The shape points at the local corners
// and must not outlive this call.
void AddEffects(CShadedMesh& node, const UIPanel& panel, int32_t material)
{
    const float h = panel.size * 0.5f;
    const CVector3 corners[4] = {{0.0f, h, -h}, {0.0f, -h, -h}, {0.0f, -h, h}, {0.0f, h, h}};
    CAttachNodeShape shape;
    shape.m_Box = {{0.0f, -h, -h}, {0.0f, h, h}};
    // Half the diagonal, so that the radius reaches the corners: a panel of size 2 has h = 1 and a
    // radius of about 1.414.
    shape.m_Radius = h * 1.4142135f;
    // A panel without a size has no faces to offer, so its effects get neither points nor a
    // material.
    if (panel.size > 0.0f)
    {
        shape.m_pPoints = corners;
        shape.m_PointCount = 4;
        shape.m_MaterialIndex = material;
    }
    for (const UIEffectPoint& effect : panel.effects)
    {
        auto* point = static_cast<CEffectAttachPoint*>(CreateAttachPoint(AttachTypes::kEffect));
        point->m_Matrix.SetIdentity();
        point->m_Matrix.position = effect.position;
        point->ParseProperties(effect.text.c_str(), shape);
        node.AddAttachPoint(point, false, -1);
    }
}

void AddBoxes(CShadedMesh& node, const std::vector<UIBoxPoint>& boxes)
{
    for (const UIBoxPoint& box : boxes)
    {
        auto* point = static_cast<CBoxAttachment*>(CreateAttachPoint(AttachTypes::kBox));
        point->m_Text = box.text;
        point->m_Box = box.box;
        point->m_Matrix.SetIdentity();
        if (box.facingCamera)
        {
            // Negating the x and y rows is a half turn about z: the box looks towards -x, the root
            // camera's side, with up unchanged.
            point->m_Matrix.orientation.row[0] = {-1.0f, 0.0f, 0.0f};
            point->m_Matrix.orientation.row[1] = {0.0f, -1.0f, 0.0f};
        }
        node.AddAttachPoint(point, false, -1);
    }
}

// Each animation owns a stretch of the node's track, one after another
// from this many seconds on; the track's start is the node's resting place.
constexpr float kAnimationSlot = 10.0f;
// Converts seconds on the track into the frames of the sequence records: with slots of 10 seconds,
// slot n starts at frame 300 * n.
constexpr float kAnimationFrameRate = 30.0f;

// The span is the time to the next key, stored as its reciprocal. A span of zero or less is stored
// as 1 to avoid dividing by zero.
CPositionKey MakePositionKey(float time, float span, const CVector3& position)
{
    CPositionKey key;
    key.m_Time = time;
    key.m_InvSpan = span > 0.0f ? 1.0f / span : 1.0f;
    key.m_Position = position;
    return key;
}

// What start and count mean depends on the kind: headers get 0 and 1 here, transform keys their
// first frame and number of frames, event ranges their first frame and length. For a header, extra
// is the number of records that belong to it; for an event it is the event's key.
CAnimationSequence MakeSequenceRecord(const char* name, int32_t kind, int32_t mode, int32_t start,
                                      int32_t count, float duration, int32_t extra)
{
    CAnimationSequence record;
    record.SetDefaults();
    // Clearing the name and copying at most one character less than it holds keeps a long name
    // terminated, though cut short.
    std::memset(record.m_Name, 0, sizeof(record.m_Name));
    std::strncpy(record.m_Name, name, sizeof(record.m_Name) - 1);
    record.m_Kind = kind;
    record.m_Mode = mode;
    record.m_Start = start;
    record.m_Count = count;
    record.m_Rate = kAnimationFrameRate;
    record.m_Duration = duration;
    record.m_InvDuration = duration > 0.0f ? 1.0f / duration : 0.0f;
    record.m_Extra = extra;
    return record;
}

// The sequence table and the track of a panel's animations.
void AddAnimations(CShadedMesh& node, const UIPanel& panel)
{
    // Without animations the node gets neither a table nor a track set.
    if (panel.animations.empty())
        return;
    auto* table = static_cast<CAnimationInfo*>(CreateAttachPoint(AttachTypes::kAnimationInfo));
    table->m_Matrix.SetIdentity();
    // The records keep the panel's own order, so the table is not marked as sorted, unlike the one
    // in BuildAnimatedStrip.
    table->m_Sorted = 0;
    auto track = std::make_unique<CAnimTrack>();
    track->SetName(panel.name.c_str());
    track->m_FrameRate = kAnimationFrameRate;
    track->m_FramePeriod = 1.0f / kAnimationFrameRate;
    // The track moves the node from where it hangs.
    const CVector3 rest = {0.0f, 0.0f, 0.0f};
    // This key holds slot 0 and also makes sure that the loop below finds a previous key to
    // stretch.
    track->m_PositionKeys.push_back(MakePositionKey(0.0f, kAnimationSlot, rest));
    for (size_t i = 0; i < panel.animations.size(); ++i)
    {
        const UIAnimation& animation = panel.animations[i];
        // Slot 0 belongs to the resting place, so the first animation starts at 10 seconds. Starts
        // are fixed, so a duration has to stay below 10 seconds to end before the next slot.
        const float start = kAnimationSlot * float(i + 1);
        // At least one frame, so that the two keys never fall on the same time.
        const float duration = std::max(animation.duration, 1.0f / kAnimationFrameRate);
        const CVector3 from = {0.0f, animation.fromY, animation.fromZ};
        const CVector3 to = {0.0f, animation.toY, animation.toZ};
        // From, to, and held until the next stretch.
        track->m_PositionKeys.back().m_InvSpan =
            1.0f / (start - track->m_PositionKeys.back().m_Time);
        track->m_PositionKeys.push_back(MakePositionKey(start, duration, from));
        // The span given here is provisional, as the next animation replaces it with the real gap:
        // a key at 11 seconds followed by a start at 20 gets 1/9. The last animation keeps 1/10.
        track->m_PositionKeys.push_back(MakePositionKey(start + duration, kAnimationSlot, to));
        const int32_t frame = int32_t(start * kAnimationFrameRate);
        // Both end frames count: one second from the first slot covers 31 frames, starting at
        // frame 300.
        const int32_t frames = int32_t(duration * kAnimationFrameRate) + 1;
        // Each animation takes two records, a header with the name and then its transform keys.
        // The pair must stay together, since the header's extra of 1 counts the record after it.
        table->m_Records.push_back(MakeSequenceRecord(animation.name.c_str(),
                                                      CAnimationSequence::kKindHeader,
                                                      animation.mode, 0, 1, duration, 1));
        table->m_Records.push_back(MakeSequenceRecord("", CAnimationSequence::kKindTransformKeys,
                                                      animation.mode, frame, frames, duration, 0));
    }
    // Both calls read the finished keys, so they come after the loop and before the track is
    // handed over.
    track->UpdateHasKeys();
    track->ComputeDuration();
    node.m_pTrackSet = std::make_unique<CAnimTrackSet>();
    node.m_pTrackSet->AddTrack(std::move(track));
    node.AddAttachPoint(table, false, -1);
}

// The near and far distances are fixed, so what this camera should show has to lie between 0.5 and
// 100 from it.
void AddLens(CShadedMesh& node, const CVector3& position, float fieldOfView)
{
    auto* lens = static_cast<CCameraAttachInfo*>(CreateAttachPoint(AttachTypes::kCamera));
    lens->m_Matrix.SetIdentity();
    lens->m_Matrix.position = position;
    lens->m_FieldOfView = fieldOfView;
    lens->m_Near = 0.5f;
    lens->m_Far = 100.0f;
    node.AddAttachPoint(lens, false, -1);
}
} // namespace

// Makes one node per panel under a common root. Panel i gets material i even when it has no size
// and draws nothing, so that panel and material numbers stay equal.
std::unique_ptr<CShadedMesh> BuildUIMesh(const UIMeshDesc& desc)
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("ui");
    if (desc.rootCamera)
        AddLens(*root, {-desc.cameraDistance, 0.0f, 0.0f}, desc.fieldOfView);
    AddTexts(*root, desc.rootTexts);
    std::vector<CShadedMesh*> nodes;
    std::vector<CMaterial*> materials;
    for (size_t i = 0; i < desc.panels.size(); ++i)
    {
        const UIPanel& panel = desc.panels[i];
        auto* node = new CShadedMesh;
        node->SetName(panel.name.c_str());
        const uint16_t material = uint16_t(i);
        const std::string materialName = "ui_" + panel.name;
        materials.push_back(
            MakeMaterial(materialName.c_str(), panel.colour, panel.colour, 4, 0x100));
        // A panel of size 0 has no picture but still carries texts, boxes, effects, animations and
        // children.
        if (panel.size > 0.0f)
            node->SetGeometryBuffer(MakeUISquare(node, 0.0f, 0.0f, panel.size, material), true);
        AddTexts(*node, panel.texts);
        AddBoxes(*node, panel.boxes);
        AddEffects(*node, panel, material);
        AddAnimations(*node, panel);
        if (panel.cameraLens)
            AddLens(*node, {0.0f, 0.0f, 0.0f}, desc.fieldOfView);
        if (panel.collision)
        {
            auto* collision = new CShadedMesh;
            collision->SetName("JOINT_COLLISION_pick");
            // The pick square is at least 0.5 wide, so a panel without a size can still be picked.
            // It hangs from a point of its own and may lie away from the panel's centre.
            collision->SetGeometryBuffer(
                MakeUISquare(collision, 0.0f, 0.0f, std::max(panel.size, 0.5f), material), true);
            node->AddChild(collision, uint32_t(AddPlacePoint(
                                          *node, {0.0f, panel.collisionY, panel.collisionZ})));
        }
        // A parent has to come earlier in the list: panel 2 may hang from panel 1, but a parent of
        // -1, 2 or 3 puts it on the root. This works because nodes gains one entry per panel and
        // so shares the panels' numbering.
        CShadedMesh* parent = panel.parent >= 0 && size_t(panel.parent) < i
                                  ? nodes[size_t(panel.parent)]
                                  : root.get();
        parent->AddChild(node, uint32_t(AddPlacePoint(*parent, {0.0f, panel.y, panel.z})));
        nodes.push_back(node);
    }
    GiveMaterials(*root, materials);
    UpdateTree(*root);
    root->ComputeTextureCoverage();
    root->UpdateMaterialFlags();
    return root;
}

// Each case makes its own attachment type and fills in its measures; the text and the place are
// then set through the common base. A new kind has to set attach before the switch ends.
void AddPhysicsAttachPoints(CShadedMesh& mesh, const std::vector<PhysicsAttachPoint>& points)
{
    for (const PhysicsAttachPoint& point : points)
    {
        CStringAttach* attach = nullptr;
        switch (point.kind)
        {
        case PhysicsAttachPoint::EKind::kString:
            attach = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
            break;
        case PhysicsAttachPoint::EKind::kSphere:
        {
            auto* sphere = static_cast<CSphereAttachment*>(CreateAttachPoint(AttachTypes::kSphere));
            sphere->m_Radius = point.radius;
            attach = sphere;
            break;
        }
        case PhysicsAttachPoint::EKind::kCapsule:
        {
            auto* capsule =
                static_cast<CCapsuleAttachment*>(CreateAttachPoint(AttachTypes::kCapsule));
            capsule->m_Height = point.length;
            capsule->m_Radius = point.radius;
            attach = capsule;
            break;
        }
        case PhysicsAttachPoint::EKind::kBox:
        {
            auto* box = static_cast<CBoxAttachment*>(CreateAttachPoint(AttachTypes::kBox));
            box->m_Box = point.box;
            attach = box;
            break;
        }
        case PhysicsAttachPoint::EKind::kConvex:
        {
            auto* convex = static_cast<CConvexAttachment*>(CreateAttachPoint(AttachTypes::kConvex));
            // The convex shape is a tetrahedron with one corner at the point and the other three
            // at distance r along the axes.
            const float r = point.radius;
            convex->m_Vertices = {{0, 0, 0}, {r, 0, 0}, {0, r, 0}, {0, 0, r}};
            // Face k starts at index 3k, and the corners run counter-clockwise seen from outside:
            // the face 0 2 1 looks towards -z.
            convex->m_FaceStarts = {0, 3, 6, 9};
            convex->m_FaceIndices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
            attach = convex;
            break;
        }
        case PhysicsAttachPoint::EKind::kCylinder:
        {
            auto* cylinder =
                static_cast<CCylinderAttachment*>(CreateAttachPoint(AttachTypes::kCylinder));
            cylinder->m_Height = point.length;
            cylinder->m_Radius = point.radius;
            attach = cylinder;
            break;
        }
        }
        attach->m_Text = point.text;
        // The identity has to come before the position, which it would otherwise reset.
        attach->m_Matrix.SetIdentity();
        attach->m_Matrix.position = point.position;
        mesh.AddAttachPoint(attach, false, -1);
    }
}

// Builds a floor of exactly desc.faces triangles at z = 0, at least one, with runs of faces on
// different materials. Attach points, a moving square, upright child squares and a ground joint
// are added as the description asks.
std::unique_ptr<CShadedMesh> BuildPhysicsMesh(const PhysicsMeshDesc& desc)
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("floor");
    const int32_t faces = std::max(desc.faces, 1);
    // A cell holds two faces, and an odd count leaves the last cell half filled. The grid is the
    // smallest near-square one that fits: 5 faces need 3 cells, which gives 2 columns and 2 rows.
    const int32_t cells = (faces + 1) / 2;
    int32_t columns = 1;
    while (columns * columns < cells)
        ++columns;
    const int32_t rows = (cells + columns - 1) / columns;
    std::vector<CVector3> positions;
    std::vector<UV> uvs;
    for (int32_t y = 0; y <= rows; ++y)
    {
        for (int32_t x = 0; x <= columns; ++x)
        {
            positions.push_back({float(x) * desc.cellSize, float(y) * desc.cellSize, 0.0f});
            // Whole numbers per cell make the texture repeat once in each cell.
            uvs.push_back({float(x), float(y)});
        }
    }
    // Without runs, one run covers all the faces, so runs[0] below exists.
    const std::vector<PhysicsFaceRun> runs =
        desc.runs.empty() ? std::vector<PhysicsFaceRun>{PhysicsFaceRun{faces}} : desc.runs;
    std::vector<uint16_t> corners, materials;
    size_t run = 0;
    int32_t leftInRun = runs[0].faces;
    for (int32_t f = 0; f < faces; ++f)
    {
        // A loop rather than a single step, so that empty runs are skipped: with runs of 2, 0 and
        // 3 faces, face 2 goes to run 2. The last run takes whatever faces are left, even beyond
        // its own count.
        while (leftInRun <= 0 && run + 1 < runs.size())
            leftInRun = runs[++run].faces;
        --leftInRun;
        // With two columns, face 5 is the second half of cell 2, at x = 0 and y = 1. A row has
        // columns + 1 vertices, so its corners are 4, 7 and 6.
        const int32_t cell = f / 2, x = cell % columns, y = cell / columns;
        const auto at = [&](int32_t dx, int32_t dy)
        { return uint16_t((y + dy) * (columns + 1) + x + dx); };
        // Counter-clockwise seen from +z, so that each face's collision
        // normal, (p1 - p0) x (p2 - p0), points up.
        if (f % 2 == 0)
            corners.insert(corners.end(), {at(0, 0), at(1, 0), at(0, 1)});
        else
            corners.insert(corners.end(), {at(1, 0), at(1, 1), at(0, 1)});
        materials.push_back(uint16_t(run));
    }
    root->SetGeometryBuffer(MakeGeometry(root.get(), positions, uvs, corners, materials), true);
    std::vector<CMaterial*> made;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const std::string name = "floor_" + std::to_string(i);
        made.push_back(
            MakeMaterial(name.c_str(), runs[i].colour, runs[i].colour, 4, runs[i].blendMode));
    }
    // The ground joint's material follows the runs' on the root.
    if (desc.groundJoint)
        made.push_back(MakeMaterial("floor_ground_joint", desc.groundJointColour,
                                    desc.groundJointColour, 4, 0x100));
    // The list holds the runs' materials first, matching the run numbers in the faces, and then
    // the ground joint's. The pointers in made are used again at the end, while the root keeps the
    // materials.
    GiveMaterials(*root, made);

    AddPhysicsAttachPoints(*root, desc.attachPoints);

    if (desc.animatedNode)
    {
        auto* mover = new CShadedMesh;
        mover->SetName("mover");
        // Half a cell off the origin, the mover's square lies exactly over the first cell, one
        // unit up, and borrows the first run's material.
        const float half = desc.cellSize * 0.5f;
        mover->SetGeometryBuffer(MakeSquare(mover, half, half, 1.0f, desc.cellSize, 0), true);
        // This panel is never built as a node; it only carries the name and the animation into
        // AddAnimations, so the track gets the node's name.
        UIPanel panel;
        panel.name = "mover";
        panel.animations.push_back({"idle", 1.0f, 1, 0.0f, 0.0f, 0.0f, 1.0f});
        AddAnimations(*mover, panel);
        root->AddChild(mover, uint32_t(AddPlacePoint(*root, {0.0f, 0.0f, 0.0f})));
    }
    for (const PhysicsChildNode& child : desc.children)
    {
        auto* node = new CShadedMesh;
        node->SetName(child.name.c_str());
        // An upright square in the plane x = 0, centred on the child's position and on the first
        // run's material.
        const float w = child.width * 0.5f, h = child.height * 0.5f;
        node->SetGeometryBuffer(MakeGeometry(node, {{0, -w, -h}, {0, w, -h}, {0, w, h}, {0, -w, h}},
                                             {UV{0, 0}, UV{1, 0}, UV{1, 1}, UV{0, 1}},
                                             {0, 1, 2, 0, 2, 3}, {0, 0}),
                                true);
        root->AddChild(node, uint32_t(AddPlacePoint(*root, child.position)));
    }
    if (desc.groundJoint)
    {
        auto* joint = new CShadedMesh;
        joint->SetName("JOINT_GROUND");
        const float half = desc.cellSize * 0.5f;
        // Raised by 0.01 so that it does not coincide with the floor. Its material index is
        // runs.size(), the entry added after the runs' materials. A size of 0 or less means one
        // cell.
        joint->SetGeometryBuffer(
            MakeSquare(joint, half, half, 0.01f,
                       desc.groundJointSize > 0.0f ? desc.groundJointSize : desc.cellSize,
                       uint16_t(runs.size())),
            true);
        root->AddChild(joint, uint32_t(AddPlacePoint(*root, {0.0f, 0.0f, 0.0f})));
    }

    UpdateTree(*root);
    root->ComputeTextureCoverage();
    root->UpdateMaterialFlags();
    // Added after UpdateMaterialFlags, so that the flags a run asks for come last. The bound is
    // the number of runs, which leaves the ground joint's material alone.
    for (size_t i = 0; i < runs.size(); ++i)
    {
        made[i]->m_MaterialFlags |= runs[i].materialFlags;
        made[i]->m_RenderFlags |= runs[i].renderFlags;
    }
    return root;
}

// Uses the same side axes and corner order as BuildCube, scaled by halfSize, with one plain
// material on all twelve faces. The box is centred on the origin and has no child nodes.
std::unique_ptr<CShadedMesh> BuildColouredBox(const ColouredBoxDesc& desc)
{
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("box");
    std::vector<CVector3> positions;
    std::vector<UV> uvs;
    std::vector<uint16_t> corners, materials;
    const CVector3 axes[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    const float h = desc.halfSize;
    for (const auto& side : axes)
    {
        const CVector3& n = side[0];
        const CVector3& s = side[1];
        const CVector3& t = side[2];
        const uint16_t base = uint16_t(positions.size());
        const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& q : square)
        {
            // The whole sum is scaled, so with a halfSize of 0.5 the corner (1, 1) of the first
            // side lies at (0.5, 0.5, 0.5).
            positions.push_back({(n.x + s.x * q[0] + t.x * q[1]) * h,
                                 (n.y + s.y * q[0] + t.y * q[1]) * h,
                                 (n.z + s.z * q[0] + t.z * q[1]) * h});
            uvs.push_back({(q[0] + 1) * 0.5f, (q[1] + 1) * 0.5f});
        }
        for (uint16_t c : {0, 2, 1, 0, 3, 2})
            corners.push_back(uint16_t(base + c));
        materials.insert(materials.end(), {0, 0});
    }
    root->SetGeometryBuffer(MakeGeometry(root.get(), positions, uvs, corners, materials), true);
    CMaterial* material = MakeMaterial("box_colour", desc.colour, desc.colour, 4, 0x100);
    material->m_RenderFlags |= desc.renderFlags;
    GiveMaterials(*root, {material});
    // A guid of 0 means that the box gets no identifier point.
    if (desc.guid != 0)
    {
        auto* guid = static_cast<CGUIDAttachPoint*>(CreateAttachPoint(AttachTypes::kGUID));
        guid->m_Matrix.SetIdentity();
        // The value's four low bytes, lowest first, are repeated four times: 0x04030201 gives 1 2
        // 3 4 1 2 3 4 and so on.
        for (int i = 0; i < 16; ++i)
            guid->m_GUID[i] = uint8_t(desc.guid >> (8 * (i % 4)));
        root->AddAttachPoint(guid, false, -1);
    }
    for (const UIBoxPoint& box : desc.boxes)
    {
        auto* point = static_cast<CBoxAttachment*>(CreateAttachPoint(AttachTypes::kBox));
        point->m_Text = box.text;
        point->m_Box = box.box;
        point->m_Matrix.SetIdentity();
        root->AddAttachPoint(point, false, -1);
    }
    UpdateTree(*root);
    root->ComputeTextureCoverage();
    root->UpdateMaterialFlags();
    return root;
}

// Builds a full sphere round desc.centre that faces inwards, with 497 vertices and 960 faces. The
// colours come from a small gradient texture, whose rows follow the rings through v.
std::unique_ptr<CShadedMesh> BuildSkyDome(const SkyDomeDesc& desc)
{
    // Rings of latitude from the nadir to the zenith, one of them on the
    // equator so that the horizon colour lies on a ring of vertices.
    constexpr int kRings = 16;
    constexpr int kSegments = 32;
    // The gradient's rows are all alike: u runs round the dome, twice, so
    // that a texel is as long across as up the dome and a face's texture
    // triangle is not a line. Its coverage (metres per texture repeat) is
    // then half the dome's circumference, as it is up the dome.
    constexpr float kTurns = 2.0f;
    constexpr float kPi = std::numbers::pi_v<float>;
    auto root = std::make_unique<CShadedMesh>();
    root->SetName("sky");
    std::vector<CVector3> positions;
    std::vector<UV> uvs;
    // Ring 0 is at -90 degrees, ring 8 at the equator and ring 16 at +90 degrees. An odd kRings
    // would leave no ring on the equator.
    const auto ring = [](int r) { return -0.5f * kPi + kPi * float(r) / float(kRings); };
    // The poles once each, the rings between them kSegments + 1 vertices
    // round: the last one where the first is, at the far end of u.
    const auto vertex = [&](int r, int s)
    {
        // The numbering has to match the order in which the loop below adds the vertices: the
        // nadir is 0, ring 1 takes 1 to 33, ring 2 starts at 34 and the zenith is 496.
        if (r == 0)
            return uint16_t(0);
        if (r == kRings)
            return uint16_t(1 + (kRings - 1) * (kSegments + 1));
        return uint16_t(1 + (r - 1) * (kSegments + 1) + s);
    };
    for (int r = 0; r <= kRings; ++r)
    {
        const float latitude = ring(r);
        const int count = r == 0 || r == kRings ? 1 : kSegments + 1;
        for (int s = 0; s < count; ++s)
        {
            // The remainder puts the last vertex of a ring exactly on the first, leaving no gap
            // from rounding, while u still runs on to 2 there.
            const float longitude = 2.0f * kPi * float(s % kSegments) / float(kSegments);
            const float across = desc.radius * std::cos(latitude);
            positions.push_back({desc.centre.x + across * std::cos(longitude),
                                 desc.centre.y + across * std::sin(longitude),
                                 desc.centre.z + desc.radius * std::sin(latitude)});
            const float u = count == 1 ? 0.5f * kTurns : kTurns * float(s) / float(kSegments);
            uvs.push_back({u, float(r) / float(kRings)});
        }
    }
    // Seen from inside, each face turns clockwise: it faces the centre.
    std::vector<uint16_t> corners, materials;
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s)
        {
            // Between two rings, a and b lie on the lower one and c and d above them. At the nadir
            // a and b are the same vertex, and at the zenith c and d are, so each pole's row gets
            // only the one triangle that is not a line.
            const uint16_t a = vertex(r, s), b = vertex(r, s + 1);
            const uint16_t c = vertex(r + 1, s), d = vertex(r + 1, s + 1);
            if (r > 0)
            {
                corners.insert(corners.end(), {a, b, d});
                materials.push_back(0);
            }
            if (r + 1 < kRings)
            {
                corners.insert(corners.end(), {a, d, c});
                materials.push_back(0);
            }
        }
    root->SetGeometryBuffer(MakeGeometry(root.get(), positions, uvs, corners, materials), true);

    // Texture row y holds the colour at v = (y + 0.5) / size: the nadir
    // colour at the bottom, the horizon colour at the middle, the zenith's
    // at the top, each half eased so that the sky pales towards the horizon.
    constexpr uint32_t kSize = 64;
    // Blends red, green and blue separately and rounds to the nearest step: from 0 to 255 at t =
    // 0.5 gives 128. The alpha of both colours is ignored and the result is opaque.
    const auto mix = [](uint32_t from, uint32_t to, float t)
    {
        uint32_t out = 0xFF000000u;
        for (int shift : {0, 8, 16})
        {
            const float a = float(from >> shift & 0xFF), b = float(to >> shift & 0xFF);
            out |= uint32_t(std::lround(a + (b - a) * t)) << shift;
        }
        return out;
    };
    std::vector<uint32_t> pixels(size_t(kSize) * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
    {
        // Runs from about -0.98 in row 0 to 0.98 in row 63, sampled at the texel centres. In row
        // 32 the height is 1/64, and its root of 1/8 is the share of the zenith colour there.
        const float height = 2.0f * (float(y) + 0.5f) / float(kSize) - 1.0f;
        const uint32_t colour = height >= 0.0f ? mix(desc.horizon, desc.zenith, std::sqrt(height))
                                               : mix(desc.horizon, desc.nadir, std::sqrt(-height));
        std::fill_n(pixels.begin() + std::ptrdiff_t(y * kSize), kSize, colour);
    }
    auto* material = new CMaterial;
    material->InitFromPixels(pixels.data(), 4, kSize, kSize, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                             0, "sky_gradient");
    material->SetBlendState(0x100, 0x40, 0, false);
    // The gradient does not wrap from the zenith round to the nadir; round
    // the dome it repeats.
    material->m_MaterialFlags |= CMaterial::kClampV;
    GiveMaterials(*root, {material});
    UpdateTree(*root);
    root->ComputeTextureCoverage();
    root->UpdateMaterialFlags();
    return root;
}

namespace
{
// The same names as the joints in BuildStrip, in the same order; they name the tracks, so the two
// lists have to change together.
constexpr const char* kStripJointNames[] = {"strip_root", "strip_mid", "strip_tip"};

// The sway of joint j at the middle of sequence k: a move out along y and z
// and a turn about z, growing with both, so that every sequence and every
// joint shows a pose of its own.
void SwayOf(size_t k, size_t j, CVector3& offset, float& angle)
{
    // For k = 1 and j = 2 the offset is (0, 0.2, 0.3) and the angle 0.42. Counting from 1 keeps
    // the first sequence and the root joint from standing still.
    const float sequence = float(k + 1);
    const float depth = float(j + 1);
    offset = {0.0f, 0.1f * sequence, 0.05f * sequence * depth};
    angle = 0.07f * sequence * depth;
}
} // namespace

// Only the last three entries name a joint as their part. The list is not in name order, and need
// not be: BuildAnimatedStrip sorts the records itself.
std::vector<StripSequence> BipedStripSequences()
{
    return {
        {"walk_back", 1.0f, 1, ""},
        {"idle", 2.0f, 1, ""},
        {"walk", 1.0f, 1, ""},
        {"run", 0.5f, 1, ""},
        {"shuffle_left", 0.5f, 0, ""},
        {"shuffle_right", 0.5f, 0, ""},
        {"crouch_idle", 2.0f, 1, ""},
        {"crouch_walk", 1.2f, 1, ""},
        {"wave_a", 0.6f, 0, "strip_mid"},
        {"wave_b", 0.8f, 0, "strip_tip"},
        {"wave_c", 0.4f, 0, "strip_mid"},
    };
}

// Works in two passes over the sequences: the tracks take them in the given order and the table in
// name order. Both work out a sequence's start from its index in the description, which keeps
// records and keys together.
std::unique_ptr<CShadedMesh> BuildAnimatedStrip(const AnimatedStripDesc& desc)
{
    std::unique_ptr<CShadedMesh> root = BuildShape(EShape::kSkinnedStrip);
    auto* table = static_cast<CAnimationInfo*>(CreateAttachPoint(AttachTypes::kAnimationInfo));
    table->m_Matrix.SetIdentity();
    // Searches halve over the headers and gather prefixes from neighbours:
    // the headers go in name order, letter case ignored.
    std::vector<size_t> order(desc.sequences.size());
    // Indices are sorted instead of the sequences, so each sequence keeps its number and with it
    // its slot on the tracks. The sort is stable, so names that differ only in letter case stay in
    // the given order.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(
        order.begin(), order.end(),
        [&desc](size_t a, size_t b)
        { return strcasecmp(desc.sequences[a].name.c_str(), desc.sequences[b].name.c_str()) < 0; });
    table->m_Sorted = 1;

    auto tracks = std::make_unique<CAnimTrackSet>();
    for (size_t j = 0; j < 3; ++j)
    {
        auto track = std::make_unique<CAnimTrack>();
        track->SetName(kStripJointNames[j]);
        track->m_FrameRate = kAnimationFrameRate;
        track->m_FramePeriod = 1.0f / kAnimationFrameRate;
        // A resting key for the turn, like the one for the position, gives the loop below a
        // previous key to stretch.
        CRotationKey rest;
        rest.m_Time = 0.0f;
        rest.m_InvSpan = 1.0f / kAnimationSlot;
        rest.m_Rotation.SetIdentity();
        track->m_PositionKeys.push_back(MakePositionKey(0.0f, kAnimationSlot, {0.0f, 0.0f, 0.0f}));
        track->m_RotationKeys.push_back(rest);
        for (size_t k = 0; k < desc.sequences.size(); ++k)
        {
            const float start = kAnimationSlot * float(k + 1);
            // The same lower limit is applied again when the records are made; the two have to
            // agree, or the frame counts would not fit the keys.
            const float duration = std::max(desc.sequences[k].duration, 1.0f / kAnimationFrameRate);
            CVector3 offset;
            float angle = 0.0f;
            SwayOf(k, j, offset, angle);
            // Rest, sway, rest, held until the next stretch.
            const float times[3] = {start, start + duration * 0.5f, start + duration};
            // A sequence of 1 second in the first slot has keys at 10, 10.5 and 11 seconds with
            // spans of 0.5, 0.5 and 9.
            const float spans[3] = {duration * 0.5f, duration * 0.5f, kAnimationSlot - duration};
            const float weights[3] = {0.0f, 1.0f, 0.0f};
            track->m_PositionKeys.back().m_InvSpan =
                1.0f / (start - track->m_PositionKeys.back().m_Time);
            track->m_RotationKeys.back().m_InvSpan =
                1.0f / (start - track->m_RotationKeys.back().m_Time);
            // A weight of 0 leaves neither offset nor turn, so each sequence starts and ends in
            // the resting pose and sways only in the middle.
            for (int n = 0; n < 3; ++n)
            {
                track->m_PositionKeys.push_back(
                    MakePositionKey(times[n], spans[n], offset * weights[n]));
                CRotationKey key;
                key.m_Time = times[n];
                // A sequence that fills its whole slot leaves no time after its last key, and that
                // span is stored as 1 instead of being divided by.
                key.m_InvSpan = spans[n] > 0.0f ? 1.0f / spans[n] : 1.0f;
                key.m_Rotation.FromAxisAngle({0.0f, 0.0f, 1.0f}, angle * weights[n]);
                track->m_RotationKeys.push_back(key);
            }
        }
        track->UpdateHasKeys();
        track->ComputeDuration();
        tracks->AddTrack(std::move(track));
    }
    // The slot follows from k, not from the place in the sorted order: in the biped list, "idle"
    // has its header third but k = 1, so its keys start at frame 600 and cover 61 frames.
    for (size_t k : order)
    {
        const StripSequence& sequence = desc.sequences[k];
        const float start = kAnimationSlot * float(k + 1);
        const float duration = std::max(sequence.duration, 1.0f / kAnimationFrameRate);
        const int32_t frame = int32_t(start * kAnimationFrameRate);
        const int32_t frames = int32_t(duration * kAnimationFrameRate) + 1;
        // The header counts the records that follow it, one for the transform keys and one per
        // event, so two events give 3. They have to be added straight after it.
        table->m_Records.push_back(
            MakeSequenceRecord(sequence.name.c_str(), CAnimationSequence::kKindHeader,
                               sequence.mode, 0, 1, duration, int32_t(1 + sequence.events.size())));
        // The transform keys name the joint a part sequence plays on.
        table->m_Records.push_back(MakeSequenceRecord(sequence.part.c_str(),
                                                      CAnimationSequence::kKindTransformKeys,
                                                      sequence.mode, frame, frames, duration, 0));
        // Event ranges count in the keys' frames.
        for (const StripEvent& event : sequence.events)
        {
            // Event times count from the start of the sequence. In the first slot, an event from
            // 0.25 to 0.5 seconds runs from frame 308, as 7.5 rounds up, to 315, and is stored
            // with a length of 7.
            const int32_t first = frame + int32_t(std::lround(event.from * kAnimationFrameRate));
            const int32_t last = frame + int32_t(std::lround(event.to * kAnimationFrameRate));
            table->m_Records.push_back(MakeSequenceRecord("", CAnimationSequence::kKindEventRange,
                                                          sequence.mode, first, last - first,
                                                          duration, event.key));
        }
    }
    root->m_pTrackSet = std::move(tracks);
    root->AddAttachPoint(table, false, -1);
    if (!desc.creatureAnimation.empty())
    {
        const std::string text = "creature\nanimation = " + desc.creatureAnimation;
        root->AddAttachPoint(NamedAttachPoint(text.c_str(), {0.0f, 0.0f, 0.0f}), false, -1);
    }
    // BuildShape has already worked out coverage and material flags, and neither faces nor
    // materials have changed since, so only the bounds are updated again.
    UpdateTree(*root);
    return root;
}

} // namespace mesh_tool
