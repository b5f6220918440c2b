#include "core/math/RayInfo.h"
#include "lighting/LightModulation.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"
#include "render/ShaderInterface.h"
#include "render/VBGeometry.h"
#include "render/VertexBufferManager.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using mesh_testing::AddPlainAttach;
using mesh_testing::MakeNode;

namespace
{
// Squares of side 1 over (0, 0)..(1, 1) at the given heights, two faces
// each, wound so that they face -z; with materials, square i uses material i
// and lightmap i (texture-coordinate sets 0 and 2).
CMeshGeometry* MakeSquares(CShadedMesh* owner, const std::vector<float>& heights, bool withUVs)
{
    const int32_t squares = int32_t(heights.size());
    auto* g = new CMeshGeometry(owner, 4 * squares, 2 * squares, 1, 0);
    g->m_Positions.clear();
    g->m_FaceIndices.clear();
    for (int32_t s = 0; s < squares; ++s)
    {
        const float z = heights[size_t(s)];
        for (const CVector3& p : {CVector3{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}})
            g->m_Positions.push_back(p);
        const auto b = uint16_t(4 * s);
        for (uint16_t i :
             {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)})
            g->m_FaceIndices.push_back(i);
    }
    for (int32_t set : withUVs ? std::vector<int32_t>{0, 2} : std::vector<int32_t>{})
    {
        g->AddUVSet(set, CUVSet::kFormatFloat, 2, 4 * squares);
        CUVSet* uv = g->GetUVSet(set);
        const std::array<std::array<float, 2>, 4> corners = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        for (int32_t v = 0; v < 4 * squares; ++v)
            uv->SetElementUV(v, corners[size_t(v % 4)].data());
        for (int32_t f = 0; f < 2 * squares; ++f)
        {
            uv->m_Faces[size_t(f)].m_MapIndex = uint16_t(f / 2);
            for (int32_t c = 0; c < 3; ++c)
                uv->m_Faces[size_t(f)].m_Elements[c] = g->m_FaceIndices[size_t(3 * f + c)];
        }
        uv->UpdateRange();
    }
    return g;
}

// A 2x2 texture (0xAARRGGBB, rows from v = 0) on a one-sided material.
CMaterial* MakeMaterial(std::array<uint32_t, 4> pixels, uint32_t blendMode, uint32_t alphaRef)
{
    auto* material = new CMaterial;
    material->InitFromPixels(pixels.data(), 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "ray_test");
    material->SetBlendState(blendMode, alphaRef, 0, false);
    material->UpdateDerivedFlags();
    return material;
}

std::unique_ptr<CShadedMesh> MakeMesh(const std::vector<float>& heights,
                                      const std::vector<CMaterial*>& materials)
{
    auto mesh = std::unique_ptr<CShadedMesh>(MakeNode("squares"));
    mesh->SetGeometryBuffer(MakeSquares(mesh.get(), heights, !materials.empty()), true);
    for (size_t i = 0; i < materials.size(); ++i)
    {
        mesh->SetMaterial(int32_t(i), materials[i]);
        materials[i]->Release();
    }
    mesh->UpdateBounds();
    return mesh;
}

RayInfo Segment(CVector3 start, CVector3 end, uint32_t flags)
{
    RayInfo ray;
    ray.m_Start = start;
    ray.m_End = end;
    ray.m_Flags = kQueryDetails | flags;
    ray.Setup();
    return ray;
}

CXForm At(float x, float y, float z)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = {x, y, z};
    return xform;
}

