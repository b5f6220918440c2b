/*
 * Checks skin weights, bone palettes, skeletons and joint nodes, from the packed words a vertex
 * gets to the bytes each block is stored as. The weight and palette tests keep one order:
 * influences go into the geometry, its faces are put into sections, the palettes are built, and
 * then slots are looked up. The skeleton tests share a three-joint chain that is written to
 * memory, then read back whole, altered or cut short. The closing tests pose joint nodes over that
 * chain and read palette blocks with extreme counts.
 */
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshGeometry.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/SkinWeights.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// Splits a word low byte first, the order the stored blocks use, so 201 becomes {201, 0, 0, 0}.
// The skeleton tests use it to build or overwrite single words of a block.
std::vector<uint8_t> Bytes(uint32_t word)
{
    return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

// Builds a chain in which each joint's parent is the one before it, so the root gets -1. The local
// z offsets 1, 2 and 3 add up to world heights 1, 3 and 6, which gives the inverse transforms -1,
// -3 and -6 that the tests expect. The inverse transforms are computed last because they depend on
// the joints' parents and local transforms.
CSkeletonData MakeSkeleton()
{
    CSkeletonData skeleton;
    skeleton.m_Joints.resize(3);
    const char* names[] = {"root", "spine", "head"};
    for (int j = 0; j < 3; ++j)
    {
        SkeletonJoint& joint = skeleton.m_Joints[size_t(j)];
        std::strcpy(joint.m_Name, names[j]);
        joint.m_NameKey = 100 + j;
        joint.m_Parent = j - 1;
        joint.m_LocalBind.position = {0, 0, float(j + 1)};
    }
    skeleton.ComputeInverseBindTransforms();
    return skeleton;
}
} // namespace

TEST(SkinWeights, WeightBytesSumTo255)
{
    // Weights are scaled to a sum of 255 and cut to whole bytes, and the last one takes what is
    // left. Two equal weights give 127 and 255 - 127 = 128; four give 63 three times and 255 - 189
    // = 66. In the five-weight case the fifth does not count towards the sum either, or the first
    // four would come out smaller. Weights that add up to 0 pack to 0 but still count as two
    // influences.
    const struct
    {
        std::vector<float> weights;
        uint32_t packed;
        int32_t count;
    } cases[] = {
        {{1, 1, 1}, 85u | 85u << 8 | 85u << 16, 3},
        {{1, 1}, 127u | 128u << 8, 2},
        {{1, 1, 1, 1}, 63u | 63u << 8 | 63u << 16 | 66u << 24, 4},
        {{1, 1, 1, 1, 4}, 63u | 63u << 8 | 63u << 16 | 66u << 24, 4}, // the first four only
        {{0, 0}, 0u, 2},
        {{1}, 255u, 1},
    };
    for (const auto& c : cases)
    {
        auto g = mesh_testing::MakeQuad(false);
        mesh_testing::SetWeights(*g, {c.weights, {}, {}, {}});
        mesh_testing::SetSectionPerFace(*g);
        g->BuildBonePalettes(8);
        // The marker values show that the call writes its result even where the packed word is 0.
        uint32_t weights = 0xDEAD, slots = 0xDEAD;
        EXPECT_EQ(g->GetSkinWeights(0, 0, weights, slots), c.count);
        EXPECT_EQ(weights, c.packed) << c.weights.size();
    }
    // Without skin weights nothing is written.
    auto plain = mesh_testing::MakeQuad(false);
    uint32_t weights = 7, slots = 7;
    EXPECT_EQ(plain->GetSkinWeights(0, 0, weights, slots), 0);
    EXPECT_EQ(weights, 7u);
}

TEST(SkinWeights, SlotsComeFromTheSectionPalette)
{
    auto g = mesh_testing::MakeQuad(false);
    mesh_testing::SetWeights(*g, {{1, 1, 1}, {1}, {1}, {1}});
    mesh_testing::SetSectionPerFace(*g);
    g->BuildBonePalettes(8);
    uint32_t weights = 0, slots = 0;
    g->GetSkinWeights(0, 0, weights, slots);
    // Each influence's slot takes one byte, the first influence in the lowest, so slots 0, 1 and 2
    // make 0x020100.
    EXPECT_EQ(slots, 0u | 1u << 8 | 2u << 16);

    // A joint in no palette would shift -1 into the slot word; it takes
    // slot 0 and is reported.
    g->GetSkinWeightsRecord()->m_Influences[1].m_Bone = 40;
    // Influence 1 is vertex 0's second, so the middle byte is the one that changes. The palettes
    // were built before joint 40 was put in the record, which is why none of them holds it. The
    // capture has to exist before the call that logs.
    testing_support::LogCapture log;
    g->GetSkinWeights(0, 0, weights, slots);
    EXPECT_EQ(slots, 0u | 0u << 8 | 2u << 16);
    EXPECT_TRUE(log.Contains("CMeshGeometry: joint 40 has no palette slot for section 0"));
}

