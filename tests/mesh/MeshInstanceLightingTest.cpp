/*
 * Checks the vertex state of an instance: the colour of each face corner, the relighting stamp of
 * each normal, the lighting band and level, and the fog factors. Most tests build a QuadTree, call
 * one of the setters on its root and then read the state of the root, its plain child and its LOD
 * child to see how far the call reached. Tests often write marker values such as 5 or 7 first, so
 * that an untouched entry can be told from one rewritten with the same result. The expected white
 * depends on the global g_pColorCompress, so a test that changes it has to put it back.
 */
#include "mesh/MeshInstance.h"

#include "core/math/Color.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/MeshSection.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RenderContext.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

using mesh_testing::AddPlainAttach;
using mesh_testing::MakeNode;

namespace
{
// White as the lighting code writes it: in the range of the default light
// multiplier (2), every channel halved, as lit corner colours are.
constexpr uint32_t kWhite = 0xFF7F7F7Fu;
// The lowest finite float. A normal with this stamp is due for relighting, and the tests compare
// with it exactly.
constexpr float kRelight = -3.4028235e38f;

// The quad with vertex normals: four vertices, two faces.
CMeshGeometry* MakeLitQuad(bool fold)
{
    // The normals are built in stages, with face normals first, then vertex normals, and
    // BuildNormals last. Folding the quad raises vertex 3 to z = 1.
    auto geometry = mesh_testing::MakeQuad(fold);
    geometry->ComputeFaceNormals();
    geometry->ComputeVertexNormals();
    geometry->BuildNormals(0.5f);
    return geometry.release();
}

// A quad node with a plain child and a level-of-detail child, both quads,
// instanced; the caller enables the vertex state it needs.
struct QuadTree
{
    // Builds the whole tree before Init. The order of the two AddChild calls fixes the indices
    // that Plain() and Lod() use.
    explicit QuadTree(bool fold = false)
    {
        root.m_pGeometry = MakeLitQuad(fold);
        CShadedMesh* plain = MakeNode("plain");
        plain->m_pGeometry = MakeLitQuad(false);
        root.AddChild(plain, AddPlainAttach(root, 0, 0, 0));
        CShadedMesh* lod = mesh_testing::AddLODChild(root, "lod", 20.0f);
        lod->m_pGeometry = MakeLitQuad(false);
        // Captures the log for the rest of the constructor, so that messages from Init do not
        // reach the test output.
        testing_support::LogCapture quiet;
        instance.Init(&root, nullptr, nullptr);
        // Enabling the root gives its children a vertex state too, which the tests read without
        // enabling them one by one.
        instance.EnableVertexState(true);
    }
    CMeshInstance* Plain() { return instance.m_Children[0].m_pInstance; }
    CMeshInstance* Lod() { return instance.m_Children[1].m_pInstance; }
    // Valid only while the vertex state is enabled; after EnableVertexState(false) the pointer is
    // null.
    CMeshInstanceVertexState& State() { return *instance.m_pVertexState; }

    // The mesh comes before the instance so that it is destroyed after it.
    CShadedMesh root;
    CMeshInstance instance;
};
} // namespace

