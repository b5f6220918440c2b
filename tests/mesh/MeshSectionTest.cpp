#include "mesh/MeshSection.h"

#include "core/math/SpacialHeirarchy.h"
#include "core/math/XForm.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "render/RenderContext.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// A hierarchy that keeps what it is given, in order, and owns it (standing
// in for the level, which deletes what its hierarchy holds).
class CKeepingHierarchy : public CSpacialHeirarchy
{
public:
    void Insert(CBoundedObject* object, bool dynamic) override
    {
        m_Objects.emplace_back(object);
        m_Dynamic.push_back(dynamic);
    }
    bool IntersectRay(GenericIntersection&, CBoundedObject**, uint32_t, int32_t) override
    {
        return false;
    }
    CBoundedBase* GetRootNode() override { return nullptr; }
    void Move(CBoundedObject*, const CBox&) override {}
    void OptimizeStaticObjects() override {}
    void Remove(CBoundedObject*) override {}
    void CollectAll(ObjectList*, uint32_t, bool) override {}
    void QueryBox(const CBox&, ObjectList*, uint32_t) override {}
    void QueryVisible(CVisQueryNode*, ObjectList*, uint32_t) override {}
    void ReregisterFlags(CBoundedObject*, uint32_t, uint32_t) override {}

    // Not owned: the instance deletes its sections.
    std::vector<CBoundedObject*> m_Objects;
    std::vector<bool> m_Dynamic;
};

// A shape of the mesh tool with its section table, instanced at `place`.
struct PlacedShape
{
    PlacedShape(mesh_tool::EShape shape, const CVector3& place) : Mesh(mesh_tool::BuildShape(shape))
    {
        Mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
        Instance.Init(Mesh.get(), nullptr, nullptr);
        CXForm xform;
        xform.SetIdentity();
        xform.position = place;
        Instance.SetLocalMatrix(xform);
    }
    CMeshInstance* Child(const char* name)
    {
        for (const CMeshInstance::ChildEntry& child : Instance.m_Children)
            if (child.m_pInstance && std::string(child.m_pInstance->GetName()) == name)
                return child.m_pInstance;
        return nullptr;
    }

    std::unique_ptr<CShadedMesh> Mesh;
    CMeshInstance Instance;
};

bool Inside(const CBox& inner, const CBox& outer)
{
    constexpr float e = 1e-4f;
    return inner.min.x >= outer.min.x - e && inner.min.y >= outer.min.y - e &&
           inner.min.z >= outer.min.z - e && inner.max.x <= outer.max.x + e &&
           inner.max.y <= outer.max.y + e && inner.max.z <= outer.max.z + e;
}
} // namespace

