/*
 * Checks what CMeshInstance::Init builds from a node tree and what the instance then gives to
 * drawing and to position queries. A node with a skeleton gets joint instances linked like the
 * skeleton, each with its matching track; skinned parts below share the joints of their parent,
 * and children or attach points may hang from a joint. The fetch interface chosen at Init reads
 * positions as stored, or blends vertex frames by the morph record that UpdateAnimationState fills
 * from the track's channels. Skeleton, tracks, geometry and attach points are set before Init, and
 * the instance is declared after its mesh so that it is destroyed first.
 */
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/BonePalette.h"
#include "mesh/DataAttachments.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MorphChannels.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/VertexFetchInterface.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using mesh_testing::MakeNode;
using mesh_tool::EShape;

namespace
{
// The tolerance is absolute and applies to each component. A failure is reported at these lines,
// so callers in loops rely on SCOPED_TRACE to tell which case it was.
void ExpectNearPoint(const CVector3& a, const CVector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

SkeletonJoint MakeJoint(const char* name, int32_t parent, float x)
{
    SkeletonJoint joint;
    joint.m_Parent = parent;
    joint.m_LocalBind.position = {x, 0.0f, 0.0f};
    // The names used here are short, and strncpy fills the rest of the array with zeros, which
    // ends the string.
    std::strncpy(joint.m_Name, name, sizeof(joint.m_Name) - 1);
    joint.m_NameKey = ComputeNameKey(name);
    return joint;
}

// The key is passed separately from the name so that a test can build a track in which the two
// disagree.
std::unique_ptr<CAnimTrack> MakeNamedTrack(const char* name, int32_t key)
{
    auto track = std::make_unique<CAnimTrack>();
    std::strncpy(track->m_Name, name, sizeof(track->m_Name) - 1);
    track->m_NameKey = key;
    return track;
}

// A node whose skeleton has the given parents; joint j is named "j<j>" and
// sits one unit along x from its parent.
CShadedMesh* MakeSkeletonNode(const std::vector<int32_t>& parents)
{
    CShadedMesh* node = MakeNode("skinned");
    auto* skeleton = new CSkeletonData;
    for (size_t j = 0; j < parents.size(); ++j)
    {
        const std::string name = "j" + std::to_string(j);
        // The roots are offset by one unit too, so with parents {-1, 0, 1} joint j2 ends up at x =
        // 1 + 1 + 1 = 3.
        skeleton->m_Joints.push_back(MakeJoint(name.c_str(), parents[j], 1.0f));
    }
    // An inverse bind depends on the joint's whole chain of parents, so it can be computed only
    // once the joints are in the list.
    skeleton->ComputeInverseBindTransforms();
    node->m_pSkeleton = skeleton;
    return node;
}

// The quad (four vertices, two faces) with three vertex frames: frame f is
// frame 0 moved up by f along z.
CMeshGeometry* MakeMorphQuad(CShadedMesh* owner)
{
    std::unique_ptr<CMeshGeometry> quad = mesh_testing::MakeQuad(false);
    // The counts are 4 vertices, 2 faces and 3 frames. Positions are stored for each frame, faces
    // only once, as the frames share them.
    auto* geometry = new CMeshGeometry(owner, 4, 2, 3, 0);
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t v = 0; v < 4; ++v)
        {
            CVector3 p;
            quad->GetPosition(v, p);
            p.z += float(f);
            // Frames follow one another in the array: vertex 3 of frame 2 is at 2 x 4 + 3 = 11,
            // the last of 12 entries.
            geometry->m_Positions[size_t(f * 4 + v)] = p;
        }
    geometry->m_FaceIndices = quad->m_FaceIndices;
    return geometry;
}
} // namespace

