/*
 * Checks effect shaders that are built from a master effect text through a library installed in
 * the shader manager. A key goes from the manager to the library, whose selection function turns
 * it into fragments and values; these become definitions for the effect, and the resulting shader
 * is cached under its key. The manager owns an installed library, passes releases on to it and
 * deletes it at its own end. The counting library makes these calls visible through counters that
 * live in the test and must outlive it.
 */
#include "render/EffectShader.h"
#include "render/D3DRasterizer.h"
#include "render/VertexShaderManager.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
using F = CShaderFeatures;

// A library that counts its builds and releases and tells when it goes.
class CCountingEffectLibrary : public CEffectLibrary
{
public:
    // Fragment 0 has two names and no value, and fragment 1 passes its value on as LIGHT_COUNT.
    // The selection always takes these two, with the point light count as the value of the second,
    // and adds fragment 2 when the key has bones. Counting inside the selection shows how often a
    // key is really built.
    CCountingEffectLibrary(int* selections, int* releases, bool* deleted)
        : CEffectLibrary({{{"SKINNED", "BONES"}, ""}, {{"LIGHTING"}, "LIGHT_COUNT"}, {{"FOG"}, ""}},
                         [selections](const CShaderFeatures& key)
                         {
                             ++*selections;
                             std::vector<Selection> out = {{0, 0}, {1, key[F::kPointLights]}};
                             if (key[F::kBones])
                                 out.push_back({2, 0});
                             return out;
                         }),
          m_Releases(releases), m_Deleted(deleted)
    {
    }
    // Writes through a pointer into the test, so the flag must still exist when the manager goes.
    ~CCountingEffectLibrary() override { *m_Deleted = true; }
    // Counts the call and then lets the base class do the release, so the cached count still
    // changes as it would without the counter.
    void ReleaseShaders(bool keep) override
    {
        ++*m_Releases;
        CEffectLibrary::ReleaseShaders(keep);
    }
    int* m_Releases;
    bool* m_Deleted;
};

// The keywords vary in letter case and a pixel entry stands between the two vertex entries. The
// commented entry comes first, so if comments were read it would turn up as vertex[0] with the
// profile vs_9_9.
const char* const kEffectText = "float4x4 WorldViewProj;\n"
                                "VS_OUT MainVS(VS_IN i) { VS_OUT o; return o; }\n"
                                "TECHNIQUE Default\n"
                                "{\n"
                                "    pass P0\n"
                                "    // VertexShader = compile vs_9_9 Commented();\n"
                                "    {\n"
                                "        vertexshader = COMPILE vs_1_1 MainVS();\n"
                                "        PixelShader = compile ps_1_4 MainPS(); // first pixel\n"
                                "        VertexShader = compile vs_2_0 OtherVS();\n"
                                "    }\n"
                                "}\n";
} // namespace

// The technique block names the entries in order, whatever their letter
// case; commented text and anything before "technique" count for nothing.
TEST(EffectShaderTest, TechniqueBlockGivesTheEntriesAndProfiles)
{
    std::vector<CEffectLibrary::Entry> vertex;
    std::vector<CEffectLibrary::Entry> pixel;
    CEffectLibrary::FindEntryPoints(kEffectText, vertex, pixel);
    ASSERT_EQ(vertex.size(), 2u);
    ASSERT_EQ(pixel.size(), 1u);
    EXPECT_EQ(vertex[0].m_Profile, "vs_1_1");
    EXPECT_EQ(vertex[0].m_EntryPoint, "MainVS");
    EXPECT_EQ(vertex[1].m_EntryPoint, "OtherVS");
    EXPECT_EQ(pixel[0].m_Profile, "ps_1_4");
    EXPECT_EQ(pixel[0].m_EntryPoint, "MainPS");

    // Cleared so that an empty list afterwards is the second call's result and not left from the
    // first.
    vertex.clear();
    pixel.clear();
    CEffectLibrary::FindEntryPoints("VertexShader = compile vs_1_1 Main();", vertex, pixel);
    EXPECT_TRUE(vertex.empty()) << "no technique";
}

