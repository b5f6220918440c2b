#include "level/visibility/StaticBSPContainer.h"
#include "core/math/ByteSpanStream.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/VisQueryNode.h"
#include "mesh/GeometryProcessing.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using level_testing::Box;
using level_testing::BoxHull;
using level_testing::CTestObject;

namespace
{
constexpr uint32_t kStaticRenderable = kBoundedStatic | kBoundedRenderable;

// Objects the container will own: it deletes them when it goes.
std::vector<CBoundedObject*> MakeObjects(const std::vector<CBox>& boxes, uint32_t flags)
{
    std::vector<CBoundedObject*> objects;
    for (const CBox& box : boxes)
        objects.push_back(new CTestObject(box, flags));
    return objects;
}

std::vector<uint8_t> Write(CStaticBSPContainer& container, bool swapped)
{
    CByteSpanStream out;
    out.SetByteSwapped(swapped);
    EXPECT_TRUE(container.Serialize(out, true));
    return out.GetWritten();
}

bool Read(CStaticBSPContainer& container, const std::vector<uint8_t>& bytes, bool swapped)
{
    CByteSpanStream in(bytes);
    in.SetByteSwapped(swapped);
    return container.Serialize(in, false);
}

std::vector<CBoundedObject*> Sorted(std::vector<CBoundedObject*> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

uint32_t g_Seed = 7;
float Uniform(float lo, float hi)
{
    g_Seed = g_Seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(g_Seed >> 8) / float(1u << 24);
}
} // namespace

TEST(StaticBSPContainer, TwoObjectsMakeOneNodeReferringToBoth)
{
    CStaticBSPContainer container;
    const auto objects =
        MakeObjects({Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 3, 1, 1)}, kStaticRenderable | 0x400);
    ASSERT_TRUE(container.Build(objects, kStaticRenderable, kBoundedPhysicsBody));
    ASSERT_EQ(container.GetNodes().size(), 1u);
    EXPECT_EQ(container.GetInnerNodeCount(), 1);
    const uint16_t refs[2] = {container.GetNodes()[0].m_Children[0],
                              container.GetNodes()[0].m_Children[1]};
    EXPECT_EQ(std::min(refs[0], refs[1]), 1);
    EXPECT_EQ(std::max(refs[0], refs[1]), 2);
    EXPECT_EQ(container.GetObjects(), objects);
    // The container carries its objects' flags; they are held and registered.
    EXPECT_EQ(container.GetFlags(),
              kBoundedStatic | kBoundedBSPContainer | kBoundedRenderable | kBoundedLightMapped);
    for (const CBoundedObject* object : objects)
        EXPECT_EQ(object->GetFlags() & (kBoundedInBSPContainer | kBoundedRegistered),
                  kBoundedInBSPContainer | kBoundedRegistered);
    EXPECT_EQ(container.GetBounds().min.x, 0.0f);
    EXPECT_EQ(container.GetBounds().max.x, 3.0f);

    // Fewer than two objects make no container.
    CStaticBSPContainer single;
    CTestObject lone(Box(0, 0, 0, 1, 1, 1), kStaticRenderable);
    EXPECT_FALSE(single.Build({&lone}, kStaticRenderable, 0));
    EXPECT_TRUE(single.GetNodes().empty());
}

TEST(StaticBSPContainer, ZeroSizeObjectsDoNotSetTheFirstThreshold)
{
    const auto leaves = [](std::vector<float> sizes)
    {
        std::vector<BSPBuildNode> nodes(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i)
            nodes[i].m_Metric = sizes[i];
        return nodes;
    };
    // Smallest positive size 1: twice it, above a twentieth of the last (3).
    EXPECT_FLOAT_EQ(BottomUpMergeThreshold(leaves({0.0f, 1.0f, 3.0f})), 2.0f);
    // A twentieth of the last leaf when that is larger.
    EXPECT_FLOAT_EQ(BottomUpMergeThreshold(leaves({1.0f, 100.0f})), 5.0f);
    // Nothing positive: 0.5, not a threshold that admits every pair.
    EXPECT_FLOAT_EQ(BottomUpMergeThreshold(leaves({0.0f, 0.0f})), 0.5f);

    // Points still build a tree holding each of them once.
    CStaticBSPContainer container;
    std::vector<CBox> boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(Box(float(i), 0, 0, float(i), 0, 0));
    ASSERT_TRUE(container.Build(MakeObjects(boxes, kStaticRenderable), kStaticRenderable, 0));
    CSpacialHeirarchy::ObjectList all;
    container.QueryBox(Box(-1, -1, -1, 30, 1, 1), &all, 0);
    EXPECT_EQ(Sorted(all), Sorted(container.GetObjects()));
}

