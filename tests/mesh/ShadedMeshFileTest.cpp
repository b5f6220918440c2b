/*
 * Writes mesh trees out as bytes or files, reads them back, and compares the trees, the bytes or
 * the refusals that result. Many tests start from the bytes RecordBytes gives for a node built in
 * memory, change or shorten them, and hand them to ReadRecord; others go through LoadFromFile and
 * SaveToFile in a temporary directory. Trees are compared as one line of text made by Describe,
 * while the offsets in SmallRecord let a test overwrite one count or type inside a record. Two
 * settings outlive a single mesh, the material-loading switch and the sound-trigger reader, so the
 * tests that touch them also check that they are back in place.
 */
#include "core/FileIOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshBSPData.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonData.h"
#include "mesh/UVSet.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/LegacyMeshWriter.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using mesh_testing::ReadFrom;
using mesh_testing::WrittenBytes;
using mesh_tool::EShape;

// An empty result means that Serialize refused the tree. The tests of trees that must not be
// written rely on this, and the others assert that the bytes are not empty before they use them.
std::vector<uint8_t> RecordBytes(CShadedMesh& mesh)
{
    return WrittenBytes([&](CIOStream& s) { return mesh.Serialize(s, true); });
}

// Answers only whether the record was read. Bytes left over after the record are not looked at, so
// a test that cares where reading stopped uses a stream of its own and asks Tell.
bool ReadRecord(const std::vector<uint8_t>& bytes, CShadedMesh& mesh)
{
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    return mesh.Serialize(stream, false);
}

// A file that cannot be opened gives an empty vector and no failure, so two missing files would
// compare equal. The callers first assert that the write succeeded.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held before. Binary mode keeps bytes of value 10 from being changed
// on platforms that translate line ends.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the four bytes because record offsets need not be multiples of four, as with
// SmallRecord::kAttachCount at 49. The caller must make sure that at + 4 lies within the bytes;
// nothing is checked here.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Overwrites four bytes in place, so the record keeps its length and all later offsets stay valid.
// The same bound applies as for Int32At.
void SetInt32At(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Gives the offset of the first match without its closing zero, or bytes.size() when the text is
// absent. A caller that compares two offsets must therefore also check that the larger one is
// below the size.
size_t Find(const std::vector<uint8_t>& bytes, const char* text)
{
    const auto at = std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text));
    return size_t(at - bytes.begin());
}

// The shape of a tree as text: name, face count, attach points, children.
std::string Describe(CShadedMesh& node)
{
    // Works depth first, with each child followed by "@" and the index of its attach point. A root
    // without geometry, with four points and one bare child at point 3, gives "root(-1 faces, 4
    // points)[child(-1 faces, 0 points)[]@3]".
    std::string out = node.GetName();
    CMeshGeometry* geometry = node.GetGeometry();
    out += "(" + std::to_string(geometry ? geometry->GetFaceCount() : -1) + " faces, " +
           std::to_string(node.GetAttachPointCount()) + " points";
    // Joints and collision data appear only when the node holds them at this moment. The fields
    // are read directly, so the text tells a node that came with collision data from one that did
    // not.
    if (node.m_pSkeleton != nullptr)
        out += ", " + std::to_string(node.m_pSkeleton->GetJointCount()) + " joints";
    if (node.m_pBSPData != nullptr)
        out += ", collision";
    out += ")[";
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
        out += Describe(*node.GetChild(i)) + "@" + std::to_string(node.GetChildAttachIndex(i));
    return out + "]";
}

// A node without geometry named "root" with one string attach point "a"
// and one empty child hanging there; the offsets of its version-106 record.
struct SmallRecord
{
    // Before this count stand the version at 0 and the section limit at 4; the flags follow at 12
    // and the name at 16. These offsets hold only for this exact tree and record version. A longer
    // attach text or a new field moves everything behind it, so they must be worked out again when
    // the layout changes.
    static constexpr size_t kBoxCount = 8;
    static constexpr size_t kAttachCount = 49;
    static constexpr size_t kAttachType = 101;
    static constexpr size_t kAttachSize = 105;
    static constexpr size_t kChildCount = 115;
    static constexpr size_t kChildIndex = 119;
    static constexpr size_t kCollision = 123;
    static constexpr size_t kMaterialCount = 127;
    static constexpr size_t kCoverageCount = 131;
    // The root's own fields end here and the child's record begins, so the four bytes at this
    // offset are the child's version number.
    static constexpr size_t kRootEnd = 231;

    static std::vector<uint8_t> Bytes()
    {
        CShadedMesh root;
        root.SetName("root");
        auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
        point->m_Text = "a";
        // The joint binding 5 is stored with the point, and BrokenRecordsAreRefused checks that it
        // comes back from the unchanged record.
        root.AddAttachPoint(point, false, 5);
        auto* child = new CShadedMesh;
        child->SetName("child");
        // The child hangs at index 0, the only attach point there is. Patching the stored index to
        // 1 or -1 therefore names a point that does not exist.
        root.AddChild(child, 0);
        return RecordBytes(root);
    }
};