TEST(BonePalettes, SectionsShareAndPalettesWiden)
{
    // Four faces in four sections: joints {0,1}, {1,2}, {3,4,5,6,7} and {0}.
    auto g = std::make_unique<CMeshGeometry>(nullptr, 12, 4, 1, 0);
    // Face f uses vertices 3f to 3f + 2 and shares none with another face, so each section's
    // joints are exactly those listed for its three vertices.
    for (uint16_t i = 0; i < 12; ++i)
        g->m_FaceIndices[i] = i;
    std::vector<std::vector<float>> weights(12, std::vector<float>{1});
    auto skin = std::make_unique<CSkinWeights>();
    // Offsets hold a running total: vertex v owns the influences from m_Offsets[v] up to, but not
    // including, m_Offsets[v + 1]. The leading 0 makes this work for vertex 0, and 12 vertices
    // need 13 entries. Here they start 0, 2, 3 and end at 15.
    skin->m_Offsets.push_back(0);
    const std::vector<std::vector<uint16_t>> bones = {{0, 1}, {1},    {1}, {2}, {2}, {1},
                                                      {3, 4}, {5, 6}, {7}, {0}, {0}, {0}};
    for (const auto& vertex : bones)
    {
        for (uint16_t bone : vertex)
        {
            SkinInfluence influence;
            influence.m_Bone = bone;
            influence.m_Weight = 1;
            skin->m_Influences.push_back(influence);
        }
        skin->m_Offsets.push_back(uint16_t(skin->m_Influences.size()));
    }
    g->SetSkinWeights(skin.release());
    mesh_testing::SetSectionPerFace(*g);

    // With a limit of 3, sections 0 and 1 together need {0, 1, 2} and just fit. Section 2 needs
    // five joints. Section 3 still goes back to palette 0, although palette 1 was added in
    // between.
    g->BuildBonePalettes(3);
    const CBonePalette* p = g->GetBonePalettes();
    ASSERT_NE(p, nullptr);
    // Sections 0, 1 and 3 fit in palette 0; section 2 alone exceeds the
    // limit and gets its own, wider palette.
    EXPECT_EQ(p->m_SectionPalettes, (std::vector<int32_t>{0, 0, 1, 0}));
    // The width is that of the widest palette, so palette 0 is filled up with -1 to five entries.
    EXPECT_EQ(p->m_Width, 5);
    EXPECT_EQ(p->m_Palettes[0], (std::vector<int32_t>{0, 1, 2, -1, -1}));
    EXPECT_EQ(p->m_Palettes[1], (std::vector<int32_t>{3, 4, 5, 6, 7}));

    // A larger limit keeps the palettes; the same limit as the width
    // rebuilds them.
    g->BuildBonePalettes(6);
    EXPECT_EQ(g->GetBonePalettes(), p);
    // At a limit of 5 the sections still fall the same way, since {0, 1, 2} and the five joints of
    // section 2 would need eight slots. The pointer p is not used after this rebuild; the checks
    // ask the geometry again.
    g->BuildBonePalettes(5);
    EXPECT_NE(g->GetBonePalettes(), nullptr);
    EXPECT_EQ(g->GetBonePalettes()->m_SectionPalettes, (std::vector<int32_t>{0, 0, 1, 0}));

    // A joint outside the section's palette is found in another, with a
    // message.
    testing_support::LogCapture log;
    // Palette 1 is {3, 4, 5, 6, 7}, so joint 6 is at index 3. Joint 9 is in neither palette and
    // gives -1.
    EXPECT_EQ(g->GetBonePalettes()->FindSlot(6, 0), 3);
    EXPECT_TRUE(log.Contains("Section Palette Mismatch!, palette 0 should be 1"));
    EXPECT_EQ(g->GetBonePalettes()->FindSlot(9, 0), -1);
    // Clone hands back a raw pointer that the test has to delete, hence the unique_ptr.
    std::unique_ptr<CBonePalette> copy(g->GetBonePalettes()->Clone());
    EXPECT_EQ(copy->m_Palettes, g->GetBonePalettes()->m_Palettes);
}