TEST(SkeletonInstance, JointsOfTheSkinnedStripFollowTheSkeleton)
{
    std::unique_ptr<CShadedMesh> strip = mesh_tool::BuildShape(EShape::kSkinnedStrip);
    CMeshInstance instance;
    instance.Init(strip.get(), nullptr, nullptr);

    ASSERT_EQ(instance.GetJointCount(), 3);
    EXPECT_TRUE(instance.OwnsJointInstances());
    // Index 3 is the first past the joints. It and a negative index give null, and callers rely on
    // that instead of checking the range themselves.
    EXPECT_EQ(instance.GetJointInstance(3), nullptr);
    EXPECT_EQ(instance.GetJointInstance(-1), nullptr);
    // Positions along the chain, not offsets from the parent: the joints are 2 apart, so the third
    // is at 4.
    const float worldX[] = {0.0f, 2.0f, 4.0f};
    for (int32_t j = 0; j < 3; ++j)
    {
        SCOPED_TRACE(j);
        CSkeletonNodeInstance* joint = instance.GetJointInstance(j);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->m_Joint, j);
        EXPECT_EQ(joint->m_pMeshInstance, &instance);
        EXPECT_STREQ(joint->GetName(), strip->m_pSkeleton->m_Joints[size_t(j)].m_Name);
        const CXFormNode* parent =
            j == 0 ? static_cast<CXFormNode*>(&instance) : instance.GetJointInstance(j - 1);
        EXPECT_EQ(joint->GetParent(), parent);
        // Both m_JointXForm and m_SkinXForm are results of this call, so it has to come before
        // they are read.
        joint->UpdateSkinTransform();
        EXPECT_NEAR(joint->m_JointXForm.position.x, worldX[j], 1e-5f);
        // In the bind pose, joint times inverse bind is the identity.
        ExpectNearPoint(joint->m_SkinXForm.position, {0.0f, 0.0f, 0.0f});
    }
    // The skinned strip must get the blended fetch; its concrete class is the only visible sign of
    // that choice.
    EXPECT_NE(dynamic_cast<CBlendedVertexFetchInterface*>(instance.m_pVertexFetch.get()), nullptr);
}

// What the shaders skin with: each section's palette of joints, and each
// joint's skin transform as it stands after the latest pose.
TEST(SkeletonInstance, ShadersGetPalettesAndTheLatestSkinTransforms)
{
    std::unique_ptr<CShadedMesh> strip = mesh_tool::BuildShape(EShape::kSkinnedStrip);
    strip->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(strip.get(), nullptr, nullptr);
    // An instance made before the palettes exist gives null here and finds them after
    // BuildBonePalettes without a second Init, so it must not settle the answer at Init.
    EXPECT_EQ(instance.GetSectionBonePalette(0), nullptr) << "no palettes built yet";

    strip->m_pGeometry->BuildBonePalettes(2);
    ASSERT_GE(strip->m_pGeometry->GetSectionCount(), 1);
    for (int32_t section = 0; section < strip->m_pGeometry->GetSectionCount(); ++section)
    {
        SCOPED_TRACE(section);
        const CRenderableInstance::CBonePalette* palette = instance.GetSectionBonePalette(section);
        ASSERT_NE(palette, nullptr);
        // The global CBonePalette holds the palettes of the whole geometry and the index for each
        // section; the nested type of the same name is what a single section draws with.
        const ::CBonePalette* built = strip->m_pGeometry->GetBonePalettes();
        EXPECT_EQ(palette->m_Index, built->GetPaletteIndex(section));
        EXPECT_EQ(palette->m_Bones, built->m_Palettes[size_t(palette->m_Index)]);
    }
    EXPECT_EQ(instance.GetSectionBonePalette(99), nullptr);

    CMatrix4 matrix;
    // The strip has joints 0 to 2, so 3 is refused through the return value.
    EXPECT_FALSE(instance.GetBoneWorldMatrix(3, matrix));
    // Raising the tip after a draw read its transform: the next read sees
    // the raise, in the instance's own space whatever the instance's place.
    CXForm place;
    place.SetIdentity();
    place.position = {10.0f, 20.0f, 30.0f};
    instance.SetLocalMatrix(place);
    // Row 3 of the matrix holds the translation. In the bind pose it is 0, and the 20 of the
    // instance's place must not show up in it. This first read also matters for the next one,
    // which would return the old value if the result were kept without noticing the new pose.
    ASSERT_TRUE(instance.GetBoneWorldMatrix(2, matrix));
    EXPECT_NEAR(matrix.m[3][1], 0.0f, 1e-5f);
    CXForm raised = strip->m_pSkeleton->m_Joints[2].m_LocalBind;
    raised.position.y += 1.0f;
    instance.GetJointInstance(2)->SetLocalMatrix(raised);
    // No UpdateSkinTransform call stands between the new pose and this read: GetBoneWorldMatrix
    // has to bring the joint up to date itself.
    ASSERT_TRUE(instance.GetBoneWorldMatrix(2, matrix));
    EXPECT_NEAR(matrix.m[3][0], 0.0f, 1e-5f);
    EXPECT_NEAR(matrix.m[3][1], 1.0f, 1e-5f);
    EXPECT_NEAR(matrix.m[3][2], 0.0f, 1e-5f);
    // Moving the root moves its descendants too.
    CXForm moved = strip->m_pSkeleton->m_Joints[0].m_LocalBind;
    moved.position.x += 0.5f;
    instance.GetJointInstance(0)->SetLocalMatrix(moved);
    ASSERT_TRUE(instance.GetBoneWorldMatrix(2, matrix));
    // Joint 2 was not touched this time. It takes 0.5 along x from joint 0 and keeps the 1 along y
    // from its own earlier raise, so the two changes add up along the chain.
    EXPECT_NEAR(matrix.m[3][0], 0.5f, 1e-5f);
    EXPECT_NEAR(matrix.m[3][1], 1.0f, 1e-5f);
}