// Two clusters; a query box touching the far cluster's node box only at its
// face reaches the object on that face.
TEST(StaticBSPContainer, ABoxTouchingANodeBoxIsFollowedIn)
{
    CStaticBSPContainer container;
    const auto objects = MakeObjects({Box(0, 0, 0, 1, 1, 1), Box(1.5f, 0, 0, 2, 1, 1),
                                      Box(10, 0, 0, 11, 1, 1), Box(9, 0, 0, 9.5f, 1, 1)},
                                     kStaticRenderable);
    ASSERT_TRUE(container.Build(objects, kStaticRenderable, 0));
    ASSERT_EQ(container.GetNodes().size(), 3u);
    CSpacialHeirarchy::ObjectList found;
    container.QueryBox(Box(11, 0, 0, 12, 1, 1), &found, 0);
    EXPECT_EQ(found, std::vector<CBoundedObject*>{objects[2]});
    found.clear();
    container.QueryBox(Box(11.01f, 0, 0, 12, 1, 1), &found, 0);
    EXPECT_TRUE(found.empty());
    // The mask needs one shared bit.
    container.QueryBox(Box(11, 0, 0, 12, 1, 1), &found, kBoundedLightMapped);
    EXPECT_TRUE(found.empty());
}

TEST(StaticBSPContainer, AMaskOfRequiredBitsTestsNoObjectFlags)
{
    CStaticBSPContainer container;
    // The objects lack the static bit the container requires: only a mask
    // outside the required flags looks at them.
    auto objects = MakeObjects({Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 3, 1, 1)}, kBoundedRenderable);
    objects.push_back(new CTestObject(Box(4, 0, 0, 5, 1, 1), kBoundedRenderable | 0x400));
    ASSERT_TRUE(container.Build(objects, kStaticRenderable, 0));
    CVisQueryNode visible;
    visible.InitConstant();
    CSpacialHeirarchy::ObjectList found;
    container.QueryVisible(&visible, &found, kStaticRenderable);
    EXPECT_EQ(Sorted(found), Sorted(objects));
    found.clear();
    container.QueryVisible(&visible, &found, kBoundedStatic);
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    container.QueryVisible(&visible, &found, kBoundedLightMapped);
    EXPECT_EQ(found, std::vector<CBoundedObject*>{objects[2]});
}

// The record, in both byte orders: read back, it holds the same nodes and
// placeholders at the saved bounds; the bounds grow by 0.02.
class StaticBSPContainerRecord : public ::testing::TestWithParam<bool>
{
};