TEST(ShadedMeshFileTest, ToolMeshesLoadIntoTheirTreeAndSaveBackIdentical)
{
    testing_support::TempDir dir;
    const struct
    {
        EShape shape;
        // The expected Describe text. In the cube's text, "@0" and "@1" show that the two children
        // hang at different attach points.
        const char* tree;
        int32_t materials;
    } cases[] = {
        {EShape::kTexturedQuad, "quad(2 faces, 0 points, collision)[]", 1},
        {EShape::kTwoMaterialCube,
         "cube(12 faces, 2 points, collision)[cube_lid(2 faces, 0 points, collision)[]@0"
         "cube_tag(2 faces, 0 points, collision)[]@1]",
         2},
        // A skinned node gets no collision data.
        {EShape::kSkinnedStrip, "strip(8 faces, 0 points, 3 joints)[]", 1},
    };
    for (const auto& c : cases)
    {
        const std::string name = mesh_tool::GetShapeName(c.shape);
        SCOPED_TRACE(name);
        const auto path = dir.Path() / (name + ".mesh");
        ASSERT_TRUE(mesh_tool::WriteShape(c.shape, path.c_str()));

        CShadedMesh loaded;
        ASSERT_TRUE(loaded.LoadFromFile(path.c_str(), true));
        EXPECT_EQ(Describe(loaded), c.tree);
        ASSERT_EQ(loaded.GetMaterialCount(), c.materials);
        for (int32_t i = 0; i < c.materials; ++i)
        {
            ASSERT_NE(loaded.GetMaterial(i), nullptr) << i;
            // rfind with start position 0 can match only at the beginning, so this asks whether
            // the material's name starts with the shape's name and an underscore.
            EXPECT_EQ(std::string(loaded.GetMaterial(i)->GetName()).rfind(name + "_", 0), 0u);
        }
        EXPECT_STREQ(loaded.GetSourceFileName(), path.c_str());

        const auto copy = dir.Path() / (name + "_copy.mesh");
        ASSERT_TRUE(loaded.SaveToFile(copy.c_str(), false));
        // Equal bytes show that loading lost nothing the file stores, including fields that
        // Describe leaves out.
        EXPECT_EQ(FileBytes(copy), FileBytes(path));
    }
}

// Every corner of the tool's meshes has a normal pointing the way its face
// does (the meshes are flat-faced, with hard edges), and the directions
// survive the file.
TEST(ShadedMeshFileTest, ToolMeshCornersCarryTheirFacesNormals)
{
    testing_support::TempDir dir;
    for (EShape shape : mesh_tool::kAllShapes)
    {
        const std::string name = mesh_tool::GetShapeName(shape);
        SCOPED_TRACE(name);
        const std::unique_ptr<CShadedMesh> built = mesh_tool::BuildShape(shape);
        const auto path = dir.Path() / (name + ".mesh");
        ASSERT_TRUE(mesh_tool::WriteShape(shape, path.c_str()));
        CShadedMesh loaded;
        ASSERT_TRUE(loaded.LoadFromFile(path.c_str(), true));

        // Pairs each built node with the node read from the file. The list grows while it is
        // walked: a pair's children are appended once the pair is checked, so the whole tree is
        // covered level by level.
        std::vector<std::pair<CShadedMesh*, CShadedMesh*>> nodes = {{built.get(), &loaded}};
        // The loop must go by index, because emplace_back may move the vector's storage and would
        // leave iterators or a range-based loop pointing at freed memory.
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            CMeshGeometry* geometry = nodes[i].first->GetGeometry();
            CMeshGeometry* read = nodes[i].second->GetGeometry();
            ASSERT_NE(geometry, nullptr);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->m_NormalDirections, geometry->m_NormalDirections);
            for (int32_t face = 0; face < geometry->GetFaceCount(); ++face)
                for (int32_t corner = 0; corner < 3; ++corner)
                {
                    CVector3 normal;
                    // m_CornerNormals has three entries per face, each an index that GetNormal
                    // turns into a direction. Corner 1 of face 2 is entry 2 * 3 + 1 = 7.
                    geometry->GetNormal(geometry->m_CornerNormals[size_t(face * 3 + corner)],
                                        normal);
                    // For vectors of length one, a product above 0.99 means an angle of less than
                    // about 8 degrees. That leaves room for rounding but not for a normal averaged
                    // across a hard edge of a cube.
                    EXPECT_GT(Vec3Dot(normal, geometry->m_FaceNormals[size_t(face)]), 0.99f)
                        << "face " << face << " corner " << corner;
                }
            ASSERT_EQ(nodes[i].first->GetChildCount(), nodes[i].second->GetChildCount());
            for (int32_t c = 0; c < nodes[i].first->GetChildCount(); ++c)
                nodes.emplace_back(nodes[i].first->GetChild(c), nodes[i].second->GetChild(c));
        }
    }
}

TEST(ShadedMeshFileTest, MaterialFlagsComeFromTheLoadedMaterials)
{
    testing_support::TempDir dir;
    const auto path = dir.Path() / "cube.mesh";
    ASSERT_TRUE(mesh_tool::WriteShape(EShape::kTwoMaterialCube, path.c_str()));
    CShadedMesh withMaterials, without;
    ASSERT_TRUE(withMaterials.LoadFromFile(path.c_str(), true));
    ASSERT_TRUE(without.LoadFromFile(path.c_str(), false));
    // The tag lies on the half-transparent material only.
    EXPECT_NE(withMaterials.GetChild(1)->m_nFlags & CShadedMesh::kNodeAllBlend200, 0u);
    EXPECT_EQ(withMaterials.m_nFlags & CShadedMesh::kNodeAllBlend200, 0u);
    // The material slots exist either way; without loading they stay empty. The blend flag is
    // worked out from the materials, so the tag's flag is then missing as well.
    EXPECT_EQ(without.GetMaterial(0), nullptr);
    EXPECT_EQ(without.GetChild(1)->m_nFlags & CShadedMesh::kNodeAllBlend200, 0u);
    // The switch is on again for the next load.
    EXPECT_TRUE(CShadedMesh::GetMaterialLoading());
}

