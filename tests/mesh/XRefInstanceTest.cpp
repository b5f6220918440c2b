/*
 * Checks how a mesh instance places other meshes through its cross-reference attach points. The
 * tests add such points to a room mesh, initialise a CMeshInstance on it, and call
 * CreateXRefInstance for one index or CreateXRefInstances for a node or a whole tree; the caller
 * then owns and deletes the results. The referenced lamp is found by file name in the current
 * world data set, a global that SetUp installs and TearDown clears. Keywords on the point then
 * choose animation, tint, shadow and imposter membership. The later tests cover attach point
 * matrices, playing by name, and the links between placing and placed instances.
 */
#include "assets/SourceDataSet.h"
#include "lighting/ImposterSet.h"
#include "mesh/AnimationInfo.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using mesh_testing::AddPlainAttach;
using mesh_testing::MakeNode;

namespace
{
// Has to stay in the same folder as the room's file name, since one test reaches the lamp by its
// bare name from there.
constexpr const char* kLampFile = "data/props/lamp.mesh";
// The name the disc shadow looks its texture up by: the disc cases get a texture just when a
// material of this name is in the data set.
constexpr const char* kShadowFile = "data/ombcore/textures/shadow.tga";

// A data set the test fills by hand, made current as a world makes its own.
class CAssetWorld
{
public:
    // The data set remains a member of this object, so the global pointer to it must be cleared
    // before the object goes. TearDown does that.
    CSourceDataSet* GetDataSet() { return &m_DataSet; }

private:
    CSourceDataSet m_DataSet;
};

// "walk" and "cheer", each a 3-second loop of the node's own track.
std::unique_ptr<CAnimationInfo> MakeSequenceTable()
{
    auto table = std::make_unique<CAnimationInfo>();
    table->m_AttachType = AttachTypes::kAnimationInfo;
    // The table declares itself sorted, so the names below go in alphabetical order. A new "idle"
    // would belong between "cheer" and "walk".
    table->m_Sorted = 1;
    for (const char* name : {"cheer", "walk"})
    {
        // A sequence takes two records, a header carrying the name and then its unnamed transform
        // keys, so the two names give four records.
        table->m_Records.push_back(
            mesh_testing::SequenceRecord(name, CAnimationSequence::kKindHeader, 1, 0, 1, 3.0f, 1));
        table->m_Records.push_back(mesh_testing::SequenceRecord(
            "", CAnimationSequence::kKindTransformKeys, 1, 0, 1, 3.0f, 0));
    }
    return table;
}

// Returns the index of the new point, which is what CreateXRefInstance takes. The default kind 16
// is the one that gets instanced; the tests pass 8 for an object that must be skipped.
int32_t AddXRef(CShadedMesh& node, const char* file, const char* keywords, int32_t kind = 16,
                float x = 0.0f)
{
    // CreateAttachPoint hands back a general attach point, so the cast is valid only because the
    // type asked for is kXRefObject.
    auto* xref = static_cast<CXRefObjectParams*>(CreateAttachPoint(AttachTypes::kXRefObject));
    xref->m_Matrix.SetIdentity();
    xref->m_Matrix.position = {x, 0.0f, 0.0f};
    xref->m_FileName = file;
    xref->m_Keywords = keywords;
    xref->m_ObjectKind = kind;
    return node.AddAttachPoint(xref, false, -1);
}

// A world whose data set holds "lamp.mesh" (an animated node with a child
// node) beside the room that places it, and optionally the disc shadow's
// material. The room is not in the data set; it only carries its file name.
class XRefInstances : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made current first, because placing a reference takes no data set argument and looks
        // files up in the global one.
        SetWorldDataSet(m_World.GetDataSet());
        m_pLamp = new CShadedMesh;
        m_pLamp->SetName("lamp");
        // References find the lamp by this file name; "lamp" above is merely its node name.
        m_pLamp->AddName(kLampFile);
        // The sequence table is itself an attach point, so the node takes it over through the same
        // call as the others.
        m_pLamp->AddAttachPoint(MakeSequenceTable().release(), false, -1);
        m_pLamp->m_pTrackSet = std::make_unique<CAnimTrackSet>();
        m_pLamp->m_pTrackSet->m_Tracks.push_back(mesh_testing::MakeLinearTrack());
        // The child gives the tint test a second node to look at. AddPlainAttach returns the index
        // of the point the child hangs from.
        m_pLamp->AddChild(MakeNode("bulb"), AddPlainAttach(*m_pLamp, 0, 0, 1));
        m_World.GetDataSet()->AddObject(m_pLamp, false);