TEST(SkeletonInstance, JointsHangUnderTheirParentJoint)
{
    // Two roots (0 and 2); joint 4 hangs under joint 3.
    const std::vector<int32_t> parents = {-1, 0, -1, 1, 3};
    std::unique_ptr<CShadedMesh> node(MakeSkeletonNode(parents));
    CMeshInstance instance;
    instance.Init(node.get(), nullptr, nullptr);
    ASSERT_EQ(instance.GetJointCount(), 5);
    for (int32_t j = 0; j < 5; ++j)
    {
        SCOPED_TRACE(j);
        const int32_t p = parents[size_t(j)];
        // A negative parent marks a root joint, which hangs from the instance itself. With two
        // roots, code that treats only joint 0 as a root would fail at joint 2.
        const CXFormNode* expected =
            p < 0 ? static_cast<CXFormNode*>(&instance) : instance.GetJointInstance(p);
        EXPECT_EQ(instance.GetJointInstance(j)->GetParent(), expected);
    }
    // The joints sit in one array in skeleton order.
    EXPECT_EQ(instance.GetJointInstance(4) - instance.GetJointInstance(0), 4);
}

TEST(SkeletonInstance, JointsTakeTheTrackOfTheirKeyAndExactName)
{
    std::unique_ptr<CShadedMesh> node(MakeSkeletonNode({-1, 0, 1}));
    // Joints pick their tracks during Init, so the set has to be filled before the instance is
    // made.
    node->m_pTrackSet = std::make_unique<CAnimTrackSet>();
    CAnimTrackSet& tracks = *node->m_pTrackSet;
    // j0: a track with the right name but another key comes first.
    tracks.AddTrack(MakeNamedTrack("j0", ComputeNameKey("j0") + 1));
    CAnimTrack* j0 = tracks.AddTrack(MakeNamedTrack("j0", ComputeNameKey("j0")));
    // j1: the key ignores case, the name must match exactly.
    tracks.AddTrack(MakeNamedTrack("J1", ComputeNameKey("j1")));
    CAnimTrack* j1 = tracks.AddTrack(MakeNamedTrack("j1", ComputeNameKey("j1")));
    // This second exact match must not replace the first one: the search takes the earliest track
    // that fits.
    tracks.AddTrack(MakeNamedTrack("j1", ComputeNameKey("j1")));
    // j2: only a longer name.
    tracks.AddTrack(MakeNamedTrack("j2x", ComputeNameKey("j2")));

    CMeshInstance instance;
    instance.Init(node.get(), nullptr, nullptr);
    ASSERT_EQ(instance.GetJointCount(), 3);
    EXPECT_EQ(instance.GetJointInstance(0)->GetAnimTrack(), j0);
    EXPECT_EQ(instance.GetJointInstance(1)->GetAnimTrack(), j1);
    // "j2x" has the key of "j2" and begins with the same letters, so neither the key alone nor a
    // comparison of the leading letters is enough for a match.
    EXPECT_EQ(instance.GetJointInstance(2)->GetAnimTrack(), nullptr);
    // A joint without a track stays at its bind placement.
    instance.GetJointInstance(2)->UpdateSkinTransform();
    EXPECT_NEAR(instance.GetJointInstance(2)->m_JointXForm.position.x, 3.0f, 1e-5f);
}