TEST_P(StaticBSPContainerRecord, RoundTripsWithPlaceholders)
{
    const bool swapped = GetParam();
    CStaticBSPContainer built;
    std::vector<CBox> boxes;
    for (int i = 0; i < 9; ++i)
        boxes.push_back(Box(float(i * 3), float(i % 2), 0, float(i * 3 + 1), float(i % 2 + 2), 1));
    ASSERT_TRUE(
        built.Build(MakeObjects(boxes, kStaticRenderable), kStaticRenderable, kBoundedPhysicsBody));
    const std::vector<uint8_t> bytes = Write(built, swapped);
    ASSERT_EQ(bytes.size(), 24u + 24u * 9 + 28u * 8);
    const uint8_t version[4] = {3, 0, 0, 0};
    const uint8_t versionSwapped[4] = {0, 0, 0, 3};
    EXPECT_EQ(std::memcmp(bytes.data(), swapped ? versionSwapped : version, 4), 0);

    CStaticBSPContainer read;
    ASSERT_TRUE(Read(read, bytes, swapped));
    EXPECT_EQ(read.GetInnerNodeCount(), 8);
    EXPECT_EQ(read.GetRequiredFlags(), kStaticRenderable);
    EXPECT_EQ(read.GetExcludedFlags(), kBoundedPhysicsBody);
    ASSERT_EQ(read.GetNodes().size(), built.GetNodes().size());
    for (size_t i = 0; i < read.GetNodes().size(); ++i)
    {
        const BSPNode& a = read.GetNodes()[i];
        const BSPNode& b = built.GetNodes()[i];
        EXPECT_EQ(std::memcmp(&a.m_Box, &b.m_Box, sizeof(CBox)), 0);
        EXPECT_EQ(a.m_Children[0], b.m_Children[0]);
        EXPECT_EQ(a.m_Children[1], b.m_Children[1]);
    }
    ASSERT_EQ(read.GetObjects().size(), 9u);
    EXPECT_EQ(read.GetUnusedPlaceholderCount(), 9u);
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(read.GetObjects()[i]->GetFlags(), 0x80000010u);
        EXPECT_EQ(std::memcmp(&read.GetObjects()[i]->GetBounds(), &boxes[i], sizeof(CBox)), 0);
    }
    CBox grown = built.GetNodes()[0].m_Box;
    grown.ExpandBy(0.02f);
    EXPECT_EQ(std::memcmp(&read.GetBounds(), &grown, sizeof(CBox)), 0);
    // Written again, the record is the same bytes.
    EXPECT_EQ(Write(read, swapped), bytes);
    // Unclaimed placeholders are no objects to collect.
    CSpacialHeirarchy::ObjectList all;
    read.CollectAll(&all, 0);
    EXPECT_TRUE(all.empty());
    read.CollectAll(&all, kBoundedContainerPlaceholder);
    EXPECT_EQ(all.size(), 9u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, StaticBSPContainerRecord, ::testing::Bool());

// Each broken record is refused and leaves the container empty; no walk
// reads outside the node array or loops.
TEST(StaticBSPContainer, BrokenRecordsAreRefused)
{
    CStaticBSPContainer built;
    ASSERT_TRUE(built.Build(
        MakeObjects({Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 3, 1, 1), Box(9, 0, 0, 10, 1, 1)},
                    kStaticRenderable),
        kStaticRenderable, 0));
    const std::vector<uint8_t> good = Write(built, false);
    // Header words, then 3 objects of 24 bytes, then 2 nodes of 28.
    constexpr size_t kNodes = 24 + 3 * 24;
    const auto setWord = [](std::vector<uint8_t>& b, size_t at, uint32_t v)
    { std::memcpy(&b[at], &v, 4); };
    const auto setRef = [](std::vector<uint8_t>& b, size_t node, int side, uint16_t v)
    { std::memcpy(&b[kNodes + node * 28 + 24 + size_t(side) * 2], &v, 2); };
    {
        CStaticBSPContainer check;
        ASSERT_TRUE(Read(check, good, false));
    }
    const struct
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
    } cases[] = {
        {"version 2", [&](auto& b) { setWord(b, 0, 2); }},
        {"negative node count",
         [&](auto& b)
         {
             setWord(b, 4, 0xFFFFFFFFu);
             setWord(b, 12, 0xFFFFFFFFu);
         }},
        {"negative object count", [&](auto& b) { setWord(b, 8, 0x80000000u); }},
        {"object count beyond the bytes", [&](auto& b) { setWord(b, 8, 0x10000000u); }},
        {"node count beyond the bytes",
         [&](auto& b)
         {
             setWord(b, 4, 5000);
             setWord(b, 12, 5000);
         }},
        {"no nodes",
         [&](auto& b)
         {
             setWord(b, 4, 0);
             setWord(b, 12, 0);
             b.resize(kNodes);
         }},
        {"inner count not the node count", [&](auto& b) { setWord(b, 12, 1); }},
        {"reference past the objects", [&](auto& b) { setRef(b, 1, 1, 5); }},
        {"reference to the node itself", [&](auto& b) { setRef(b, 1, 0, 1); }},
        {"reference to an earlier node", [&](auto& b) { setRef(b, 1, 0, 0); }},
        {"truncated", [&](auto& b) { b.resize(b.size() - 1); }},
    };
    for (const auto& c : cases)
        for (bool swapped : {false, true})
        {
            std::vector<uint8_t> bytes = good;
            c.edit(bytes);
            if (swapped)
            {
                // The same record in the other byte order: every word and
                // reference reversed by its own width.
                CStaticBSPContainer probe;
                std::vector<uint8_t> reversed = bytes;
                for (size_t at = 0; at + 4 <= std::min(reversed.size(), kNodes); at += 4)
                    std::reverse(reversed.begin() + long(at), reversed.begin() + long(at) + 4);
                for (size_t at = kNodes; at + 28 <= reversed.size(); at += 28)
                {
                    for (size_t f = 0; f < 24; f += 4)
                        std::reverse(reversed.begin() + long(at + f),
                                     reversed.begin() + long(at + f) + 4);
                    std::reverse(reversed.begin() + long(at + 24),
                                 reversed.begin() + long(at + 26));
                    std::reverse(reversed.begin() + long(at + 26),
                                 reversed.begin() + long(at + 28));
                }
                bytes = reversed;
            }
            CStaticBSPContainer container;
            EXPECT_FALSE(Read(container, bytes, swapped))
                << c.what << (swapped ? " (swapped)" : "");
            EXPECT_TRUE(container.GetNodes().empty()) << c.what;
            EXPECT_TRUE(container.GetObjects().empty()) << c.what;
        }
}

