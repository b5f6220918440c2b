/*
 * Collects mesh records in memory, each as a name with its bytes, and then requires the mesh
 * reader to accept them. The reading loop also does the export: when the environment variable is
 * set, the bytes just checked go to disk under the seed's name. Without the variable this is a
 * plain round trip test that leaves no files.
 */
#include "mesh/ShadedMesh.h"
#include "tests/mesh/LegacyMeshWriter.h"
#include "tests/mesh/MeshFixtures.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// The seeds of the mesh record fuzz target: the tool's meshes, a record of
// the shorter head, attach points whose payloads are passed over and the
// older layouts. With TESSARO_WRITE_FUZZ_SEEDS set
// to the repository's tests/fuzz/corpus folder, the test (re)writes them
// there.
TEST(ShadedMeshFuzzSeeds, WritersMakeReadableSeeds)
{
    struct Seed
    {
        std::string file;
        std::vector<uint8_t> bytes;
    };
    std::vector<Seed> seeds;
    for (mesh_tool::EShape shape : mesh_tool::kAllShapes)
    {
        auto mesh = mesh_tool::BuildShape(shape);
        // Has to come before the record is written below: the result is dropped, so the call
        // counts only for its effect on the mesh.
        if (shape == mesh_tool::EShape::kTwoMaterialCube)
            mesh->GetBSPData();
        seeds.push_back(
            {std::string("ShadedMesh/") + mesh_tool::GetShapeName(shape),
             mesh_testing::WrittenBytes([&](CIOStream& s) { return mesh->Serialize(s, true); })});
    }
    auto quad = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    quad->m_nVersion = 104;
    seeds.push_back(
        {"ShadedMesh/quad_104",
         mesh_testing::WrittenBytes([&](CIOStream& s) { return quad->Serialize(s, true); })});
    seeds.push_back({"ShadedMesh/unreadable_payloads", mesh_testing::UnreadablePayloadRecord()});
    for (int32_t version : {53, 55})
        seeds.push_back({"ShadedMesh/legacy_" + std::to_string(version),
                         mesh_testing::LegacyRecordBytes(version)});

    const char* target = std::getenv("TESSARO_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.file);
        // Ends the whole test, so seeds after an empty one are neither checked nor written.
        ASSERT_FALSE(seed.bytes.empty());
        CMemoryIOStream stream;
        mesh_testing::ReadFrom(stream, seed.bytes);
        CShadedMesh read;
        // A failed read is reported but does not stop the loop, so with a target set that seed is
        // still written.
        EXPECT_TRUE(read.Serialize(stream, false));
        if (!target)
            continue;
        // The name holds a folder, as in ShadedMesh/quad_104, which has to be created first
        // because ofstream does not make folders.
        const std::filesystem::path path = std::filesystem::path(target) / seed.file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()),
                   std::streamsize(seed.bytes.size()));
    }
}