// A texture track scrolling one unit along u per second, and the looping
// sequence of its frames that plays it.
std::unique_ptr<CAnimTrack> ScrollTrack()
{
    auto track = std::make_unique<CAnimTrack>();
    track->m_FrameRate = 30.0f;
    track->m_FramePeriod = 1.0f / 30.0f;
    track->m_PositionKeys = {mesh_testing::PositionKey(0.0f, 1.0f, {0, 0, 0}),
                             mesh_testing::PositionKey(1.0f, 1.0f, {1, 0, 0})};
    track->UpdateHasKeys();
    return track;
}
CAnimationSequence ScrollSequence()
{
    return mesh_testing::SequenceRecord("scroll", CAnimationSequence::kKindTransformKeys,
                                        CAnimationSequence::kModeLoop, 0, 30, 1.0f, 0);
}
// Plays the sequence (which must outlive it) on the instance, a quarter of
// a second in; the instance's operation playing it, or null when the
// instance refused it.
CKeySequenceXForm* PlayScroll(CMeshInstance& instance, const CAnimationSequence& sequence)
{
    auto* op = new CKeySequenceXForm(&sequence, 0.25f, 1.0f);
    instance.AddOwnedOperation(op);
    return instance.PushOperation(op, -1, false, false) >= 0 ? op : nullptr;
}

// A shader whose vertex format is the one given: a mesh drawn with it is
// made ready for the device in that format.
class CFormatShader : public CShaderInterface
{
public:
    explicit CFormatShader(int32_t format) : m_Format(format) {}
    uint32_t GetShaderId() override { return 0x2000; }
    int32_t GetDeclarationIndex() override { return m_Format; }
    void Create() override {}
    int32_t m_Format;
};
} // namespace

// A click on a textured quad placed in the world: the nearest face, the
// world hit point, the instance and the texel's colour.
TEST(MeshInstanceRayTest, ClickOnQuadGivesFaceAndColour)
{
    auto quad = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance instance;
    const CXForm place = At(10, 20, 30);
    instance.Init(quad.get(), &place, nullptr);

    // The quad's 8x8 checker: white cells at even (x / 2 + y / 2), dark
    // ones at odd; texel (2, 0) is dark, texel (0, 0) white.
    struct Case
    {
        float x, y;
        int32_t face;
        uint32_t colour;
    };
    for (const Case& c :
         {Case{0.0625f, 0.0625f + 0.5f, 1, 0xFFFFFFFFu}, Case{0.3125f, 0.0625f, 0, 0xFF202020u}})
    {
        SCOPED_TRACE(c.x);
        RayInfo ray = Segment({10 + c.x, 20 + c.y, 28}, {10 + c.x, 20 + c.y, 32},
                              kQueryNearest | CMeshInstance::kRayFillColor);
        ASSERT_TRUE(instance.IntersectsRay(ray, true));
        EXPECT_NEAR(ray.m_Hit.m_Fraction, 0.5f, 1e-5f);
        EXPECT_NEAR(ray.m_Hit.m_Point.x, 10 + c.x, 1e-4f);
        EXPECT_NEAR(ray.m_Hit.m_Point.z, 30.0f, 1e-4f);
        EXPECT_EQ(ray.m_Hit.m_pObject, &instance);
        EXPECT_EQ(ray.m_Hit.m_Id, c.face);
        EXPECT_EQ(ray.m_Hit.m_Color.GetWord(), c.colour);
    }

    // A segment that stops short of the quad, or passes beside it, misses.
    RayInfo shortRay = Segment({10.5f, 20.5f, 28}, {10.5f, 20.5f, 29.5f}, kQueryNearest);
    EXPECT_FALSE(instance.IntersectsRay(shortRay, true));
    EXPECT_GT(shortRay.m_Hit.m_Fraction, 1.0f);
    RayInfo beside = Segment({12, 20.5f, 28}, {12, 20.5f, 32}, kQueryNearest);
    EXPECT_FALSE(instance.IntersectsRay(beside, true));
}

