/*
 * These tests drive CVertexShaderManager through its feature building, shader selection, distance
 * chain and pass variants, and compare the results with exact records and shader pointers. A fake
 * rasterizer supplies the capabilities, and fake sources supply geometry and materials that a test
 * changes between calls. Feature building turns the sources into a record; selection returns a
 * built-in shader, a generated one or null; the chain and the variant are then asked for with the
 * selected shader. Settings, shader folders and the shader linker are process-wide state, so the
 * fixture sets the first two before the manager's Init and takes all of them down after the test.
 */
#include "render/VertexShaderManager.h"
#include "core/Settings.h"
#include "mesh/AnimTrack.h"
#include "mesh/Material.h"
#include "mesh/SkeletonData.h"
#include "render/DynamicShader.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/ShaderLinker.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/render/TestGeometry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

namespace
{
using F = CShaderFeatures;
using testing_support::CTestGeometry;

// The answers come from public fields, so a test can switch a capability between two calls on the
// same manager. By default vertex shaders are available, capability index 1 is reported and the
// texture count is 4; other capability indices are refused.
class CCapsRasterizer : public testing_support::CRecordingRasterizer
{
public:
    bool GetCapability(int32_t index) override { return index == 1 && m_Cubes; }
    uint32_t GetCapsValue() override { return m_Textures; }
    bool HasHardwareTransform() override { return true; }
    bool CanUseHardwareVertexShaders() override { return m_Shaders; }
    bool m_Cubes = true;
    bool m_Shaders = true;
    uint32_t m_Textures = 4;
};

// Geometry() casts the base class pointer without a check, so m_pGeometry must stay the
// CTestGeometry made in the constructor. The materials are plain pointers that this class does not
// delete; the tests put stack objects in the list, which have to outlive its use.
class CShaderTestSource : public CRenderableSource
{
public:
    CShaderTestSource(int32_t vertices = 30, int32_t faces = 10)
    {
        m_pGeometry = new CTestGeometry(vertices, faces);
    }
    CTestGeometry& Geometry() { return *static_cast<CTestGeometry*>(m_pGeometry); }
    int32_t GetMaterialCount() override { return int32_t(m_Materials.size()); }
    CMaterial* GetMaterial(int32_t index) override { return m_Materials[size_t(index)]; }
    std::vector<CMaterial*> m_Materials;
};

class ShaderSelection : public ::testing::Test
{
protected:
    // The active settings and both shader folders are in place before Init runs. Data root and
    // cache share one temporary folder, so a test neither reads nor leaves cached shaders
    // elsewhere.
    void SetUp() override
    {
        CSettings::SetActive(&m_Settings);
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        m_Manager.Init();
    }
    // This runs before the fixture's members are destroyed, so the global settings pointer is
    // cleared while m_Settings still exists. The manager itself is destroyed later, when the
    // linker has already been unloaded.
    void TearDown() override
    {
        UnloadShaderLinker();
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
        CSettings::SetActive(nullptr);
    }
    // The record is a local and is cleared before the manager fills it, so nothing from an earlier
    // call can show up in the values a test reads.
    CShaderFeatures Build(std::vector<CRenderableSource*> sources)
    {
        CShaderFeatures f;
        f.Clear();
        m_Manager.BuildShaderFeatures(f, sources);
        return f;
    }
    // Gives the distance entries first and the variant for pass kind 1 last, so list.back() is the
    // variant whenever the manager has one. The variant is appended here because
    // BuildShaderLodChain does not add it.
    std::vector<CShaderListEntry> Chain(std::vector<CRenderableSource*> sources)
    {
        std::vector<CShaderListEntry> list;
        CShaderInterface* shader = m_Manager.SelectShaderForMesh(sources);
        m_Manager.BuildShaderLodChain(sources, shader, list);
        if (CShaderInterface* variant = m_Manager.GetShaderVariant(shader, 1))
            list.push_back({variant, FLT_MAX, 1});
        return list;
    }