TEST(SkeletonInstance, SkinnedPartsShareTheJointsOfTheirParent)
{
    std::unique_ptr<CShadedMesh> root(MakeSkeletonNode({-1, 0}));
    // The part is given one joint more than its parent, so the count below tells whose skeleton
    // decides.
    CShadedMesh* part = MakeSkeletonNode({-1, 0, 1});
    root->AddChild(part, mesh_testing::AddPlainAttach(*root, 0.0f, 0.0f, 0.0f));

    CMeshInstance instance;
    instance.Init(root.get(), nullptr, nullptr);
    ASSERT_EQ(instance.m_Children.size(), 1u);
    CMeshInstance* child = instance.m_Children[0].m_pInstance;
    ASSERT_NE(child, nullptr);
    // The same pointer, not an equal copy: posing a joint of the parent moves the part without
    // further work. The part must therefore not free the array, which OwnsJointInstances reports.
    EXPECT_EQ(child->m_ppBones, instance.m_ppBones);
    EXPECT_FALSE(child->OwnsJointInstances());
    // The shared array is as long as the parent built it, whatever the
    // part's own skeleton says.
    EXPECT_EQ(child->GetJointCount(), 2);
    EXPECT_EQ(child->GetJointInstance(2), nullptr);
    // Sharing joints instead of owning them must not turn the part into a rigid one.
    EXPECT_NE(dynamic_cast<CBlendedVertexFetchInterface*>(child->m_pVertexFetch.get()), nullptr);
}

namespace
{
// An attach point that names a joint.
uint32_t AddJointAttach(CShadedMesh& node, const char* joint)
{
    auto* point = static_cast<CNodeRefAttachPoint*>(CreateAttachPoint(AttachTypes::kNodeRef));
    point->m_Matrix.SetIdentity();
    std::strncpy(point->m_Name, joint, sizeof(point->m_Name) - 1);
    // The key is made from the same text as the name, so that the two agree when the joint is
    // looked up.
    point->m_NameKey = ComputeNameKey(joint);
    // The point refers to its joint by name, so the joint binding stays at -1. The result serves
    // as the attach index for AddChild; the cast assumes that adding worked, since a -1 would turn
    // into a huge index.
    return uint32_t(node.AddAttachPoint(point, false, -1));
}
} // namespace

TEST(SkeletonInstance, ChildrenAtAJointHangFromItsInstance)
{
    // The root's two joints; a rigid child at joint 1, and a skinned part
    // whose own skeleton has a third joint its child names.
    std::unique_ptr<CShadedMesh> root(MakeSkeletonNode({-1, 0}));
    CShadedMesh* atJoint = MakeNode("at_joint");
    // AddChild takes the index of an attach point on the parent, so the point is created on the
    // root, which owns joint j1.
    root->AddChild(atJoint, AddJointAttach(*root, "j1"));
    CShadedMesh* part = MakeSkeletonNode({-1, 0, 1});
    root->AddChild(part, mesh_testing::AddPlainAttach(*root, 0.0f, 0.0f, 0.0f));
    CShadedMesh* atMissing = MakeNode("at_missing_joint");
    // "j2" exists in the part's own skeleton, so finding the name there is not enough: joint 2
    // must also be within the two joints that the part shares.
    part->AddChild(atMissing, AddJointAttach(*part, "j2"));

    CMeshInstance instance;
    instance.Init(root.get(), nullptr, nullptr);
    ASSERT_EQ(instance.m_Children.size(), 2u);
    EXPECT_EQ(instance.m_Children[0].m_pInstance->GetParent(), instance.GetJointInstance(1));
    // The shared array has no joint 2: the child hangs at the part itself.
    CMeshInstance* partInstance = instance.m_Children[1].m_pInstance;
    ASSERT_EQ(partInstance->m_Children.size(), 1u);
    // When the joint is missing the child falls back to the part's instance and is neither dropped
    // nor left without a parent.
    EXPECT_EQ(partInstance->m_Children[0].m_pInstance->GetParent(), partInstance);
}

