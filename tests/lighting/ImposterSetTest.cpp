/*
 * Checks an imposter set from its tree to its cache file. A scene builds one coloured box mesh,
 * places instances of it in a row and hands raw pointers to a set, which arranges them in a binary
 * tree with one object per leaf. Given a camera, the set picks tree nodes, shows them as quads
 * grouped in sections, and renders or turns those sections as the view and the objects change. The
 * cache tests run the setup repeatedly against one temporary file and tell from the log whether
 * the tree was loaded or built, so the order of their steps matters.
 */
#include "lighting/ImposterSet.h"
#include "core/Files.h"
#include "core/math/CameraView.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
CXForm ImposterPlace(const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = position;
    return xform;
}

// A perspective camera at `eye` looking along +x.
CCameraView CameraAt(const CVector3& eye)
{
    CCameraView camera;
    camera.m_XForm = ImposterPlace(eye);
    // The angle is pi/2 radians, a field of view of 90 degrees.
    camera.SetFieldOfView(1.5707964f);
    return camera;
}

// Boxes of the mesh tool placed as instances, and a set over them.
class ImposterScene
{
public:
    // The colour word holds alpha, red, green and blue from the top byte down. The guid is the
    // mesh identifier that the cache check tells apart, so two scenes made with equal arguments
    // are interchangeable for the cache tests.
    explicit ImposterScene(uint32_t colour = 0xFFFFFFFFu, uint32_t guid = 1)
    {
        mesh_tool::ColouredBoxDesc desc;
        desc.colour = colour;
        desc.guid = guid;
        m_Mesh = mesh_tool::BuildColouredBox(desc);
    }

    // A null mesh selects the scene's own box. Instances pile up over several MakeSet calls on one
    // scene, so m_Instances[i] is object i of the first set made, not of a later one.
    CMeshInstance* Place(const CVector3& position, CShadedMesh* mesh = nullptr)
    {
        auto instance = std::make_unique<CMeshInstance>();
        const CXForm place = ImposterPlace(position);
        instance->Init(mesh ? mesh : m_Mesh.get(), &place, nullptr);
        m_Instances.push_back(std::move(instance));
        return m_Instances.back().get();
    }

    // Objects one after another along +y, 4 units apart, 200 ahead.
    std::unique_ptr<CImposterSet> MakeSet(int objects, uint32_t sections = 10,
                                          const std::string& cache = "")
    {
        // The second argument is the number of quads per section. The index arithmetic in the quad
        // test relies on it being 4.
        auto set = std::make_unique<CImposterSet>(sections, 4, 64, 70.0f, 0.1f, cache.c_str());
        for (int i = 0; i < objects; ++i)
            set->AddObject(Place({200.0f, float(i) * 4.0f, 0.0f}));
        return set;
    }

    std::unique_ptr<CShadedMesh> m_Mesh;
    // Held by pointer so that the addresses given to a set stay valid while the vector grows.
    // Declared after the mesh, so the instances are destroyed before the mesh they were set up
    // with.
    std::vector<std::unique_ptr<CMeshInstance>> m_Instances;
};

// Counts the children that exist, 0 to 2. GetChild gives null where the tree has no node.
int Children(CImposterSet& set, int node)
{
    ImposterTreeNode* n = &set.GetTree()[size_t(node)];
    return (set.GetChild(n, 0) ? 1 : 0) + (set.GetChild(n, 1) ? 1 : 0);
}
} // namespace