    testing_support::TempDir m_Dir;
    testing_support::LogCapture m_Log;
    CSettings m_Settings;
    CCapsRasterizer m_Rasterizer;
    // The manager is given the rasterizer's address, so it has to stay declared after
    // m_Rasterizer: members are constructed in this order and destroyed in reverse.
    CVertexShaderManager m_Manager{&m_Rasterizer};
};
} // namespace

TEST_F(ShaderSelection, BuiltInShadersComeFirst)
{
    // Ids 0 to 6 belong to the built-in shaders, which Init alone has to provide. Nothing has been
    // generated yet, so id 7 is still null below.
    for (uint32_t id = 0; id < 7; ++id)
    {
        ASSERT_NE(m_Manager.GetShader(id), nullptr);
        EXPECT_EQ(m_Manager.GetShader(id)->GetShaderId(), id);
        EXPECT_EQ(m_Manager.GetShader(id)->GetVertexKind(), -1);
    }
    EXPECT_EQ(m_Manager.GetShader(3)->GetDeclarationIndex(), 2);
    EXPECT_EQ(m_Manager.GetShader(7), nullptr);
}

TEST_F(ShaderSelection, BonesAreRoundedUpAndCapped)
{
    CShaderTestSource source;
    struct Case
    {
        int32_t influences;
        uint8_t bones;
    } cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {6, 4}};
    // The count goes up to the next even number and stops at 4: 1 becomes 2, 3 becomes 4, and 6 is
    // cut to 4 with a log message. Clearing the log in each round ties that message to the build
    // just made.
    for (const Case& c : cases)
    {
        source.Geometry().m_Influences = c.influences;
        m_Log.Clear();
        EXPECT_EQ(Build({&source})[F::kBones], c.bones) << c.influences;
        EXPECT_EQ(m_Log.Contains("capping 6 bones to 4 bones max per vertex: Unknown"),
                  c.influences == 6);
    }
    // The generated shader's capacity becomes the skinned geometry's limit.
    source.Geometry().m_Influences = 2;
    source.m_pSkeleton = new CSkeletonData();
    ASSERT_NE(m_Manager.SelectShaderForMesh({&source}), nullptr);
    ASSERT_FALSE(source.Geometry().m_PaletteLimits.empty());
    // Integer division: 96 - 20 - 8 leaves 68, and 68 / 3 gives a limit of 22 with the remainder
    // dropped.
    EXPECT_EQ(source.Geometry().m_PaletteLimits.back(), (96 - 20 - 8) / 3);
}

TEST_F(ShaderSelection, PrelitMeshesTakeNoLightsAndTheVertexColourShader)
{
    CShaderTestSource source;
    source.Geometry().m_Colours = true;
    source.m_RenderFlags = 0x01;
    const CShaderFeatures f = Build({&source});
    EXPECT_EQ(f[F::kPointLights], 0);
    EXPECT_EQ(f[F::kDirLights], 0);
    EXPECT_EQ(f[F::kVertexColour], 1);
    EXPECT_EQ(f[F::kRefraction], 0);
    EXPECT_EQ(f[F::kVertexKind], 6);

    // With vertex shaders unavailable the same mesh falls back to built-in shader 4, and adding
    // the second set moves it to 5. Neither case goes through a generated shader.
    m_Rasterizer.m_Shaders = false;
    EXPECT_EQ(m_Manager.SelectShaderForMesh({&source}), m_Manager.GetShader(4));
    source.Geometry().m_SecondSet = true;
    EXPECT_EQ(m_Manager.SelectShaderForMesh({&source}), m_Manager.GetShader(5));
    // A built-in shader gets a one-entry list and no variant.
    const auto list = Chain({&source});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].m_pShader, m_Manager.GetShader(5));
}

