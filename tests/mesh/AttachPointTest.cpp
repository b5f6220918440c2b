/*
 * Checks the attach point types: creation from a type number, the bytes of their payloads, and
 * shapes built from a node's bounds or points. PayloadBytes writes a point and ReadPayload creates
 * a fresh one of the given type to read those bytes, so most serialization tests are a trip
 * through that pair, with the bytes shortened or altered in between for the refusal tests. The
 * data size travels beside the bytes, because some payloads do not state their own length; it must
 * describe the point that was written. The remaining tests call InitFromNode, the hull builder and
 * the file path lookup directly.
 */
#include "mesh/AttachPoint.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "core/math/Polyhedron.h"
#include "mesh/DataAttachments.h"
#include "mesh/ShapeAttachments.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <typeinfo>

using mesh_testing::ReadFrom;
using mesh_testing::WrittenBytes;

namespace
{
// Writes with the size the point itself reports. The byte order is set inside the callback, before
// the first field goes out.
std::vector<uint8_t> PayloadBytes(CAttachPoint& point, bool swap = false)
{
    return WrittenBytes(
        [&](CIOStream& s)
        {
            s.SetByteSwap(swap);
            return point.Serialize(s, true, point.GetDataSize());
        });
}

// Reads a payload into a fresh attach point of the same type.
std::unique_ptr<CAttachPoint> ReadPayload(int32_t type, const std::vector<uint8_t>& bytes,
                                          int32_t dataSize, bool swap = false, bool* ok = nullptr)
{
    std::unique_ptr<CAttachPoint> point(CreateAttachPoint(type));
    CMemoryIOStream stream;
    ReadFrom(stream, bytes);
    stream.SetByteSwap(swap);
    const bool read = point->Serialize(stream, false, dataSize);
    if (ok)
        *ok = read;
    return point;
}
} // namespace

TEST(AttachPoint, FactoryMakesEachTypeAndRefusesOthers)
{
    const struct
    {
        int32_t type;
        const std::type_info& cls;
    } types[] = {
        {0, typeid(CGenericAttachPoint)},    {62, typeid(CEffectAttachPoint)},
        {63, typeid(CAnimationInfo)},        {107, typeid(CCameraAttachInfo)},
        {1013, typeid(CPathAttachment)},     {1014, typeid(CSplineAttachment)},
        {1020, typeid(CXRefObjectParams)},   {10000, typeid(CLightAttachPoint)},
        {50000, typeid(CStringAttach)},      {50001, typeid(CMultiTextureAttachment)},
        {50002, typeid(CGUIDAttachPoint)},   {50003, typeid(CBoxAttachment)},
        {50004, typeid(CSphereAttachment)},  {50005, typeid(CCylinderAttachment)},
        {50006, typeid(CConeAttachment)},    {50007, typeid(CConvexAttachment)},
        {50008, typeid(CCapsuleAttachment)}, {50009, typeid(CNodeRefAttachPoint)},
        {50010, typeid(CLODPixelAttach)},    {50011, typeid(CTorusAttachment)},
    };
    testing_support::LogCapture log;
    for (const auto& t : types)
    {
        std::unique_ptr<CAttachPoint> point(CreateAttachPoint(t.type));
        ASSERT_NE(point, nullptr) << t.type;
        // Applied to a reference to a polymorphic object, typeid gives the class actually created
        // and not CAttachPoint.
        const CAttachPoint& made = *point;
        EXPECT_EQ(typeid(made), t.cls) << t.type;
        EXPECT_EQ(point->m_AttachType, t.type);
        EXPECT_TRUE(point->m_Matrix.IsIdentity(0.0f));
    }
    EXPECT_TRUE(log.Lines().empty());

    // Both -1 and 5 yield null, but -1 does so silently while 5 is logged. The order matters: the
    // log must still be empty when -1 has been tried, and then hold exactly one line.
    EXPECT_EQ(CreateAttachPoint(-1), nullptr);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(CreateAttachPoint(5), nullptr);
    EXPECT_EQ(log.Text(), "ERROR: Don't know how to create AttachType 5\n");

    std::unique_ptr<CAttachPoint> generic(CreateAttachPoint(0));
    EXPECT_EQ(generic->GetDataSize(), 0);
    std::unique_ptr<CAttachPoint> lod(CreateAttachPoint(50010));
    EXPECT_EQ(static_cast<CLODPixelAttach*>(lod.get())->m_SwitchSize, 1.0f);
}