TEST(MeshInstanceRayTest, SidesFollowFaceWindingUnlessTwoSided)
{
    auto mesh = MakeMesh({0.0f}, {});
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    struct Case
    {
        float fromZ;
        uint32_t flags;
        bool hits;
    };
    for (const Case& c :
         {Case{-1, 0, true}, Case{1, 0, false}, Case{-1, CMeshInstance::kRayTwoSided, true},
          Case{1, CMeshInstance::kRayTwoSided, true}})
    {
        SCOPED_TRACE(testing::Message() << c.fromZ << " " << c.flags);
        RayInfo ray = Segment({0.7f, 0.2f, c.fromZ}, {0.7f, 0.2f, -c.fromZ}, c.flags);
        int32_t face = 7;
        EXPECT_EQ(instance.IntersectsRayLocal(ray, &face), c.hits);
        EXPECT_EQ(face, c.hits ? 0 : -1);
    }
}

// Faces in order: the square at z = 2 comes first, the nearer one at z = 1
// second.
TEST(MeshInstanceRayTest, NearestOnlyWhenAsked)
{
    auto mesh = MakeMesh({2.0f, 1.0f}, {});
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    RayInfo first = Segment({0.7f, 0.2f, 0}, {0.7f, 0.2f, 4}, 0);
    ASSERT_TRUE(instance.IntersectsRay(first, false));
    EXPECT_EQ(first.m_Hit.m_Id, 0);
    EXPECT_NEAR(first.m_Hit.m_Point.z, 2.0f, 1e-5f);
    RayInfo nearest = Segment({0.7f, 0.2f, 0}, {0.7f, 0.2f, 4}, kQueryNearest);
    ASSERT_TRUE(instance.IntersectsRay(nearest, false));
    EXPECT_EQ(nearest.m_Hit.m_Id, 2);
    EXPECT_NEAR(nearest.m_Hit.m_Point.z, 1.0f, 1e-5f);
}

// A square whose left half is clear (alpha 0) in front of an opaque one: an
// alpha-tested ray passes through the hole and hits the square behind.
TEST(MeshInstanceRayTest, AlphaHolesLetTheRayThrough)
{
    CMaterial* holed =
        MakeMaterial({0x00FF0000u, 0xFF00FF00u, 0x00FF0000u, 0xFF00FF00u}, 0x200, 0x40);
    ASSERT_TRUE(holed->m_RenderFlags & CMaterial::kTextureHasAlpha);
    ASSERT_TRUE(holed->m_RenderFlags & CMaterial::kAlphaBlended);
    CMaterial* solid =
        MakeMaterial({0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu}, 0x100, 0x40);
    auto mesh = MakeMesh({1.0f, 2.0f}, {holed, solid});
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);

    struct Case
    {
        float x;
        uint32_t flags;
        float hitZ;
        uint32_t colour;
    };
    const uint32_t test = kQueryNearest | CMeshInstance::kRayAlphaTest;
    const uint32_t fill = CMeshInstance::kRayFillColor;
    for (const Case& c :
         {Case{0.2f, kQueryNearest | fill, 1.0f, 0x00FF0000u},
          Case{0.2f, test | fill, 2.0f, 0xFF0000FFu}, Case{0.8f, test | fill, 1.0f, 0xFF00FF00u},
          // Only the alpha is made opaque without a colour request.
          Case{0.8f, test, 1.0f, 0xFFFFFFFFu},
          // Transparent texels fill the colour on request.
          Case{0.8f, test | CMeshInstance::kRayColorIfTransparent, 1.0f, 0xFF00FF00u},
          // Alpha-tested faces of a blended material can be refused even
          // where they are opaque.
          Case{0.8f, test | CMeshInstance::kRayRejectBlendedAlpha, 2.0f, 0xFFFFFFFFu}})
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.flags);
        RayInfo ray = Segment({c.x, 0.2f, 0}, {c.x, 0.2f, 4}, c.flags);
        ASSERT_TRUE(instance.IntersectsRay(ray, true));
        EXPECT_NEAR(ray.m_Hit.m_Point.z, c.hitZ, 1e-5f);
        EXPECT_EQ(ray.m_Hit.m_Color.GetWord(), c.colour);
    }
}