        // A known object that is not a mesh. The broken-reference test points at it to show that
        // finding a file name is not enough.
        auto* texture = new CMaterial;
        texture->AddName("data/props/lamp.tga");
        m_World.GetDataSet()->AddObject(texture, false);

        m_Room.SetName("room");
        // The room needs a file name although nothing looks it up: relative references are
        // resolved against its folder.
        m_Room.AddName("data/props/room.mesh");
    }

    void TearDown() override
    {
        // The placed instance goes while its source mesh and the current data set are both still
        // there.
        m_Instance.reset();
        SetWorldDataSet(nullptr);
    }

    CMaterial* AddShadowMaterial()
    {
        auto* material = new CMaterial;
        material->AddName(kShadowFile);
        material->m_MaterialFlags = 0x300040;
        m_World.GetDataSet()->AddObject(material, false);
        return material;
    }

    // The placed instance of one cross-reference with the keywords.
    CMeshInstance* Place(const char* keywords)
    {
        // Each call adds one more reference to the shared room, so the index grows with every call
        // in a test.
        const int32_t index = AddXRef(m_Room, kLampFile, keywords);
        // The room instance is initialised once, when the room has its first reference. Later
        // references are added to the mesh afterwards, so CreateXRefInstance has to read the
        // mesh's present attach points and not a list taken at Init.
        if (!m_pRoomInstance)
        {
            m_pRoomInstance = std::make_unique<CMeshInstance>();
            m_pRoomInstance->Init(&m_Room, nullptr, nullptr);
        }
        // Replacing the held instance deletes the previous one. A pointer from an earlier Place is
        // dead after the next call, so tests must assign the new result before using it.
        m_Instance.reset(m_pRoomInstance->CreateXRefInstance(index));
        return m_Instance.get();
    }

    // An empty folder: the data set finds no shadow texture on disk (the
    // generated data beside the tests has one).
    testing_support::ScopedWorkingDir m_Dir;
    // Members are destroyed in reverse order, so the instances declared further down go before the
    // room and the data set whose meshes they point to. Keep that order when adding members.
    CAssetWorld m_World;
    CShadedMesh* m_pLamp = nullptr; // owned by the data set
    CShadedMesh m_Room;
    std::unique_ptr<CMeshInstance> m_pRoomInstance;
    std::unique_ptr<CMeshInstance> m_Instance;
};