// Every section of the instance and of its children gets an object, bound
// to the instance and its section, in the world where the instance stands,
// listed on the instance and handed to the hierarchy; level-of-detail
// children get none.
TEST(MeshSectionTest, EverySectionOfTheTreeJoinsTheHierarchy)
{
    PlacedShape cube(mesh_tool::EShape::kTwoMaterialCube, {10.0f, 0.0f, 0.0f});
    CMeshInstance* lid = cube.Child("cube_lid");
    CMeshInstance* tag = cube.Child("cube_tag");
    ASSERT_NE(lid, nullptr);
    ASSERT_NE(tag, nullptr);
    // The tag counts as a level of detail from here on.
    tag->m_pSourceMesh->m_nFlags |= CShadedMesh::kNodeLODChild;

    const int32_t sections = cube.Mesh->m_pGeometry->GetSectionCount();
    const int32_t lidSections = lid->m_pSourceMesh->m_pGeometry->GetSectionCount();
    ASSERT_GE(sections, 2) << "one per material at least";
    ASSERT_GE(lidSections, 1);

    CKeepingHierarchy hierarchy;
    CMeshSection::CreateMeshSections(&cube.Instance, 7, &hierarchy);
    tag->m_pSourceMesh->m_nFlags &= ~CShadedMesh::kNodeLODChild;
    ASSERT_EQ(cube.Instance.m_Sections.size(), size_t(sections));
    ASSERT_EQ(lid->m_Sections.size(), size_t(lidSections));
    EXPECT_TRUE(tag->m_Sections.empty());
    ASSERT_EQ(hierarchy.m_Objects.size(), size_t(sections + lidSections));

    // The cube of side 2 around the origin, ten units along x.
    const CBox cubeBox = {{9.0f, -1.0f, -1.0f}, {11.0f, 1.0f, 1.0f}};
    CBox all = {};
    for (int32_t s = 0; s < sections; ++s)
    {
        SCOPED_TRACE(s);
        CMeshSection* section = cube.Instance.m_Sections[size_t(s)];
        EXPECT_EQ(hierarchy.m_Objects[size_t(s)], section) << "in the tree's order";
        EXPECT_FALSE(hierarchy.m_Dynamic[size_t(s)]) << "sections are static";
        EXPECT_EQ(section->m_pInstance, &cube.Instance);
        EXPECT_EQ(section->m_Section, s);
        EXPECT_EQ(section->m_VisitStamp, 0xFFFFFFFFu);
        EXPECT_EQ(section->GetFlags() & 0x1202u, 0x1202u);
        EXPECT_NE(section->GetFlags() & kBoundedOwnedElsewhere, 0u)
            << "the instance owns its sections; no hierarchy or container deletes them";
        // Wood and glass are lit materials that draw.
        EXPECT_NE(section->GetFlags() & 0x100u, 0u);
        EXPECT_TRUE(Inside(section->GetBounds(), cubeBox));
        if (s == 0)
            all = section->GetBounds();
        else
            all.AddPoint(section->GetBounds().min).AddPoint(section->GetBounds().max);
    }
    EXPECT_TRUE(Inside(cubeBox, all)) << "together the sections cover the cube";
    EXPECT_EQ(lid->m_Sections[0]->m_pInstance, lid);
    // Nothing has visited them: the instance draws none of its batches.
    EXPECT_FALSE(cube.Instance.IsBatchVisible(0, 1000));
}

// A section's box is its node's precomputed box carried into the world when
// the node keeps one, else the box of its faces' corners there; a section
// without faces has an all-zero box.
TEST(MeshSectionTest, BoundsComeFromTheSectionBoxOrTheFaces)
{
    PlacedShape quad(mesh_tool::EShape::kTexturedQuad, {0.0f, 5.0f, 0.0f});
    quad.Instance.UpdateWorldMatrix();
    CShadedMesh& node = *quad.Mesh;

    node.m_SectionBoxes.clear();
    CMeshSection fromFaces;
    fromFaces.Init(&quad.Instance, 0);
    // The quad spans 0..1 in x and y at z = 0.
    const CBox& faces = fromFaces.GetBounds();
    EXPECT_NEAR(faces.min.x, 0.0f, 1e-5f);
    EXPECT_NEAR(faces.min.y, 5.0f, 1e-5f);
    EXPECT_NEAR(faces.max.x, 1.0f, 1e-5f);
    EXPECT_NEAR(faces.max.y, 6.0f, 1e-5f);
    EXPECT_NEAR(faces.max.z, 0.0f, 1e-5f);

    node.m_SectionBoxes = {{{-2.0f, -2.0f, -2.0f}, {2.0f, 2.0f, 2.0f}}};
    CMeshSection fromBox;
    fromBox.Init(&quad.Instance, 0);
    EXPECT_NEAR(fromBox.GetBounds().min.y, 3.0f, 1e-5f);
    EXPECT_NEAR(fromBox.GetBounds().max.y, 7.0f, 1e-5f);
    EXPECT_NEAR(fromBox.GetBounds().max.x, 2.0f, 1e-5f);

    node.m_SectionBoxes.clear();
    CMeshSection beyond;
    beyond.Init(&quad.Instance, 5);
    EXPECT_EQ(beyond.GetBounds().min.x, 0.0f);
    EXPECT_EQ(beyond.GetBounds().max.y, 0.0f);
}