// A re-inserted object claims its placeholder when both corners moved less
// than 0.02; the claimed object is held, the placeholder gone.
TEST(StaticBSPContainer, PlaceholdersAreClaimedByObjectsAtTheirBounds)
{
    CStaticBSPContainer built;
    const std::vector<CBox> boxes = {Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 3, 1, 1),
                                     Box(5, 0, 0, 6, 1, 1)};
    ASSERT_TRUE(
        built.Build(MakeObjects(boxes, kStaticRenderable), kStaticRenderable, kBoundedPhysicsBody));
    const std::vector<uint8_t> bytes = Write(built, false);

    testing_support::LogCapture log;
    {
        CStaticBSPContainer read;
        ASSERT_TRUE(Read(read, bytes, false));
        const auto shifted = [](CBox box, float dMin, float dMax)
        {
            box.min.x += dMin;
            box.max.x += dMax;
            return box;
        };
        CTestObject far(shifted(boxes[0], 0.03f, 0.03f), kStaticRenderable);
        CTestObject oneCorner(shifted(boxes[0], 0.0f, 0.03f), kStaticRenderable);
        CTestObject physics(boxes[0], kStaticRenderable | kBoundedPhysicsBody);
        CTestObject notRenderable(boxes[0], kBoundedStatic);
        for (CTestObject* refused : {&far, &oneCorner, &physics, &notRenderable})
            EXPECT_FALSE(read.TryClaim(refused));
        EXPECT_EQ(read.GetUnusedPlaceholderCount(), 3u);

        auto* near = new CTestObject(shifted(boxes[0], 0.01f, 0.01f), kStaticRenderable | 0x400);
        ASSERT_TRUE(read.TryClaim(near));
        EXPECT_EQ(read.GetObjects()[0], near);
        EXPECT_EQ(near->GetFlags() & (kBoundedInBSPContainer | kBoundedRegistered),
                  kBoundedInBSPContainer | kBoundedRegistered);
        EXPECT_NE(read.GetFlags() & kBoundedLightMapped, 0u);
        EXPECT_EQ(read.GetUnusedPlaceholderCount(), 2u);
        // Its placeholder is taken: the same bounds claim nothing more.
        CTestObject twin(boxes[0], kStaticRenderable);
        EXPECT_FALSE(read.TryClaim(&twin));
        CSpacialHeirarchy::ObjectList all;
        read.CollectAll(&all, 0);
        EXPECT_EQ(all, std::vector<CBoundedObject*>{near});
        // Destroyed with two placeholders unclaimed: reported; the claimed
        // object goes with it.
    }
    EXPECT_TRUE(log.Contains("Warning! Container contains 2 (out of 3) unused proxy leaves"));

    // Once every placeholder is claimed the warning has nothing to say.
    log.Clear();
    {
        CStaticBSPContainer read;
        ASSERT_TRUE(Read(read, bytes, false));
        for (const CBox& box : boxes)
            EXPECT_TRUE(read.TryClaim(new CTestObject(box, kStaticRenderable)));
        EXPECT_EQ(read.GetUnusedPlaceholderCount(), 0u);
        CTestObject late(boxes[1], kStaticRenderable);
        EXPECT_FALSE(read.TryClaim(&late));
    }
    EXPECT_FALSE(log.Contains("unused proxy leaves"));
}