TEST(ImposterTree, ShapesFollowTheObjectCount)
{
    ImposterScene scene;
    {
        auto one = scene.MakeSet(1);
        one->SetupImposters();
        ASSERT_EQ(one->GetTree().size(), 1u);
        EXPECT_EQ(one->GetTree()[0].m_pInstance, scene.m_Instances[0].get());
    }
    {
        auto three = scene.MakeSet(3);
        three->SetupImposters();
        // The leaves follow a full set of inner nodes: 3 objects round up to 4 places, so there
        // are 4 - 1 = 3 inner nodes and leaves 3 to 5. Node 2 would have nodes 5 and 6 below it,
        // and with 6 past the end it keeps one child.
        ASSERT_EQ(three->GetTree().size(), 6u) << "3 inner nodes, 3 leaves, node 6 missing";
        EXPECT_EQ(Children(*three, 0), 2);
        EXPECT_EQ(Children(*three, 1), 2);
        EXPECT_EQ(Children(*three, 2), 1);
    }
    {
        auto five = scene.MakeSet(5);
        five->SetupImposters();
        std::vector<ImposterTreeNode>& tree = five->GetTree();
        // Five objects round up to 8 places, which gives 7 inner nodes and leaves 7 to 11. Node 5
        // still has leaf 11 below it, while both places below node 6 lie past the end, so node 6
        // exists but has no content.
        ASSERT_EQ(tree.size(), 12u) << "7 inner nodes, 5 leaves";
        EXPECT_FALSE(tree[6].m_bContent);
        EXPECT_TRUE(tree[5].m_bContent);
        // Every object has a leaf of its own holding it, and the root bounds them all.
        for (const ImposterObject& object : five->GetObjects())
        {
            // Indices 0 to 6 are inner nodes, so a smaller number would point an object at a node
            // that holds no instance.
            ASSERT_GE(object.m_Leaf, 7);
            EXPECT_EQ(tree[size_t(object.m_Leaf)].m_pInstance, object.m_pInstance);
            const CBox& leaf = tree[size_t(object.m_Leaf)].m_TestBox.m_Box;
            EXPECT_TRUE(tree[0].m_TestBox.m_Box.ContainsBox(leaf));
        }
    }
}

TEST(ImposterTree, ColoursAverageTheMaterialsTimesTheTint)
{
    ImposterScene scene(0xFF8040C0u);
    auto set = scene.MakeSet(2);
    // The tint has to be set before the setup, since the tree takes its colours while it is built.
    scene.m_Instances[1]->m_Colour[0] = 0.5f;
    set->SetupImposters();
    const std::vector<ImposterTreeNode>& tree = set->GetTree();
    const CColor plain = tree[size_t(set->GetObjects()[0].m_Leaf)].m_Colour;
    const CColor tinted = tree[size_t(set->GetObjects()[1].m_Leaf)].m_Colour;
    EXPECT_EQ(plain.GetWord(), 0xFF8040C0u);
    EXPECT_NEAR(tinted.r, 0x40, 1);
    // The root averages its two leaves: (0x80 + 0x40) / 2 = 0x60. Red may be off by one from
    // rounding, while green is untinted in both leaves and must come out exactly.
    EXPECT_NEAR(tree[0].m_Colour.r, (0x80 + 0x40) / 2, 1);
    EXPECT_EQ(tree[0].m_Colour.g, 0x40);
}

TEST(ImposterTree, PriorityIsSizeOverDistance)
{
    ImposterTreeNode node;
    node.m_TestBox.m_Box = {{-5, -5, -5}, {5, 5, 5}};
    // The box is 10 across with its near face 5 before the centre. From 105 away the face is 100
    // off, so 10 / 100 = 0.1. From 4 away the camera is inside the box, and 1000 is what 10 gives
    // over a smallest distance of 0.01.
    for (const auto& [distance, expected] : {std::tuple{105.0f, 0.1f}, std::tuple{4.0f, 1000.0f}})
    {
        SCOPED_TRACE(distance);
        EXPECT_NEAR(ImposterNodePriority(CameraAt({-distance, 0, 0}), node), expected,
                    expected * 1e-4f);
        // Scoring a node also writes its view frame, so the call changes the node as well as
        // returning a number.
        EXPECT_NEAR(node.m_ViewFrame.Row(0).x, 1.0f, 1e-5f) << "the frame looks from the camera";
    }
    CCameraView orthographic = CameraAt({-50, 0, 0});
    orthographic.EnableOrthographic();
    // Without perspective the distance plays no part, and the score is the plain size of 10.
    EXPECT_FLOAT_EQ(ImposterNodePriority(orthographic, node), 10.0f);
    CMeshInstance leafObject;
    // Holding an instance is what makes a node a leaf here; nothing else about the node changes.
    node.m_pInstance = &leafObject;
    EXPECT_LT(ImposterNodePriority(orthographic, node), 0.0f) << "a leaf scores negative";
}