TEST(SkeletonInstance, AttachPointsOfAPartAreBoundByTheJointsItHas)
{
    // The part's own skeleton has a third joint; the joints it moves with
    // are its parent's two.
    std::unique_ptr<CShadedMesh> root(MakeSkeletonNode({-1, 0}));
    CShadedMesh* part = MakeSkeletonNode({-1, 0, 1});
    root->AddChild(part, mesh_testing::AddPlainAttach(*root, 0.0f, 0.0f, 0.0f));
    // Adds a point half a unit up along y, bound to the given joint or to none for -1, and returns
    // its attach index. The binding is stored as given, even if the instance later has fewer
    // joints.
    const auto bound = [&](int32_t joint)
    {
        CAttachPoint* point = CreateAttachPoint(AttachTypes::kGeneric);
        point->m_Matrix.SetIdentity();
        point->m_Matrix.position = {0.0f, 0.5f, 0.0f};
        return part->AddAttachPoint(point, false, joint);
    };
    const int32_t atJoint1 = bound(1);
    const int32_t atJoint2 = bound(2);
    const int32_t unbound = bound(-1);

    CMeshInstance instance;
    instance.Init(root.get(), nullptr, nullptr);
    CMeshInstance* partInstance = instance.m_Children.at(0).m_pInstance;
    ASSERT_NE(partInstance, nullptr);
    ASSERT_EQ(partInstance->GetJointCount(), 2);
    EXPECT_EQ(partInstance->GetAttachPointNode(atJoint1), instance.GetJointInstance(1));
    // Joint 2 is valid for the part's skeleton but not for the array of two that it moves with.
    // The limit has to be GetJointCount; the skeleton's own count would allow a read past the end.
    EXPECT_EQ(partInstance->GetAttachPointNode(atJoint2), partInstance) << "beyond the joints";
    EXPECT_EQ(partInstance->GetAttachPointNode(unbound), partInstance);

    // The position moves with the joint it is bound to.
    CSkeletonNodeInstance* joint = instance.GetJointInstance(1);
    CXForm pose;
    pose.SetIdentity();
    pose.position = {3.0f, 0.0f, 4.0f};
    joint->SetLocalMatrix(pose);
    // The expected value is taken from the joint's world transform, which has to be refreshed
    // after the new pose.
    joint->UpdateWorldMatrix();
    CVector3 at;
    partInstance->GetAttachPointWorldPosition(atJoint1, at);
    ExpectNearPoint(at, joint->GetWorldXForm().TransformPoint({0.0f, 0.5f, 0.0f}));
    // A position measured from the part instead of the joint would have x = 0, so this bound shows
    // that the joint was really used.
    EXPECT_GT(at.x, 0.5f);
    partInstance->GetAttachPointWorldPosition(atJoint2, at);
    // A point whose joint is out of range keeps its offset from the part, which stands at the
    // origin, and ignores the pose set above.
    ExpectNearPoint(at, {0.0f, 0.5f, 0.0f});
}

TEST(SkeletonInstance, APartWhoseRootHasNoSkeletonGetsNoJoints)
{
    std::unique_ptr<CShadedMesh> root(MakeNode("plain"));
    CShadedMesh* part = MakeSkeletonNode({-1, 0});
    root->AddChild(part, mesh_testing::AddPlainAttach(*root, 0.0f, 0.0f, 0.0f));
    root->AddName("plain.mesh");

    // The capture has to be in place before Init, which writes the warning.
    testing_support::LogCapture log;
    CMeshInstance instance;
    instance.Init(root.get(), nullptr, nullptr);
    CMeshInstance* child = instance.m_Children[0].m_pInstance;
    ASSERT_NE(child, nullptr);
    // The part has a skeleton but does not build joints from it when its root has none. It is then
    // treated like an unskinned node and gets the rigid fetch.
    EXPECT_EQ(child->m_ppBones, nullptr);
    EXPECT_EQ(child->GetJointCount(), 0);
    EXPECT_TRUE(log.Contains("CMeshInstance: Warning - Skeleton Data Not Found in Root! - "
                             "plain.mesh\n"));
    EXPECT_NE(dynamic_cast<CRigidVertexFetchInterface*>(child->m_pVertexFetch.get()), nullptr);
}