TEST_F(XRefInstances, KeywordsAnimateTintAndShadowTheInstance)
{
    // Added before the loop so that a case without a disc texture is down to its keywords and not
    // to a lacking material.
    AddShadowMaterial();
    struct Case
    {
        const char* keywords;
        const char* sequence; // null: nothing plays
        // Compared only when a sequence is expected; the cases with a null sequence leave both at
        // zero.
        float time, speed;
        float red, green, blue, opacity;
        bool shadow;
        // Kept apart from the shadow flag because a dynamic shadow turns the flag on without any
        // texture, while a disc needs both.
        bool discTexture;
    };
    // The offset is in seconds: 0.5 on the 3-second "cheer" gives time 0.5, not 1.5. Without an
    // offset "walk" is expected at 1 second. Colours are divided by 255, so 51 becomes 0.2 and the
    // fourth number, 128, an opacity of about 0.502. Values match in any case, as "DYNAMIC" and
    // "Disc" show. A bare "shadow" wins over a following "shadowtype = dynamic", so that case has
    // no shadow.
    const Case cases[] = {
        {"", nullptr, 0, 0, 1, 1, 1, 1, false, false},
        {"anim = walk", "walk", 1.0f, 1.0f, 1, 1, 1, 1, false, false},
        {"anim = cheer, animoffset = 0.5, speed = 2", "cheer", 0.5f, 2.0f, 1, 1, 1, 1, false,
         false},
        {"anim = nosuch", nullptr, 0, 0, 1, 1, 1, 1, false, false},
        {"Color = 255, 0, 51, 128", nullptr, 0, 0, 1, 0, 0.2f, 128.0f / 255.0f, false, false},
        {"shadowtype = dynamic", nullptr, 0, 0, 1, 1, 1, 1, true, false},
        {"shadow = DYNAMIC", nullptr, 0, 0, 1, 1, 1, 1, true, false},
        {"shadow, shadowtype = dynamic", nullptr, 0, 0, 1, 1, 1, 1, false, false},
        {"shadowtype", nullptr, 0, 0, 1, 1, 1, 1, false, false},
        {"shadowtype = static", nullptr, 0, 0, 1, 1, 1, 1, false, false},
        {"shadow = blob", nullptr, 0, 0, 1, 1, 1, 1, false, false},
        {"shadow = Disc", nullptr, 0, 0, 1, 1, 1, 1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keywords);
        CMeshInstance* lamp = Place(c.keywords);
        ASSERT_NE(lamp, nullptr);
        // The instance points at the data set's own lamp and not at a copy of it.
        EXPECT_EQ(lamp->m_pSourceMesh, m_pLamp);
        const CAnimationSequence* playing = lamp->GetCurrentSequence();
        if (c.sequence)
        {
            ASSERT_NE(playing, nullptr);
            // Wrapped in std::string so that characters are compared and not addresses.
            EXPECT_EQ(std::string(playing->m_Name), c.sequence);
            EXPECT_FLOAT_EQ(lamp->GetCurrentAnimTime(), c.time);
            EXPECT_FLOAT_EQ(lamp->GetCurrentAnimSpeed(), c.speed);
        }
        else
        {
            EXPECT_EQ(playing, nullptr);
        }
        // The tint and opacity reach the whole referenced tree.
        ASSERT_EQ(lamp->m_Children.size(), 1u);
        for (CMeshInstance* node : {lamp, lamp->m_Children[0].m_pInstance})
        {
            EXPECT_FLOAT_EQ(node->m_Colour[0], c.red);
            EXPECT_FLOAT_EQ(node->m_Colour[1], c.green);
            EXPECT_FLOAT_EQ(node->m_Colour[2], c.blue);
            EXPECT_FLOAT_EQ(node->GetOpacity(), c.opacity);
        }
        // Checked on the root alone; unlike the tint, the shadow is not looked for on the child.
        EXPECT_EQ(lamp->m_bShadowOn, c.shadow);
        EXPECT_EQ(lamp->m_pShadowTexture != nullptr, c.discTexture);
    }
}

TEST_F(XRefInstances, DiscShadowPreparesItsMaterialAndNeedsIt)
{
    // Without the material there is no disc to draw.
    CMeshInstance* lamp = Place("shadow = disc");
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->m_bShadowOn);
    EXPECT_EQ(lamp->m_pShadowTexture, nullptr);

    CMaterial* material = AddShadowMaterial();
    // The same keywords now succeed, so the texture is looked up at each placement and the earlier
    // miss must not be remembered.
    lamp = Place("shadow = disc");
    ASSERT_NE(lamp, nullptr);
    EXPECT_TRUE(lamp->m_bShadowOn);
    EXPECT_EQ(lamp->m_pShadowTexture, material);
    // The translucency flags go, flag 1 and two-sided come.
    EXPECT_EQ(material->m_MaterialFlags, 0x41u | CMaterial::kTwoSided);
    // The masks limit these checks to the blend mode, which must be exactly 0x200, and the alpha
    // reference, which must be zero. Other render flags are left open, as are the bits of the
    // blend parameter above its low byte.
    EXPECT_EQ(material->m_RenderFlags & CMaterial::kBlendModeMask, 0x200u);
    EXPECT_EQ(material->m_RenderFlags & CMaterial::kAlphaRefMask, 0u);
    EXPECT_EQ(material->m_BlendParameter & 0xFFu, 0u);
}

