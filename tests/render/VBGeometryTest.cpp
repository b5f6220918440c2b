// Mesh geometry packed into a vertex-buffer geometry: what it answers from
// the packed data, its face centres, its empty form, its device copy and the
// bounds of an instance of it.
#include "render/VBGeometry.h"
#include "core/math/Color.h"
#include "mesh/BonePalette.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkinWeights.h"
#include "render/PackedVertexFormats.h"
#include "render/ShaderInterface.h"
#include "render/VertexBufferManager.h"
#include "tests/render/PackedMeshFixture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using testing_support::CMaterialSource;
using testing_support::MakeQuadMesh;
using testing_support::MeshOptions;
using testing_support::MeshQuad;

// Counts every call a geometry makes of its format.
class CSpyFormat : public CPackedBuffer16
{
public:
    // Counts first and then forwards to the real format, so packing through the spy gives the same
    // bytes as packing through its base.
    uint32_t GetStride() override
    {
        ++m_Calls;
        return CPackedBuffer16::GetStride();
    }
    void WriteVertex(CVBTranslator& t, int32_t s, int32_t i, uint8_t* d) override
    {
        ++m_Calls;
        CPackedBuffer16::WriteVertex(t, s, i, d);
    }
    int m_Calls = 0;
};

// Each test packs meshes built from TwoQuads against m_Source, whose lifetime is the fixture's.
// The packed geometries are mostly locals of the test, so a test that points m_Source at one has
// to clear the pointer before that local goes.
class VBGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A range of 1 covers every coordinate in TwoQuads, the largest being 0.75. Packed in 16
        // bits, the span from -1 to 1 has steps of 2 / 65535, which is the tolerance used when
        // positions are read back.
        m_Source.SetPositionRange(1.0f);
        m_Source.SetAttributeRange(1.0f);
        m_Opaque.m_RenderFlags = CMaterial::kOpaque;
        m_Sorted.m_RenderFlags = CMaterial::kAlphaBlended | CMaterial::kBlendMode300;
        // The order is the material index: the last number of each quad in TwoQuads picks from
        // this list, 0 the blended material and 1 the opaque one. Exchanging the two would move
        // the stored face centres to the other section.
        m_Source.m_Materials = {&m_Sorted, &m_Opaque};
    }
    // Makes a format outside any manager, with the same flag value that the manager's own formats
    // report. The caller has to keep it as long as a geometry packed with it, since the geometry
    // hands the same pointer back as its source buffer.
    std::unique_ptr<CBufferInterface> Format(int32_t id)
    {
        std::unique_ptr<CBufferInterface> format = CreatePackedBuffer(id);
        format->SetFlag(1);
        return format;
    }
    // Section 0 (material 0, alpha sorted) and section 1 (material 1).
    static std::vector<MeshQuad> TwoQuads()
    {
        // Each quad is four vertices and two faces, so the pair gives 8 vertices and 4 faces, with
        // section 1 starting at vertex 4 and face 2.
        return {{-0.5f, -0.5f, 0.25f, 0.5f, 0.5f, 0}, {0.25f, -0.75f, 0.75f, 0.0f, 0.25f, 1}};
    }

    CMaterial m_Opaque;
    CMaterial m_Sorted;
    CMaterialSource m_Source;
};
} // namespace