TEST(SkeletonData, Version200RoundTripsAndFindsJoints)
{
    CSkeletonData skeleton = MakeSkeleton();
    const auto bytes =
        mesh_testing::WrittenBytes([&](CIOStream& s) { return skeleton.Serialize(s, true); });
    // The block is an 8-byte header, 116 bytes for each joint and 48 for each inverse transform: 8
    // + 348 + 144 = 500. The offsets patched in the next test rely on this layout.
    EXPECT_EQ(bytes.size(), 8u + 3u * 116u + 3u * 48u);
    CSkeletonData read;
    CMemoryIOStream stream;
    mesh_testing::ReadFrom(stream, bytes);
    ASSERT_TRUE(read.Serialize(stream, false));
    ASSERT_EQ(read.GetJointCount(), 3);
    EXPECT_STREQ(read.m_Joints[2].m_Name, "head");
    EXPECT_EQ(read.m_Joints[2].m_Parent, 1);
    // The head's world bind position is 1 + 2 + 3 up z; its inverse moves
    // back by as much.
    EXPECT_FLOAT_EQ(read.m_InverseBind[2].position.z, -6.0f);

    SkeletonJoint wanted;
    std::strcpy(wanted.m_Name, "spine");
    wanted.m_NameKey = 101;
    EXPECT_EQ(read.FindJoint(wanted), 1);
    // The key still matches joint 1, so the refusal shows that the name is compared too, and with
    // regard to case.
    std::strcpy(wanted.m_Name, "Spine");
    EXPECT_EQ(read.FindJoint(wanted), -1);
}

TEST(SkeletonData, BrokenSkeletonBlocksAreRefused)
{
    CSkeletonData skeleton = MakeSkeleton();
    const auto bytes =
        mesh_testing::WrittenBytes([&](CIOStream& s) { return skeleton.Serialize(s, true); });
    // Overwrites one word in a copy of a valid block, so that each patched case has a single thing
    // wrong with it.
    const auto patched = [&](size_t offset, uint32_t value)
    {
        std::vector<uint8_t> copy = bytes;
        const auto word = Bytes(value);
        std::copy(word.begin(), word.end(), copy.begin() + long(offset));
        return copy;
    };
    // The version is at offset 0, the joint count at 4, and joint j's parent at 8 + 116 * j + 48.
    // A parent has to be -1 or a joint that comes earlier. Four joint records alone would take 472
    // bytes and fit in the 500, so the count check must include the inverse transforms, which
    // bring the need to 664. The words 0xFFFFFFFF and 0xFFFFFFFE are read as -1 and -2.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"version 201", patched(0, 201), "CSkeletonData: unknown version 201"},
        {"joint count past the data", patched(4, 4), "CSkeletonData: 4 joints run past the data"},
        {"negative joint count", patched(4, 0xFFFFFFFFu), "run past the data"},
        // Joint 0's parent sits after its 48-byte transform.
        {"parent after the joint", patched(8 + 48, 1), "CSkeletonData: joint 0 names parent 1"},
        {"parent below -1", patched(8 + 116 + 48, 0xFFFFFFFEu), "names parent -2"},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CSkeletonData read = MakeSkeleton();
        // The target starts with two joints, unlike the three in the block. Finding two afterwards
        // shows that a refused read left the joint list as it was.
        read.m_Joints.pop_back();
        CMemoryIOStream stream;
        mesh_testing::ReadFrom(stream, c.bytes);
        testing_support::LogCapture log;
        EXPECT_FALSE(read.Serialize(stream, false));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(read.GetJointCount(), 2);
    }
}