// Every payload read back writes the same bytes again, in both byte orders.
TEST(AttachPoint, EveryPayloadRoundTrips)
{
    for (bool swap : {false, true})
        for (auto& point : mesh_testing::MakeAttachPoints())
        {
            const auto bytes = PayloadBytes(*point, swap);
            bool ok = false;
            // A fresh point cannot know how long the data is, so the size comes from the point
            // that was written.
            auto copy = ReadPayload(point->m_AttachType, bytes, point->GetDataSize(), swap, &ok);
            EXPECT_TRUE(ok) << point->m_AttachType;
            // Comparing the rewritten bytes works for all types alike, without naming their
            // members.
            EXPECT_EQ(PayloadBytes(*copy, swap), bytes) << point->m_AttachType << " swap " << swap;
            EXPECT_EQ(copy->GetDataSize(), point->GetDataSize());
        }
}

TEST(AttachPoint, ConvexPayloadLayout)
{
    CConvexAttachment convex;
    convex.m_Text = "hull";
    convex.m_Vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    // Each entry is where a face begins in the index list and the last face runs to the end of it,
    // so four faces need four entries: 0-2, 3-5, 6-8 and 9-11.
    convex.m_FaceStarts = {0, 3, 6, 9};
    convex.m_FaceIndices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    const auto bytes = PayloadBytes(convex);
    // Version 1000, then each count followed by a zero word, then the text.
    const uint8_t head[] = {0xE8, 0x03, 0, 0, 4, 0,   0,   0,   4,   0, 0,
                            0,    12,   0, 0, 0, 'h', 'u', 'l', 'l', 0};
    // Stops the test before the comparison below could run past the end of a short payload.
    ASSERT_GE(bytes.size(), sizeof(head));
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
    // The head is 4 + 12 + 5 = 21 bytes. Points take 12 bytes each, face starts and indices 2
    // each: 21 + 48 + 8 + 24 = 101.
    EXPECT_EQ(bytes.size(), sizeof(head) + 4 * 12 + 4 * 2 + 12 * 2);

    auto copy = ReadPayload(50007, bytes, -1);
    const auto& read = static_cast<const CConvexAttachment&>(*copy);
    EXPECT_EQ(read.m_Text, "hull");
    ASSERT_EQ(read.m_Vertices.size(), 4u);
    EXPECT_EQ(read.m_Vertices[3].z, 2.0f);
    EXPECT_EQ(read.m_FaceStarts, convex.m_FaceStarts);
    EXPECT_EQ(read.m_FaceIndices, convex.m_FaceIndices);
}