// Feeds CreateXRefInstance indices outside the list and indices of points that cannot be
// instanced, and expects null for them all.
TEST_F(XRefInstances, BrokenOrMissingReferencesGiveNoInstance)
{
    auto* plain = CreateAttachPoint(AttachTypes::kGeneric);
    plain->m_Matrix.SetIdentity();
    const int32_t notXRef = m_Room.AddAttachPoint(plain, false, -1);
    // The file is good, so kind 8 is the sole reason for this one to be passed over.
    const int32_t otherKind = AddXRef(m_Room, kLampFile, "", 8);
    const int32_t missing = AddXRef(m_Room, "data/props/missing.mesh", "");
    // The name is found in the data set, but the object behind it is a material.
    const int32_t notMesh = AddXRef(m_Room, "data/props/lamp.tga", "");
    const int32_t unnamed = AddXRef(m_Room, "", "");
    // Added last, so that good + 1 is the first index past the end of the list.
    const int32_t good = AddXRef(m_Room, kLampFile, "");
    CMeshInstance room;
    room.Init(&m_Room, nullptr, nullptr);

    for (int32_t index : {-1, notXRef, otherKind, missing, notMesh, unnamed, good + 1, 1 << 30})
        EXPECT_EQ(room.CreateXRefInstance(index), nullptr) << index;
    // The same room places its one good reference, which shows that the nulls above come from the
    // references and not from the setup.
    std::unique_ptr<CMeshInstance> placed(room.CreateXRefInstance(good));
    EXPECT_NE(placed, nullptr);

    // An instance without a source places nothing.
    CMeshInstance empty;
    std::vector<CMeshInstance*> none;
    // The list must come back untouched: there is no source mesh to read attach points from.
    empty.CreateXRefInstances(none, true);
    EXPECT_TRUE(none.empty());
}

TEST_F(XRefInstances, NamesResolveBesideThePlacingMeshesFile)
{
    // "lamp.mesh" alone is not a known name; beside "data/props/room.mesh"
    // it is, and a foreign folder falls back to the file name there.
    for (const char* name : {"lamp.mesh", "art/export/lamp.mesh"})
    {
        SCOPED_TRACE(name);
        // Both names end up as "lamp.mesh" joined to the room's folder "data/props/".
        const int32_t index = AddXRef(m_Room, name, "");
        CMeshInstance room;
        room.Init(&m_Room, nullptr, nullptr);
        // Declared after the room instance, so it is destroyed first in each pass.
        std::unique_ptr<CMeshInstance> lamp(room.CreateXRefInstance(index));
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->m_pSourceMesh, m_pLamp);
    }
}

// room
//   xref "near" at (5, 0, 0), an object of kind 8, xref "tinted" at (7, 0, 0)
//   a at (1, 0, 0)
//     xref at (2, 0, 0) of a
TEST_F(XRefInstances, TreesPlaceEveryReferenceAtItsAttachPoint)
{
    AddXRef(m_Room, kLampFile, "", 16, 5.0f);
    // Its x of 6 must not turn up in the expected positions.
    AddXRef(m_Room, kLampFile, "", 8, 6.0f);
    AddXRef(m_Room, kLampFile, "Color = 0, 0, 0, 0", 16, 7.0f);
    CShadedMesh* a = MakeNode("a");
    m_Room.AddChild(a, AddPlainAttach(m_Room, 1, 0, 0));
    // Ends up at x = 3 in the world, the 1 of the node "a" plus its own 2.
    AddXRef(*a, kLampFile, "", 16, 2.0f);

    auto room = std::make_unique<CMeshInstance>();
    room->Init(&m_Room, nullptr, nullptr);
    std::vector<CMeshInstance*> shallow;
    room->CreateXRefInstances(shallow, false);
    // Without recursion the room's own points at 5 and 7 are placed; the child's is not visited
    // and kind 8 is skipped.
    EXPECT_EQ(shallow.size(), 2u);
    for (CMeshInstance* instance : shallow)
        delete instance;

    std::vector<CMeshInstance*> placed;
    room->CreateXRefInstances(placed, true);
    ASSERT_EQ(placed.size(), 3u);
    // The order is fixed as well: the room's own references in attach order, then the child's at 1
    // + 2 = 3.
    const float expectedX[] = {5.0f, 7.0f, 3.0f};
    for (size_t i = 0; i < placed.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Each is a root of its own tree that moves with the node placing it.
        EXPECT_EQ(placed[i]->m_pParent, nullptr);
        EXPECT_EQ(placed[i]->m_pRoot, placed[i]);
        EXPECT_FLOAT_EQ(placed[i]->GetWorldXForm().position.x, expectedX[i]);
    }
    // m_Parent is the node a placed instance moves with, whereas m_pParent, null above, is its
    // parent inside its own mesh tree.
    EXPECT_EQ(placed[0]->m_Parent, room.get());
    EXPECT_EQ(placed[2]->m_Parent, room->m_Children[0].m_pInstance);
    // The fourth colour number is zero, so the instance is fully transparent but is placed all the
    // same.
    EXPECT_FLOAT_EQ(placed[1]->GetOpacity(), 0.0f);

    CXForm moved;
    moved.SetIdentity();
    moved.position = {0.0f, 10.0f, 0.0f};
    // The move has to pass through two links, from the room to "a" and from there to the placed
    // lamp. The lamp starts at y = 0, so it must end at 10.
    room->SetLocalMatrix(moved);
    room->UpdateWorldMatrix();
    EXPECT_FLOAT_EQ(placed[2]->GetWorldXForm().position.y, 10.0f);

    // The placing tree may go first: the placed instances are left unhung.
    room.reset();
    for (CMeshInstance* instance : placed)
    {
        // The link is cleared when the placing tree goes, so deleting the placed instance
        // afterwards does not reach into freed nodes.
        EXPECT_EQ(instance->m_Parent, nullptr);
        delete instance;
    }
}