TEST(ImposterTree, SelectionKeepsToItsBudget)
{
    ImposterScene scene;
    auto set = scene.MakeSet(40);
    set->SetupImposters();
    std::vector<ImposterTreeNode*> out;
    const CCameraView camera = CameraAt({0, 80, 0});
    set->SelectNodes(&set->GetTree()[0], 1, -1.0f, nullptr, camera, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], &set->GetTree()[0]) << "maxCount 1 returns the root alone";

    // The list still holds the root from the call before. If it were appended to instead of
    // replaced, the leaf count below would come to 80, not 40.
    set->SelectNodes(&set->GetTree()[0], 10, -1.0f, nullptr, camera, out);
    EXPECT_LE(out.size(), 10u);
    // The cut may end one node short of its budget but must not fall further behind.
    EXPECT_GE(out.size(), 9u);
    // The cut covers each object once.
    size_t leaves = 0;
    for (ImposterTreeNode* node : out)
    {
        // Walks down from each chosen node with a stack of its own and counts the leaves reached.
        // A node chosen together with its ancestor would push the total over 40, and a part left
        // out would keep it under.
        std::vector<ImposterTreeNode*> stack = {node};
        while (!stack.empty())
        {
            ImposterTreeNode* n = stack.back();
            stack.pop_back();
            leaves += n->IsLeaf() ? 1 : 0;
            for (int i = 0; i < 2; ++i)
                if (ImposterTreeNode* child = set->GetChild(n, i))
                    stack.push_back(child);
        }
    }
    EXPECT_EQ(leaves, 40u);
    // From x = 0 the row is 200 units ahead, too far for the near list. The next camera at x = 190
    // has the first object 10 units in front of it.
    EXPECT_TRUE(set->GetNearNodes().empty());

    // Seen from close by, the objects nearer than the minimum distance
    // leave the cut for the near list.
    set->SelectNodes(&set->GetTree()[0], 10, -1.0f, nullptr, CameraAt({190, 0, 0}), out);
    EXPECT_FALSE(set->GetNearNodes().empty());
}

TEST(ImposterTree, TexelCellsFillASquareGrid)
{
    std::vector<ImposterSection::TexelRect> cells;
    CImposterSet::ComputeTexelRects(5, 256, cells);
    // The side is the smallest g with g * g >= 5, so g = 3. All 9 cells are returned, including
    // the 4 spare ones.
    ASSERT_EQ(cells.size(), 9u) << "g = 3";
    // Cells run down y first and then step in x. Edges are cut to whole texels: 256 / 3 gives 85
    // and 512 / 3 gives 170.
    const int x0[] = {0, 0, 0, 85, 85};
    const int y0[] = {0, 85, 170, 0, 85};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(cells[size_t(i)].x0, x0[i]) << i;
        EXPECT_EQ(cells[size_t(i)].y0, y0[i]) << i;
    }
    EXPECT_EQ(cells[2].y1, 255) << "a cell touching the far edge ends at 255";
    // The list is passed in with 9 cells from the call before, so a size of 1 also shows that it
    // is replaced.
    CImposterSet::ComputeTexelRects(1, 64, cells);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].x1, 63);
}