TEST(SkeletonData, LegacyBlocks)
{
    // Version 99 carries nothing more: one word read, true, version 200 and
    // fresh inverse bind transforms.
    CSkeletonData skeleton = MakeSkeleton();
    skeleton.m_Version = 99;
    // Emptied so that the three inverse transforms found later must come from ReadLegacy. It works
    // them out from the joints the skeleton already has: joint 1 stands at 1 + 2 = 3, hence -3.
    skeleton.m_InverseBind.clear();
    std::vector<uint8_t> bytes = Bytes(99);
    // Eight filler bytes follow the version word, and the position check of 4 proves that they are
    // not consumed. No geometry is needed for this version, so null is passed.
    bytes.resize(12, 0xEE);
    CMemoryIOStream stream;
    mesh_testing::ReadFrom(stream, bytes);
    EXPECT_TRUE(skeleton.ReadLegacy(stream, nullptr));
    EXPECT_EQ(stream.Tell(), 4);
    EXPECT_EQ(skeleton.m_Version, 200);
    ASSERT_EQ(skeleton.m_InverseBind.size(), 3u);
    EXPECT_FLOAT_EQ(skeleton.m_InverseBind[1].position.z, -3.0f);

    // Version 100: the joints, then the skin weights, which go to the
    // geometry.
    CSkeletonData source = MakeSkeleton();
    auto g = mesh_testing::MakeQuad(false);
    // Vertex 2 has no influences, so the tables hold 2 + 1 + 0 + 1 = 4 influences for 4 vertices.
    mesh_testing::SetWeights(*g, {{1, 1}, {1}, {}, {2}});
    CSkinWeights& skin = *g->GetSkinWeightsRecord();
    std::vector<uint8_t> legacy = mesh_testing::WrittenBytes(
        [&](CIOStream& s)
        {
            // The header's two threes come back as the joint count and the largest influence
            // count, although no vertex here has more than two influences. The last two words are
            // the vertex and influence counts, the same numbers SerializeTables is given below.
            int32_t counts[5] = {100, 3, 3, 4, int32_t(skin.m_Influences.size())};
            bool ok = true;
            for (int32_t& value : counts)
                ok = ok && SerializeInt32(&value, s, true);
            CSkeletonData joints = source;
            std::vector<uint8_t> all =
                mesh_testing::WrittenBytes([&](CIOStream& t) { return joints.Serialize(t, true); });
            // The joint records without the skeleton block's header and
            // inverse transforms.
            ok = ok && SerializeByteBlock(all.data() + 8, 3 * 116, s, true);
            return ok && skin.SerializeTables(s, true, 4, int32_t(skin.m_Influences.size()));
        });
    CSkeletonData read;
    auto target = mesh_testing::MakeQuad(false);
    CMemoryIOStream legacyStream;
    mesh_testing::ReadFrom(legacyStream, legacy);
    ASSERT_TRUE(read.ReadLegacy(legacyStream, target.get()));
    EXPECT_EQ(read.GetJointCount(), 3);
    ASSERT_NE(target->GetSkinWeightsRecord(), nullptr);
    EXPECT_EQ(target->GetMaxInfluences(), 3);
    EXPECT_EQ(target->GetSkinWeightsRecord()->m_JointCount, 3);
    EXPECT_EQ(target->GetSkinWeightsRecord()->GetInfluenceCount(0), 2);
    // The weight returns as the 2 that was stored; reading does not scale it to 1.
    EXPECT_EQ(target->GetSkinWeightsRecord()->GetInfluence(3, 0)->m_Weight, 2.0f);
    EXPECT_EQ(target->GetSkinWeightsRecord()->m_Influences[0].m_Reserved, 1);

    // Cut short: false, and the geometry gets no weights.
    legacy.resize(legacy.size() - 2);
    CSkeletonData cut;
    auto untouched = mesh_testing::MakeQuad(false);
    CMemoryIOStream cutStream;
    mesh_testing::ReadFrom(cutStream, legacy);
    EXPECT_FALSE(cut.ReadLegacy(cutStream, untouched.get()));
    EXPECT_EQ(untouched->GetSkinWeightsRecord(), nullptr);
    // The version ends at 200 even when the read fails.
    EXPECT_EQ(cut.m_Version, 200);
}