TEST(MeshInstanceRayTest, HiddenAndChildInstances)
{
    // A root without geometry with a square hung 5 units up.
    auto root = std::unique_ptr<CShadedMesh>(MakeNode("root"));
    auto child = MakeMesh({0.0f}, {});
    root->AddChild(child.release(), AddPlainAttach(*root, 0, 0, 5));
    CMeshInstance instance;
    instance.Init(root.get(), nullptr, nullptr);
    CMeshInstance* square = instance.m_Children.at(0).m_pInstance;
    ASSERT_NE(square, nullptr);

    RayInfo ray = Segment({0.5f, 0.5f, 0}, {0.5f, 0.5f, 10}, kQueryNearest);
    EXPECT_FALSE(instance.IntersectsRay(ray, false));
    ray = Segment({0.5f, 0.5f, 0}, {0.5f, 0.5f, 10}, kQueryNearest);
    ASSERT_TRUE(instance.IntersectsRay(ray, true));
    EXPECT_EQ(ray.m_Hit.m_pObject, square);
    EXPECT_NEAR(ray.m_Hit.m_Point.z, 5.0f, 1e-5f);

    square->SetVisible(false);
    ray = Segment({0.5f, 0.5f, 0}, {0.5f, 0.5f, 10}, kQueryNearest);
    EXPECT_FALSE(instance.IntersectsRay(ray, true));
    ray = Segment({0.5f, 0.5f, 0}, {0.5f, 0.5f, 10}, kQueryNearest | CMeshInstance::kRayTestHidden);
    EXPECT_TRUE(instance.IntersectsRay(ray, true));
}

TEST(MeshInstanceRayTest, SurfaceColourOutsideTheFacesIsWhite)
{
    auto quad = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance instance;
    instance.Init(quad.get(), nullptr, nullptr);
    for (int32_t face : {-1, 2, 1000})
        EXPECT_EQ(instance.GetSurfaceColor(face, 0.1f, 0.1f, true).GetWord(), 0xFFFFFFFFu);
    // Untextured: the light colour only.
    EXPECT_EQ(instance.GetSurfaceColor(0, 0.1f, 0.7f, false).GetWord(), 0xFFFFFFFFu);
}

TEST(MeshInstanceRayTest, WorldBoundsAndSphere)
{
    auto root = std::unique_ptr<CShadedMesh>(MakeNode("root"));
    auto child = MakeMesh({0.0f}, {});
    root->AddChild(child.release(), AddPlainAttach(*root, 0, 0, 5));
    CMeshInstance instance;
    const CXForm place = At(100, 0, 0);
    instance.Init(root.get(), &place, nullptr);

    // The root alone has no geometry: an empty box at its position.
    for (bool exact : {false, true})
    {
        const CBox own =
            exact ? instance.GetExactWorldBounds(false) : instance.GetWorldBounds(false);
        EXPECT_EQ(own.min.x, 100.0f);
        EXPECT_EQ(own.max.x, 100.0f);
        EXPECT_EQ(own.max.z, 0.0f);
        const CBox all = exact ? instance.GetExactWorldBounds(true) : instance.GetWorldBounds(true);
        EXPECT_NEAR(all.min.x, 100.0f, 1e-4f);
        EXPECT_NEAR(all.max.x, 101.0f, 1e-4f);
        EXPECT_NEAR(all.max.y, 1.0f, 1e-4f);
        EXPECT_NEAR(all.min.z, 5.0f, 1e-4f);
    }

    // Hidden instances leave the box.
    instance.m_Children.at(0).m_pInstance->SetVisible(false);
    EXPECT_EQ(instance.GetWorldBounds(true).max.x, 100.0f);

    CVector3 centre;
    const float radius = instance.GetBoundingSphere(centre);
    const CRenderableSource* square = instance.m_Children.at(0).m_pInstance->m_pSourceMesh;
    EXPECT_GT(radius, 0.0f);
    // Both spheres (the root's at its position with no radius) lie inside.
    EXPECT_GE(radius + 1e-4f, square->m_BoundingRadius);
    EXPECT_NEAR(centre.x, 100.0f + square->m_Centre.x, square->m_BoundingRadius + 1e-4f);
}