TEST(ImposterTree, QuadsSitMidLeafAndNearTheFrontOfInnerNodes)
{
    ImposterScene scene;
    auto set = scene.MakeSet(2, 1);
    CRenderContext context;
    // No SetupImposters call comes first: PrepareImposters builds the tree when it is needed, and
    // also leaves the view frames and local boxes that the checks below read.
    set->PrepareImposters(context, CameraAt({0, 2, 0}), nullptr, 0.0f);
    // The root is shown with its two leaves as quads.
    ImposterSection* shown = nullptr;
    for (ImposterSection& section : set->GetSections())
        if (section.m_Node >= 0)
            shown = &section;
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->m_QuadNodes.size(), 2u);
    // The vertex query takes a section index, so it is worked out from the section's place in the
    // array.
    const int32_t s = int32_t(shown - set->GetSections().data());
    for (int32_t quad = 0; quad < 2; ++quad)
    {
        const ImposterTreeNode* leaf = shown->m_QuadNodes[size_t(quad)];
        // A quad has four vertices, so quad * 4 is its first corner, counted within the section.
        const CVector3 p = set->GetQuadVertexPosition(s, quad * 4);
        // Row 0 of the view frame is its forward axis. Projecting onto it gives the corner's depth
        // in the same space as the node's local box.
        const float depth = Vec3Dot(p - leaf->m_ViewFrame.position, leaf->m_ViewFrame.Row(0));
        EXPECT_NEAR(depth, (leaf->m_LocalBox.min.x + leaf->m_LocalBox.max.x) * 0.5f, 1e-3f);
    }
    // An inner node's quad stands at 15 % of its depth.
    ImposterTreeNode& root = set->GetTree()[0];
    // Puts the root in place of the two leaves. The vertex position is worked out from this list
    // at the time of the call, so no new frame is needed.
    shown->m_QuadNodes.assign(1, &root);
    const CVector3 p = set->GetQuadVertexPosition(s, 2);
    const float depth = Vec3Dot(p - root.m_ViewFrame.position, root.m_ViewFrame.Row(0));
    const CBox& local = root.m_LocalBox;
    EXPECT_NEAR(depth, local.min.x + (local.max.x - local.min.x) * 0.15f, 1e-3f);
    EXPECT_NEAR(Vec3Dot(p - root.m_ViewFrame.position, root.m_ViewFrame.Row(1)), local.min.y,
                1e-3f);
    // Triangle indices run over the whole set.
    uint16_t corners[3];
    // Two triangles make a quad, so triangle 3 is the second one of quad 1. With 4 quads per
    // section, quad 1 of section 1 is quad 5 of the set, and its vertices are 20 to 23.
    set->GetTriangleIndices(1, 3, corners);
    EXPECT_EQ(corners[0], 4 * (4 + 1));
    EXPECT_EQ(corners[2], 4 * (4 + 1) + 3);
}

TEST(ImposterSet, AddingTwiceAddsOnceAndRemovingKeepsTheShape)
{
    ImposterScene scene;
    // One section: the root shows every object.
    auto set = scene.MakeSet(3, 1);
    CMeshInstance* first = scene.m_Instances[0].get();
    // The object is already in the set from MakeSet, so the count and its index must stay as they
    // are.
    set->AddObject(first);
    EXPECT_EQ(set->GetObjects().size(), 3u);
    EXPECT_EQ(first->m_ImposterIndex, 0);
    EXPECT_FLOAT_EQ(first->GetDrawDistance(), 1.0f);

    CRenderContext context;
    const CCameraView camera = CameraAt({0, 4, 0});
    // Renders the one section and leaves it clean, so a dirty flag found after the removal comes
    // from the removal.
    set->PrepareImposters(context, camera, nullptr, 0.0f);
    const size_t shape = set->GetTree().size();
    set->RemoveObject(first);
    EXPECT_EQ(first->m_ImposterIndex, -1);
    // Removing an object leaves the nodes in place, so indices held by sections and by other
    // objects keep their meaning.
    EXPECT_EQ(set->GetTree().size(), shape);
    bool dirty = false;
    // A negative m_Node marks a free section, whose dirty flag says nothing.
    for (ImposterSection& section : set->GetSections())
        dirty = dirty || (section.m_Node >= 0 && section.m_bDirty);
    EXPECT_TRUE(dirty) << "the section that showed the object";
    // Its section is rendered again in the next frame.
    set->PrepareImposters(context, camera, nullptr, 0.1f);
    EXPECT_EQ(set->GetRenderedSectionCount(), 1);
    for (ImposterSection& section : set->GetSections())
        EXPECT_FALSE(section.m_Node >= 0 && section.m_bDirty);
}

