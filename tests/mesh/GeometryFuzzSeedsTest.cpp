/*
 * Builds seed inputs for the geometry fuzz targets from the fixture meshes and a two-joint
 * skeleton. Each part is written by its own Serialize; the older skeleton block is put together by
 * hand from current pieces. A final loop checks the size of every seed and saves it when the
 * environment variable is set.
 */
#include "core/Serialize.h"
#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkinWeights.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

// The seeds of the geometry fuzz targets, made by our own writers. With
// TESSARO_WRITE_FUZZ_SEEDS set to the repository's tests/fuzz/corpus folder,
// the test (re)writes them there.
TEST(GeometryFuzzSeeds, WritersMakeReadableSeeds)
{
    using mesh_testing::WrittenBytes;
    auto full = mesh_testing::MakeFullGeometry();
    auto quad = mesh_testing::MakeQuad(true);
    CSkeletonData skeleton;
    skeleton.m_Joints.resize(2);
    std::strcpy(skeleton.m_Joints[1].m_Name, "child");
    // Makes joint 1 a child of joint 0, one unit up the y axis. The inverse binds are computed
    // only after this, as they depend on the parent and the local bind.
    skeleton.m_Joints[1].m_Parent = 0;
    skeleton.m_Joints[1].m_LocalBind.position = {0, 1, 0};
    skeleton.ComputeInverseBindTransforms();
    // A legacy block of version 100 with the two joints and the full
    // geometry's skin weights.
    CSkinWeights& skin = *full->GetSkinWeightsRecord();
    const auto legacy = WrittenBytes(
        [&](CIOStream& s)
        {
            // The header written first. The last entry is 6 for the fixture's weight lists of 1,
            // 2, 3 and 0; the same count goes to SerializeTables, and the two have to agree for
            // the block to be readable.
            int32_t counts[5] = {100, 2, 4, 4, int32_t(skin.m_Influences.size())};
            bool ok = true;
            for (int32_t& value : counts)
                ok = ok && SerializeInt32(&value, s, true);
            // The joint records are taken from a complete current block: the first 8 bytes are
            // skipped and two records of 116 bytes, 232 in all, are copied. If the stored size of
            // a joint changes, these numbers must follow. The const_cast is needed because the
            // same function also reads into its buffer.
            const auto joints =
                WrittenBytes([&](CIOStream& t) { return skeleton.Serialize(t, true); });
            ok =
                ok && SerializeByteBlock(const_cast<uint8_t*>(joints.data()) + 8, 2 * 116, s, true);
            return ok && skin.SerializeTables(s, true, 4, int32_t(skin.m_Influences.size()));
        });
    // The section and face-group targets take the face count in a first
    // byte.
    const auto withFaces = [](uint8_t faces, std::vector<uint8_t> bytes)
    {
        bytes.insert(bytes.begin(), faces);
        return bytes;
    };
    const struct
    {
        const char* file;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"MeshGeometry/full", mesh_testing::GeometryBytes(*full)},
        {"MeshGeometry/fold", mesh_testing::GeometryBytes(*quad)},
        {"UVSet/set0",
         WrittenBytes([&](CIOStream& s) { return full->GetUVSet(0)->Serialize(s, true); })},
        {"UVSet/set2",
         WrittenBytes([&](CIOStream& s) { return full->GetUVSet(2)->Serialize(s, true); })},
        {"SkeletonData/two_joints",
         WrittenBytes([&](CIOStream& s) { return skeleton.Serialize(s, true); })},
        {"SkeletonData/legacy", legacy},
        {"SkinWeights/four_vertices",
         WrittenBytes([&](CIOStream& s) { return skin.Serialize(s, true); })},
        {"BonePalette/one_palette",
         WrittenBytes([&](CIOStream& s) { return full->GetBonePalettes()->Serialize(s, true); })},
        {"GeometrySections/two_sections",
         withFaces(2, WrittenBytes([&](CIOStream& s)
                                   { return full->m_pSections->Serialize(s, true, 2); }))},
        {"VertexChannelGroups/two_groups",
         withFaces(2, WrittenBytes([&](CIOStream& s)
                                   { return full->m_pTextureRectGroup->Serialize(s, true, 2); }))},
    };
    const char* target = std::getenv("TESSARO_WRITE_FUZZ_SEEDS");
    for (const auto& seed : seeds)
    {
        // More than one byte is required because a seed from withFaces holds its face byte even if
        // the write behind it gave nothing.
        ASSERT_GT(seed.bytes.size(), 1u) << seed.file;
        if (!target)
            continue;
        // Seed names contain a folder per target, so that folder is created before the file is
        // opened.
        const std::filesystem::path path = std::filesystem::path(target) / seed.file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()),
                   std::streamsize(seed.bytes.size()));
    }
}