// Over 1,000 boxes, the box and visibility queries list exactly what a plain
// scan of the same boxes lists.
TEST(StaticBSPContainer, QueriesAgreeWithALinearScan)
{
    g_Seed = 1234;
    std::vector<CBox> boxes;
    for (int i = 0; i < 1000; ++i)
    {
        const CVector3 at = {Uniform(0, 200), Uniform(0, 200), Uniform(0, 20)};
        const CVector3 size = {Uniform(0, 6), Uniform(0, 6), Uniform(0, 4)};
        boxes.push_back({at, at + size});
    }
    CStaticBSPContainer container;
    std::vector<CBoundedObject*> objects;
    for (size_t i = 0; i < boxes.size(); ++i)
        objects.push_back(new CTestObject(
            boxes[i], kStaticRenderable | (i % 3 == 0 ? uint32_t(kBoundedLightMapped) : 0u)));
    ASSERT_TRUE(container.Build(objects, kStaticRenderable, 0));
    ASSERT_EQ(container.GetNodes().size(), 999u);

    for (int q = 0; q < 40; ++q)
    {
        const CVector3 at = {Uniform(-10, 200), Uniform(-10, 200), Uniform(-5, 20)};
        const CBox query = {at, at + CVector3{Uniform(0, 40), Uniform(0, 40), Uniform(0, 10)}};
        const uint32_t mask = q % 2 ? uint32_t(kBoundedLightMapped) : 0u;
        CSpacialHeirarchy::ObjectList found, expected;
        container.QueryBox(query, &found, mask);
        for (CBoundedObject* object : objects)
            if ((mask == 0 || (object->GetFlags() & mask)) && object->GetBounds().Overlaps(query))
                expected.push_back(object);
        ASSERT_EQ(Sorted(found), Sorted(expected)) << "box query " << q;
    }

    // Seen through a box-shaped window, less what an occluder hides.
    for (int q = 0; q < 20; ++q)
    {
        const CVector3 at = {Uniform(-10, 150), Uniform(-10, 150), Uniform(-5, 10)};
        const CPolyhedron window = BoxHull({at, at + CVector3{60, 60, 20}});
        const CVector3 o = at + CVector3{Uniform(0, 40), Uniform(0, 40), 0};
        const CPolyhedron occluder = BoxHull({o, o + CVector3{25, 25, 30}});
        CVisQueryNode clip, hide, both;
        clip.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &window, 0);
        hide.Init(CVisQueryNode::kNotInside, nullptr, nullptr, &occluder, 1);
        both.Init(CVisQueryNode::kAnd, &clip, &hide, nullptr, 0);
        const uint32_t mask = q % 2 ? uint32_t(kBoundedLightMapped) : kStaticRenderable;
        CSpacialHeirarchy::ObjectList found, expected;
        container.QueryVisible(&both, &found, mask);
        for (CBoundedObject* object : objects)
        {
            if (mask == kBoundedLightMapped && (object->GetFlags() & mask) == 0)
                continue;
            CBoundedBase box;
            box.m_Box = object->GetBounds();
            SetQueryTestBox(&box);
            SetQueryCacheFlags(false, false);
            if (both.Evaluate())
                expected.push_back(object);
        }
        SetQueryTestBox(nullptr);
        ASSERT_EQ(Sorted(found), Sorted(expected)) << "visibility query " << q;
        EXPECT_FALSE(expected.empty());
        EXPECT_LT(expected.size(), objects.size());
    }
}