// The section's material sets its flags: drawn (0x200) unless its texture
// is wholly transparent or it draws nothing; 0x100 without a material or
// with a lit, drawn one; the alpha-test bit from the render flags.
TEST(MeshSectionTest, TheMaterialSetsTheFlags)
{
    PlacedShape quad(mesh_tool::EShape::kTexturedQuad, {});
    CMaterial* own = quad.Mesh->GetMaterial(0);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->GetTextureBitmap(), nullptr);
    struct Case
    {
        const char* name;
        uint32_t materialFlags;
        uint32_t renderFlags;
        bool transparentTexture;
        bool noMaterial;
        uint32_t flags; // of 0x300
        uint8_t alphaTest;
    };
    const Case cases[] = {
        {"lit", 0, 0, false, false, 0x300, 0},
        {"unlit", 0x200, 0, false, false, 0x200, 0},
        {"draws nothing", 0x800000, 0, false, false, 0x000, 0},
        {"wholly transparent texture", 0, 0, true, false, 0x100, 0},
        {"alpha-tested", 0, 0x400000, false, false, 0x300, 1},
        {"no material", 0, 0, false, true, 0x300, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMaterial material;
        material.m_MaterialFlags = c.materialFlags;
        material.m_RenderFlags = c.renderFlags;
        if (c.transparentTexture)
            own->GetTextureBitmap()->SetFlags(CTextureBitmap::kAllAlphaZero);
        quad.Instance.SetMaterialOverride(0,
                                          c.noMaterial           ? nullptr
                                          : c.transparentTexture ? own
                                                                 : &material,
                                          false);
        CMeshSection section;
        section.Init(&quad.Instance, 0);
        EXPECT_EQ(section.GetFlags() & 0x300u, c.flags);
        EXPECT_EQ(section.m_bAlphaTest, c.alphaTest);
        own->GetTextureBitmap()->ClearFlags(CTextureBitmap::kAllAlphaZero);
    }
    quad.Instance.SetMaterialOverride(0, own, false);
}

// A visit stamps the section with the context's frame, so that the instance
// draws it in that frame only, passes the stamp to its links and, with
// partial rendering, lists the section's faces for drawing.
TEST(MeshSectionTest, AVisitStampsTheSectionItsLinksAndItsFaces)
{
    PlacedShape quad(mesh_tool::EShape::kTexturedQuad, {});
    CKeepingHierarchy hierarchy;
    CMeshSection::CreateMeshSections(&quad.Instance, 0, &hierarchy);
    ASSERT_EQ(quad.Instance.m_Sections.size(), 1u);
    CMeshSection& section = *quad.Instance.m_Sections[0];
    CStampLink first, second;
    section.AttachStampLink(first);
    section.AttachStampLink(second);
    CRenderContext context;
    context.m_PassCounter = 1234;

    EXPECT_EQ(section.StampVisit(context), 1234u);
    EXPECT_EQ(section.m_VisitStamp, 1234u);
    EXPECT_EQ(first.m_Value, 1234);
    EXPECT_EQ(second.m_Value, 1234);
    EXPECT_TRUE(quad.Instance.IsBatchVisible(0, 1234));
    EXPECT_FALSE(quad.Instance.IsBatchVisible(0, 1235));

    // Found visible by the render: a visit.
    context.m_PassCounter = 1235;
    section.Render(context);
    EXPECT_EQ(first.m_Value, 1235);
    EXPECT_TRUE(quad.Instance.IsBatchVisible(0, 1235));

    // With partial rendering the visit lists the section's faces.
    CGeometryBuffer& geometry = *quad.Mesh->m_pGeometry;
    ASSERT_NE(quad.Mesh->GetGeometry(), nullptr);
    quad.Mesh->GetGeometry()->RebuildTextureRectGroup();
    quad.Instance.EnablePartialRender(true);
    ASSERT_NE(quad.Instance.m_pVertexState, nullptr);
    ASSERT_FALSE(quad.Instance.m_pVertexState->m_ActiveFaceCounts.empty());
    section.StampVisit(context);
    const std::vector<int32_t>& counts = quad.Instance.m_pVertexState->m_ActiveFaceCounts;
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), geometry.GetSectionFaceCount(0));
    quad.Instance.EnablePartialRender(false);
    first.Detach();
    second.Detach();
}