TEST(ShadedMeshFileTest, ChildrenAreStoredLastFirstAndReadBackInOrder)
{
    auto cube = mesh_tool::BuildShape(EShape::kTwoMaterialCube);
    const auto bytes = RecordBytes(*cube);
    ASSERT_FALSE(bytes.empty());
    // The tag is the cube's second child but stands first in the bytes. The next check, that
    // "cube_lid" is found at all, also proves that "cube_tag" was found, since its offset is
    // smaller still.
    EXPECT_LT(Find(bytes, "cube_tag"), Find(bytes, "cube_lid"));
    EXPECT_LT(Find(bytes, "cube_lid"), bytes.size());

    CShadedMesh read;
    ASSERT_TRUE(ReadRecord(bytes, read));
    ASSERT_EQ(read.GetChildCount(), 2);
    EXPECT_STREQ(read.GetChild(0)->GetName(), "cube_lid");
    EXPECT_STREQ(read.GetChild(1)->GetName(), "cube_tag");
    EXPECT_EQ(read.GetChild(1)->GetParent(), &read);
    EXPECT_EQ(read.GetChild(1)->GetRoot(), &read);
}

TEST(ShadedMeshFileTest, RecordHeadsOfVersions104And106)
{
    auto quad = mesh_tool::BuildShape(EShape::kTexturedQuad);
    quad->m_fSectionLimit = 40.0f;
    const auto current = RecordBytes(*quad);
    ASSERT_GE(current.size(), 48u);
    EXPECT_EQ(Int32At(current, 0), 106);
    float limit;
    std::memcpy(&limit, current.data() + 4, 4);
    EXPECT_EQ(limit, 40.0f);
    EXPECT_EQ(Int32At(current, 8), 0); // no section boxes
    EXPECT_EQ(uint32_t(Int32At(current, 12)), quad->m_nFlags);
    // Five bytes are compared, so the zero that ends the name is checked too.
    EXPECT_EQ(std::memcmp(current.data() + 16, "quad", 5), 0);

    quad->m_nVersion = 104;
    const auto older = RecordBytes(*quad);
    EXPECT_EQ(Int32At(older, 0), 104);
    EXPECT_EQ(uint32_t(Int32At(older, 4)), quad->m_nFlags);
    EXPECT_EQ(std::memcmp(older.data() + 8, "quad", 5), 0);
    // The eight bytes are the section limit and the count of section boxes, four each, which
    // version 104 does not store. That is why its flags stand at 4 instead of 12 and its name at 8
    // instead of 16.
    EXPECT_EQ(older.size() + 8, current.size());

    CShadedMesh read;
    ASSERT_TRUE(ReadRecord(older, read));
    EXPECT_EQ(Describe(read), "quad(2 faces, 0 points)[]");
    // Reading keeps the node's own version; it writes the current record.
    EXPECT_EQ(read.m_nVersion, 106u);
    // The limit of 40 was lost on writing version 104, so the node that reads the record has the
    // value for no limit.
    EXPECT_EQ(read.m_fSectionLimit, CShadedMesh::kNoSectionLimit);
}

TEST(ShadedMeshFileTest, NewerVersionFailsAfterItsFourBytes)
{
    auto bytes = SmallRecord::Bytes();
    SetInt32At(bytes, 0, 107);
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    CShadedMesh mesh;
    EXPECT_FALSE(mesh.Serialize(stream, false));
    // The version is judged before anything else is read. The bytes behind it may follow a layout
    // this code does not know, so none of them are consumed.
    EXPECT_EQ(stream.Tell(), 4);

    // An older version than the current layouts cannot be written.
    CShadedMesh old;
    old.m_nVersion = 103;
    EXPECT_TRUE(RecordBytes(old).empty());
}