TEST(AttachPoint, OlderPathAndCameraRecords)
{
    // A path record without the version word: everything is raw path data.
    const std::vector<uint8_t> oldPath = {0x80, 0x3E, 0, 0, 'x', 'y', 'z'}; // 16000 first
    bool ok = false;
    // Such a record holds no length, so the passed size of 7 decides how much is read.
    auto path = ReadPayload(1013, oldPath, int32_t(oldPath.size()), false, &ok);
    EXPECT_TRUE(ok);
    const auto& p = static_cast<const CPathAttachment&>(*path);
    EXPECT_EQ(p.m_Data, oldPath);
    EXPECT_EQ(p.m_Text, "");
    EXPECT_EQ(p.GetDataSize(), 7);

    // A camera record of size 0 keeps its defaults.
    auto camera = ReadPayload(107, {}, 0, false, &ok);
    EXPECT_TRUE(ok);
    const auto& c = static_cast<const CCameraAttachInfo&>(*camera);
    EXPECT_EQ(c.m_FieldOfView, 3.1415927f);
    EXPECT_EQ(c.m_Near, 1.0f);
    EXPECT_EQ(c.m_Far, 1000.0f);

    // Older camera data: the first word is the camera value, no text.
    const auto older = WrittenBytes(
        [](CIOStream& s)
        {
            // Four words in the order value, field of view, near, far, 16 bytes in all. The floats
            // go through the same call as the integer, as 32-bit words.
            int32_t value = 1;
            float fov = 0.5f, nearDistance = 2.0f, farDistance = 50.0f;
            return SerializeInt32(&value, s, true) && SerializeInt32(&fov, s, true) &&
                   SerializeInt32(&nearDistance, s, true) && SerializeInt32(&farDistance, s, true);
        });
    camera = ReadPayload(107, older, int32_t(older.size()), false, &ok);
    EXPECT_TRUE(ok);
    const auto& o = static_cast<const CCameraAttachInfo&>(*camera);
    EXPECT_EQ(o.m_CameraValue, 1);
    EXPECT_EQ(o.m_FieldOfView, 0.5f);
    EXPECT_EQ(o.m_Far, 50.0f);
}

// Every payload cut short anywhere is refused.
TEST(AttachPoint, TruncatedPayloadsAreRefused)
{
    testing_support::LogCapture quiet;
    for (auto& point : mesh_testing::MakeAttachPoints())
    {
        const auto bytes = PayloadBytes(*point);
        // Cuts range from nothing to one byte short of the whole, and the complete payload is left
        // out because it would be accepted. A point with an empty payload adds no cuts.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
        {
            const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
            bool ok = true;
            // The size passed is still that of the whole point, so the reader has to notice the
            // missing bytes from the stream itself.
            ReadPayload(point->m_AttachType, part, point->GetDataSize(), false, &ok);
            EXPECT_FALSE(ok) << "type " << point->m_AttachType << " cut at " << cut;
        }
    }
}