TEST_F(XRefInstances, AttachPointMatricesPreferTheFirstFrame)
{
    const int32_t index = AddXRef(m_Room, kLampFile, "", 16, 4.0f);
    CMeshInstance room;
    room.Init(&m_Room, nullptr, nullptr);
    CXForm local;
    // The mesh has no frame matrices yet, so the answer is the attach point's own matrix.
    room.GetAttachPointLocalMatrix(index, local);
    EXPECT_FLOAT_EQ(local.position.x, 4.0f);
    // The variable still holds x = 4 from the call above, so getting the identity shows that an
    // index outside the list overwrites the output.
    room.GetAttachPointLocalMatrix(99, local);
    EXPECT_TRUE(local.IsIdentity(0.0f));
    EXPECT_EQ(room.GetAttachPointNode(index), &room);

    // The list is indexed by attach point, so it must be at least index + 1 long.
    m_Room.m_FrameAttachMatrices.resize(size_t(index) + 1);
    CXForm frame;
    frame.SetIdentity();
    frame.position = {0.0f, 0.0f, 9.0f};
    // Two frames for this point: z = 9 in the first and, since local was just reset, the identity
    // in the second. Finding z = 9 below proves that the first is used.
    m_Room.m_FrameAttachMatrices[size_t(index)] = {frame, local};
    CXForm placed;
    placed.SetIdentity();
    placed.position = {1.0f, 0.0f, 0.0f};
    room.SetLocalMatrix(placed);
    CXForm world;
    // The instance adds x = 1 and the first frame z = 9. Had the attach point's own matrix been
    // used, x would be 1 + 4 = 5. UpdateWorldMatrix is not called in between, so the query itself
    // must take the new local matrix into account.
    room.GetAttachPointWorldMatrix(index, world);
    EXPECT_FLOAT_EQ(world.position.x, 1.0f);
    EXPECT_FLOAT_EQ(world.position.z, 9.0f);
}