TEST(ShadedMeshFileTest, LegacyRecordsRead)
{
    // The three versions differ in what they store: UV set 2 is there from version 54 on, and
    // stored bounds, warp parameters and colours from version 55 on. The checks inside the loop
    // branch on the same steps.
    for (int32_t version : {53, 54, 55})
    {
        SCOPED_TRACE(version);
        CShadedMesh mesh;
        ASSERT_TRUE(ReadRecord(mesh_testing::LegacyRecordBytes(version), mesh));
        EXPECT_STREQ(mesh.GetName(), "legacy");
        CMeshGeometry* g = mesh.GetGeometry();
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->GetFaceCount(), 2);
        ASSERT_EQ(g->GetVertexCount(), 4);
        EXPECT_EQ(g->m_FaceIndices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        CVector3 p;
        g->GetPosition(2, p);
        EXPECT_EQ(p.x, 1.0f);
        EXPECT_EQ(p.y, 1.0f);
        // Material indices keep their low 16 bits.
        EXPECT_EQ(g->GetFaceUVPage(0, 0), 0);
        EXPECT_EQ(g->GetFaceUVPage(1, 0), 0);
        // A NaN coordinate reads as 0; an out-of-range index as element 0.
        float uv[2];
        ASSERT_TRUE(g->GetUV(g->GetFaceUV(0, 1, 0), uv, 0));
        EXPECT_EQ(uv[0], 0.0f);
        EXPECT_EQ(uv[1], 0.5f);
        EXPECT_EQ(g->GetFaceUV(1, 2, 0), 0);
        // Type-0 payloads of 64 and 4 bytes are a node reference and a
        // level-of-detail size.
        ASSERT_EQ(mesh.GetAttachPointCount(), 2);
        auto* door = dynamic_cast<CNodeRefAttachPoint*>(mesh.GetAttachPoint(0));
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->m_AttachType, AttachTypes::kNodeRef);
        EXPECT_STREQ(door->m_Name, "door");
        EXPECT_EQ(door->m_NameKey, 1234);
        auto* lod = dynamic_cast<CLODPixelAttach*>(mesh.GetAttachPoint(1));
        ASSERT_NE(lod, nullptr);
        EXPECT_EQ(lod->m_SwitchSize, 12.5f);
        EXPECT_EQ(mesh.GetAttachPointMatrix(1).position.x, 2.0f);
        EXPECT_EQ(mesh.GetJointBinding(0), 3);
        EXPECT_EQ(mesh.GetJointBinding(1), -1);
        ASSERT_EQ(mesh.GetChildCount(), 1);
        EXPECT_STREQ(mesh.GetChild(0)->GetName(), "leaf");
        EXPECT_EQ(mesh.GetChildAttachIndex(0), 1u);
        EXPECT_EQ(mesh.GetMaterialCount(), 1);
        EXPECT_EQ(g->m_VertexNormals, (std::vector<uint16_t>{7, 7, 7, 7}));
        // The legacy-only bits are gone once the record is read.
        EXPECT_EQ(mesh.m_nFlags & 0x101000u, 0u);
        // One coverage value for the one material slot counted above.
        EXPECT_EQ(mesh.m_TextureCoverage.size(), 1u);

        EXPECT_EQ(g->HasUVSet(2), version >= 54);
        if (version >= 54)
        {
            ASSERT_TRUE(g->GetUV(g->GetFaceUV(1, 1, 2), uv, 2));
            // The set's coordinates are multiples of 0.125, so they are exact as floats and can be
            // compared without a tolerance; here 4 * 0.125 = 0.5.
            EXPECT_EQ(uv[0], 4 * 0.125f);
        }
        if (version >= 55)
        {
            // Stored ranges, bounds and the warp block with its colours.
            EXPECT_EQ(mesh.m_BoundingBox.min.x, -9.0f);
            // The corners of this quad lie between 0 and 1, so a box minimum of -9 cannot come
            // from the geometry. It and the ranges here must have been taken from the record as
            // stored.
            EXPECT_EQ(mesh.m_InvPositionRange, 0.5f);
            EXPECT_EQ(mesh.m_PositionStep, 3.0f);
            EXPECT_EQ(mesh.m_AttributeRange, 4.0f);
            ASSERT_NE(mesh.GetWarpParameters(), nullptr);
            EXPECT_EQ(mesh.GetWarpParameters()->m_WaveSpeed, 1.5f);
            EXPECT_EQ(mesh.GetWarpParameters()->m_Spare[0], 0.75f);
            EXPECT_EQ(g->m_Colours,
                      (std::vector<uint32_t>{0x11223344u, 0x11223345u, 0x11223346u, 0x11223347u}));
        }
        else
        {
            // Older records have their bounds made again from the geometry.
            EXPECT_EQ(mesh.m_BoundingBox.min.x, 0.0f);
            EXPECT_EQ(mesh.m_BoundingBox.max.y, 1.0f);
        }

        // A read node writes the current record, which reads again.
        const auto current = RecordBytes(mesh);
        ASSERT_FALSE(current.empty());
        EXPECT_EQ(Int32At(current, 0), 106);
        CShadedMesh again;
        ASSERT_TRUE(ReadRecord(current, again));
        // Compares the second writing with the first. Once a legacy record has been turned into
        // the current form, further reading and writing must leave it unchanged.
        EXPECT_EQ(RecordBytes(again), current);
    }
}

TEST(ShadedMeshFileTest, BrokenLegacyRecordsAreRefused)
{
    const struct
    {
        const char* name;
        // The values are the face count, the vertex count and a vertex index used by a face. In
        // the last case index 4 is just past the end, because four vertices are numbered 0 to 3.
        mesh_testing::LegacyOverrides overrides;
    } cases[] = {
        {"faces beyond the data", {0x1000000, 4, 0}},
        {"vertices beyond the data", {2, 0x2000000, 0}},
        {"negative face count", {-2, 4, 0}},
        {"face vertex outside the vertices", {2, 4, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        CShadedMesh mesh;
        EXPECT_FALSE(ReadRecord(mesh_testing::LegacyRecordBytes(55, c.overrides), mesh));
        EXPECT_TRUE(log.Contains("CShadedMesh: "));
    }
    const auto whole = mesh_testing::LegacyRecordBytes(55);
    // Each length from 0 up to one byte short of the whole is tried, so the data runs out once at
    // each possible place in the record. All of these must fail, even when only the last byte is
    // missing.
    for (size_t size = 0; size < whole.size(); ++size)
    {
        CShadedMesh mesh;
        EXPECT_FALSE(
            ReadRecord(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)), mesh))
            << size;
    }
}

