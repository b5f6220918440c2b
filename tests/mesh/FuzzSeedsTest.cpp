/*
 * Builds seed inputs for several fuzz targets and checks that none of them is empty. Objects from
 * the fixtures are run through their own writers, and older layouts are made by patching current
 * bytes or by the legacy fixture writer. All seeds end up in one table of file name and bytes,
 * which a final loop checks and, if the environment variable is set, saves to disk.
 */
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "tests/mesh/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// The seeds of the track-set, material, sequence-table and attach-point
// fuzz targets, made by our own
// writers. With TESSARO_WRITE_FUZZ_SEEDS set to the repository's
// tests/fuzz/corpus folder, the test (re)writes them there.
TEST(MeshFuzzSeeds, WritersMakeReadableSeeds)
{
    auto set = mesh_testing::MakeTrackSet();
    auto material = mesh_testing::MakeMaterial();
    CMaterial bare;
    auto table = mesh_testing::MakeSequenceTable();
    CAnimationInfo emptyTable;
    auto points = mesh_testing::MakeAttachPoints();
    // A material whose bitmap has LZO1X-compressed levels, and old layouts.
    CTextureBitmap mipped;
    std::vector<uint32_t> pixels(16 * 16);
    // The product passes 24 bits from i = 85 on, but the spill lands in the top byte, which is
    // already 0xFF. Every pixel thus stays opaque here.
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (i * 0x030507u);
    // One pixel with alpha 0x40, so the bitmap is not fully opaque.
    pixels[3] = 0x40102030u;
    mipped.InitFromPixels(pixels.data(), 4, 16, 16, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                          CTextureBitmap::kHasMipLevels);
    const auto plainMaterial =
        mesh_testing::WrittenBytes([&](CIOStream& s) { return material->WriteStream(s); });
    const auto lzoMaterial =
        mesh_testing::ReplaceMaterialBitmap(plainMaterial, mesh_testing::LzoBitmapStream(mipped));
    // Derives the older layout from current bytes: the eight bytes at offsets 2 to 9 go, and the
    // version in the first two becomes 4102, low byte first (0x06, 0x10). The size check keeps the
    // erase within the buffer; an empty write stays empty and fails the assertion below.
    auto version4102 = plainMaterial;
    if (version4102.size() > 10)
    {
        version4102.erase(version4102.begin() + 2, version4102.begin() + 10);
        version4102[0] = 4102 & 0xFF;
        version4102[1] = 4102 >> 8;
    }
    auto track = mesh_testing::MakeFullTrack("scroll");
    mesh_testing::LegacyMaterial legacy;
    legacy.track = track.get();
    legacy.compression = 0x3000;
    // Must be taken before the version and compression change, since the same description is
    // reused for the 4097 seed. It points at the track without owning it, so the track has to live
    // through both calls.
    const auto legacyLzo = mesh_testing::LegacyMaterialBytes(legacy, mipped);
    legacy.version = 4097;
    legacy.compression = 0;
    const auto legacyRaw = mesh_testing::LegacyMaterialBytes(legacy, mipped);
    // Takes the first fixture point of the wanted type. If there is none, the empty result makes
    // the assertion below fail with the seed's file name.
    const auto record = [&](int32_t type)
    {
        for (auto& point : points)
            if (point->m_AttachType == type)
                return mesh_testing::AttachRecordBytes(*point);
        return std::vector<uint8_t>();
    };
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
        {"Material/lzo_levels", lzoMaterial},
        {"Material/version_4102", version4102},
        {"Material/legacy_4101_lzo", legacyLzo},
        {"Material/legacy_4097", legacyRaw},
        {"AnimationInfo/five_sequences",
         mesh_testing::WrittenBytes([&](CIOStream& s) { return table->Serialize(s, true, -1); })},
        {"AnimationInfo/empty",
         mesh_testing::WrittenBytes([&](CIOStream& s)
                                    { return emptyTable.Serialize(s, true, -1); })},
        {"AttachPoint/convex", record(AttachTypes::kConvex)},
        {"AttachPoint/path", record(AttachTypes::kPath)},
        {"AttachPoint/camera", record(AttachTypes::kCamera)},
        {"AttachPoint/textures", record(AttachTypes::kMultiTexture)},
        {"AttachPoint/xref", record(AttachTypes::kXRefObject)},
        {"AttachPoint/light", record(AttachTypes::kLight)},
        {"AttachPoint/sequences", record(AttachTypes::kAnimationInfo)},
    };
    // Without the variable the test still runs all writers and checks their output, but leaves the
    // disk alone.
    const char* target = std::getenv("TESSARO_WRITE_FUZZ_SEEDS");
    for (const auto& seed : seeds)
    {
        ASSERT_FALSE(seed.bytes.empty()) << seed.file;
        if (!target)
            continue;
        const std::filesystem::path path = std::filesystem::path(target) / seed.file;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps bytes equal to a newline from being translated on some platforms. The
        // temporary stream is flushed and closed at the end of the statement, and an existing seed
        // is overwritten.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()),
                   std::streamsize(seed.bytes.size()));
    }
}