TEST_F(XRefInstances, PlayingByNameWithoutRestartKeepsTheCurrentSequence)
{
    // Leaves "walk" playing at time 1 and speed 1, the state that the next call must not disturb.
    CMeshInstance* lamp = Place("anim = walk");
    ASSERT_NE(lamp, nullptr);
    // With restart off and the sequence already playing, neither the 3.0 nor the start time 0.0
    // takes effect. The name matches in any case.
    EXPECT_EQ(lamp->PlayAnimationByName("WALK", false, 3.0f, 0.0f, 0.0f),
              lamp->GetCurrentSequence());
    EXPECT_FLOAT_EQ(lamp->GetCurrentAnimTime(), 1.0f);
    EXPECT_FLOAT_EQ(lamp->GetCurrentAnimSpeed(), 1.0f);
    // A prefix is not a match here, and a null name is turned down without a lookup result.
    EXPECT_EQ(lamp->PlayAnimationByName("wal", true, 1.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(lamp->PlayAnimationByName(nullptr, true, 1.0f, 0.0f, 0.0f), nullptr);
    // A different sequence with restart on does take the start time given, 0.25.
    const CAnimationSequence* cheer = lamp->PlayAnimationByName("cheer", true, 2.0f, 0.25f, 0.0f);
    ASSERT_NE(cheer, nullptr);
    EXPECT_EQ(lamp->GetCurrentSequence(), cheer);
    EXPECT_FLOAT_EQ(lamp->GetCurrentAnimTime(), 0.25f);
}
TEST_F(XRefInstances, InstancesRememberTheNodesTheyPlaced)
{
    AddXRef(m_Room, kLampFile, "", 16, 5.0f);
    AddXRef(m_Room, kLampFile, "", 8, 6.0f); // not instanced
    CShadedMesh* a = MakeNode("a");
    m_Room.AddChild(a, AddPlainAttach(m_Room, 1, 0, 0));
    AddXRef(*a, kLampFile, "", 16, 2.0f);
    AddXRef(m_Room, kLampFile, "", 16, 7.0f);

    auto room = std::make_unique<CMeshInstance>();
    room->Init(&m_Room, nullptr, nullptr);
    std::vector<CMeshInstance*> none;
    // The list reports placed instances, not references, so it is empty until something has been
    // placed.
    room->CollectXRefNodes(none, true);
    EXPECT_TRUE(none.empty()) << "nothing placed yet";

    std::vector<CMeshInstance*> placed;
    room->CreateXRefInstances(placed, true);
    ASSERT_EQ(placed.size(), 3u); // 5, 7, then the child's 2
    std::vector<CMeshInstance*> own;
    room->CollectXRefNodes(own, false);
    // Instances come back in the order they were placed, and the child's is left out without
    // recursion.
    EXPECT_EQ(own, (std::vector<CMeshInstance*>{placed[0], placed[1]}));
    // Starts with one null entry, which must survive as the first element.
    std::vector<CMeshInstance*> all{nullptr}; // appended to
    room->CollectXRefNodes(all, true);
    EXPECT_EQ(all, (std::vector<CMeshInstance*>{nullptr, placed[0], placed[1], placed[2]}));

    // A placed instance that goes is no longer listed; when the placing
    // tree goes first, the placed ones are left to their owner.
    delete placed[1];
    std::vector<CMeshInstance*> left;
    // Deleting placed[1] has to remove it from its creator's list, or this call would hand out a
    // dangling pointer.
    room->CollectXRefNodes(left, true);
    EXPECT_EQ(left, (std::vector<CMeshInstance*>{placed[0], placed[2]}));
    room.reset();
    // The back link is cleared with the creator, so the deletes below do not try to unregister
    // from a node that is gone.
    EXPECT_EQ(placed[0]->m_pXRefCreator, nullptr);
    delete placed[0];
    delete placed[2];
}

TEST_F(XRefInstances, AttachPointsAreFoundByNameAndTypeAcrossTheTree)
{
    // Adds a text attach point at the given x and returns its index. The text is what the search
    // by name compares.
    const auto named = [](CShadedMesh& node, const char* text, float x)
    {
        auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
        point->m_Matrix.SetIdentity();
        point->m_Matrix.position = {x, 0.0f, 0.0f};
        point->m_Text = text;
        return node.AddAttachPoint(point, false, -1);
    };
    const int32_t doorA = named(m_Room, "Door_A", 1.0f);
    named(m_Room, "window", 2.0f);
    CShadedMesh* wing = MakeNode("wing");
    const int32_t hook = AddPlainAttach(m_Room, 0, 10, 0);
    // Hangs the wing 10 up the y axis, which later shows in the world position of its door.
    m_Room.AddChild(wing, hook);
    const int32_t doorB = named(*wing, "door_b", 3.0f);
    const int32_t lamp = AddXRef(*wing, kLampFile, "", 16, 4.0f);

    CMeshInstance room;
    CXForm place;
    place.SetIdentity();
    place.position = {100.0f, 0.0f, 0.0f};
    room.Init(&m_Room, &place, nullptr);
    CMeshInstance* wingInstance = room.m_Children.at(0).m_pInstance;
    ASSERT_NE(wingInstance, nullptr);

    using Ref = CMeshInstance::AttachPointRef;
    // Compares in order, so the tests also fix the sequence of results: the root's points before
    // the child's.
    const auto same = [](const std::vector<Ref>& a, const std::vector<Ref>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                  [](const Ref& x, const Ref& y) {
                                                      return x.m_pInstance == y.m_pInstance &&
                                                             x.m_AttachIndex == y.m_AttachIndex;
                                                  });
    };
    std::vector<Ref> doors;
    // The first flag allows a partial match, so "door" finds "Door_A" and "door_b" but not
    // "window"; the second includes the child nodes.
    room.CollectAttachPointsByName("door", doors, true, true);
    EXPECT_TRUE(same(doors, {{&room, doorA}, {wingInstance, doorB}}));
    std::vector<Ref> exact;
    room.CollectAttachPointsByName("door_a", exact, false, true);
    EXPECT_TRUE(same(exact, {{&room, doorA}})) << "whole names, in any case";
    std::vector<Ref> shallow;
    room.CollectAttachPointsByName("door", shallow, true, false);
    EXPECT_TRUE(same(shallow, {{&room, doorA}}));
    std::vector<Ref> xrefs;
    // The search by type also reports the node that carries the point, here the wing instance.
    room.CollectAttachPointsByType(AttachTypes::kXRefObject, xrefs, true);
    EXPECT_TRUE(same(xrefs, {{wingInstance, lamp}}));
    std::vector<Ref> rootOnly;
    room.CollectAttachPointsByType(AttachTypes::kXRefObject, rootOnly, false);
    EXPECT_TRUE(rootOnly.empty());

    // Positions in the world: the instance's placement, then the attach
    // point's.
    CVector3 at;
    // 100 from the placement plus 1 from the point.
    room.GetAttachPointWorldPosition(doorA, at);
    EXPECT_FLOAT_EQ(at.x, 101.0f);
    // x is 100 + 0 + 3 and y is 0 + 10 + 0, so the point through which the wing hangs counts too.
    wingInstance->GetAttachPointWorldPosition(doorB, at);
    EXPECT_FLOAT_EQ(at.x, 103.0f);
    EXPECT_FLOAT_EQ(at.y, 10.0f);
    room.GetAttachPointWorldPosition(99, at);
    EXPECT_FLOAT_EQ(at.x, 100.0f) << "the identity outside the list";
}
} // namespace