TEST(ShadedMeshFileTest, BrokenRecordsAreRefused)
{
    // Every case below patches a copy of this one record. The checks that follow prove that five
    // of the offsets still hit the fields they name; otherwise a patch might damage something else
    // and the record could be refused for the wrong reason.
    const auto base = SmallRecord::Bytes();
    // The layout the table relies on.
    ASSERT_EQ(Int32At(base, SmallRecord::kAttachCount), 1);
    ASSERT_EQ(Int32At(base, SmallRecord::kAttachType), AttachTypes::kString);
    ASSERT_EQ(Int32At(base, SmallRecord::kChildCount), 1);
    ASSERT_EQ(Int32At(base, SmallRecord::kChildIndex), 0);
    ASSERT_EQ(Int32At(base, SmallRecord::kRootEnd), 106);
    {
        CShadedMesh mesh;
        ASSERT_TRUE(ReadRecord(base, mesh));
        EXPECT_EQ(mesh.GetJointBinding(0), 5);
        EXPECT_STREQ(mesh.GetAttachPointText(0), "a");
    }

    const struct
    {
        const char* name;
        // Pairs of an offset and the value to put there. Some cases need two, such as the unknown
        // attach type, which is refused only because its size is patched to -1 as well.
        std::vector<std::pair<size_t, int32_t>> patches;
    } cases[] = {
        {"section boxes beyond the data", {{SmallRecord::kBoxCount, 0x7FFFFFFF}}},
        {"section boxes without sections", {{SmallRecord::kBoxCount, 1}}},
        {"attach points beyond the data", {{SmallRecord::kAttachCount, 0x40000000}}},
        {"negative attach-point count", {{SmallRecord::kAttachCount, -1}}},
        {"unknown attach type of unknown size",
         {{SmallRecord::kAttachType, 777777}, {SmallRecord::kAttachSize, -1}}},
        {"children beyond the data", {{SmallRecord::kChildCount, 0x7FFFFFFF}}},
        {"child at a missing attach point", {{SmallRecord::kChildIndex, 1}}},
        {"child at a negative attach point", {{SmallRecord::kChildIndex, -1}}},
        {"collision block that is not one", {{SmallRecord::kCollision, 1}}},
        {"more materials than a face can name", {{SmallRecord::kMaterialCount, 0x7FFFFFFF}}},
        {"coverage beyond the data",
         {{SmallRecord::kMaterialCount, 1}, {SmallRecord::kCoverageCount, 0x10000000}}},
        {"more coverage values than material slots", {{SmallRecord::kCoverageCount, 0x7FFFFFFF}}},
        {"newer child", {{SmallRecord::kRootEnd, 107}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that patches do not add up.
        auto bytes = base;
        for (const auto& [at, value] : c.patches)
            SetInt32At(bytes, at, value);
        testing_support::LogCapture log;
        CShadedMesh mesh;
        EXPECT_FALSE(ReadRecord(bytes, mesh));
        // A refusal must also leave at least one line in the log, whatever its wording.
        EXPECT_FALSE(log.Lines().empty());
    }

    // An unknown type whose payload size is known is kept as a plain
    // marker and its payload passed over.
    auto unknown = base;
    SetInt32At(unknown, SmallRecord::kAttachType, 777777);
    // Two is the true length of the payload here, the letter "a" and its closing zero. Reading
    // resumes at the right byte after it, which the child count below confirms.
    SetInt32At(unknown, SmallRecord::kAttachSize, 2);
    CShadedMesh marker;
    ASSERT_TRUE(ReadRecord(unknown, marker));
    EXPECT_EQ(marker.GetAttachPoint(0)->m_AttachType, AttachTypes::kGeneric);
    EXPECT_EQ(marker.GetChildCount(), 1);

    // Every shortened record and every record with one byte turned over is
    // read without harm; the shortened ones fail.
    auto cube = mesh_tool::BuildShape(EShape::kTwoMaterialCube);
    const auto whole = RecordBytes(*cube);
    for (size_t size = 0; size < whole.size(); ++size)
    {
        CShadedMesh mesh;
        EXPECT_FALSE(
            ReadRecord(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)), mesh))
            << size;
    }
    for (size_t at = 0; at < whole.size(); ++at)
    {
        auto bytes = whole;
        // Turns over four of the byte's eight bits, so the value is sure to change. The result of
        // reading is not checked, since a changed letter in a name or a changed coordinate still
        // makes a readable record.
        bytes[at] ^= 0xA5;
        CShadedMesh mesh;
        ReadRecord(bytes, mesh);
    }
}

