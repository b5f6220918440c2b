#include "mesh/Material.h"
#include "tests/mesh/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// The seeds of the track-set and material fuzz targets, made by our own
// writers. With TESSARO_WRITE_FUZZ_SEEDS set to the repository's
// tests/fuzz/corpus folder, the test (re)writes them there.
TEST(MeshFuzzSeeds, WritersMakeReadableSeeds)
{
    auto set = mesh_testing::MakeTrackSet();
    auto material = mesh_testing::MakeMaterial();
    CMaterial bare;
    const struct
    {
        const char* file;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"AnimTrackSet/two_tracks",
         mesh_testing::WrittenBytes([&](CIOStream& s) { return set->Serialize(s, true); })},
        {"AnimTrackSet/empty",
         mesh_testing::WrittenBytes([](CIOStream& s)
                                    { return CAnimTrackSet().Serialize(s, true); })},
        {"Material/crowd",
         mesh_testing::WrittenBytes([&](CIOStream& s) { return material->WriteStream(s); })},
        {"Material/cube_map", mesh_testing::MaterialBytesWithCubemap(*material)},
        {"Material/bare",
         mesh_testing::WrittenBytes([&](CIOStream& s) { return bare.WriteStream(s); })},
    };
    const char* target = std::getenv("TESSARO_WRITE_FUZZ_SEEDS");
    for (const auto& seed : seeds)
    {
        ASSERT_FALSE(seed.bytes.empty()) << seed.file;
        if (!target)
            continue;
        const std::filesystem::path path = std::filesystem::path(target) / seed.file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()),
                   std::streamsize(seed.bytes.size()));
    }
}