TEST_F(ShaderSelection, MeshesTheShadersCannotDrawGetNone)
{
    CShaderTestSource source;
    // Geometry with two frames gets no shader. The count goes back to 1 below so that the next
    // null result can come from the render flags alone.
    source.Geometry().m_Frames = 2;
    EXPECT_EQ(m_Manager.SelectShaderForMesh({&source}), nullptr);
    source.Geometry().m_Frames = 1;
    CShaderTestSource other;
    source.m_RenderFlags = 0x80;
    other.m_RenderFlags = 0x08;
    // It is the combination that is refused: the source with 0x80 still gets a shader when it is
    // asked about by itself on the next line.
    EXPECT_EQ(m_Manager.SelectShaderForMesh({&source, &other}), nullptr);
    EXPECT_NE(m_Manager.SelectShaderForMesh({&source}), nullptr);
}

TEST_F(ShaderSelection, LodChainsAndPassVariants)
{
    CMaterial reflective;
    reflective.m_RenderFlags = 0x01000000;
    // The contents stay zero, because the wave warp case differs from the plain one just in having
    // a parameter pointer at all.
    float warp[16] = {};
    struct Case
    {
        const char* what;
        int32_t influences;
        CMaterial* material;
        float* params;
        float distance; // 0: no simplified shader
    } cases[] = {
        {"skinned", 2, nullptr, nullptr, 15.0f},
        {"reflective", 0, &reflective, nullptr, 40.0f},
        {"wave warp", 0, nullptr, warp, 80.0f},
        {"plain", 0, nullptr, nullptr, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CShaderTestSource source;
        source.Geometry().m_Influences = c.influences;
        if (c.material)
            source.m_Materials.push_back(c.material);
        source.m_pParams = c.params;
        const auto list = Chain({&source});
        // Three entries are the full shader, the simplified one and the variant; a plain mesh has
        // nothing to simplify and gets the first and the last.
        const size_t expected = c.distance > 0 ? 3u : 2u;
        ASSERT_EQ(list.size(), expected);
        EXPECT_EQ(list[0].m_Distance, FLT_MAX);
        EXPECT_EQ(list[0].m_PassKind, 0);
        if (c.distance > 0)
        {
            EXPECT_EQ(list[1].m_Distance, c.distance);
            const CShaderFeatures& simple = *list[1].m_pShader->GetFeatures();
            // The sum is a short way to require that all three costly features are off; one left
            // on would make it non-zero.
            EXPECT_EQ(simple[F::kBones] + simple[F::kReflection] + simple[F::kWaveWarp], 0);
            EXPECT_EQ(simple[F::kPointLights], 1);
            // The simplified shader reads the same vertices.
            EXPECT_EQ(simple[F::kVertexKind], list[0].m_pShader->GetFeatures()->m_Bytes[18]);
        }
        const CShaderListEntry& variant = list.back();
        EXPECT_EQ(variant.m_PassKind, 1);
        EXPECT_EQ((*variant.m_pShader->GetFeatures())[F::kLocalSecondUV], 1);
        EXPECT_EQ((*variant.m_pShader->GetFeatures())[F::kPointLights], 0);
    }
    // One generated shader serves every mesh with the same record.
    const size_t count = m_Manager.GetShaderCount();
    // This mesh repeats the skinned case above, so its full, simplified and variant records
    // already have shaders and the count must not grow.
    CShaderTestSource again;
    again.Geometry().m_Influences = 2;
    Chain({&again});
    EXPECT_EQ(m_Manager.GetShaderCount(), count);
}

// A material whose texture moves (it carries a transform track) gives the
// mesh the texture transform, and with it a generated shader even where
// vertex shaders would otherwise leave the mesh to a built-in one.
TEST_F(ShaderSelection, AMovingTextureTakesTheTextureTransform)
{
    CMaterial still;
    CMaterial moving;
    moving.SetAnimTrack(std::make_unique<CAnimTrack>());
    m_Rasterizer.m_Shaders = false;
    for (CMaterial* material : {&still, &moving})
    {
        SCOPED_TRACE(material == &moving ? "moving" : "still");
        CShaderTestSource source;
        source.m_Materials.push_back(material);
        const bool moves = material == &moving;
        EXPECT_EQ(Build({&source})[F::kUVTransform], moves ? 1 : 0);
        CShaderInterface* shader = m_Manager.SelectShaderForMesh({&source});
        ASSERT_NE(shader, nullptr);
        if (moves)
        {
            ASSERT_NE(shader->GetFeatures(), nullptr);
            EXPECT_EQ((*shader->GetFeatures())[F::kUVTransform], 1);
        }
        else
        {
            EXPECT_EQ(shader, m_Manager.GetShader(3));
        }
        const auto list = Chain({&source});
        // The moving texture gives the full shader, the simplified one and the variant, while the
        // built-in shader stands alone. EXPECT_EQ does not stop the test, so the size is checked
        // again before list[1] is read.
        EXPECT_EQ(list.size(), moves ? 3u : 1u);
        if (moves && list.size() == 3u)
        {
            EXPECT_EQ(list[1].m_Distance, 80.0f);
        }
    }
}

TEST_F(ShaderSelection, LayeredFogChoosesTheFogMode)
{
    CEnvironmentContext environment;
    environment.m_FogState = new CFogState();
    CFogParams params = {};
    params.m_FogDistance = 100.0f;
    params.m_FarClipPlane = 1000.0f;
    params.m_LODScalar = 1.0f;
    params.m_UseLayeredFog = 1;
    params.m_LayerBottom = 0.0f;
    params.m_LayerTop = 10.0f;
    params.m_LayerDistance = 50.0f;
    environment.m_FogState->SetParams(params);
    // Disabled fog would make the expected modes below meaningless, so the test stops here if the
    // parameters do not enable it.
    ASSERT_TRUE(environment.m_FogState->IsEnabled());
    m_Manager.SetEnvironmentContext(&environment);

    CShaderTestSource source;
    source.m_RenderFlags = 0x100;
    source.m_BoundingBox.max = {2.0f, 2.0f, 1.0f}; // extent 5, ratio about 0.5
    CMaterial reflective;
    reflective.m_RenderFlags = 0x01000000;
    struct Case
    {
        float detail;
        uint32_t textures;
        bool reflection;
        uint8_t fog;
    } cases[] = {
        {1.0f, 2, false, 3}, {0.5f, 2, false, 2}, {0.1f, 2, false, 1},
        {1.0f, 2, true, 2},  {1.0f, 3, true, 3},
    };
    // Lower detail steps the mode down: 1.0 gives 3, 0.5 gives 2 and 0.1 gives 1. At full detail a
    // reflective material with two textures also drops to 2. With three textures mode 3 returns,
    // and the record then has no reflection.
    for (const Case& c : cases)
    {
        m_Settings.m_RenderOptions.m_ShaderDetail = c.detail;
        m_Rasterizer.m_Textures = c.textures;
        source.m_Materials.clear();
        if (c.reflection)
            source.m_Materials.push_back(&reflective);
        const CShaderFeatures f = Build({&source});
        EXPECT_EQ(f[F::kFog], c.fog) << c.detail << " " << c.textures;
        if (f[F::kFog] == 3)
        {
            EXPECT_EQ(f[F::kReflection], 0);
        }
    }
    // The environment is a local and dies before the fixture's manager, so the manager must let go
    // of its address first.
    m_Manager.SetEnvironmentContext(nullptr);
}

TEST_F(ShaderSelection, AShaderThatCannotBeMadeIsNotKept)
{
    // Without the linker a shader cannot be generated. The failed attempt must leave the count
    // unchanged, and it must not be remembered either: after the linker is loaded again the same
    // mesh gets its shader.
    UnloadShaderLinker();
    CShaderTestSource source;
    const size_t count = m_Manager.GetShaderCount();
    EXPECT_EQ(m_Manager.SelectShaderForMesh({&source}), nullptr);
    EXPECT_EQ(m_Manager.GetShaderCount(), count);
    LoadShaderLinker();
    EXPECT_NE(m_Manager.SelectShaderForMesh({&source}), nullptr);
}