TEST(MeshInstanceLightingTest, VertexStateStartsWhiteAndDueForRelighting)
{
    QuadTree tree;
    CMeshInstanceVertexState& state = tree.State();
    ASSERT_EQ(state.m_Vertices.size(), 4u);
    // Colours are kept per corner, not per vertex: two faces of three corners give 6, while the
    // quad has 4 vertices.
    ASSERT_EQ(state.m_CornerColours.size(), 6u);
    ASSERT_FALSE(state.m_NormalStamps.empty());
    for (const auto& entry : state.m_Vertices)
        EXPECT_EQ(entry.m_FogFactor, 0.0f);
    for (uint32_t corner : state.m_CornerColours)
        EXPECT_EQ(corner, kWhite);
    for (float stamp : state.m_NormalStamps)
        EXPECT_EQ(stamp, kRelight);
    // The factor -1 lies outside the 0 to 1 of the factors computed below, so the first one counts
    // as a change and gets written.
    EXPECT_EQ(state.m_FogFactor, -1.0f);
    // Children always get a record; enabling again keeps the record.
    ASSERT_NE(tree.Plain()->m_pVertexState, nullptr);
    // The address shows that enabling a second time keeps the same record, and with it any colours
    // already written.
    CMeshInstanceVertexState* before = tree.instance.m_pVertexState.get();
    tree.instance.EnableVertexState(true);
    EXPECT_EQ(tree.instance.m_pVertexState.get(), before);
    tree.instance.EnableVertexState(false);
    EXPECT_EQ(tree.instance.m_pVertexState, nullptr);

    // Without geometry the record holds no arrays.
    CShadedMesh empty;
    CMeshInstance bare;
    testing_support::LogCapture quiet;
    bare.Init(&empty, nullptr, nullptr);
    bare.EnableVertexState(true);
    // The record itself exists even without geometry, so it can be used without a null check while
    // its arrays stay empty.
    ASSERT_NE(bare.m_pVertexState, nullptr);
    EXPECT_TRUE(bare.m_pVertexState->m_CornerColours.empty());
    EXPECT_TRUE(bare.m_pVertexState->m_NormalStamps.empty());
}

TEST(MeshInstanceLightingTest, BakedLightingIsNeverRefreshed)
{
    // A second UV set under either index, 1 or 2, makes the instance count as baked.
    for (int32_t set : {1, 2})
    {
        CShadedMesh node;
        CMeshGeometry* geometry = MakeLitQuad(false);
        geometry->AddUVSet(set, 0, 2, -1);
        node.m_pGeometry = geometry;
        CMeshInstance instance;
        testing_support::LogCapture quiet;
        instance.Init(&node, nullptr, nullptr);
        instance.EnableVertexState(true);
        CMeshInstanceVertexState& state = *instance.m_pVertexState;
        // Low, high and current level all get the same large value, which leaves a band of width
        // 0.
        EXPECT_EQ(state.m_BandLow, 1000000.0f) << set;
        EXPECT_EQ(state.m_BandHigh, 1000000.0f) << set;
        EXPECT_EQ(state.m_CurrentLevel, 1000000.0f) << set;
        EXPECT_EQ(state.m_BandRange, 0.0f) << set;
        ASSERT_FALSE(state.m_NormalStamps.empty());
        // The stamp must already lie above the relight mark, or the comparison after
        // InvalidateLighting would prove nothing.
        const float stamp = state.m_NormalStamps[0];
        EXPECT_GT(stamp, kRelight) << set;
        instance.InvalidateLighting(true);
        for (float s : state.m_NormalStamps)
            EXPECT_EQ(s, stamp) << set;
    }
}