TEST_F(VBGeometry, AnswersFromThePackedData)
{
    // Sets 0 and 2, not 1.
    MeshOptions options;
    options.secondSet = true;
    auto mesh = MakeQuadMesh(TwoQuads(), options);
    auto format = Format(12);
    m_Source.m_pGeometry = mesh.get(); // the owner's geometry while packing
    CVBGeometry g(&m_Source, *mesh, format.get());
    m_Source.m_pGeometry = &g; // as the batch manager leaves it
    EXPECT_EQ(g.GetSourceBuffer(), format.get());
    EXPECT_EQ(g.GetVertexSize(), 24);

    std::vector<int32_t> sets;
    g.ListUVSets(sets);
    EXPECT_EQ(sets, (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(g.HasUVSet(2));
    EXPECT_FALSE(g.HasUVSet(1));
    // A set the mesh lacks and a number well past its sets both count as empty rather than
    // failing. Set 0 has 8 coordinates, one for each packed vertex.
    EXPECT_EQ(g.GetUVCount(1), 0);
    EXPECT_EQ(g.GetUVCount(7), 0);
    EXPECT_EQ(g.GetUVCount(0), 8);
    // Section 1 uses page 1 in set 0. Asked about the missing set 1, or about section 5 of two,
    // the answer falls back to page 0, so page 0 alone doesn't prove that the section or the set
    // exists.
    EXPECT_EQ(g.GetSectionUVPage(1, 1), 0);
    EXPECT_EQ(g.GetSectionUVPage(1, 0), 1);
    EXPECT_EQ(g.GetSectionUVPage(5, 0), 0);
    EXPECT_EQ(g.GetUVSetTag(0), 10);
    EXPECT_EQ(g.GetUVSetTag(2), 12);
    EXPECT_EQ(g.GetUVSetTag(1), 0);
    // Face 3 is the second face of section 1, so it takes that section's page. The corner index in
    // the missing set 1 is 0.
    EXPECT_EQ(g.GetFaceUVPage(3, 0), 1);
    EXPECT_EQ(g.GetFaceUV(3, 1, 1), 0);

    EXPECT_EQ(g.GetSectionCount(), 2);
    EXPECT_EQ(g.GetFaceCount(), 4);
    EXPECT_EQ(g.GetVertexCount(), 8);
    EXPECT_EQ(g.GetNormalCount(), 8);
    EXPECT_EQ(g.GetFrameCount(), 1);
    EXPECT_EQ(g.GetSectionFirstFace(1), 2);
    EXPECT_EQ(g.GetSectionFaceCount(1), 2);
    EXPECT_EQ(g.GetSectionFirstVertex(1), 4);
    EXPECT_EQ(g.GetSectionVertexCount(1), 4);
    // Faces 2 and 1 stand on either side of the boundary between the sections, where a range off
    // by one would show.
    EXPECT_EQ(g.GetFaceSection(2), 1);
    EXPECT_EQ(g.GetFaceSection(1), 0);

    // Every face corner reads back the mesh's corner: position and both
    // texture sets, within a quantisation step.
    const float step = 2.0f / 65535.0f;
    // The comparison goes by face corner and not by vertex number: the mesh may index positions
    // and texture coordinates separately, while a packed vertex holds them together, so the
    // numbers of the two need not match.
    for (int32_t face = 0; face < 4; ++face)
    {
        uint16_t corners[3];
        g.GetFaceVertices(face, corners);
        for (int32_t c = 0; c < 3; ++c)
        {
            SCOPED_TRACE(testing::Message() << "face " << face << " corner " << c);
            // One index serves position, normal and texture coordinates alike, because each packed
            // vertex is a complete record.
            EXPECT_EQ(corners[c], g.GetFaceVertex(face, c));
            EXPECT_EQ(g.GetFaceNormal(face, c), corners[c]);
            EXPECT_EQ(g.GetFaceUV(face, c, 0), corners[c]);
            CVector3 expected;
            CVector3 packed;
            mesh->GetPosition(mesh->GetFaceVertex(face, c), expected);
            g.GetPosition(corners[c], packed);
            EXPECT_NEAR(packed.x, expected.x, step);
            EXPECT_NEAR(packed.y, expected.y, step);
            EXPECT_NEAR(packed.z, expected.z, step);
            for (int32_t set : {0, 2})
            {
                float want[2];
                float got[2];
                // Asserted rather than expected, because a failed read could leave the arrays
                // compared below without values.
                ASSERT_TRUE(mesh->GetUV(mesh->GetFaceUV(face, c, set), want, set));
                ASSERT_TRUE(g.GetUV(g.GetFaceUV(face, c, set), got, set));
                EXPECT_NEAR(got[0], want[0], step) << set;
                EXPECT_NEAR(got[1], want[1], step) << set;
            }
        }
    }
    float uv[2];
    EXPECT_FALSE(g.GetUV(8, uv, 0)) << "past the vertices";

    // What the packed form no longer keeps.
    uint32_t weights = 0;
    uint32_t slots = 0;
    g.GetSkinWeights(3, 0, weights, slots);
    EXPECT_EQ(weights, 0xFF000000u);
    EXPECT_EQ(slots, 0x01000000u);
    CVector3 normal;
    // The mesh's own normals lie nearest (0, 0, -1), so an answer of exactly +Z shows a fixed
    // default and not a normal read back from the packed bytes.
    g.GetNormal(5, normal);
    EXPECT_TRUE(normal.x == 0.0f && normal.y == 0.0f && normal.z == 1.0f);
    EXPECT_EQ(g.GetVertexColour(2), 0u);
    EXPECT_EQ(g.GetBonePalettes(), nullptr);
    EXPECT_EQ(g.GetMaxInfluences(), 0);
    EXPECT_EQ(g.GetClassName(), nullptr);
    // The geometry is a local and m_Source outlives it, so the pointer is taken back before it
    // would dangle.
    m_Source.m_pGeometry = nullptr;
}

// A section's face centre comes from one of two places, and the slightly different factors tell
// which. For a corner sum of 1.5 the stored centre is 0.49995 and the one worked out on demand
// 0.4995, a gap far wider than EXPECT_FLOAT_EQ allows, so a centre from the wrong place fails.
TEST_F(VBGeometry, AlphaSortedSectionsKeepTheirFaceCentres)
{
    // Float positions: the centres compare exactly.
    auto mesh = MakeQuadMesh(TwoQuads());
    auto format = Format(20);
    CVBGeometry g(&m_Source, *mesh, format.get());
    for (int32_t s = 0; s < 2; ++s)
    {
        for (int32_t k = 0; k < 2; ++k)
        {
            CVector3 sum = {0.0f, 0.0f, 0.0f};
            for (int32_t c = 0; c < 3; ++c)
            {
                CVector3 p;
                // The face number is local to the section, so the section's first face is added to
                // reach the mesh's face: face 1 of section 1 is mesh face 3.
                mesh->GetPosition(mesh->GetFaceVertex(g.GetSectionFirstFace(s) + k, c), p);
                sum += p;
            }
            // Section 0's material blends and sorts: its stored centre was
            // scaled by 0.3333; section 1's is worked out now, by 0.333.
            const CVector3 expected = sum * (s == 0 ? 0.3333f : 0.333f);
            CVector3 centre;
            g.GetSectionFaceCentre(s, k, centre);
            EXPECT_FLOAT_EQ(centre.x, expected.x) << s << k;
            EXPECT_FLOAT_EQ(centre.y, expected.y) << s << k;
            EXPECT_FLOAT_EQ(centre.z, expected.z) << s << k;
        }
    }
}

// GetSectionRange gathers in one call what four separate calls answer. The two ways have to agree
// for every kind of geometry, so that a caller can change from one to the other without a change
// in what it draws.
TEST_F(VBGeometry, ASectionRangeHoldsTheFourAnswersOfItsSection)
{
    auto mesh = MakeQuadMesh(TwoQuads());
    MeshOptions bare;
    bare.sections = false;
    auto bareMesh = MakeQuadMesh(TwoQuads(), bare);
    auto format = Format(12);
    CVBGeometry packed(&m_Source, *mesh, format.get());
    CVBGeometry empty(&m_Source, *bareMesh, format.get());
    // The packed form answers from its own tables, the mesh's geometry
    // through the four questions; sections outside the table included.
    ASSERT_EQ(packed.GetSectionFirstVertex(1), 4);
    for (CGeometryBuffer* g :
         {static_cast<CGeometryBuffer*>(&packed), static_cast<CGeometryBuffer*>(&empty),
          static_cast<CGeometryBuffer*>(mesh.get())})
    {
        // Runs from one below the first section to one past the last: -1 to 2 for two sections,
        // and -1 and 0 for the empty form, which has none.
        for (int32_t section = -1; section <= g->GetSectionCount(); ++section)
        {
            SCOPED_TRACE(testing::Message() << "section " << section);
            const CGeometryBuffer::SectionRange range = g->GetSectionRange(section);
            EXPECT_EQ(range.m_FirstFace, g->GetSectionFirstFace(section));
            EXPECT_EQ(range.m_FaceCount, g->GetSectionFaceCount(section));
            EXPECT_EQ(range.m_FirstVertex, g->GetSectionFirstVertex(section));
            EXPECT_EQ(range.m_VertexCount, g->GetSectionVertexCount(section));
        }
    }
}

TEST_F(VBGeometry, WithoutASectionTableItIsEmptyAndNeverUsesItsFormat)
{
    MeshOptions options;
    options.sections = false;
    auto mesh = MakeQuadMesh(TwoQuads(), options);
    CSpyFormat format;
    CVBGeometry g(&m_Source, *mesh, &format);
    // Checked straight after construction: neither the stride nor a vertex write was asked for, so
    // the constructor stopped before it sized or filled any vertex data.
    EXPECT_EQ(format.m_Calls, 0);
    EXPECT_EQ(g.GetSourceBuffer(), nullptr);
    EXPECT_TRUE(g.GetVertexData().empty());
    EXPECT_EQ(g.GetSectionCount(), 0);
    EXPECT_EQ(g.GetFaceCount(), 0);
    EXPECT_EQ(g.GetVertexCount(), 0);
    // Only the UV pages remain.
    std::vector<int32_t> sets;
    g.ListUVSets(sets);
    EXPECT_EQ(sets, std::vector<int32_t>{0});
    EXPECT_EQ(g.GetUVSetTag(0), 10);
    // Set 0 is still listed and still has its tag, yet it holds no coordinates. A listed set is
    // therefore no proof that there is data to read.
    EXPECT_EQ(g.GetUVCount(0), 0);
    CVector3 p;
    // Reads from the empty form give zeros instead of touching vertex data that isn't there; a
    // texture coordinate read reports failure instead.
    g.GetPosition(0, p);
    EXPECT_TRUE(p.x == 0.0f && p.y == 0.0f && p.z == 0.0f);
    CVector3 centre;
    g.GetSectionFaceCentre(0, 0, centre);
    EXPECT_TRUE(centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f);
    EXPECT_FALSE(g.GetUV(0, &centre.x, 0));
}

// A missing normal is decided for each vertex on its own: in the second case render vertex 0 loses
// its normal while vertex 1 keeps the mesh's direction. With the whole corner table gone, both
// pack as the zero vector.
TEST_F(VBGeometry, ACornerWithoutANormalPacksAsNoNormal)
{
    struct Case
    {
        const char* what;
        bool noNormalCorner;
        bool cornerNormals;
        bool firstHasNormal, secondHasNormal; // render vertices 0 and 1
    } cases[] = {
        {"every corner has the table's direction nearest (0, 0, -1)", false, true, true, true},
        {"corner 0 of face 0 has none", true, true, false, true},
        {"no corner normals at all", false, false, false, false},
    };
    // The zero vector, or the direction of the mesh's one normal, as bytes.
    const uint32_t none = 0x80808080u;
    // The mesh's normals come from a table of unit directions, so the expected one goes through
    // the same lookup. Packing an exact (0, 0, -1) could give other bytes than the nearest table
    // entry does.
    const CVector3& n = CMeshGeometry::GetUnitDirection(
        CMeshGeometry::FindNearestUnitDirection({0.0f, 0.0f, -1.0f}));
    const uint32_t direction = uint32_t(vertex_packing::PackNormal(n.x)) |
                               uint32_t(vertex_packing::PackNormal(n.y)) << 8 |
                               uint32_t(vertex_packing::PackNormal(n.z)) << 16 | 0x80000000u;
    // If the two words were equal, the checks below could not tell a normal from a missing one.
    ASSERT_NE(direction, none);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshOptions options;
        options.noNormalCorner = c.noNormalCorner;
        auto mesh = MakeQuadMesh(TwoQuads(), options);
        // Has to happen before the geometry is built, since the packed bytes are written by its
        // constructor.
        if (!c.cornerNormals)
            mesh->m_CornerNormals.clear();
        auto format = Format(16);
        CVBGeometry g(&m_Source, *mesh, format.get());
        const uint8_t* v0 = g.GetPackedVertex(0);
        const uint8_t* v1 = g.GetPackedVertex(1);
        ASSERT_TRUE(v0 && v1);
        // Stored with bytes 0 and 2 exchanged.
        auto word = [](const uint8_t* v) {
            // The normal takes bytes 12 to 15 of the vertex. Stored bytes 33 22 11 80
            // (hexadecimal) read back here as 0x80332211, the order in which the expected words
            // are put together.
            return uint32_t(v[14]) | uint32_t(v[13]) << 8 | uint32_t(v[12]) << 16 |
                   uint32_t(v[15]) << 24;
        };
        EXPECT_EQ(word(v0), c.firstHasNormal ? direction : none);
        EXPECT_EQ(word(v1), c.secondHasNormal ? direction : none);
    }
}

TEST_F(VBGeometry, KeepsTheBonePalettesAndCopiesItselfToTheDevice)
{
    auto mesh = MakeQuadMesh(TwoQuads());
    mesh->m_pBonePalettes = std::make_unique<CBonePalette>();
    mesh->m_pBonePalettes->m_Width = 2;
    mesh->m_pBonePalettes->m_Palettes = {{4, 7}};
    // Both sections share palette 0, the only one, which holds bones 4 and 7.
    mesh->m_pBonePalettes->m_SectionPalettes = {0, 0};
    auto skin = std::make_unique<CSkinWeights>();
    skin->m_InfluenceLimit = 3;
    mesh->SetSkinWeights(skin.release());
    auto format = Format(18);
    CVBGeometry g(&m_Source, *mesh, format.get());
    ASSERT_NE(g.GetBonePalettes(), nullptr);
    // Equal contents behind a different pointer: the packed geometry can go on using its palettes
    // after the mesh it was made from is gone.
    EXPECT_NE(g.GetBonePalettes(), mesh->GetBonePalettes()) << "a copy of its own";
    EXPECT_EQ(g.GetBonePalettes()->m_Palettes, mesh->m_pBonePalettes->m_Palettes);
    EXPECT_EQ(g.GetMaxInfluences(), 3);

    // The device copy: the packed vertices as they are, each index moved by
    // the geometry's first vertex in the shared buffer (16-bit).
    g.m_VertexBase = 65530;
    std::vector<uint8_t> vertices(g.GetVertexData().size());
    std::vector<uint16_t> indices(size_t(g.GetFaceCount()) * 3);
    // The call gets bare pointers without sizes, so the caller must provide room for all the
    // vertex data and for three 16-bit indices a face, here 12 indices or 24 bytes.
    g.CopyToDeviceBuffers(vertices.data(), reinterpret_cast<uint8_t*>(indices.data()));
    EXPECT_EQ(vertices, g.GetVertexData());
    for (int32_t face = 0; face < g.GetFaceCount(); ++face)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(indices[size_t(face * 3 + c)], uint16_t(g.GetFaceVertex(face, c) + 65530));
}

TEST_F(VBGeometry, ByteColourSetsReachTheColourWord)
{
    // A colour set of one byte word per element (narrower than two floats).
    MeshOptions options;
    options.colours = true;
    options.colour = 0xFF80C040u;
    auto mesh = MakeQuadMesh(TwoQuads(), options);
    auto format = Format(20);
    m_Source.m_pGeometry = mesh.get();
    CVBGeometry g(&m_Source, *mesh, format.get());
    m_Source.m_pGeometry = &g;
    const uint8_t* v = g.GetPackedVertex(3);
    ASSERT_NE(v, nullptr);
    uint32_t word;
    // In this format the colour word stands at byte 20 of the vertex. It is expected with its
    // colour channels halved, not as it was given to the mesh.
    std::memcpy(&word, v + 20, 4);
    EXPECT_EQ(word, ColorHalveRGB(0xFF80C040u));
    float colour[2];
    // The colour comes back through the texture coordinate call as raw bits in the first float.
    // They are copied out and compared as an integer, since as a float the value means nothing.
    ASSERT_TRUE(g.GetUV(3, colour, 1));
    std::memcpy(&word, colour, 4);
    EXPECT_EQ(word, ColorHalveRGB(0xFF80C040u));
    m_Source.m_pGeometry = nullptr;
}

namespace
{
// Stands for a shader through its declaration index alone, which the manager takes as the number
// of the vertex format to pack into; -1 names no format.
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

TEST_F(VBGeometry, TheBatchManagerPacksOnlyMeshGeometryWithAShader)
{
    CVertexBufferManager manager;
    // The formats must exist before anything is packed, since the shader's index is looked up
    // among them. No device is set, as packing works in ordinary memory.
    manager.CreateFormats();
    CFormatShader shader(16);

    // A mesh geometry with a shader becomes packed in the shader's format.
    m_Source.m_pGeometry = MakeQuadMesh(TwoQuads()).release();
    m_Source.m_ShaderList.push_back({&shader, 1e30f, 0});
    manager.CreateVBGeometry(&m_Source);
    auto* packed = dynamic_cast<CVBGeometry*>(m_Source.m_pGeometry);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->GetSourceBuffer(), manager.GetFormat(16));
    EXPECT_EQ(packed->GetOwner(), &m_Source);
    // Packed geometry stays as it is.
    manager.CreateVBGeometry(&m_Source);
    EXPECT_EQ(m_Source.m_pGeometry, packed);

    // Without a shader, or with one of no format, the mesh geometry stays.
    CMaterialSource bare;
    auto* mesh = MakeQuadMesh(TwoQuads()).release();
    bare.m_pGeometry = mesh;
    manager.CreateVBGeometry(&bare);
    EXPECT_EQ(bare.m_pGeometry, mesh);
    // A shader alone is not enough: its format number has to lead to a format as well.
    CFormatShader none(-1);
    bare.m_ShaderList.push_back({&none, 1e30f, 0});
    manager.CreateVBGeometry(&bare);
    EXPECT_EQ(bare.m_pGeometry, mesh);
}

// A mesh made ready for the device keeps its vertices in the packed form
// only: an instance of it is still bounded by them, exactly and by its
// node's box (a tree drawn from device buffers casts a shadow of its size).
TEST_F(VBGeometry, AnInstanceOfAPackedMeshIsBoundedByItsVertices)
{
    CVertexBufferManager manager;
    manager.CreateFormats();
    CFormatShader shader(16);
    mesh_tool::ColouredBoxDesc desc;
    desc.halfSize = 2.0f;
    std::unique_ptr<CShadedMesh> box = mesh_tool::BuildColouredBox(desc);
    // Batched into sections as an exporter leaves a mesh: the packing takes
    // the sections' faces.
    box->ProcessGeometryTree(false, -1.0f, 20, -1);
    box->m_ShaderList.push_back({&shader, 1e30f, 0});
    manager.CreateVBGeometry(box.get());
    // Without this check the bounds below could come from the plain mesh geometry and pass without
    // testing the packed form.
    ASSERT_NE(dynamic_cast<CVBGeometry*>(box->m_pGeometry), nullptr);

    CXForm place;
    place.SetIdentity();
    place.position = {10.0f, 20.0f, 2.0f};
    CMeshInstance instance;
    // Made after the packing, so the instance only ever sees the packed vertices.
    instance.Init(box.get(), &place, nullptr);
    for (const bool exact : {false, true})
    {
        SCOPED_TRACE(exact ? "exact" : "node box");
        const CBox bounds =
            exact ? instance.GetExactWorldBounds(true) : instance.GetWorldBounds(true);
        // The box reaches 2 to each side of its place (10, 20, 2), which gives 8 to 12, 18 to 22
        // and 0 to 4. Both kinds of bounds have to give these same numbers.
        EXPECT_NEAR(bounds.min.x, 8.0f, 0.01f);
        EXPECT_NEAR(bounds.max.x, 12.0f, 0.01f);
        EXPECT_NEAR(bounds.min.y, 18.0f, 0.01f);
        EXPECT_NEAR(bounds.max.y, 22.0f, 0.01f);
        EXPECT_NEAR(bounds.min.z, 0.0f, 0.01f);
        EXPECT_NEAR(bounds.max.z, 4.0f, 0.01f);
    }
}