// A morphing instance is bounded by the blend of its frames it shows now,
// not by its first frame.
TEST(MeshInstanceRayTest, ExactBoundsFollowTheMorph)
{
    auto mesh = std::unique_ptr<CShadedMesh>(MakeNode("morph"));
    // Frame 0: the unit square; frame 1: the same square three times as large.
    auto* g = new CMeshGeometry(mesh.get(), 4, 2, 2, 0);
    const CVector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int32_t v = 0; v < 4; ++v)
    {
        g->m_Positions[size_t(v)] = corners[v];
        g->m_Positions[size_t(4 + v)] = corners[v] * 3.0f;
    }
    g->m_FaceIndices = {0, 1, 2, 0, 2, 3};
    mesh->SetGeometryBuffer(g, true);
    mesh->UpdateBounds();
    CMeshInstance instance;
    const CXForm place = At(10, 0, 0);
    instance.Init(mesh.get(), &place, nullptr);
    ASSERT_NE(instance.m_pMorph, nullptr);

    EXPECT_NEAR(instance.GetExactWorldBounds(false).max.x, 11.0f, 1e-4f) << "frame 0";
    // Halfway to frame 1, then all of it.
    const struct
    {
        float weights[2];
        float maxX;
    } cases[] = {{{0.5f, 0.5f}, 12.0f}, {{0.0f, 1.0f}, 13.0f}};
    for (const auto& c : cases)
    {
        instance.m_pMorph->m_Frames[0] = 0;
        instance.m_pMorph->m_Frames[1] = 1;
        instance.m_pMorph->m_Weights[0] = c.weights[0];
        instance.m_pMorph->m_Weights[1] = c.weights[1];
        const CBox box = instance.GetExactWorldBounds(true);
        EXPECT_NEAR(box.min.x, 10.0f, 1e-4f);
        EXPECT_NEAR(box.max.x, c.maxX, 1e-4f) << c.weights[1];
        EXPECT_NEAR(box.max.y, c.maxX - 10.0f, 1e-4f) << c.weights[1];
    }
}

// A scaled instance is hit where its scaled faces are; a flattened one
// cannot be carried into its own space and is skipped.
TEST(MeshInstanceRayTest, ScaledAndFlattenedInstances)
{
    auto mesh = MakeMesh({0.0f}, {});
    CMeshInstance instance;
    CXForm place = At(0, 0, 1);
    place.ScaleAxes(2, 2, 2, false);
    instance.Init(mesh.get(), &place, nullptr);
    instance.UpdateLocalFlags();

    RayInfo ray = Segment({1.5f, 0.5f, 0}, {1.5f, 0.5f, 2}, kQueryNearest);
    ASSERT_TRUE(instance.IntersectsRay(ray, false));
    EXPECT_NEAR(ray.m_Hit.m_Fraction, 0.5f, 1e-5f);
    EXPECT_NEAR(ray.m_Hit.m_Point.x, 1.5f, 1e-5f);
    EXPECT_NEAR(ray.m_Hit.m_Point.z, 1.0f, 1e-5f);
    EXPECT_LT(ray.m_Hit.m_Normal.z, 0.0f);

    CXForm flat = At(0, 0, 1);
    flat.ScaleAxes(0, 0, 0, false);
    instance.SetLocalMatrix(flat);
    instance.UpdateLocalFlags();
    ray = Segment({0.0f, 0.0f, 0}, {0.0f, 0.0f, 2}, kQueryNearest | CMeshInstance::kRayTwoSided);
    EXPECT_FALSE(instance.IntersectsRay(ray, false));
}