TEST(MeshInstanceLightingTest, SetupLightingKeepsTheBandInOrder)
{
    struct Case
    {
        bool enable;
        float low, high;
        float wantLow, wantHigh, wantRange;
    };
    // A low bound above the high one is pulled down to it: 2 and 1 become 1 and 1, with range 0.
    // Bounds in order stay, with 1 - 0.05 = 0.95 as the range. Switched off, both bounds become
    // 10000000 whatever was passed.
    const Case cases[] = {
        {true, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f},
        {true, 0.05f, 1.0f, 0.05f, 1.0f, 0.95f},
        {false, 0.05f, 1.0f, 10000000.0f, 10000000.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        QuadTree tree;
        // A black tint on the whole tree makes it visible whether SetupLighting resets the
        // colours: 0xFF000000 if they are kept, white if not.
        tree.instance.SetColorTree({0.0f, 0.0f, 0.0f}, true);
        tree.instance.SetupLighting(c.enable, c.low, c.high, true);
        for (CMeshInstance* instance : {&tree.instance, tree.Plain()})
        {
            const CMeshInstanceVertexState& state = *instance->m_pVertexState;
            EXPECT_EQ(state.m_BandLow, c.wantLow) << c.low << " " << c.enable;
            EXPECT_EQ(state.m_BandHigh, c.wantHigh) << c.low << " " << c.enable;
            // The current level starts at the low end of the band, after the bounds have been put
            // in order.
            EXPECT_EQ(state.m_CurrentLevel, c.wantLow) << c.low << " " << c.enable;
            EXPECT_FLOAT_EQ(state.m_BandRange, c.wantRange) << c.low << " " << c.enable;
            // Switching lighting off takes back the tint; on keeps it.
            for (uint32_t corner : state.m_CornerColours)
                EXPECT_EQ(corner, c.enable ? 0xFF000000u : kWhite);
        }
    }
}

// White follows the light multiplier in use, like lit colours; switching
// lighting off whitens the lighting of every corner and keeps the opacity
// the instance wrote into its alpha.
TEST(MeshInstanceLightingTest, WhiteIsInTheLightMultipliersRange)
{
    // Stops the test before it changes anything if another multiplier is in use; the last line
    // puts this same one back.
    ASSERT_EQ(g_pColorCompress, &ColorHalveRGB);
    struct Case
    {
        ColorCompressFunction compress;
        uint32_t white;
    };
    const Case cases[] = {
        {ColorScaleIdentity, 0xFFFFFFFFu},
        {ColorHalveRGB, 0xFF7F7F7Fu},
        {ColorQuarterRGB, 0xFF3F3F3Fu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.white);
        // Must be set before the tree is built, because white is written into the corners when the
        // vertex state is enabled.
        g_pColorCompress = c.compress;
        QuadTree tree;
        for (uint32_t corner : tree.State().m_CornerColours)
            EXPECT_EQ(corner, c.white);
        tree.instance.SetColorTree({0.0f, 0.0f, 0.0f}, true);
        // The opacity goes to the root without its plain child, so the two differ in alpha: 0.5 ×
        // 255 truncates to 127, or 0x7F, against 0xFF.
        tree.instance.SetAlphaTree(0.5f, false);
        tree.instance.SetupLighting(false, 0.05f, 1.0f, true);
        // Keeps the colour bits of white and swaps in the alpha written above: 0xFF3F3F3F becomes
        // 0x7F3F3F3F.
        for (uint32_t corner : tree.State().m_CornerColours)
            EXPECT_EQ(corner, (c.white & 0x00FFFFFFu) | 0x7F000000u);
        // The recursive SetupLighting whitened the child as well, while its alpha stayed opaque.
        EXPECT_EQ(tree.Plain()->m_pVertexState->m_CornerColours[0], c.white);
    }
    // The function pointer is global, and kWhite in the other tests holds only with this one.
    g_pColorCompress = ColorHalveRGB;
}

// Overriding a lit material with an unlit one turns the corners of the
// faces that use it white, on every instance that reads the override, and
// leaves the other faces' colours; back to lit, those faces' normals are
// relit on the next draw.
TEST(MeshInstanceLightingTest, AnUnlitOverrideWhitensItsFacesAndALitOneRelightsThem)
{
    // The shape has two materials, so one geometry holds faces that the override reaches and faces
    // that it must leave alone.
    std::unique_ptr<CShadedMesh> cube = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    CMeshInstance instance;
    instance.Init(cube.get(), nullptr, nullptr);
    instance.EnableVertexState(true);
    CMeshInstance* tag = nullptr;
    for (const CMeshInstance::ChildEntry& child : instance.m_Children)
        if (child.m_pInstance && std::string(child.m_pInstance->GetName()) == "cube_tag")
            tag = child.m_pInstance;
    ASSERT_NE(tag, nullptr);
    // The tag has no override of its own; it follows the root's because the root is its animation
    // owner.
    ASSERT_EQ(tag->m_pAnimOwner, &instance) << "reads the root's overrides";

    // Lit colours (alpha: the instance's opacity) and fresh stamps all over.
    constexpr uint32_t kLit = 0x80123456u;
    // Both states get known colours and stamps, so that every later difference comes from an
    // override.
    for (CMeshInstance* each : {&instance, tag})
    {
        for (uint32_t& corner : each->m_pVertexState->m_CornerColours)
            corner = kLit;
        for (float& stamp : each->m_pVertexState->m_NormalStamps)
            stamp = 5.0f;
    }
    CMeshGeometry& geometry = *cube->GetGeometry();
    const int32_t glass = 1;
    // Stamps belong to normals, not to corners. The set collects each normal used by a glass face,
    // including one it might share with another face.
    std::set<uint16_t> glassNormals;
    for (int32_t face = 0; face < geometry.GetFaceCount(); ++face)
        if (geometry.GetFaceUVPage(face, 0) == glass)
            for (int32_t c = 0; c < 3; ++c)
                glassNormals.insert(geometry.m_CornerNormals[size_t(face) * 3 + size_t(c)]);
    ASSERT_FALSE(glassNormals.empty());

    CMaterial* lit = cube->GetMaterial(glass);
    ASSERT_NE(lit, nullptr);
    // The material must start out lit; otherwise the first override would change nothing about the
    // lighting.
    ASSERT_EQ(lit->m_MaterialFlags & CMaterial::kUnlit, 0u);
    CMaterial unlit;
    unlit.m_MaterialFlags = CMaterial::kUnlit;
    EXPECT_EQ(instance.SetMaterialOverride(glass, &unlit, false), 0);
    const CMeshInstanceVertexState& state = *instance.m_pVertexState;
    // Face f owns corners 3f to 3f + 2, so face 2 has corners 6 to 8. On glass faces the colour
    // becomes halved white while the alpha 0x80 written above stays, giving 0x807F7F7F.
    for (int32_t face = 0; face < geometry.GetFaceCount(); ++face)
        for (size_t corner = size_t(face) * 3; corner < size_t(face) * 3 + 3; ++corner)
            EXPECT_EQ(state.m_CornerColours[corner],
                      geometry.GetFaceUVPage(face, 0) == glass ? 0x807F7F7Fu : kLit)
                << "face " << face;
    for (float stamp : state.m_NormalStamps)
        EXPECT_EQ(stamp, 5.0f) << "nothing to relight while unlit";
    // The tag is glass all over.
    for (uint32_t corner : tag->m_pVertexState->m_CornerColours)
        EXPECT_EQ(corner, 0x807F7F7Fu);

    EXPECT_EQ(instance.SetMaterialOverride(glass, lit, false), 0);
    // Only the normals collected above go back to the relight mark; the rest keep the 5 written
    // before the overrides.
    for (size_t n = 0; n < state.m_NormalStamps.size(); ++n)
        EXPECT_EQ(state.m_NormalStamps[n], glassNormals.count(uint16_t(n)) ? kRelight : 5.0f)
            << "normal " << n;
    for (float stamp : tag->m_pVertexState->m_NormalStamps)
        EXPECT_EQ(stamp, kRelight);
}

TEST(MeshInstanceLightingTest, BandAndLevelFollowTheTreeWhenAsked)
{
    QuadTree tree;
    tree.instance.SetLightingBand(0.25f, 0.75f, false);
    // Setting the band also moves the current level to its low end. The values 0.25, 0.5 and 0.75
    // are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(tree.State().m_CurrentLevel, 0.25f);
    EXPECT_EQ(tree.State().m_BandRange, 0.5f);
    // Without recursion the child keeps its former band, until the recursive call that follows.
    EXPECT_NE(tree.Plain()->m_pVertexState->m_BandLow, 0.25f);
    tree.instance.SetLightingBand(0.25f, 0.75f, true);
    EXPECT_EQ(tree.Plain()->m_pVertexState->m_BandHigh, 0.75f);

    tree.instance.SetLightingLevel(0.5f, false);
    // Setting the level moves it inside the band and leaves the bounds as they were.
    EXPECT_EQ(tree.State().m_CurrentLevel, 0.5f);
    EXPECT_EQ(tree.State().m_BandLow, 0.25f);
    // The child still has the 0.25 that the recursive SetLightingBand gave it.
    EXPECT_EQ(tree.Plain()->m_pVertexState->m_CurrentLevel, 0.25f);
    tree.instance.SetLightingLevel(0.5f, true);
    EXPECT_EQ(tree.Plain()->m_pVertexState->m_CurrentLevel, 0.5f);
}

TEST(MeshInstanceLightingTest, TintAndOpacityShareTheCornerColours)
{
    QuadTree tree;
    // Fresh stamps are written first, so that the relight mark seen below must come from
    // SetColorTree.
    for (float& stamp : tree.State().m_NormalStamps)
        stamp = 5.0f;
    // Channels clamp to a byte; 0.5 truncates to 127.
    tree.instance.SetColorTree({2.0f, 0.5f, -1.0f}, false);
    for (uint32_t corner : tree.State().m_CornerColours)
        EXPECT_EQ(corner, 0xFFFF7F00u);
    // A new tint relights the instance.
    for (float stamp : tree.State().m_NormalStamps)
        EXPECT_EQ(stamp, kRelight);
    // The clamping applies to the corner colours alone; m_Colour keeps the value as passed.
    EXPECT_EQ(tree.instance.m_Colour[0], 2.0f);

    // Opacity replaces the top byte and leaves the tint; the SetColorTree call after it replaces
    // the lower three bytes and leaves the 0x7F.
    tree.instance.SetAlphaTree(0.5f, false);
    EXPECT_EQ(tree.instance.m_Colour[3], 0.5f);
    for (uint32_t corner : tree.State().m_CornerColours)
        EXPECT_EQ(corner, 0x7FFF7F00u);
    tree.instance.SetColorTree({0.0f, 0.0f, 1.0f}, false);
    for (uint32_t corner : tree.State().m_CornerColours)
        EXPECT_EQ(corner, 0x7F0000FFu);

    // Levels of detail always follow; other children only when recursive.
    EXPECT_EQ(tree.Lod()->m_pVertexState->m_CornerColours[0], 0x7F0000FFu);
    EXPECT_EQ(tree.Plain()->m_pVertexState->m_CornerColours[0], kWhite);
    // 0.25 × 255 is 63.75 and truncates to 63, or 0x3F. The child has had no tint, so its colour
    // bits are still those of white.
    tree.instance.SetAlphaTree(0.25f, true);
    EXPECT_EQ(tree.Plain()->m_pVertexState->m_CornerColours[0], 0x3F7F7F7Fu);

    // Fully transparent and fully opaque ends.
    tree.instance.SetAlphaTree(0.0f, false);
    EXPECT_EQ(tree.State().m_CornerColours[0] >> 24, 0u);
    tree.instance.SetAlphaTree(1.0f, false);
    EXPECT_EQ(tree.State().m_CornerColours[0] >> 24, 255u);
}

TEST(MeshInstanceLightingTest, RenderVectorAndSectionStamps)
{
    QuadTree tree;
    // Without recursion the plain child keeps its zero vector.
    tree.instance.SetRenderVectorTree({1.0f, 2.0f, 3.0f}, false);
    EXPECT_EQ(tree.instance.m_RenderVector.y, 2.0f);
    EXPECT_EQ(tree.Plain()->m_RenderVector.y, 0.0f);
    tree.instance.SetRenderVectorTree({1.0f, 2.0f, 3.0f}, true);
    EXPECT_EQ(tree.Plain()->m_RenderVector.z, 3.0f);

    CRenderContext context;
    context.m_PassCounter = 1234;
    CMeshSection own;
    CMeshSection child;
    // The null entry checks that stamping passes over missing sections.
    tree.instance.m_Sections = {&own, nullptr};
    tree.Plain()->m_Sections = {&child};
    tree.instance.SetSectionsVisibleStamp(&context, true, false);
    EXPECT_EQ(own.m_VisitStamp, 1234u);
    // The child's section still has the value it was created with, so the call did not reach it.
    EXPECT_EQ(child.m_VisitStamp, 0xFFFFFFFFu);
    tree.instance.SetSectionsVisibleStamp(&context, true, true);
    EXPECT_EQ(child.m_VisitStamp, 1234u);
    // A batch counts as visible when its section's stamp equals the pass number, here 1234 for
    // both.
    EXPECT_TRUE(tree.instance.IsBatchVisible(0, 1234));
    // Hiding writes 0 whatever the pass counter says.
    tree.instance.SetSectionsVisibleStamp(&context, false, true);
    EXPECT_EQ(own.m_VisitStamp, 0u);
    EXPECT_EQ(child.m_VisitStamp, 0u);
    // The sections are locals declared after the tree and are destroyed before it, so the
    // instances must let go of the pointers first.
    tree.instance.m_Sections.clear();
    tree.Plain()->m_Sections.clear();
}

namespace
{
// Layered fog between two heights.
void LayeredFog(CFogState& fog, float bottom, float top)
{
    // The defaults go in first, since they would otherwise overwrite the layer set here. Fog is
    // full at the bottom of the layer and falls evenly to none at its top.
    CFogParams params;
    params.SetDefaults();
    params.m_UseLayeredFog = 1;
    params.m_LayerBottom = bottom;
    params.m_LayerTop = top;
    fog.SetParams(params);
}
} // namespace

TEST(MeshInstanceLightingTest, OneFogFactorIsWrittenOnlyWhenItChanges)
{
    QuadTree tree;
    CFogState fog;
    LayeredFog(fog, 0.0f, 2.0f);
    tree.instance.UpdateFog(fog); // the quad lies at the layer's bottom
    EXPECT_FLOAT_EQ(tree.State().m_FogFactor, 1.0f);
    for (const auto& entry : tree.State().m_Vertices)
        EXPECT_FLOAT_EQ(entry.m_FogFactor, 1.0f);

    // No computed factor can be 7, so finding it again shows that the second UpdateFog wrote
    // nothing.
    for (auto& entry : tree.State().m_Vertices)
        entry.m_FogFactor = 7.0f;
    tree.instance.UpdateFog(fog);
    for (const auto& entry : tree.State().m_Vertices)
        EXPECT_EQ(entry.m_FogFactor, 7.0f);

    // The quad now lies two thirds of the way up a layer from -2 to 1, which gives (1 - 0) / (1 +
    // 2) = 1/3.
    LayeredFog(fog, -2.0f, 1.0f);
    tree.instance.UpdateFog(fog);
    for (const auto& entry : tree.State().m_Vertices)
        EXPECT_FLOAT_EQ(entry.m_FogFactor, 1.0f / 3.0f);

    // Nothing happens without a vertex state.
    tree.instance.EnableVertexState(false);
    // There is no state left to check; the call just has to return without using the missing
    // record.
    tree.instance.UpdateFog(fog);
}

TEST(MeshInstanceLightingTest, PerVertexFogFollowsEachVertexAndTheLayer)
{
    QuadTree tree(true); // vertex 3 stands at z = 1
    // With this bit set on the mesh, each vertex gets a factor from its own height and not one
    // factor for the whole instance. It is set after Init and still takes effect.
    tree.root.m_RenderFlags |= 0x100;
    CFogState fog;
    LayeredFog(fog, 0.0f, 1.0f);
    tree.instance.UpdateFog(fog);
    // This reference stays good because the vertex state is not switched off or rebuilt in this
    // test.
    const auto& vertices = tree.State().m_Vertices;
    EXPECT_FLOAT_EQ(vertices[0].m_FogFactor, 1.0f);
    EXPECT_FLOAT_EQ(vertices[2].m_FogFactor, 1.0f);
    EXPECT_FLOAT_EQ(vertices[3].m_FogFactor, 0.0f);
    EXPECT_EQ(tree.State().m_FogLayerValue2, 1.0f);
    EXPECT_EQ(tree.State().m_bFogLayered, 1);

    // The same layer does not recompute; a moved one does.
    tree.State().m_Vertices[0].m_FogFactor = 7.0f;
    // The fog is unchanged, so the marker 7 in vertex 0 survives.
    tree.instance.UpdateFog(fog);
    EXPECT_EQ(vertices[0].m_FogFactor, 7.0f);
    // Raising the top to 2 puts vertex 3, at z = 1, halfway up: (2 - 1) / 2 = 0.5. Vertex 0 is
    // still at the bottom and returns from 7 to 1.
    LayeredFog(fog, 0.0f, 2.0f);
    tree.instance.UpdateFog(fog);
    EXPECT_FLOAT_EQ(vertices[0].m_FogFactor, 1.0f);
    EXPECT_FLOAT_EQ(vertices[3].m_FogFactor, 0.5f);
}