TEST(ImposterSet, SectionsRenderOnlyWhenNeededAndTurnPastTheThreshold)
{
    ImposterScene scene;
    auto set = scene.MakeSet(24, 10);
    CRenderContext context;
    CCameraView camera = CameraAt({0, 40, 0});
    set->PrepareImposters(context, camera, nullptr, 0.0f);
    const int32_t drawn = set->GetDrawnCount();
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, 10);
    // In the first frame no section has an image yet, so each one drawn has to be rendered.
    EXPECT_EQ(set->GetRenderedSectionCount(), drawn);
    // Free sections come last in the draw order.
    int used = 0;
    for (int32_t i = 0; i < int32_t(set->GetSectionCount()); ++i)
    {
        const int32_t s = set->GetDrawOrder()[size_t(i)];
        EXPECT_EQ(set->GetSections()[size_t(s)].m_Node >= 0, i < drawn) << i;
        // This counts over the array by plain index, not through the draw order. An order that
        // listed a section twice or left one out could then not hide a wrong total.
        used += set->GetSections()[size_t(i)].m_Node >= 0 ? 1 : 0;
    }
    EXPECT_EQ(used, drawn);

    // The same view: no section work, the draw order kept.
    const std::vector<int32_t> order = set->GetDrawOrder();
    set->PrepareImposters(context, camera, nullptr, 0.1f);
    EXPECT_EQ(set->GetRenderedSectionCount(), 0);
    EXPECT_EQ(set->GetReorientedSectionCount(), 0);
    EXPECT_EQ(set->GetDrawOrder(), order);

    // A small orbit turns the quads without rendering.
    camera.m_XForm.position = {0, 40, 60};
    set->PrepareImposters(context, camera, nullptr, 0.2f);
    EXPECT_EQ(set->GetRenderedSectionCount(), 0);
    EXPECT_GT(set->GetReorientedSectionCount(), 0);

    // A dirty section is rendered again in the frame it is selected.
    set->InvalidateAll();
    // The camera has not moved since the last frame, so the rendering counted here comes from the
    // invalidation alone.
    set->PrepareImposters(context, camera, nullptr, 0.3f);
    EXPECT_EQ(set->GetRenderedSectionCount(), set->GetDrawnCount());
}

TEST(ImposterSet, TooManyQuadsForSixteenBitIndicesAreLowered)
{
    testing_support::LogCapture log;
    // Four vertices per quad must fit in 65536. 300 * 64 * 4 = 76800 is too many, so the quads
    // drop to 65536 / 1200 = 54. 64 * 64 * 4 = 16384 fits unchanged. 20000 sections are too many
    // even with one quad each, so the sections drop to 65536 / 4 = 16384.
    for (const auto& [s, q, expectS, expectQ] :
         {std::tuple{300u, 64u, 300u, 54u}, std::tuple{64u, 64u, 64u, 64u},
          std::tuple{20000u, 8u, 16384u, 1u}})
    {
        CImposterSet set(s, q, 4, 70.0f, 0.1f, "");
        EXPECT_EQ(set.GetSectionCount(), expectS);
        EXPECT_EQ(set.GetQuadsPerSection(), expectQ);
        EXPECT_LE(uint64_t(set.GetSectionCount()) * set.GetQuadsPerSection() * 4, 65536u);
    }
    EXPECT_TRUE(log.Contains("300 sections, 54 quads"));
}

TEST(ImposterSet, FadesMoveTowardTheirEndsAndResetRestoresOpacity)
{
    ImposterScene scene;
    auto set = scene.MakeSet(2);
    set->SetupImposters();
    ImposterTreeNode* in = &set->GetTree()[size_t(set->GetObjects()[0].m_Leaf)];
    ImposterTreeNode* out = &set->GetTree()[size_t(set->GetObjects()[1].m_Leaf)];
    // Starts the fade-in halfway, so both fades meet at 0.75 after the first step: 0.5 + 0.25 and
    // 1 - 0.25.
    in->m_pInstance->SetAlphaTree(0.5f, true);
    // The nodes are put in the fade sets by hand, which tests the fading without a camera or a
    // selection.
    set->GetFadeInSet().insert(in);
    set->GetFadeOutSet().insert(out);
    set->FadeTransitions(0.25f);
    EXPECT_FLOAT_EQ(in->m_pInstance->GetOpacity(), 0.75f);
    EXPECT_FLOAT_EQ(out->m_pInstance->GetOpacity(), 0.75f);
    set->FadeTransitions(10.0f);
    EXPECT_FLOAT_EQ(out->m_pInstance->GetOpacity(), 0.2f) << "fading out stops at 0.2";
    // Taken before the reset, because the node pointers lead into the tree that ResetTree clears,
    // while the scene keeps the instance alive.
    CMeshInstance* outInstance = out->m_pInstance;
    set->ResetTree();
    EXPECT_FLOAT_EQ(outInstance->GetOpacity(), 1.0f);
    EXPECT_TRUE(set->GetFadeOutSet().empty());
}

// ---------------------------------------------------------------------------
// The cache file