TEST(SkeletonNodeInstance, SkinTransformsFollowTheJointChain)
{
    CRenderableSource source;
    source.m_pSkeleton = new CSkeletonData(MakeSkeleton());
    CRenderableInstance instance;
    instance.SetSource(&source);
    CSkeletonNodeInstance joints[3];
    CSkeletonNodeInstance* pointers[3] = {&joints[0], &joints[1], &joints[2]};
    for (int j = 0; j < 3; ++j)
    {
        joints[j].Bind(&instance, j);
        joints[j].SetLocalMatrix(source.m_pSkeleton->m_Joints[size_t(j)].m_LocalBind);
        if (j > 0)
            joints[j - 1].AddChild(&joints[j], nullptr);
    }
    EXPECT_STREQ(joints[2].GetName(), "head");
    // In bind pose every skin transform is the identity.
    joints[2].UpdateSkinTransform();
    // The update was asked of the head alone, yet its parent is now marked valid too: the call
    // works its way up the chain.
    EXPECT_TRUE(joints[1].m_Flags & CSkeletonNodeInstance::kSkinValid);
    EXPECT_NEAR(joints[2].m_SkinXForm.position.z, 0.0f, 1e-6f);

    // Skinning a vertex with two joints at half weight each.
    auto g = mesh_testing::MakeQuad(false);
    mesh_testing::SetWeights(*g, {{0.5f, 0.5f}, {}, {}, {}});
    CXForm moved = source.m_pSkeleton->m_Joints[1].m_LocalBind;
    moved.position.x = 4;
    joints[1].SetLocalMatrix(moved);
    // Joints 0 and 1 still hold bind-pose skin transforms marked as valid. Clearing the bits makes
    // SkinVertex work them out again with the moved joint. Joint 2 can keep its old one because
    // vertex 0 has no weight on it.
    joints[0].m_Flags &= uint16_t(~CSkeletonNodeInstance::kSkinValid);
    joints[1].m_Flags &= uint16_t(~CSkeletonNodeInstance::kSkinValid);
    CVector3 out;
    g->GetSkinWeightsRecord()->SkinVertex(0, pointers, 3, g->m_Positions.data(), out);
    // Joint 0 leaves the vertex where it was and joint 1 moves it by 4, so half of each gives 0.5
    // * 0 + 0.5 * 4 = 2. Vertex 1 has no influences and keeps its own x of 1.
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    g->GetSkinWeightsRecord()->SkinVertex(1, pointers, 3, g->m_Positions.data(), out);
    EXPECT_EQ(out.x, 1.0f);
    // The joints are local array elements, so the links between them are undone before their
    // destructors run.
    for (auto& joint : joints)
        joint.DetachFromParent();
}

TEST(BonePalettes, PalettesOfNoSlotsAreCountedAgainstTheData)
{
    // Width, sections, palettes, then the words that follow. More empty
    // palettes than sections and a wide palette without its slots are
    // refused; a width with no palettes costs no bytes (the writer writes one
    // wherever the block stands), and a palette of no slots is a palette.
    const struct
    {
        // With a width of 0, palettes take no bytes, so a size check alone would accept 0x7FFFFFFF
        // of them; the section count has to bound them as well. A width of 0x40000000 at four
        // bytes a slot is 2^32 bytes, which a 32-bit product would turn into 0.
        int32_t width, sections, palettes;
        std::vector<int32_t> rest;
        bool reads;
    } cases[] = {
        {0, 0, 0x7FFFFFFF, {}, false}, {0x40000000, 0, 1, {}, false}, {0x40000000, 0, 0, {}, true},
        {0, 1, 1, {0}, true},          {0, 1, 2, {0}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.sections << " " << c.palettes);
        CMemoryIOStream stream;
        std::vector<int32_t> words = {CBonePalette::kVersion, c.width, c.sections, c.palettes};
        words.insert(words.end(), c.rest.begin(), c.rest.end());
        for (int32_t word : words)
            SerializeInt32(&word, stream, true);
        const std::vector<uint8_t> bytes(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
        CMemoryIOStream reader;
        mesh_testing::ReadFrom(reader, bytes);
        CBonePalette palette;
        ASSERT_EQ(palette.Serialize(reader, false), c.reads);
        if (!c.reads)
            continue;
        // A palette without slots must still be found as an object, not reported as null.
        for (int32_t s = 0; s < c.sections; ++s)
            EXPECT_NE(palette.GetPalette(palette.GetPaletteIndex(s)), nullptr);
        CMemoryIOStream written;
        ASSERT_TRUE(palette.Serialize(written, true));
        // Writing must give back the same bytes, including a large width that has no palettes to
        // go with it.
        EXPECT_EQ(
            std::vector<uint8_t>(written.GetMemory(), written.GetMemory() + written.GetSize()),
            bytes);
    }
}