// Attach points whose payload cannot be read: a list of effects of kinds
// this program does not make yet, and a damaged texture set, each stored
// with its byte size.
TEST(ShadedMeshFileTest, UnreadablePayloadsArePassedOverByTheirSize)
{
    const auto bytes = mesh_testing::UnreadablePayloadRecord();
    ASSERT_FALSE(bytes.empty());

    testing_support::LogCapture log;
    CShadedMesh read;
    ASSERT_TRUE(ReadRecord(bytes, read));
    EXPECT_EQ(Describe(read), "root(-1 faces, 4 points)[child(-1 faces, 0 points)[]@3]");
    EXPECT_STREQ(read.GetAttachPointText(0), "before");
    EXPECT_STREQ(read.GetAttachPointText(3), "after");
    const int32_t types[2] = {AttachTypes::kEffect, AttachTypes::kMultiTexture};
    for (int32_t i : {1, 2})
    {
        SCOPED_TRACE(i);
        // Kept out: a plain marker holds the place and the matrix.
        EXPECT_EQ(read.GetAttachPoint(i)->m_AttachType, AttachTypes::kGeneric);
        // The fixture placed each point at an x equal to its own type number, so the matrix shows
        // which of the two points this was although its type has been replaced.
        EXPECT_EQ(read.GetAttachPointMatrix(i).position.x, float(types[i - 1]));
    }
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(read.GetJointBinding(i), i + 1) << "the lists after the points read in step";
    int passed = 0;
    for (const std::string& line : log.Lines())
        passed += line.find("payload not read") != std::string::npos ? 1 : 0;
    EXPECT_EQ(passed, 2) << log.Text();

    // A payload that describes itself (no stored size) and cannot be read
    // cannot be passed over: the record is refused, not read out of step.
    auto unsized = bytes;
    // The text "spark" begins eight bytes into the payload, and the stored size is the four bytes
    // just before the payload. The two checks that follow make sure that both were found.
    const size_t payload = Find(unsized, "spark") - 8;
    ASSERT_LT(payload, unsized.size());
    ASSERT_GT(Int32At(unsized, payload - 4), 0) << "the stored size";
    SetInt32At(unsized, payload - 4, -1);
    testing_support::LogCapture refusal;
    CShadedMesh refused;
    EXPECT_FALSE(ReadRecord(unsized, refused));
    EXPECT_NE(refusal.Text().find("cannot be read or passed over"), std::string::npos)
        << refusal.Text();
}

TEST(ShadedMeshFileTest, NestingBeyondTheLimitIsRefused)
{
    // A chain of nodes, each the only child of the one before: a record of
    // a node with one child is that node's fields followed by the child's
    // record.
    const auto withChild = SmallRecord::Bytes();
    // The root's fields without its child. They say that exactly one child follows, so repeating
    // this block puts each node inside the one before it.
    const std::vector<uint8_t> parentFields(withChild.begin(),
                                            withChild.begin() + SmallRecord::kRootEnd);
    CShadedMesh leaf;
    leaf.SetName("child");
    const auto leafBytes = RecordBytes(leaf);
    // Shows that a child's record within a tree is byte for byte the same as one written alone.
    // Without that, the joined chain would not be a valid record.
    ASSERT_EQ(std::vector<uint8_t>(withChild.begin() + SmallRecord::kRootEnd, withChild.end()),
              leafBytes);
    const auto chain = [&](int depth)
    {
        std::vector<uint8_t> bytes;
        // Starts at 1 because the leaf is the last node: a depth of 100 is 99 parents and one
        // leaf.
        for (int i = 1; i < depth; ++i)
            bytes.insert(bytes.end(), parentFields.begin(), parentFields.end());
        bytes.insert(bytes.end(), leafBytes.begin(), leafBytes.end());
        return bytes;
    };
    CShadedMesh shallow;
    ASSERT_TRUE(ReadRecord(chain(100), shallow));
    testing_support::LogCapture log;
    CShadedMesh deep;
    // The limit lies somewhere from 100 up to below 1000 levels. The test fixes only that the
    // first depth is read and the second refused, so the limit can change between them.
    EXPECT_FALSE(ReadRecord(chain(1000), deep));
    EXPECT_TRUE(log.Contains("nested deeper"));
}