namespace
{
std::vector<uint8_t> ReadAll(const std::string& path)
{
    uint32_t size = 0;
    uint8_t* bytes = LoadFile(path.c_str(), &size);
    // A failed load gives a null pointer and becomes an empty vector, whatever the size says.
    std::vector<uint8_t> out(bytes, bytes + (bytes ? size : 0));
    FreeFileBuffer(bytes);
    return out;
}

// Writes the low byte first on any machine, so 0x80000001 becomes 01 00 00 80. The four bytes must
// already exist, as the vector is not grown.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(w >> (8 * i));
}

// Sets the set up and tells whether it loaded its tree from the file.
bool LoadedFromFile(CImposterSet& set)
{
    // The capture has to be running before the setup starts. Calling this on a set that is already
    // set up runs the setup again, which the tests below depend on.
    testing_support::LogCapture log;
    set.SetupImposters();
    return log.Contains("Loaded From File");
}
} // namespace

TEST(ImposterCache, TheSameObjectsLoadAndAnyChangeRebuilds)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "CachedImposters.bin").string();
    ImposterScene scene;
    {
        auto set = scene.MakeSet(5, 10, path);
        EXPECT_FALSE(LoadedFromFile(*set));
        ASSERT_TRUE(FileExists(path.c_str()));
    }
    const std::vector<uint8_t> saved = ReadAll(path);
    // A header of 16 bytes, one 4-byte leaf index for each of the 5 objects and 28 bytes for each
    // of the 12 nodes: 372 in all.
    EXPECT_EQ(saved.size(), 16u + 4 * 5 + 28 * 12);
    {
        // A second scene has its own mesh and instances at other addresses, so a match shows that
        // the check value rests on the objects' content.
        ImposterScene same;
        auto set = same.MakeSet(5, 10, path);
        ASSERT_TRUE(LoadedFromFile(*set));
        // The loaded tree is the built one: the same boxes, colours and leaves.
        ImposterCacheContents contents;
        ASSERT_TRUE(
            ReadImposterCache(saved.data(), saved.size(), set->ComputeCacheCheck(), 5, contents));
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(set->GetObjects()[i].m_Leaf, contents.m_Leaves[i]);
        EXPECT_FALSE(set->GetTree()[6].m_bContent) << "an empty inner node stays empty";
        EXPECT_TRUE(set->GetTree()[5].m_bContent);
    }

    // Same colour but guid 2, so the mesh identifier is the one difference. It lives outside the
    // loop because the changed sets keep using its mesh.
    ImposterScene other(0xFFFFFFFFu, 2);
    const std::vector<std::pair<const char*, std::function<void(CImposterSet&, ImposterScene&)>>>
        changes = {
            {"moved",
             [](CImposterSet& set, ImposterScene& s)
             {
                 // Object 2 stood at y = 8 and comes back at 8.5. The count stays at 5, so the
                 // count cannot be what gives the change away.
                 set.RemoveObject(s.m_Instances[2].get());
                 set.AddObject(s.Place({200.0f, 8.5f, 0.0f}));
             }},
            {"another mesh identifier",
             [&](CImposterSet& set, ImposterScene& s)
             {
                 // Object 4 is the last one and stood at y = 16, so adding it back at the end
                 // keeps both place and order. What is left to notice is the mesh.
                 set.RemoveObject(s.m_Instances[4].get());
                 set.AddObject(s.Place({200.0f, 16.0f, 0.0f}, other.m_Mesh.get()));
             }},
            {"an object added",
             [](CImposterSet& set, ImposterScene& s) {
                 set.AddObject(s.Place({200, 30, 0}));
             }},
        };
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE(what);
        ImposterScene fresh;
        auto set = fresh.MakeSet(5, 10, path);
        ASSERT_TRUE(LoadedFromFile(*set)) << "the file is current again before each change";
        change(*set, fresh);
        // The refused file is replaced by one for the changed layout, so the original layout has
        // to be written back before the next round.
        EXPECT_FALSE(LoadedFromFile(*set));
        // Back to the original layout for the next case.
        ImposterScene again;
        auto rebuilt = again.MakeSet(5, 10, path);
        rebuilt->SetupImposters();
    }
    {
        // The same objects added in another order.
        ImposterScene reordered;
        auto set = std::make_unique<CImposterSet>(10, 4, 64, 70.0f, 0.1f, path.c_str());
        // The same five places and the same mesh, added from last to first, so the order of adding
        // must count in the check value.
        for (int i = 4; i >= 0; --i)
            set->AddObject(reordered.Place({200.0f, float(i) * 4.0f, 0.0f}));
        EXPECT_FALSE(LoadedFromFile(*set));
    }
}