TEST(AttachPoint, BrokenPayloadsAreRefused)
{
    // Builds a payload from 32-bit words. A null tail adds no text, whereas an empty tail still
    // writes a string, which is just its terminator.
    const auto words = [](std::initializer_list<int32_t> values, const char* tail = nullptr)
    {
        return WrittenBytes(
            [&](CIOStream& s)
            {
                for (int32_t v : values)
                    if (!SerializeInt32(&v, s, true))
                        return false;
                std::string text = tail ? tail : "";
                return !tail || SerializeZString(&text, s, true);
            });
    };
    auto points = mesh_testing::MakeAttachPoints();
    CAttachPoint* convex = nullptr;
    for (auto& p : points)
        if (p->m_AttachType == AttachTypes::kConvex)
            convex = p.get();
    // The payload edits below depend on the fixtures containing a convex point.
    ASSERT_NE(convex, nullptr);
    std::vector<uint8_t> badFaces = PayloadBytes(*convex);
    // Indices are 16-bit and come last in the payload, so the second byte from the end is the low
    // byte of the final index.
    badFaces[badFaces.size() - 2] = 9; // a face index past the four points
    std::vector<uint8_t> badStart = PayloadBytes(*convex);
    // The second face start (after version, counts, text and points) past
    // the index list.
    badStart[4 + 12 + 7 + 48 + 2] = 40;
    // The texture count comes after 64 bytes of other data, which are filled with letters so that
    // the count is the part at fault.
    std::vector<uint8_t> textures(64, 'a');
    const auto count = words({-3, 0, 0});
    textures.insert(textures.end(), count.begin(), count.end());
    std::vector<uint8_t> hugeTextures(64, 'a');
    // The largest positive 32-bit integer: multiplied by any entry size above one it no longer
    // fits a signed 32-bit value, so a size check has to cope with that.
    const auto huge = words({0x7FFFFFFF, 0, 0});
    hugeTextures.insert(hugeTextures.end(), huge.begin(), huge.end());

    // The sizes claimed exceed what is there: 1000 path bytes with none following, or 100 and 64
    // bytes with 4 present. Effects are refused on either side, at 999 and 1002, while the last
    // case uses 1001 so that the unknown kind is what fails.
    const struct
    {
        const char* what;
        int32_t type;
        std::vector<uint8_t> bytes;
        int32_t dataSize;
    } cases[] = {
        {"convex face index past the points", 50007, badFaces, -1},
        {"convex face start past the indices", 50007, badStart, -1},
        {"negative texture count", 50001, textures, -1},
        {"texture count beyond the data", 50001, hugeTextures, -1},
        {"path size beyond the data", 1013, words({16001, 1000}, ""), -1},
        {"negative path size", 1013, words({16001, -1}, ""), -1},
        {"old path larger than the data", 1013, words({7}), 100},
        {"negative spline size", 1014, words({1}), -4},
        {"light larger than the data", 10000, words({1}), 64},
        {"effect of an old version", 62, words({999, 0}), -1},
        {"effect of a newer version", 62, words({1002, 0}), -1},
        {"effect of an unknown kind", 62, words({1001, 1}, "sparkle"), -1},
    };
    testing_support::LogCapture quiet;
    for (const auto& c : cases)
    {
        bool ok = true;
        ReadPayload(c.type, c.bytes, c.dataSize, false, &ok);
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST(AttachPoint, NamesReadFromDataAreTerminated)
{
    // The name fills its whole 60-byte field and leaves no room for a terminator. The word after
    // it is 1.
    const std::vector<uint8_t> name(60, 'j');
    std::vector<uint8_t> bytes = name;
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    bool ok = false;
    auto joint = ReadPayload(50009, bytes, -1, false, &ok);
    EXPECT_TRUE(ok);
    const auto& j = static_cast<const CNodeRefAttachPoint&>(*joint);
    // The last of the 60 letters gives way to the terminator, leaving 59. The key still reading as
    // 1 shows that the field was consumed in full and the stream stayed in step.
    EXPECT_EQ(std::string(j.m_Name), std::string(59, 'j'));
    EXPECT_EQ(j.m_NameKey, 1);
}

TEST(AttachPoint, ShapesFromNodeBounds)
{
    CAttachNodeShape node;
    // The extents are 2, 4 and 3, all different, so a shape that used the wrong axis would give a
    // wrong number.
    node.m_Box = {{-1.0f, -2.0f, 0.0f}, {1.0f, 2.0f, 3.0f}};
    node.m_Radius = 4.0f;

    CBoxAttachment box;
    EXPECT_TRUE(box.InitFromNode("crate", node));
    EXPECT_EQ(box.m_Text, "crate");
    EXPECT_EQ(box.m_Box.max.z, 3.0f);
    CSphereAttachment sphere;
    EXPECT_TRUE(sphere.InitFromNode("ball", node));
    // The sphere takes the node's radius. Half the box diagonal would be about 2.7, so the two
    // cannot be confused.
    EXPECT_EQ(sphere.m_Radius, 4.0f);
    CCapsuleAttachment capsule;
    EXPECT_TRUE(capsule.InitFromNode("pill", node));
    EXPECT_EQ(capsule.m_Radius, 2.0f); // half the y extent
    EXPECT_EQ(capsule.m_Height, 3.0f); // the z extent
    CTorusAttachment torus;
    EXPECT_TRUE(torus.InitFromNode("ring", node));
    // Half the z extent, 3 / 2 = 1.5. The ring radius below agrees with the half y extent less the
    // tube: 2 - 1.5 = 0.5.
    EXPECT_EQ(torus.m_TubeRadius, 1.5f);
    EXPECT_EQ(torus.m_RingRadius, 0.5f);
    CCameraAttachInfo camera;
    // A camera cannot be made from a node's bounds and says so by returning false, while the
    // generic point below accepts any node.
    EXPECT_FALSE(camera.InitFromNode("cam", node));
    CGenericAttachPoint generic;
    EXPECT_TRUE(generic.InitFromNode("x", node));
}

TEST(AttachPoint, ConvexHullFromNodeAndInWorld)
{
    // A unit cube's corners and its centre, which the hull drops.
    std::vector<CVector3> points;
    // The three low bits of i select x, y and z, so i = 5 (binary 101) gives the corner (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        points.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    points.push_back({0.5f, 0.5f, 0.5f});
    CAttachNodeShape node;
    // The node gets a bare pointer into the vector, so it is set only after the last push_back,
    // which could move the storage.
    node.m_pPoints = points.data();
    node.m_PointCount = int(points.size());

    CConvexAttachment convex;
    ASSERT_TRUE(convex.InitFromNode("region_a", node));
    EXPECT_EQ(convex.m_Text, "region_a");
    ASSERT_FALSE(convex.m_FaceStarts.empty());
    // Every loop closes on the points and together they cover every corner.
    std::vector<bool> used(convex.m_Vertices.size());
    for (size_t f = 0; f < convex.m_FaceStarts.size(); ++f)
    {
        // A face ends where the next one starts, and the last ends with the index list.
        const size_t end = f + 1 < convex.m_FaceStarts.size() ? convex.m_FaceStarts[f + 1]
                                                              : convex.m_FaceIndices.size();
        EXPECT_GE(end - convex.m_FaceStarts[f], 3u);
        for (size_t i = convex.m_FaceStarts[f]; i < end; ++i)
            used[convex.m_FaceIndices[i]] = true;
    }
    int corners = 0;
    for (size_t v = 0; v < used.size(); ++v)
        corners += used[v] ? 1 : 0;
    // Had the centre been part of a face, the count would be 9.
    EXPECT_EQ(corners, 8);

    // Its hull in the world, moved by the attach point's world matrix.
    CXForm world;
    world.SetIdentity();
    world.position = {10.0f, 0.0f, 0.0f};
    CPolyhedron hull;
    ASSERT_TRUE(BuildConvexAttachmentHull(convex, world, hull));
    // The cube spans 0 to 1 in x, so moving it by 10 gives 10 to 11.
    EXPECT_NEAR(hull.GetBounds().min.x, 10.0f, 1e-5f);
    EXPECT_NEAR(hull.GetBounds().max.x, 11.0f, 1e-5f);
    EXPECT_TRUE(hull.ContainsPoint({10.5f, 0.5f, 0.5f}));

    // Flat points span no volume.
    CAttachNodeShape flat;
    flat.m_pPoints = points.data();
    // The first three points are (0,0,0), (1,0,0) and (0,1,0), all in the plane z = 0, so the call
    // must fail although the points are distinct.
    flat.m_PointCount = 3;
    EXPECT_FALSE(convex.InitFromNode("flat", flat));
}

TEST(AttachPoint, StringResolvesFilePath)
{
    testing_support::TempDir dir;
    const std::string file = (dir.Path() / "door.mesh").string();
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the lookup.
    std::ofstream(file) << "x";
    CStringAttach named;
    named.m_Text = file;
    std::string path;
    // The file lies outside the folder of the mesh named here and is still found, with its path
    // given back unchanged.
    EXPECT_TRUE(named.ResolveFilePath("data/meshes/room.mesh", path));
    EXPECT_EQ(path, file);
    named.m_Text = "missing/nowhere.mesh";
    EXPECT_FALSE(named.ResolveFilePath("data/meshes/room.mesh", path));
    // path still held the earlier result, so this shows that a failed lookup clears it.
    EXPECT_TRUE(path.empty());
}