TEST(VertexFetch, RigidAndBlendedFetchesReadTheStoredPositions)
{
    for (EShape shape : {EShape::kTexturedQuad, EShape::kSkinnedStrip})
    {
        SCOPED_TRACE(mesh_tool::GetShapeName(shape));
        std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(shape);
        CMeshInstance instance;
        instance.Init(mesh.get(), nullptr, nullptr);
        ASSERT_NE(instance.m_pVertexFetch, nullptr);
        EXPECT_EQ(instance.m_pMorph, nullptr);
        if (shape == EShape::kSkinnedStrip)
        {
            // Bend the strip: queries still see the rest pose.
            CXForm bent;
            bent.SetIdentity();
            bent.position = {0.0f, 5.0f, 0.0f};
            instance.GetJointInstance(1)->SetLocalMatrix(bent);
            // The skin transform is brought up to date so that the bend is really there; a fetch
            // that applied it would return positions moved along y.
            instance.GetJointInstance(1)->UpdateSkinTransform();
        }
        CGeometryBuffer& geometry = *mesh->m_pGeometry;
        CVertexFetchInterface& fetch = *instance.m_pVertexFetch;
        for (int32_t face = 0; face < geometry.GetFaceCount(); ++face)
            for (int32_t corner = 0; corner < 3; ++corner)
            {
                CVector3 stored, fetched;
                // The stored position is looked up through the face's vertex index, the path that
                // the fetch has to follow by itself.
                geometry.GetPosition(geometry.GetFaceVertex(face, corner), stored);
                fetch.GetFaceVertexPosition(face, corner, fetched);
                ExpectNearPoint(fetched, stored);
            }
        for (int32_t v = 0; v < geometry.GetVertexCount(); ++v)
        {
            CVector3 stored, fetched;
            geometry.GetPosition(v, stored);
            fetch.GetVertexPosition(v, fetched);
            ExpectNearPoint(fetched, stored);
        }
        // Indices outside the geometry give the origin.
        const struct
        {
            // Covers both ends of both ranges: the face before the first and after the last, and
            // corners -1 and 3 of a valid face.
            int32_t face, corner;
        } outside[] = {{-1, 0}, {geometry.GetFaceCount(), 0}, {0, 3}, {0, -1}};
        for (const auto& c : outside)
        {
            // The output starts at 9 so that a fetch which leaves it untouched fails; the origin
            // has to be written.
            CVector3 out = {9.0f, 9.0f, 9.0f};
            fetch.GetFaceVertexPosition(c.face, c.corner, out);
            ExpectNearPoint(out, {0.0f, 0.0f, 0.0f});
        }
        for (int32_t v : {-1, geometry.GetVertexCount()})
        {
            CVector3 out = {9.0f, 9.0f, 9.0f};
            fetch.GetVertexPosition(v, out);
            ExpectNearPoint(out, {0.0f, 0.0f, 0.0f});
        }
    }
}