// A cache that cannot be written (its folder is missing) is skipped
// without a word: the set logs its build as always and writes nothing.
TEST(ImposterCache, AnUnwritablePlaceIsSkippedSilently)
{
    testing_support::TempDir dir;
    const std::filesystem::path path = dir.Path() / "missing" / "CachedImposters.bin";
    ImposterScene scene;
    auto set = scene.MakeSet(3, 10, path.string());
    // Started after the set is made, so the list holds the lines of the setup alone.
    testing_support::LogCapture log;
    set->SetupImposters();
    // The whole list is compared, so an added warning would fail the test. The saving line is
    // logged even though no file results.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"CImposterSet: Setting up Imposters for 3 Objects!\n",
                                        "ImposterSet: Building AABB BSP Tree...\n",
                                        "ImposterSet: Done Building AABB BSP Tree.\n",
                                        "ImposterSet: Saving to File.\n"}));
    EXPECT_EQ(set->GetTree().size(), 6u) << "the tree is built all the same";
    // The missing folder must not be created either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(ImposterCache, BrokenFilesAreRefusedAndRebuilt)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "CachedImposters.bin").string();
    ImposterScene scene;
    auto set = scene.MakeSet(3, 10, path);
    set->SetupImposters();
    const std::vector<uint8_t> good = ReadAll(path);
    const uint32_t check = set->ComputeCacheCheck();
    ImposterCacheContents contents;
    // The undamaged bytes have to pass first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(ReadImposterCache(good.data(), good.size(), check, 3, contents));
    // Leaves are nodes 3 to 5 of a tree of 6.
    const size_t leaves = 16;
    // The node records follow the 16-byte header and three 4-byte leaf indices, so they start at
    // byte 28.
    const size_t records = 16 + 4 * 3;

    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The header words are the version at 0, the check value at 4, the object count at 8 and the
    // node count at 12. Three objects need exactly 6 nodes, so 5 is refused. Leaf values 2 and 6
    // are the nearest ones outside the valid 3 to 5.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"header cut", [](std::vector<uint8_t>& b) { b.resize(15); }},
        {"last record cut", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"records missing", [&](std::vector<uint8_t>& b) { b.resize(records); }},
        {"version 2", [](std::vector<uint8_t>& b) { PutWord(b, 0, 2); }},
        {"another check value", [](std::vector<uint8_t>& b) { b[4] ^= 1; }},
        {"another object count", [](std::vector<uint8_t>& b) { PutWord(b, 8, 2); }},
        {"node count not a tree's", [](std::vector<uint8_t>& b) { PutWord(b, 12, 5); }},
        {"node count huge", [](std::vector<uint8_t>& b) { PutWord(b, 12, 0xFFFFFFFFu); }},
        {"leaf is an inner node", [&](std::vector<uint8_t>& b) { PutWord(b, leaves, 2); }},
        {"leaf past the tree", [&](std::vector<uint8_t>& b) { PutWord(b, leaves, 6); }},
        {"leaf used twice",
         [&](std::vector<uint8_t>& b) { std::memcpy(&b[leaves + 4], &b[leaves], 4); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so no damage carries over to the next.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        ImposterCacheContents out;
        // The bytes are tried twice: straight in the reader here, then as a file through the set's
        // own setup, which must fall back to building.
        EXPECT_FALSE(ReadImposterCache(bytes.data(), bytes.size(), check, 3, out));
        ASSERT_TRUE(SaveFile(path.c_str(), bytes.data(), uint32_t(bytes.size())));
        EXPECT_FALSE(LoadedFromFile(*set));
        // Equal bytes also show that building the same objects again gives the same file.
        EXPECT_EQ(ReadAll(path), good) << "the file is written whole again";
    }
    // A count past 2^31 that the caller does ask for: no tree is sized for it.
    std::vector<uint8_t> huge = good;
    // The same count is passed as the expected one, so the refusal cannot come from a mismatch.
    // Rounded up to a power of two this count gives 2^32, which no longer fits in 32 bits.
    PutWord(huge, 8, 0x80000001u);
    EXPECT_FALSE(ReadImposterCache(huge.data(), huge.size(), check, 0x80000001u, contents));
}