TEST(MeshInstanceRayTest, AnimatedBoundsCoverEveryKey)
{
    auto mesh = MakeMesh({0.0f}, {});
    CMeshInstance instance;
    const CXForm place = At(100, 0, 0);
    instance.Init(mesh.get(), &place, nullptr);

    CBox still = instance.GetAnimatedLocalBounds();
    EXPECT_NEAR(still.min.x, 100.0f, 1e-4f);
    EXPECT_NEAR(still.max.x, 101.0f, 1e-4f);
    EXPECT_FALSE(instance.IsAnimationLargerThanRadius());

    // Keys carry the node 30 units along x.
    auto track = mesh_testing::MakeLinearTrack();
    instance.SetAnimTrack(track.get());
    const CBox moving = instance.GetAnimatedLocalBounds();
    EXPECT_NEAR(moving.min.x, 100.0f, 1e-4f);
    EXPECT_NEAR(moving.max.x, 131.0f, 1e-4f);
    EXPECT_NEAR(moving.max.y, 1.0f, 1e-4f);
    EXPECT_TRUE(instance.IsAnimationLargerThanRadius());
    instance.SetAnimTrack(nullptr);
}

TEST(MeshInstanceRayTest, OffsetSurfacePointLiftsAlongTheNormal)
{
    auto quad = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance instance;
    const CXForm place = At(5, 6, 7);
    instance.Init(quad.get(), &place, nullptr);
    CMeshGeometry* geometry = quad->GetGeometry();
    ASSERT_GT(geometry->GetNormalCount(), 0);
    CVector3 position, normal;
    geometry->GetPosition(2, position);
    geometry->GetNormal(0, normal);
    const CVector3 point = instance.GetOffsetSurfacePoint(2, 0);
    EXPECT_NEAR(point.x, 5 + position.x + 0.01f * normal.x, 1e-5f);
    EXPECT_NEAR(point.z, 7 + position.z + 0.01f * normal.z, 1e-5f);
}

// The quad's texture scrolls one unit along u per second of its sequence;
// u runs along world x.
TEST(MeshInstanceRayTest, ScrollingTextureVelocity)
{
    auto quad = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance instance;
    instance.Init(quad.get(), nullptr, nullptr);
    CVector3 velocity = {9, 9, 9};
    EXPECT_FALSE(instance.GetTextureScrollVelocity(0, 0.2f, 0.2f, velocity, 0.1f, 1.0f));
    EXPECT_EQ(velocity.x, 0.0f);

    quad->GetMaterial(0)->SetAnimTrack(ScrollTrack());
    // Still false without a sequence playing.
    EXPECT_FALSE(instance.GetTextureScrollVelocity(0, 0.2f, 0.2f, velocity, 0.1f, 1.0f));

    const CAnimationSequence record = ScrollSequence();
    CKeySequenceXForm* op = PlayScroll(instance, record);
    ASSERT_NE(op, nullptr);

    struct Case
    {
        float scale;
        bool moves;
        float x;
    };
    for (const Case& c : {Case{1.0f, true, -0.1f}, Case{10.0f, true, -1.0f},
                          // A step that long is taken for a glitch.
                          Case{1000.0f, false, 0.0f}})
    {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(instance.GetTextureScrollVelocity(1, 0.3f, 0.3f, velocity, 0.1f, c.scale),
                  c.moves);
        EXPECT_NEAR(velocity.x, c.x, 1e-4f);
        EXPECT_NEAR(velocity.y, 0.0f, 1e-4f);
    }
    op->SetSpeed(0.0f);
    EXPECT_FALSE(instance.GetTextureScrollVelocity(1, 0.3f, 0.3f, velocity, 0.1f, 1.0f));
}