// An installed library builds an uncached key once, from the master effect
// with its fragments' definitions; the compiler's answer is printed and the
// shader stays invalid without code. Releases and the manager's end reach
// the library.
TEST(EffectShaderTest, ManagerBuildsUncachedKeysThroughTheLibraryOnce)
{
    // The effect is found by a path relative to the working directory, so the test runs inside a
    // folder of its own.
    testing_support::ScopedWorkingDir dir;
    std::filesystem::create_directories(dir.Path() / "data/ombcore/hlsl");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first shader is asked for.
    std::ofstream(dir.Path() / "data/ombcore/hlsl/master_effect.fx") << kEffectText;

    // Declared outside the block below, because the library still writes to them while the manager
    // is being destroyed.
    int selections = 0;
    int releases = 0;
    bool deleted = false;
    {
        CVertexShaderManager manager(nullptr);
        // Handed to the manager, which deletes it; the test must not.
        auto* library = new CCountingEffectLibrary(&selections, &releases, &deleted);
        manager.SetEffectLibrary(library);
        EXPECT_EQ(manager.GetEffectLibrary(), library);

        // Each pair is a fragment index and its value. Fragment 0 gives two plain names, and
        // fragment 1 gives its name and then LIGHT_COUNT with the 3.
        EXPECT_EQ(library->BuildDefines({{0, 0}, {1, 3}}),
                  "#define SKINNED Enabled\n#define BONES Enabled\n#define LIGHTING Enabled\n"
                  "#define LIGHT_COUNT 3\n");

        CShaderFeatures key{};
        key[F::kPointLights] = 2;
        testing_support::LogCapture log;
        CShaderInterface* shader = manager.FindOrCreateShader(key, {});
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(log.Contains("HLSL compilation is not available"));
        // A shader without code is cached like any other, so a failed build is not tried again on
        // each request.
        EXPECT_EQ(manager.FindOrCreateShader(key, {}), shader);
        EXPECT_EQ(selections, 1) << "built once, then cached";
        EXPECT_EQ(manager.GetShaderCount(), 0u) << "the library keeps it";

        auto* effect = dynamic_cast<CEffectShader*>(shader);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetShaderId(), PackShaderKey(key));
        // The key has two point lights and no bones, so the selection gave {0, 0} and {1, 2}; the
        // shader keeps the indices.
        EXPECT_EQ(effect->GetFragments(), (std::vector<int32_t>{0, 1}));
        EXPECT_TRUE(effect->GetVertexCode().empty());
        effect->Create();
        EXPECT_FALSE(effect->IsValid());

        // Bones change the key, so this is a second entry in the cache and not the shader from
        // before.
        key[F::kBones] = 2;
        CShaderInterface* skinned = manager.FindOrCreateShader(key, {});
        EXPECT_NE(skinned, shader);
        EXPECT_EQ(library->GetCachedCount(), 2u);

        // Keeping leaves both shaders in the cache, while releasing without it empties the cache.
        // The library itself stays installed either way.
        manager.ReleaseShaders(true);
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(library->GetCachedCount(), 2u);
        manager.ReleaseShaders(false);
        EXPECT_EQ(releases, 2);
        EXPECT_EQ(library->GetCachedCount(), 0u);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

// A shader with both codes becomes valid on Create and invalid on release.
TEST(EffectShaderTest, ValidOnlyWithBothCodes)
{
    // The third list is the vertex code and the fourth the pixel code. Create asks only that both
    // are there; their contents here are no real programs.
    CEffectShader both(CShaderFeatures{}, {}, {1, 2}, {3});
    both.Create();
    EXPECT_TRUE(both.IsValid());
    both.ReleaseDeviceObjects();
    EXPECT_FALSE(both.IsValid());
    CEffectShader vertexOnly(CShaderFeatures{}, {}, {1, 2}, {});
    vertexOnly.Create();
    EXPECT_FALSE(vertexOnly.IsValid());
}

namespace
{
// Adds nothing to the fixture; it gives these tests a suite name of their own.
class EffectCapabilityFrames : public testing_support::RasterizerFixture
{
};
} // namespace

// Capability 13 tells whether a library is installed; 12 keeps the
// hardware-shader answer.
TEST_F(EffectCapabilityFrames, CapabilityThirteenFollowsTheLibrary)
{
    StartWindowed();
    CVertexShaderManager* manager = m_Rasterizer->GetShaderManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(m_Rasterizer->GetCapability(13));
    // Compared with the rasterizer's own answer and not with a fixed value, so the test holds
    // whatever the hardware can do.
    EXPECT_EQ(m_Rasterizer->GetCapability(12), m_Rasterizer->CanUseHardwareVertexShaders());
    // No fragments and no selection function are needed, since no shader is asked for here. The
    // manager takes ownership.
    manager->SetEffectLibrary(new CEffectLibrary({}, nullptr));
    EXPECT_TRUE(m_Rasterizer->GetCapability(13));
    EXPECT_EQ(m_Rasterizer->GetCapability(12), m_Rasterizer->CanUseHardwareVertexShaders());
}
