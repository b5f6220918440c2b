// Writes the fuzz seeds of the Ogg readers with our own encoder and cache
// writer when TESSARO_FUZZ_SEED_DIR names the corpus folder
// (tests/fuzz/corpus); otherwise checks that fresh seeds load.
#include "sound/OggFile.h"
#include "sound/OggHeaderCache.h"
#include "tests/sound/OggTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sound_test;

TEST(OggFuzzSeeds, SeedsAreMadeByOurWriters)
{
    ScopedWorkingDir dir;
    // The header cache is shared by the whole process. Starting it empty means that the index
    // copied below holds just the header made in this test.
    ResetHeaderCache(false);
    const char* target = std::getenv("TESSARO_FUZZ_SEED_DIR");
    const std::filesystem::path out = target ? std::filesystem::path(target) : dir.Path() / "corpus";

    WaveSpec mono;
    mono.samples = SineSamples(2000, 1, 22050, 440.0, 10000);
    WaveSpec stereo = mono;
    stereo.channels = 2;
    stereo.rate = 44100;
    stereo.samples = SineSamples(1500, 2, 44100, 440.0, 10000);
    WriteBytes(out / "OggFile/mono.ogg", MakeOgg(mono));
    WriteBytes(out / "OggFile/stereo.ogg", MakeOgg(stereo));

    // Cache files of mono 22050 Hz waves, and the index holding their header.
    WriteBytes(dir.Path() / "data/sounds/tone.wav", MakeWave(mono));
    WaveSpec eight = mono;
    eight.bits = 8;
    eight.samples = SineSamples(1000, 1, 22050, 440.0, 10000, 8);
    WriteBytes(dir.Path() / "data/sounds/eight.wav", MakeWave(eight));
    std::filesystem::create_directories(out / "OTFOggFile");
    for (const char* name : {"tone", "eight"})
    {
        COTFOggFile file;
        // Loading the wave is what writes the .cgg file beside it and the OTF_Cache.dat index, so
        // both copies have to come after it. The relative path resolves inside the scoped working
        // folder.
        ASSERT_TRUE(file.Load(("data/sounds/" + std::string(name) + ".wav").c_str(), true));
        std::filesystem::copy_file(dir.Path() / "data/sounds" / (std::string(name) + ".cgg"),
                                   out / "OTFOggFile" / (std::string(name) + ".cgg"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::create_directories(out / "OggHeaderCache");
    std::filesystem::copy_file(dir.Path() / "data/sounds/OTF_Cache.dat",
                               out / "OggHeaderCache/one.dat",
                               std::filesystem::copy_options::overwrite_existing);
    // The headers here are arbitrary bytes of different lengths, giving an index with two entries
    // beside the real one with a single entry.
    OggHeaderCache two;
    two.AddHeader({1, 2, 3, 4});
    two.AddHeader({5, 6});
    WriteBytes(out / "OggHeaderCache/two.dat", two.WriteIndexBytes());

    COggFile ogg;
    EXPECT_TRUE(ogg.MapFile((out / "OggFile/stereo.ogg").c_str()));
    OggHeaderCache read;
    EXPECT_TRUE(read.ReadIndex((out / "OggHeaderCache/one.dat").c_str()));
    // The two waves differ in sample size but share rate and channel count, so they share one
    // header and the index has one entry instead of two.
    EXPECT_EQ(read.GetEntryCount(), 1u);
    // Leaves no headers from the temporary folder behind for tests that run later in the same
    // process.
    ResetHeaderCache(false);
}