// The texture is lit by the face's lightmap: the lightmap's sample scaled
// by the light multiplier (red, green and blue, each clamped; alpha kept),
// then each channel of the texture scaled by the light's.
TEST(MeshInstanceRayTest, LightmapLightsTheSurfaceColour)
{
    CMaterial* blue =
        MakeMaterial({0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu}, 0x100, 0x40);
    auto mesh = MakeMesh({0.0f}, {blue});
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    EXPECT_EQ(instance.GetSurfaceColor(0, 0.2f, 0.2f, true).GetWord(), 0xFF0000FFu);

    CMaterial* light =
        MakeMaterial({0x80402010u, 0x80402010u, 0x80402010u, 0x80402010u}, 0x100, 0x40);
    instance.m_LightmapMaterials.push_back(light);
    struct Case
    {
        int32_t multiplier; // SetLightMultiplier's argument
        uint32_t light, lit;
    };
    const Case cases[] = {
        {0, 0x80402010u, 0x80000010u}, // x1
        {1, 0x80804020u, 0x80000020u}, // x2, the default
        {2, 0x80FF8040u, 0x80000040u}, // x4: red clamped
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.multiplier);
        SetLightMultiplier(c.multiplier);
        EXPECT_EQ(instance.GetSurfaceColor(0, 0.2f, 0.2f, false).GetWord(), c.light);
        EXPECT_EQ(instance.GetSurfaceColor(0, 0.2f, 0.2f, true).GetWord(), c.lit);
    }
    SetDefaultLightMultiplier();
    instance.m_LightmapMaterials.clear();
    light->Release();
}

// A skinned instance is tested and bounded through its vertex fetch.
TEST(MeshInstanceRayTest, SkinnedInstanceReadsItsVertexFetch)
{
    auto strip = mesh_tool::BuildShape(mesh_tool::EShape::kSkinnedStrip);
    CMeshInstance instance;
    instance.Init(strip.get(), nullptr, nullptr);
    ASSERT_NE(instance.m_ppBones, nullptr);
    ASSERT_NE(instance.m_pVertexFetch, nullptr);

    RayInfo ray = Segment({2.5f, 0.25f, -1}, {2.5f, 0.25f, 1}, kQueryNearest);
    ASSERT_TRUE(instance.IntersectsRay(ray, true));
    EXPECT_EQ(ray.m_Hit.m_Id, 4);
    EXPECT_NEAR(ray.m_Hit.m_Point.x, 2.5f, 1e-5f);

    const CBox box = instance.GetExactWorldBounds(true);
    EXPECT_NEAR(box.min.x, 0.0f, 1e-5f);
    EXPECT_NEAR(box.max.x, 4.0f, 1e-5f);
    EXPECT_NEAR(box.max.y, 1.0f, 1e-5f);
}