TEST_F(XRefInstances, ImposterKeywordsJoinTheLevelsSet)
{
    // Declared before the host that will point to it, so it is destroyed after the host.
    CImposterSet set(4, 4, 8, 70.0f, 0.1f, "");
    test_support::StandInLevelHost host(nullptr);
    host.m_Level.m_pImposters = &set;
    // Both spellings of the key count. The value matters as well: "false" keeps the lamp out, just
    // like no keyword.
    for (const auto& [keywords, joins] :
         {std::pair{"Imposter = true", true}, std::pair{"Impostor = true", true},
          std::pair{"Imposter = false", false}, std::pair{"", false}})
    {
        SCOPED_TRACE(keywords);
        CMeshInstance* lamp = Place(keywords);
        ASSERT_NE(lamp, nullptr);
        // An index of -1 means that the instance belongs to no set.
        EXPECT_EQ(lamp->m_ImposterIndex != -1, joins);
        // The next Place deletes this lamp, so it has to leave the set first; otherwise the set
        // would keep a pointer to a dead instance.
        if (joins)
            set.RemoveObject(lamp);
    }
    // The level object still points to the set, so this shows that the host must report a level
    // before the set is used.
    host.m_bHasLevel = false;
    EXPECT_EQ(Place("Imposter = true")->m_ImposterIndex, -1) << "no level, no set";
}