TEST(ShadedMeshFileTest, CollisionBlocks)
{
    // Takes its lists by value because the serialize functions want writable pointers, even when
    // writing. The bytes are copied out before the stream that owns them goes away.
    const auto block = [](std::vector<int32_t> words, std::vector<uint8_t> tail)
    {
        CMemoryIOStream s;
        for (int32_t& w : words)
            SerializeInt32(&w, s, true);
        SerializeByteBlock(tail.data(), int(tail.size()), s, true);
        const uint8_t* b = s.GetMemory();
        return std::vector<uint8_t>(b, b + s.GetSize());
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t version;
        // The position at which reading must stop, or -1 where it is not checked. Versions 2 and 3
        // take two words and one byte per face behind an eight-byte head: 8 + 2 * 9 = 26 for two
        // faces and 8 + 9 = 17 for one.
        int consumed;
    } cases[] = {
        {"version 3", block({3, 2, 1, 0, 1, 0}, {0x21, 0x05}), true, 3, 26},
        {"version 2", block({2, 1, 0, 0}, {0x01}), true, 2, 17},
        // The old layout is passed over and reported as not read.
        {"version 1", block({1, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), false, 3, 18},
        {"unknown version", block({4, 0}, {}), false, 3, 4},
        {"order outside the faces", block({3, 2, 1, 2, 1, 0}, {0, 0}), false, 3, -1},
        {"faces beyond the data", block({3, 1000}, {}), false, 3, -1},
        {"short flags", block({3, 2, 1, 0, 1, 0}, {0x21}), false, 3, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemoryIOStream stream;
        ReadFrom(stream, c.bytes);
        CMeshBSPData data;
        EXPECT_EQ(data.Serialize(stream, false), c.ok);
        // After a refusal the data must report version 3 and, further down, no faces, so nothing
        // of the rejected block stays behind.
        EXPECT_EQ(data.m_nVersion, c.version);
        if (c.consumed >= 0)
        {
            EXPECT_EQ(stream.Tell(), c.consumed);
        }
        if (c.ok)
        {
            // Data that was read keeps its version when written, so a version 2 block comes out as
            // version 2 again.
            EXPECT_EQ(WrittenBytes([&](CIOStream& s) { return data.Serialize(s, true); }), c.bytes);
        }
        else
            EXPECT_EQ(data.m_nFaceCount, 0u);
    }

    // A node's collision data of the older layout is built again on reading.
    auto quad = mesh_tool::BuildShape(EShape::kTexturedQuad);
    CMeshBSPData* data = quad->GetBSPData();
    ASSERT_NE(data, nullptr);
    // Makes the record carry the older layout. Read on its own, such a block stays at version 2,
    // as the table above shows; it is the node reading it that brings it to version 3.
    data->m_nVersion = 2;
    CShadedMesh read;
    ASSERT_TRUE(ReadRecord(RecordBytes(*quad), read));
    ASSERT_NE(read.m_pBSPData, nullptr);
    EXPECT_EQ(read.m_pBSPData->m_nVersion, 3u);
    EXPECT_EQ(read.m_pBSPData->m_nFaceCount, 2u);
}

TEST(ShadedMeshFileTest, PerFrameMatricesAndSectionBoxes)
{
    auto node = std::make_unique<CShadedMesh>();
    node->SetName("frames");
    auto geometry = mesh_testing::MakeQuad(false);
    geometry->m_FrameCount = 3;
    // Twelve positions are four vertices for each of three frames. The geometry goes in before the
    // attach points, because a point added with per-frame matrices gets one for each frame.
    geometry->m_Positions.resize(12, CVector3{0.5f, 0.5f, 0.5f});
    node->SetGeometryBuffer(geometry.release(), true);
    auto* moving = CreateAttachPoint(AttachTypes::kGeneric);
    moving->m_Matrix.position = {1, 2, 3};
    node->AddAttachPoint(moving, true, -1);
    node->AddAttachPoint(CreateAttachPoint(AttachTypes::kGeneric), false, -1);
    // Only frame 2 is changed. The check on frame 1 below still finds y = 2 from the point's own
    // matrix, so the frames are stored separately and in order.
    node->m_FrameAttachMatrices[0][2].position.x = 9.0f;

    const auto bytes = RecordBytes(*node);
    CShadedMesh read;
    ASSERT_TRUE(ReadRecord(bytes, read));
    ASSERT_EQ(read.m_FrameAttachMatrices.size(), 2u);
    ASSERT_EQ(read.m_FrameAttachMatrices[0].size(), 3u);
    EXPECT_EQ(read.m_FrameAttachMatrices[0][2].position.x, 9.0f);
    EXPECT_EQ(read.m_FrameAttachMatrices[0][1].position.y, 2.0f);
    // Without per-frame matrices the point still stores a count of 0.
    EXPECT_TRUE(read.m_FrameAttachMatrices[1].empty());
    EXPECT_EQ(RecordBytes(read), bytes);

    // A node whose per-frame list does not cover its frames is not written;
    // SaveToFile then leaves the file on disk as it was.
    testing_support::TempDir dir;
    const auto path = dir.Path() / "frames.mesh";
    ASSERT_TRUE(node->SaveToFile(path.c_str(), false));
    const auto saved = FileBytes(path);
    // Leaves two matrices for three frames.
    node->m_FrameAttachMatrices[0].pop_back();
    testing_support::LogCapture log;
    EXPECT_FALSE(node->SaveToFile(path.c_str(), false));
    EXPECT_EQ(FileBytes(path), saved);
    EXPECT_TRUE(log.Contains("CShadedMesh: "));
}

TEST(ShadedMeshFileTest, TreesThatWouldNotReadBackAreNotWritten)
{
    const struct
    {
        const char* name;
        // Damages a cube that was fine until then. The lambdas in the table capture nothing, so
        // they convert to this plain function pointer.
        void (*spoil)(CShadedMesh& cube);
    } cases[] = {
        {"child at a missing attach point",
         [](CShadedMesh& cube) { cube.AddChild(new CShadedMesh, 7); }},
        {"attach lists of different lengths",
         [](CShadedMesh& cube) { cube.m_JointBindings.pop_back(); }},
        {"section boxes without sections",
         [](CShadedMesh& cube) { cube.m_SectionBoxes.resize(3); }},
        {"coverage that does not match its count",
         [](CShadedMesh& cube) { cube.m_TextureCoverage.pop_back(); }},
        {"older version", [](CShadedMesh& cube) { cube.GetChild(1)->m_nVersion = 55; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto cube = mesh_tool::BuildShape(EShape::kTwoMaterialCube);
        // Proves that the undamaged cube can be written, so the empty result further down is due
        // to the damage alone.
        ASSERT_FALSE(RecordBytes(*cube).empty());
        c.spoil(*cube);
        testing_support::LogCapture log;
        EXPECT_TRUE(RecordBytes(*cube).empty());
        EXPECT_TRUE(log.Contains("CShadedMesh: "));
    }
}

TEST(ShadedMeshFileTest, TextureCoverageOnlyOnARootWithMaterials)
{
    auto cube = mesh_tool::BuildShape(EShape::kTwoMaterialCube);
    ASSERT_EQ(cube->m_TextureCoverage.size(), 2u);
    const auto withCoverage = RecordBytes(*cube);
    CShadedMesh read;
    ASSERT_TRUE(ReadRecord(withCoverage, read));
    EXPECT_EQ(read.m_TextureCoverage, cube->m_TextureCoverage);
    EXPECT_TRUE(read.GetChild(0)->m_TextureCoverage.empty());

    // A root without materials stores no coverage values.
    CShadedMesh bare;
    bare.m_nCoverageCount = 2;
    bare.m_TextureCoverage = {1.0f, 2.0f};
    CShadedMesh counted;
    counted.m_nCoverageCount = 2;
    counted.m_nMaterialCount = 0;
    // Both nodes store a coverage count of 2, but only the first has values. If they were written,
    // its record would be eight bytes longer, two floats of four bytes each.
    EXPECT_EQ(RecordBytes(bare).size(), RecordBytes(counted).size());
}

TEST(ShadedMeshFileTest, LoadFromFileAnswersWhatHappened)
{
    testing_support::TempDir dir;
    const auto path = dir.Path() / "quad.mesh";
    ASSERT_TRUE(mesh_tool::WriteShape(EShape::kTexturedQuad, path.c_str()));
    const auto file = FileBytes(path);

    {
        // A missing file: false, and the next load fetches materials again.
        CShadedMesh mesh;
        EXPECT_FALSE(mesh.LoadFromFile((dir.Path() / "missing.mesh").c_str(), false));
        // The load was asked to leave materials out and failed early, yet the shared switch must
        // be on again, or the next mesh would come up without materials.
        EXPECT_TRUE(CShadedMesh::GetMaterialLoading());
    }
    {
        // A body that does not read is a failed load.
        const auto cut = dir.Path() / "cut.mesh";
        WriteBytes(cut, std::vector<uint8_t>(file.begin(), file.end() - 10));
        testing_support::LogCapture log;
        CShadedMesh mesh;
        EXPECT_FALSE(mesh.LoadFromFile(cut.c_str(), false));
        EXPECT_TRUE(log.Contains("Error while loading the file"));
        EXPECT_TRUE(CShadedMesh::GetMaterialLoading());
    }
    {
        // A bare record without the asset header is read from its first
        // byte.
        auto quad = mesh_tool::BuildShape(EShape::kTexturedQuad);
        const auto bare = dir.Path() / "bare.mesh";
        WriteBytes(bare, RecordBytes(*quad));
        CShadedMesh mesh;
        ASSERT_TRUE(mesh.LoadFromFile(bare.c_str(), false));
        // No collision data is expected here, although the same shape written by WriteShape has
        // it: the record comes straight from the freshly built quad, and loading does not add any.
        EXPECT_EQ(Describe(mesh), "quad(2 faces, 0 points)[]");
    }
}

TEST(ShadedMeshFileTest, TheMeshAssetKindIsMadeByTheFactory)
{
    std::unique_ptr<CSourceAsset> asset(CreateAssetOfKind(kAssetMesh));
    ASSERT_NE(dynamic_cast<CShadedMesh*>(asset.get()), nullptr);
    EXPECT_EQ(asset->GetKind(), kAssetMesh);
}

} // namespace

namespace
{
struct TriggerCall
{
    // Only compared with the address of the mesh under test. It is not owned, and it dangles once
    // that mesh is gone.
    CShadedMesh* root;
    std::string name;
};
// Filled by RecordTriggers, which is a plain function and has no other place to leave its results.
// It lives as long as the program, so a test clears it before use.
std::vector<TriggerCall> g_TriggerCalls;

struct NamedTrigger : CSoundTriggerRecord
{
    std::string name;
};

// Notes the call and also adds one trigger to the root, so a test can see both that the reader ran
// and that its result stayed with the mesh. A null name is kept as an empty string.
void RecordTriggers(CShadedMesh* root, const char* meshName)
{
    g_TriggerCalls.push_back({root, meshName ? meshName : ""});
    auto trigger = std::make_unique<NamedTrigger>();
    trigger->name = meshName ? meshName : "";
    root->m_SoundTriggers.push_back(std::move(trigger));
}
} // namespace

TEST(ShadedMeshFileTest, TheSoundTriggerReaderRunsOnceForAReadRoot)
{
    testing_support::TempDir dir;
    const auto path = dir.Path() / "cube.mesh";
    ASSERT_TRUE(mesh_tool::WriteShape(EShape::kTwoMaterialCube, path.c_str()));
    g_TriggerCalls.clear();
    // The reader is shared by all meshes, so the previous one is kept and put back at the end.
    // Without that, later loads in the same program would go on calling RecordTriggers.
    const auto previous = CShadedMesh::SetSoundTriggerReader(RecordTriggers);
    {
        CShadedMesh mesh;
        ASSERT_TRUE(mesh.LoadFromFile(path.c_str(), false));
        // One call for a tree of three nodes: the reader runs for the root, not for the two
        // children.
        ASSERT_EQ(g_TriggerCalls.size(), 1u);
        EXPECT_EQ(g_TriggerCalls[0].root, &mesh);
        EXPECT_EQ(g_TriggerCalls[0].name, path.string());
        EXPECT_EQ(mesh.m_SoundTriggers.size(), 1u);
        EXPECT_TRUE(mesh.GetChild(0)->m_SoundTriggers.empty());
    }
    // Setting a reader returns the one it replaces, so this line restores the old one and at the
    // same time checks that RecordTriggers was still in place after the load.
    EXPECT_EQ(CShadedMesh::SetSoundTriggerReader(previous), RecordTriggers);
}