// A mesh made ready for the device keeps its faces, texture coordinates and
// material numbers in the packed form only: rays, picks and the surface
// queries find an instance of it as they find one of the same mesh kept as
// mesh geometry.
TEST(MeshInstanceRayTest, APreparedMeshAnswersAsItsMeshGeometry)
{
    CVertexBufferManager manager;
    manager.CreateFormats();
    CFormatShader shader(12); // positions, normals and texture sets 0 and 2
    std::unique_ptr<CShadedMesh> meshes[2];
    for (std::unique_ptr<CShadedMesh>& mesh : meshes)
    {
        mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        // Batched into sections as an exporter leaves a mesh.
        mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    }
    meshes[1]->m_ShaderList.push_back({&shader, 1e30f, 0});
    manager.CreateVBGeometry(meshes[1].get());
    ASSERT_NE(dynamic_cast<CVBGeometry*>(meshes[1]->m_pGeometry), nullptr);
    const CXForm place = At(10, 20, 30);
    CMeshInstance instances[2];
    for (int i = 0; i < 2; ++i)
        instances[i].Init(meshes[i].get(), &place, nullptr);

    // The face materials a ray and a body's surface read.
    ASSERT_EQ(meshes[1]->m_pGeometry->GetFaceCount(), 2);
    for (int32_t face = 0; face < 2; ++face)
    {
        const int32_t page = meshes[0]->m_pGeometry->GetFaceUVPage(face, 0);
        EXPECT_NE(meshes[1]->GetFaceMaterial(face), nullptr);
        EXPECT_EQ(meshes[1]->GetFaceMaterial(face), meshes[1]->GetMaterial(page));
    }

    // The quad faces -z over (10, 20)..(11, 21) at z = 30.
    struct Case
    {
        const char* name;
        float x, y, fromZ;
        uint32_t flags;
        bool hits;
    };
    const uint32_t nearest = kQueryNearest;
    const uint32_t fill = CMeshInstance::kRayFillColor;
    for (const Case& c : {
             Case{"white texel", 0.0625f, 0.5625f, 28, nearest | fill, true},
             Case{"dark texel", 0.3125f, 0.0625f, 28, nearest | fill, true},
             Case{"first hit", 0.7f, 0.2f, 28, 0, true},
             Case{"alpha only", 0.7f, 0.9f, 28, nearest | CMeshInstance::kRayColorIfTransparent,
                  true},
             Case{"from behind", 0.5f, 0.3f, 32, nearest, false},
             Case{"from behind, two-sided", 0.5f, 0.3f, 32, nearest | CMeshInstance::kRayTwoSided,
                  true},
             Case{"beside", 2.0f, 0.5f, 28, nearest, false},
         })
    {
        SCOPED_TRACE(c.name);
        RayInfo rays[2];
        for (int i = 0; i < 2; ++i)
        {
            rays[i] =
                Segment({10 + c.x, 20 + c.y, c.fromZ}, {10 + c.x, 20 + c.y, 60 - c.fromZ}, c.flags);
            EXPECT_EQ(instances[i].IntersectsRay(rays[i], true), c.hits) << "form " << i;
        }
        if (!c.hits)
            continue;
        EXPECT_EQ(rays[1].m_Hit.m_pObject, &instances[1]);
        EXPECT_EQ(rays[1].m_Hit.m_Id, rays[0].m_Hit.m_Id);
        EXPECT_NEAR(rays[1].m_Hit.m_Point.x, rays[0].m_Hit.m_Point.x, 1e-3f);
        EXPECT_NEAR(rays[1].m_Hit.m_Point.y, rays[0].m_Hit.m_Point.y, 1e-3f);
        EXPECT_NEAR(rays[1].m_Hit.m_Point.z, 30.0f, 1e-3f);
        EXPECT_EQ(rays[1].m_Hit.m_Color.GetWord(), rays[0].m_Hit.m_Color.GetWord());
    }

    // A face corner lifted off the surface by its stored normal, named in
    // each form's own vertex and normal numbers (the packed form stores +z
    // for every normal).
    CVector3 points[2];
    for (int i = 0; i < 2; ++i)
    {
        CGeometryBuffer* geometry = meshes[i]->m_pGeometry;
        points[i] = instances[i].GetOffsetSurfacePoint(geometry->GetFaceVertex(1, 2),
                                                       geometry->GetFaceNormal(1, 2));
        EXPECT_NEAR(std::fabs(points[i].z - 30.0f), 0.01f, 1e-4f) << "form " << i;
    }
    EXPECT_NEAR(points[1].x, points[0].x, 1e-3f);
    EXPECT_NEAR(points[1].y, points[0].y, 1e-3f);

    // A texture scrolling one unit along u per second moves the surface
    // under a body alike.
    const CAnimationSequence record = ScrollSequence();
    CVector3 velocities[2];
    for (int i = 0; i < 2; ++i)
    {
        meshes[i]->GetMaterial(0)->SetAnimTrack(ScrollTrack());
        ASSERT_NE(PlayScroll(instances[i], record), nullptr);
        EXPECT_TRUE(instances[i].GetTextureScrollVelocity(1, 0.3f, 0.3f, velocities[i], 0.1f, 1.0f))
            << "form " << i;
    }
    EXPECT_NEAR(velocities[0].x, -0.1f, 1e-4f);
    EXPECT_NEAR(velocities[1].x, velocities[0].x, 1e-3f);
    EXPECT_NEAR(velocities[1].y, velocities[0].y, 1e-3f);
}