TEST(VertexFetch, MorphFetchBlendsTheRecordedFrames)
{
    std::unique_ptr<CShadedMesh> node(MakeNode("morph"));
    CMeshGeometry* geometry = MakeMorphQuad(node.get());
    // The geometry has more than one vertex frame, which makes Init create the morph record and
    // choose the morph fetch.
    node->SetGeometryBuffer(geometry, true);
    CMeshInstance instance;
    instance.Init(node.get(), nullptr, nullptr);
    ASSERT_NE(instance.m_pMorph, nullptr);
    ASSERT_NE(dynamic_cast<CMorphVertexFetchInterface*>(instance.m_pVertexFetch.get()), nullptr);
    CVertexFetchInterface& fetch = *instance.m_pVertexFetch;
    // A reference into the instance: what the cases write here is read by the fetch at its next
    // call, with no update in between.
    CRenderableInstance::CMorphRecord& morph = *instance.m_pMorph;

    const struct
    {
        // Weight k belongs to frame k of the next array. As frame f is frame 0 raised by f, the
        // expected z is the sum of weight times frame, such as 0.25 x 1 + 0.75 x 2 = 1.75. In the
        // last case frame 200 counts as 0: 0.5 x 2 + 0.5 x 0 = 1.
        float weights[4];
        uint8_t frames[4];
        float z;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}, 0.0f},    // the record as made
        {{1.0f, 0.0f, 0.0f, 0.0f}, {2, 0, 0, 0}, 2.0f},    // one other frame
        {{0.25f, 0.75f, 0.0f, 0.0f}, {1, 2, 0, 0}, 1.75f}, // between frames
        {{0.5f, 0.25f, 0.25f, 0.0f}, {0, 1, 2, 0}, 0.75f}, // three frames
        {{0.5f, 0.5f, 0.0f, 0.0f}, {2, 200, 0, 0}, 1.0f},  // a frame not stored reads frame 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.z);
        std::memcpy(morph.m_Weights, c.weights, sizeof(c.weights));
        std::memcpy(morph.m_Frames, c.frames, sizeof(c.frames));
        for (int32_t v = 0; v < 4; ++v)
        {
            CVector3 base, out;
            geometry->GetPosition(v, base);
            fetch.GetVertexPosition(v, out);
            ExpectNearPoint(out, {base.x, base.y, base.z + c.z});
        }
        for (int32_t face = 0; face < 2; ++face)
            for (int32_t corner = 0; corner < 3; ++corner)
            {
                CVector3 byFace, byVertex;
                fetch.GetFaceVertexPosition(face, corner, byFace);
                // Faces index vertices within a frame, so both ways of asking have to give the
                // same blended point.
                fetch.GetVertexPosition(geometry->GetFaceVertex(face, corner), byVertex);
                ExpectNearPoint(byFace, byVertex);
            }
    }
    // The record as made gives frame 0 exactly, and vertices outside the
    // frame never read another frame's.
    morph = CRenderableInstance::CMorphRecord();
    CVector3 out;
    fetch.GetVertexPosition(3, out);
    EXPECT_EQ(out.x, geometry->m_Positions[3].x);
    EXPECT_EQ(out.y, geometry->m_Positions[3].y);
    EXPECT_EQ(out.z, geometry->m_Positions[3].z);
    // In the array, entry 4 is vertex 0 of frame 1. The index must be checked against the vertices
    // of one frame, not against the size of the array.
    fetch.GetVertexPosition(4, out);
    ExpectNearPoint(out, {0.0f, 0.0f, 0.0f});
}

namespace
{
// Track 0 with morph channels in seconds of track time: channel 0 stays at
// 0, channel 1 rises from 0 at 1 s to 1 at 2 s, channel 2 holds 0.5 and
// channel `extra` (when above 2) holds 0.5 too.
std::unique_ptr<CAnimTrack> MakeMorphTrack(int32_t extra)
{
    auto track = MakeNamedTrack("morph", ComputeNameKey("morph"));
    track->m_FrameRate = 30.0f;
    track->m_FramePeriod = 1.0f / 30.0f;
    track->m_pMorph = std::make_unique<CMorphChannels>();
    auto& channels = track->m_pMorph->m_Channels;
    // At least three channels, or enough to reach `extra`: 7 gives 8 channels, of which 3 to 6
    // stay without keys and must not add weight.
    channels.resize(size_t(std::max(extra, 2) + 1));
    channels[0] = {{0.0f, 0.0f, 0.0f}};
    // The first number of a key is its time and the last its value, so halfway between these two
    // keys, at 1.5 s, the channel is at 0.5.
    channels[1] = {{1.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 1.0f}};
    channels[2] = {{0.0f, 0.0f, 0.5f}};
    if (extra > 2)
        channels[size_t(extra)] = {{0.0f, 0.0f, 0.5f}};
    return track;
}

// A morphed node playing "idle": frames from 30 at 30 per second.
std::unique_ptr<CShadedMesh> MakeMorphNode(int32_t extraChannel)
{
    std::unique_ptr<CShadedMesh> node(MakeNode("morph"));
    node->SetGeometryBuffer(MakeMorphQuad(node.get()), true);
    auto table = std::make_unique<CAnimationInfo>();
    table->m_AttachType = AttachTypes::kAnimationInfo;
    table->m_Sorted = 1;
    // The sequence takes two records: a header with the name, and an unnamed record of transform
    // keys with the first frame, 30. That start is why animation time 0 is 1 s on the track.
    table->m_Records.push_back(
        mesh_testing::SequenceRecord("idle", CAnimationSequence::kKindHeader, 0, 0, 1, 2.0f, 1));
    table->m_Records.push_back(mesh_testing::SequenceRecord(
        "", CAnimationSequence::kKindTransformKeys, 0, 30, 1, 2.0f, 0));
    node->AddAttachPoint(table.release(), false, -1);
    node->m_pTrackSet = std::make_unique<CAnimTrackSet>();
    // The track joins an empty set and so becomes track 0, the one that holds the morph channels.
    node->m_pTrackSet->AddTrack(MakeMorphTrack(extraChannel));
    return node;
}
} // namespace

TEST(VertexFetch, PlayingASequenceSetsTheMorphWeights)
{
    const struct
    {
        const char* name;
        int32_t extraChannel;
        float animTime;
        // The weights are scaled to a sum of 1. At animation time 0 only channel 2 counts, with
        // 0.5, and 0.5 / 0.5 = 1. With channel 7 dropped, channels 1 and 2 at 0.5 each already add
        // up to 1. Channels at 0 take no slot, so frame 2 moves to the first place.
        float weights[4];
        uint8_t frames[4];
        // This z also catches the wrapped index: if channel 256 became frame 0 it would share the
        // weight with frame 2, and z would be 0.5 x 0 + 0.5 x 2 = 1 instead of 2.
        float z;
    } cases[] = {
        // Track time = (30 + 0.5 s x 30) / 30 = 1.5 s: channel 1 is at 0.5.
        {"halfway", 0, 0.5f, {0.5f, 0.5f, 0.0f, 0.0f}, {1, 2, 0, 0}, 1.5f},
        // At 1 s channel 1 is still 0, so frame 2 alone.
        {"start", 0, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}, {2, 0, 0, 0}, 2.0f},
        // A channel naming a frame the geometry lacks is dropped; the rest
        // share its weight.
        {"missing frame", 7, 0.5f, {0.5f, 0.5f, 0.0f, 0.0f}, {1, 2, 0, 0}, 1.5f},
        // Channel 256 would wrap to frame 0 as a byte.
        {"past a byte", 256, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}, {2, 0, 0, 0}, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CShadedMesh> node = MakeMorphNode(c.extraChannel);
        CMeshInstance instance;
        instance.Init(node.get(), nullptr, nullptr);
        // Nothing here starts the sequence, so Init must have chosen "idle" by itself; the time
        // set below refers to it.
        ASSERT_NE(instance.GetCurrentSequence(), nullptr);
        ASSERT_NE(instance.m_pMorph, nullptr);
        instance.SetCurrentAnimTime(c.animTime);
        // The morph record changes only in this call, so it has to follow the new time and precede
        // the checks.
        instance.UpdateAnimationState();
        const CRenderableInstance::CMorphRecord& morph = *instance.m_pMorph;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(morph.m_Weights[k], c.weights[k], 1e-4f) << k;
            EXPECT_EQ(morph.m_Frames[k], c.frames[k]) << k;
        }
        CVector3 out;
        // Reads the result through the fetch as well, which ties the record filled by the
        // animation to the positions that queries return.
        instance.m_pVertexFetch->GetVertexPosition(0, out);
        EXPECT_NEAR(out.z, c.z, 1e-4f);
    }
}
