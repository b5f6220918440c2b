// Per-draw constants of the generated shaders and the fixed-function states
// of the built-in shaders, read back from a real device: lights and the
// ambient term, fog, bone palettes, alpha and transforms.
#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "lighting/ReflectionManager.h"
#include "mesh/Material.h"
#include "platform/gfx/GfxDevice.h"
#include "render/BuiltInShader.h"
#include "render/DynamicShader.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "render/ShaderTable.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/render/TestLightSource.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using F = CShaderFeatures;
using Vec4 = std::vector<float>;
constexpr int32_t kAmbient = 1, kDirectional = 2, kPoint = 3;

CShaderFeatures FeaturesOf(std::initializer_list<std::pair<uint32_t, uint8_t>> bytes)
{
    CShaderFeatures f;
    f.Clear();
    for (const auto& [index, value] : bytes)
        f[index] = value;
    f[F::kVertexKind] = uint8_t(ComputeVertexKind(f));
    return f;
}

class CConstantsSource : public CRenderableSource
{
public:
    int32_t GetMaterialCount() override { return int32_t(m_Materials.size()); }
    CMaterial* GetMaterial(int32_t index) override { return m_Materials[size_t(index)]; }
    std::vector<CMaterial*> m_Materials;
};

class CTestInstance : public CRenderableInstance
{
public:
    const CBonePalette* GetSectionBonePalette(int32_t section) override
    {
        const auto found = m_Palettes.find(section);
        return found == m_Palettes.end() ? nullptr : &found->second;
    }
    bool GetBoneWorldMatrix(int32_t bone, CMatrix4& out) override
    {
        if (bone < 0 || size_t(bone) >= m_Bones.size())
            return false;
        out = m_Bones[size_t(bone)];
        return true;
    }
    bool GetAlphaFadeRange(float& nearDistance, float& farDistance) override
    {
        nearDistance = m_Fade[0];
        farDistance = m_Fade[1];
        return m_Fade[1] > 0.0f;
    }
    CMaterial* GetBatchLightmapMaterial(int32_t /*batch*/) override { return m_pLightMap; }
    bool IsUntextured() override { return m_bUntextured; }
    std::map<int32_t, CBonePalette> m_Palettes;
    std::vector<CMatrix4> m_Bones;
    float m_Fade[2] = {0.0f, 0.0f};
    CMaterial* m_pLightMap = nullptr;
    bool m_bUntextured = false;
};

// A switched-on light of the kind whose volume holds the origin, where a
// lighting record without an owner lights: directional lights shine along
// `direction`, point lights sit one unit along it.
std::unique_ptr<CLight> MakeLight(int32_t type, CVector3 color, CVector3 direction,
                                  uint32_t flags = 0)
{
    flags |= CLight::kFlagEnabled | CLight::kFlagExplicitRanges;
    constexpr float kFar = 1000.0f;
    if (type == kDirectional)
    {
        CXForm xform;
        xform.SetIdentity();
        CVector3 side = Vec3Cross(direction, std::fabs(direction.z) < 0.9f ? CVector3{0, 0, 1}
                                                                           : CVector3{1, 0, 0});
        side.Normalize();
        xform.orientation.row[0] = direction;
        xform.orientation.row[1] = side;
        xform.orientation.row[2] = Vec3Cross(direction, side);
        xform.position = direction * -100.0f;
        return std::make_unique<CDirectionalLight>(color, xform, flags, kFar, kFar, kFar, kFar);
    }
    if (type == kPoint)
        return std::make_unique<CPointLight>(color, direction, flags, kFar, kFar, 0);
    const CVector3 corner = {kFar, kFar, kFar};
    return std::make_unique<CAmbientLight>(color, CBox{-corner, corner}, flags, 0.0f);
}

class ShaderConstants : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        RasterizerFixture::SetUp();
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        StartWindowed();
        m_Instance.m_pSource = &m_Source;
    }
    void TearDown() override
    {
        m_Rasterizer->SetEnvironmentContext(nullptr);
        RasterizerFixture::TearDown();
        CDynamicShader::SetDataRoot("");
        CDynamicShader::SetCacheFolder("");
    }

    std::unique_ptr<CDynamicShader> MakeShader(const CShaderFeatures& features)
    {
        auto shader = std::make_unique<CDynamicShader>(features);
        shader->Create();
        EXPECT_TRUE(shader->IsValid());
        return shader;
    }
    static int32_t Register(CDynamicShader& shader, const char* name)
    {
        for (uint32_t i = 0; i < kShaderConstantCount; ++i)
            if (std::strcmp(GetShaderTableName(i), name) == 0)
                return shader.GetConstantMap()[i];
        return -1;
    }
    Vec4 Read(int32_t reg)
    {
        EXPECT_GE(reg, 0);
        float values[4] = {};
        Device()->GetVertexShaderConstantF(uint32_t(reg < 0 ? 0 : reg), values, 1);
        return Vec4(values, values + 4);
    }
    Vec4 Read(CDynamicShader& shader, const char* name) { return Read(Register(shader, name)); }
    void Poison(int32_t first, uint32_t count)
    {
        std::vector<float> junk(count * 4, -7.0f);
        Device()->SetVertexShaderConstantF(uint32_t(first), junk.data(), count);
    }
    float FogState(platform::GfxRenderState state)
    {
        return platform::GfxBitsFloat(Device()->GetRenderState(state));
    }

    testing_support::TempDir m_Dir;
    CConstantsSource m_Source;
    CTestInstance m_Instance;
};

void ExpectNear(const Vec4& actual, const Vec4& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

TEST_F(ShaderConstants, LightsTakeTheirRegistersInOrderAndTheRestFoldIntoTheAmbientTerm)
{
    // Three directional-light sets: the shader manager makes at most two, so
    // the record is made by hand.
    auto shader = MakeShader(FeaturesOf({{F::kDirLights, 3}, {F::kPointLights, 1}}));
    const float s = g_ColorLightScale;
    CObjectLighting lighting;
    m_Instance.m_pLighting = &lighting;
    // The instance is turned a quarter about z: world x is its -y.
    m_Instance.m_WorldXForm.RotateAboutZ(std::numbers::pi_v<float> / 2);
    std::vector<std::unique_ptr<CLight>> lights;
    render_testing::CTestLightSource source(lighting);
    auto add = [&](std::unique_ptr<CLight> light)
    {
        source.Add(light.get());
        lights.push_back(std::move(light));
    };

    const Vec4 none = {0, 0, 0, 0};

    // One directional light: set 0, the others zero.
    add(MakeLight(kDirectional, {1.0f, 0.5f, 0.25f}, {1, 0, 0}));
    shader->SetInstanceConstants(&m_Instance);
    ExpectNear(Read(shader->GetDirLightRegister(0, 1)), {s, 0.5f * s, 0.25f * s, 1}, "set 0");
    // Toward the light, in instance space.
    const CVector3 toward = -m_Instance.m_WorldXForm.WorldToLocalVector({1, 0, 0});
    ASSERT_NEAR(std::fabs(toward.y), 1.0f, 1e-5f);
    ExpectNear(Read(shader->GetDirLightRegister(0, 0)), {toward.x, toward.y, toward.z, 0},
               "direction 0");
    ExpectNear(Read(shader->GetDirLightRegister(1, 1)), none, "set 1");
    ExpectNear(Read(shader->GetDirLightRegister(2, 1)), none, "set 2");
    ExpectNear(Read(*shader, "c_ambient_light"), {0, 0, 0, 1}, "ambient, one light");

    // Three more: sets 1 and 2 fill, the fourth is folded into the ambient
    // term, as is an ambient-only light and an ambient light; the context's
    // own ambient raises what is lower.
    add(MakeLight(kDirectional, {0, 1, 0}, {0, 1, 0}));
    add(MakeLight(kDirectional, {0, 0, 1}, {0, 0, 1}));
    add(MakeLight(kDirectional, {0.2f, 0, 0}, {1, 0, 0}));
    add(MakeLight(kPoint, {0, 0.1f, 0}, {1, 0, 0}, CLight::kFlagAmbientOnly));
    add(MakeLight(kAmbient, {0, 0, 0.1f}, {1, 0, 0}));
    lighting.m_AmbientColor = {0.0f, 0.0f, 0.6f};
    m_Instance.m_Colour[0] = 0.5f;
    shader->SetInstanceConstants(&m_Instance);
    ExpectNear(Read(shader->GetDirLightRegister(1, 1)), {0, s, 0, 1}, "set 1 of four");
    ExpectNear(Read(shader->GetDirLightRegister(2, 1)), {0, 0, s, 1}, "set 2 of four");
    ExpectNear(Read(shader->GetDirLightRegister(0, 1)), {0.5f * s, 0.5f * s, 0.25f * s, 1},
               "set 0 times the instance colour");
    ExpectNear(Read(*shader, "c_ambient_light"), {0.2f * s * 0.5f, 0.1f * s, 0.6f * s, 1},
               "ambient of the fourth light");
    ExpectNear(Read(shader->GetPointLightRegister(0, 1)), none, "no point light");

    // A material that folds every light into the ambient term.
    CMaterial folding;
    folding.m_MaterialFlags = 0x400;
    m_Source.m_Materials = {&folding};
    shader->SetInstanceConstants(&m_Instance);
    ExpectNear(Read(shader->GetDirLightRegister(0, 1)), none, "folded: set 0");
    const Vec4 folded = Read(*shader, "c_ambient_light");
    EXPECT_NEAR(folded[0], (1.0f + 0.2f) * s * 0.5f, 1e-5f);
    EXPECT_NEAR(folded[1], (0.5f + 1.0f + 0.1f) * s, 1e-5f);

    // Unlit: no light context gives s times the instance colour.
    m_Source.m_Materials.clear();
    m_Instance.m_pLighting = nullptr;
    m_Instance.m_Colour[3] = 0.25f;
    shader->SetInstanceConstants(&m_Instance);
    ExpectNear(Read(*shader, "c_ambient_light"), {0.5f * s, s, s, 0.25f}, "unlit");
    ExpectNear(Read(shader->GetDirLightRegister(1, 1)), none, "unlit: set 1");
}

// The slots no light takes are zeroed, direction and colour, whatever their
// registers held: for a shader generated here and for one read back from its
// cache file, with no light and with one.
TEST_F(ShaderConstants, LightSlotsNoLightTakesAreZeroed)
{
    const CShaderFeatures features = FeaturesOf({{F::kDirLights, 3}, {F::kPointLights, 2}});
    auto generated = MakeShader(features);
    auto cached = MakeShader(features); // the file exists now: read, not generated
    CObjectLighting lighting;
    m_Instance.m_pLighting = &lighting;
    const std::unique_ptr<CLight> light = MakeLight(kDirectional, {1, 1, 1}, {1, 0, 0});
    render_testing::CTestLightSource source(lighting);
    const Vec4 none = {0, 0, 0, 0};
    for (uint32_t lit = 0; lit < 2; ++lit)
    {
        if (lit)
            source.Add(light.get());
        for (CDynamicShader* shader : {generated.get(), cached.get()})
        {
            SCOPED_TRACE(testing::Message() << (shader == cached.get() ? "cached" : "generated")
                                            << ", lights " << lit);
            for (uint32_t slot = 0; slot < 3; ++slot)
                for (uint32_t entry = 0; entry < 2; ++entry)
                {
                    Poison(shader->GetDirLightRegister(slot, entry), 1);
                    if (slot < 2)
                        Poison(shader->GetPointLightRegister(slot, entry), 1);
                }
            shader->SetInstanceConstants(&m_Instance);
            if (lit)
            {
                EXPECT_NE(Read(shader->GetDirLightRegister(0, 1)), none);
            }
            for (uint32_t slot = lit; slot < 3; ++slot)
                for (uint32_t entry = 0; entry < 2; ++entry)
                    ExpectNear(Read(shader->GetDirLightRegister(slot, entry)), none, "dir");
            for (uint32_t slot = 0; slot < 2; ++slot)
                for (uint32_t entry = 0; entry < 2; ++entry)
                    ExpectNear(Read(shader->GetPointLightRegister(slot, entry)), none, "point");
        }
    }
    m_Instance.m_pLighting = nullptr;
}

TEST_F(ShaderConstants, FogConstantsFollowTheEnvironmentsFog)
{
    auto range = MakeShader(FeaturesOf({{F::kFog, 1}}));
    auto height = MakeShader(FeaturesOf({{F::kFog, 2}}));
    CBuiltInShader source(3, m_Rasterizer.get());
    source.Create();
    CBuiltInShader quads(6, m_Rasterizer.get());
    quads.Create();
    using platform::GfxRenderState;

    // No environment, then an environment without fog.
    CEnvironmentContext environment;
    for (CEnvironmentContext* context : {static_cast<CEnvironmentContext*>(nullptr), &environment})
    {
        if (context)
        {
            environment.CreateEnvironment(false);
            m_Rasterizer->SetEnvironmentContext(&environment);
        }
        range->SetInstanceConstants(&m_Instance);
        ExpectNear(Read(*range, "c_fogconst"), {0, 1000000.0f, 0.000001f, 0}, "fog off");
        height->SetInstanceConstants(&m_Instance);
        ExpectNear(Read(*height, "c_heightfogplane"), {0, 0, 0, 0}, "height fog off");
        ExpectNear(Read(*height, "c_heightfogconst"), {0, 0, 0, 0}, "height fog off");
        for (CBuiltInShader* builtIn : {&source, &quads})
        {
            Device()->SetRenderState(GfxRenderState::FogStart, 0);
            builtIn->ApplyStates();
            builtIn->SetInstanceConstants(&m_Instance);
            EXPECT_EQ(FogState(GfxRenderState::FogStart), 500000.0f) << builtIn->GetShaderId();
            EXPECT_EQ(FogState(GfxRenderState::FogEnd), 1000000.0f) << builtIn->GetShaderId();
            EXPECT_EQ(Device()->GetRenderState(GfxRenderState::FogVertexMode),
                      uint32_t(platform::GfxFogMode::Linear));
        }
    }

    // Fog 1000 units deep, without a layer.
    CFogParams params;
    params.SetDefaults();
    params.m_FogDistance = 1000.0f;
    environment.m_FogState->SetParams(params);
    ASSERT_TRUE(environment.m_FogState->IsEnabled());
    const float e = environment.m_FogState->GetFogRange();
    const float o = environment.m_FogState->GetMinFog();
    range->SetInstanceConstants(&m_Instance);
    ExpectNear(Read(*range, "c_fogconst"), {o, e, 1.0f / e, 0}, "fog on");
    height->SetInstanceConstants(&m_Instance);
    ExpectNear(Read(*height, "c_heightfogplane"), {0, 0, 0, 1}, "no layer");
    ExpectNear(Read(*height, "c_heightfogconst"), {1.0f / e, o, 0, 0}, "no layer");
    source.SetInstanceConstants(&m_Instance);
    EXPECT_EQ(FogState(GfxRenderState::FogEnd), e);
    EXPECT_EQ(FogState(GfxRenderState::FogStart), 0.0f);

    // A layer from height 0 to 10 over an instance standing at height 4:
    // the plane gives 0 at the top and 1 at the bottom, in instance space.
    params.m_UseLayeredFog = 1;
    params.m_LayerBottom = 0.0f;
    params.m_LayerTop = 10.0f;
    environment.m_FogState->SetParams(params);
    m_Instance.m_WorldXForm.position = {0.0f, 0.0f, 4.0f};
    height->SetInstanceConstants(&m_Instance);
    const Vec4 plane = Read(*height, "c_heightfogplane");
    auto planeAt = [&plane](float z) { return plane[2] * z + plane[3]; };
    EXPECT_NEAR(planeAt(6.0f), 0.0f, 1e-5f);  // world height 10
    EXPECT_NEAR(planeAt(-4.0f), 1.0f, 1e-5f); // world height 0
    ExpectNear(Read(*height, "c_heightfogconst"),
               {1.0f / e, o, environment.m_FogState->GetInvLayerRange(), 0}, "layer");
}

TEST_F(ShaderConstants, BonePalettesLandWhereTheSkinnedProgramReadsThem)
{
    auto shader = MakeShader(FeaturesOf({{F::kBones, 2}}));
    uint32_t first = 0, last = 0;
    ASSERT_TRUE(shader->GetBoneRegisterRange(first, last));
    ASSERT_GT(shader->GetBoneCapacity(), 3u);
    // The program indexes the palette from register 0, three registers a
    // bone, and no named constant shares those registers.
    EXPECT_EQ(first, 0u);
    std::string name = CDynamicShader::FindCacheFile(shader->GetCacheFileName());
    ASSERT_FALSE(name.empty());
    name = name.substr(0, name.size() - 3) + "vsh";
    std::ifstream file(name);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("c[a0.x + 0]"), std::string::npos) << text;
    for (uint32_t i = 0; i < CShaderCacheRecord::kConstants; ++i)
    {
        if (shader->GetConstantMap()[i] >= 0)
        {
            EXPECT_GT(uint32_t(shader->GetConstantMap()[i]), last) << GetShaderTableName(i);
        }
    }

    CMatrix4 a, b;
    a.SetIdentity();
    a.m[3][0] = 5.0f; // a move along x
    a.m[0][1] = 2.0f;
    b.SetIdentity();
    b.m[3][2] = -3.0f;
    m_Instance.m_Bones = {a, b};
    m_Instance.m_Palettes[0] = {7, {0, -1, 1}};
    m_Instance.m_Palettes[1] = {7, {0, -1, 1}};
    m_Instance.m_Palettes[2] = {8, {1}};
    shader->SetInstanceConstants(&m_Instance);
    Poison(0, 9);
    shader->SetSectionConstants(&m_Instance, 0, nullptr);
    // Bone i at registers 3i to 3i + 2: the columns of its matrix.
    ExpectNear(Read(0), {1, 0, 0, 5}, "bone 0 row 0");
    ExpectNear(Read(1), {2, 1, 0, 0}, "bone 0 row 1");
    ExpectNear(Read(2), {0, 0, 1, 0}, "bone 0 row 2");
    ExpectNear(Read(3), {1, 0, 0, 0}, "no bone: identity");
    ExpectNear(Read(5), {0, 0, 1, 0}, "no bone: identity");
    ExpectNear(Read(8), {0, 0, 1, -3}, "bone 1 row 2");

    // The same palette again is not loaded again.
    Poison(0, 9);
    shader->SetSectionConstants(&m_Instance, 1, nullptr);
    ExpectNear(Read(0), {-7, -7, -7, -7}, "kept");
    // Another palette is; a section without a skin gets identity at 0 to 2.
    shader->SetSectionConstants(&m_Instance, 2, nullptr);
    ExpectNear(Read(2), {0, 0, 1, -3}, "palette 8");
    shader->SetSectionConstants(&m_Instance, 3, nullptr);
    ExpectNear(Read(0), {1, 0, 0, 0}, "no skin");
    ExpectNear(Read(2), {0, 0, 1, 0}, "no skin");
    // A new instance loads its palette even when the index repeats.
    shader->SetSectionConstants(&m_Instance, 2, nullptr);
    Poison(0, 3);
    shader->SetInstanceConstants(&m_Instance);
    shader->SetSectionConstants(&m_Instance, 2, nullptr);
    ExpectNear(Read(2), {0, 0, 1, -3}, "after a new instance");
}

TEST_F(ShaderConstants, InstanceTransformsAlphaAndScreenConstants)
{
    auto shader = MakeShader(FeaturesOf({{F::kDirLights, 1},
                                         {F::kAlphaDistance, 1},
                                         {F::kFacing, 1},
                                         {F::kReflection, 1},
                                         {F::kUVTransform, 1}}));
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.SetFieldOfView(1.2f);
    camera.SetAspectRatio(1.6f);
    camera.m_Near = 1.0f;
    camera.m_Far = 100.0f;
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    m_Rasterizer->SetCamera(&camera, nullptr);

    // Refraction is the feature whose program reads the screen constant;
    // poisoned first, its register must take the camera's aspect.
    auto refracting = MakeShader(FeaturesOf({{F::kRefraction, 1}}));
    const int32_t screen = Register(*refracting, "c_screen_const");
    ASSERT_GE(screen, 0);
    Poison(screen, 1);
    refracting->ApplyStates();
    ExpectNear(Read(screen), {0.5f, -0.5f / 1.6f, 0.0038910506f, 1.0f}, "screen");

    shader->ApplyStates();
    for (uint32_t stage = 0; stage < 4; ++stage)
        EXPECT_EQ(Device()->GetTextureStageState(stage, platform::GfxStageState::TexCoordIndex),
                  stage);
    EXPECT_EQ(Device()->GetRenderState(platform::GfxRenderState::Lighting), 0u);

    m_Instance.m_WorldXForm.position = {10.0f, 0.0f, 0.0f};
    m_Instance.m_WorldXForm.BuildMatrix4(m_Instance.m_WorldMatrix);
    m_Instance.m_Fade[0] = 20.0f;
    m_Instance.m_Fade[1] = 30.0f;
    shader->SetInstanceConstants(&m_Instance);
    // The instance's origin lands where the camera's matrices put it.
    CMatrix4 worldView, all;
    MultiplyMatrix4x4(m_Instance.m_WorldMatrix, worldView, m_Rasterizer->GetViewMatrix());
    MultiplyMatrix4x4(worldView, all, m_Rasterizer->GetProjectionMatrix());
    const int32_t wvp = Register(*shader, "c_worldviewprojection_0");
    for (int r = 0; r < 4; ++r)
        ExpectNear(Read(wvp + r), {all.m[0][r], all.m[1][r], all.m[2][r], all.m[3][r]}, "wvp");
    const float m = 1.0f / (10.0f + 0.0001f);
    ExpectNear(Read(*shader, "c_alpha_distance"), {20.0f * m + 1.0f, -m, 0, 0}, "alpha distance");
    ExpectNear(Read(*shader, "c_objectspace_eyeposition"), {-10, 0, 0, 0}, "eye");

    // Additive materials draw at full alpha; others at the instance's.
    CMaterial additive;
    additive.m_RenderFlags = 0x100;
    CMaterial plain;
    plain.m_RenderFlags = 0x200;
    m_Instance.m_Colour[3] = 0.25f;
    shader->SetSectionConstants(&m_Instance, 0, &additive);
    EXPECT_EQ(Read(*shader, "c_ambient_light")[3], 1.0f);
    ExpectNear(Read(*shader, "c_uvxform_0"), {1, 0, 0, 0}, "uv identity");
    ExpectNear(Read(*shader, "c_uvxform_1"), {0, 1, 0, 0}, "uv identity");
    shader->SetSectionConstants(&m_Instance, 0, &plain);
    EXPECT_EQ(Read(*shader, "c_ambient_light")[3], 0.25f);
    m_Rasterizer->EndFrame();
}

// A refracting instance reads its box's edge (scaled by its source's fifth
// parameter) and eye; an instance outside every box, or a source without
// parameters, reads zero.
TEST_F(ShaderConstants, TheRefractionConstantComesFromTheInstancesRefractionBox)
{
    auto shader = MakeShader(FeaturesOf({{F::kRefraction, 1}}));
    const int32_t reg = Register(*shader, "c_refraction_const");
    ASSERT_GE(reg, 0);
    CEnvironmentContext environment;
    environment.CreateEnvironment(false);
    CReflectionManager reflections;
    reflections.GetRefractionBoxes().emplace_back();
    environment.m_ReflectionManager = &reflections;
    m_Rasterizer->SetEnvironmentContext(&environment);
    // The whole wave-warp and refraction block; only the fifth value matters here.
    float params[24] = {0, 0, 0, 0, 2.0f};

    struct Case
    {
        int32_t box;
        float* params;
        Vec4 expected;
    };
    const Case cases[] = {{0, params, {0.75f, 0.2f, 0.7f, 1.0f}},
                          {-1, params, {0, 0, 0, 0}},
                          {1, params, {0, 0, 0, 0}},
                          {0, nullptr, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        m_Instance.m_RefractorIndex = c.box;
        m_Source.m_pParams = c.params;
        Poison(reg, 1);
        shader->SetInstanceConstants(&m_Instance);
        ExpectNear(Read(reg), c.expected, "refraction");
    }
    m_Source.m_pParams = nullptr;
    m_Instance.m_RefractorIndex = -1;
    environment.m_ReflectionManager = nullptr;
}

// A generated shader made current again loads the screen constants again
// even when the device kept its states: another shader's draws overwrite
// those registers, and the camera's aspect may have changed.
TEST_F(ShaderConstants, TheScreenConstantsAreLoadedEachTimeAShaderBecomesCurrent)
{
    auto refracting = MakeShader(FeaturesOf({{F::kRefraction, 1}}));
    auto other = MakeShader(FeaturesOf({}));
    const int32_t screen = Register(*refracting, "c_screen_const");
    ASSERT_GE(screen, 0);
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.SetAspectRatio(1.6f);
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    m_Rasterizer->SetCamera(&camera, nullptr);
    m_Rasterizer->SetShaders(refracting.get(), nullptr, nullptr);
    ExpectNear(Read(screen), {0.5f, -0.5f / 1.6f, 0.0038910506f, 1.0f}, "first");
    for (float aspect : {1.6f, 2.0f})
    {
        camera.SetAspectRatio(aspect);
        m_Rasterizer->SetCamera(&camera, nullptr);
        m_Rasterizer->SetShaders(other.get(), nullptr, nullptr);
        Poison(screen, 1); // another shader's draw
        const uint64_t version = Device()->GetVertexStateVersion();
        m_Rasterizer->SetShaders(refracting.get(), nullptr, nullptr);
        EXPECT_EQ(Device()->GetVertexStateVersion(), version) << "the states were kept";
        ExpectNear(Read(screen), {0.5f, -0.5f / aspect, 0.0038910506f, 1.0f}, "again");
    }
    m_Rasterizer->SetShaders(nullptr, nullptr, nullptr);
    m_Rasterizer->EndFrame();
}

// The world-view-projection rows an instance keeps follow every change of
// what they are made of: the camera (through the rasterizer's stamp) and the
// instance's world matrix; they reach the device at every draw.
TEST_F(ShaderConstants, KeptProjectionRowsFollowTheCameraAndTheWorldMatrix)
{
    auto shader = MakeShader(FeaturesOf({}));
    const int32_t wvp = Register(*shader, "c_worldviewprojection_0");
    ASSERT_GE(wvp, 0);
    CCameraView near, far;
    for (CCameraView* camera : {&near, &far})
    {
        camera->m_XForm.SetIdentity();
        camera->SetFieldOfView(1.2f);
        camera->SetAspectRatio(1.6f);
        camera->m_Near = 1.0f;
        camera->m_Far = 100.0f;
    }
    far.m_XForm.position = {-5.0f, 1.0f, 2.0f};
    far.SetFieldOfView(0.8f);
    const auto expectRows = [&](const char* what)
    {
        CMatrix4 worldView, all;
        MultiplyMatrix4x4(m_Instance.m_WorldMatrix, worldView, m_Rasterizer->GetViewMatrix());
        MultiplyMatrix4x4(worldView, all, m_Rasterizer->GetProjectionMatrix());
        for (int r = 0; r < 4; ++r)
        {
            float values[4] = {};
            Device()->GetVertexShaderConstantF(uint32_t(wvp + r), values, 1);
            const float expected[4] = {all.m[0][r], all.m[1][r], all.m[2][r], all.m[3][r]};
            EXPECT_EQ(std::memcmp(values, expected, sizeof(values)), 0) << what << " row " << r;
        }
    };
    const auto place = [&](CVector3 position)
    {
        m_Instance.m_WorldXForm.position = position;
        m_Instance.m_WorldXForm.BuildMatrix4(m_Instance.m_WorldMatrix);
    };
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    shader->ApplyStates();
    place({10.0f, 0.0f, 0.0f});
    m_Rasterizer->SetCamera(&near, nullptr);
    shader->SetInstanceConstants(&m_Instance);
    expectRows("first draw");

    // The same camera set again keeps its stamp; the rows stand.
    const uint64_t stamp = m_Rasterizer->GetCameraStamp();
    m_Rasterizer->SetCamera(&near, nullptr);
    EXPECT_EQ(m_Rasterizer->GetCameraStamp(), stamp);
    Poison(wvp, 4);
    shader->SetInstanceConstants(&m_Instance);
    expectRows("same camera, registers overwritten by others");

    m_Rasterizer->SetCamera(&far, nullptr);
    EXPECT_NE(m_Rasterizer->GetCameraStamp(), stamp);
    shader->SetInstanceConstants(&m_Instance);
    expectRows("another camera");

    place({10.0f, 3.0f, -1.0f});
    shader->SetInstanceConstants(&m_Instance);
    expectRows("the instance moved");

    m_Rasterizer->SetCamera(&near, nullptr);
    shader->SetInstanceConstants(&m_Instance);
    expectRows("the first camera again");
    m_Rasterizer->EndFrame();
}

// A flush sends what was loaded since the one before, gathered into runs
// that are worked out again whenever other registers were loaded: a
// section's own load goes alone, leaving registers it did not load as the
// device holds them, and the next instance's loads all arrive.
TEST_F(ShaderConstants, FlushesSendTheRegistersLoadedSinceTheLast)
{
    auto shader = MakeShader(FeaturesOf({{F::kDirLights, 1}}));
    const int32_t wvp = Register(*shader, "c_worldviewprojection_0");
    const int32_t ambient = Register(*shader, "c_ambient_light");
    ASSERT_GE(wvp, 0);
    ASSERT_GE(ambient, 0);
    const Vec4 poison = {-7, -7, -7, -7};
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    shader->ApplyStates();
    m_Instance.m_WorldXForm.position = {10.0f, 0.0f, 0.0f};
    m_Instance.m_WorldXForm.BuildMatrix4(m_Instance.m_WorldMatrix);
    shader->SetInstanceConstants(&m_Instance);
    const Vec4 row = Read(wvp);
    ASSERT_NE(row, poison);

    for (const float alpha : {0.5f, 0.75f})
    {
        SCOPED_TRACE(testing::Message() << "alpha " << alpha);
        Poison(wvp, 4);
        m_Instance.m_Colour[3] = alpha;
        shader->SetSectionConstants(&m_Instance, 0, nullptr);
        EXPECT_EQ(Read(ambient)[3], alpha);
        ExpectNear(Read(wvp), poison, "rows the section did not load");

        Poison(ambient, 1);
        shader->SetInstanceConstants(&m_Instance);
        ExpectNear(Read(wvp), row, "rows of the next instance");
        EXPECT_EQ(Read(ambient)[3], alpha);
    }
    m_Rasterizer->EndFrame();
}

// Packed vertices are unpacked by the source's position and attribute
// ranges (65535 steps from minus to plus the range) unless the instance
// gives scales of its own.
TEST_F(ShaderConstants, PackedVerticesUnpackByTheirSourcesRanges)
{
    auto shader = MakeShader(FeaturesOf({{F::kVertexKind, 1}}));
    m_Source.SetPositionRange(1.5f);
    m_Source.SetAttributeRange(2.0f);
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    shader->ApplyStates();
    shader->SetInstanceConstants(&m_Instance);
    ExpectNear(Read(*shader, "c_decompress_object_scale"),
               {3.0f / 65535.0f, -1.5f, 4.0f / 65535.0f, -2.0f}, "from the source");
    m_Rasterizer->EndFrame();
}

// The scale follows each draw's source ranges, whichever came before: a
// change of either range, a return to earlier ones, ranges of zero (whose
// negatives are negative zeros) on the shader's first draw.
TEST_F(ShaderConstants, TheDecompressScaleFollowsEachDrawsRanges)
{
    const float ranges[][2] = {{0.0f, 0.0f}, {1.5f, 2.0f}, {1.5f, 3.0f}, {4.0f, 3.0f},
                               {1.5f, 2.0f}, {0.0f, 0.0f}, {0.0f, 5.0f}};
    auto shader = MakeShader(FeaturesOf({{F::kVertexKind, 1}}));
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    shader->ApplyStates();
    for (const auto& [r, a] : ranges)
    {
        SCOPED_TRACE(testing::Message() << "ranges " << r << ", " << a);
        m_Source.SetPositionRange(r);
        m_Source.SetAttributeRange(a);
        shader->SetInstanceConstants(&m_Instance);
        const float expected[4] = {2.0f * r / 65535.0f, -r, 2.0f * a / 65535.0f, -a};
        const Vec4 held = Read(*shader, "c_decompress_object_scale");
        ASSERT_EQ(held.size(), 4u);
        EXPECT_EQ(std::memcmp(held.data(), expected, sizeof(expected)), 0)
            << held[0] << " " << held[1] << " " << held[2] << " " << held[3];
    }
    m_Rasterizer->EndFrame();
}

// Every shader puts the section's material on stage 0 and its second
// texture (light map or ramp) on stage 1, with the stage after disabled, and
// gives the device the instance's colour and alpha as its material colour.
TEST_F(ShaderConstants, SectionsFillTheTextureStagesAndInstancesTheMaterialColour)
{
    CMaterial material, lightMap, ramp;
    m_Source.m_pRampMaterial = &ramp;
    m_Instance.m_pLightMap = &lightMap;
    auto plain = MakeShader(FeaturesOf({}));
    auto secondUV = MakeShader(FeaturesOf({{F::kSecondUV, 1}}));
    auto celShaded = MakeShader(FeaturesOf({{F::kOutputMode, 1}}));
    CBuiltInShader source(3, m_Rasterizer.get()), colored(4, m_Rasterizer.get()),
        lightMapped(5, m_Rasterizer.get()), quads(6, m_Rasterizer.get());
    struct Case
    {
        CShaderInterface* shader;
        bool untextured;
        CMaterial* second; // stage 1; null: disabled
    };
    const Case cases[] = {
        {plain.get(), false, nullptr},    {secondUV.get(), false, &lightMap},
        {secondUV.get(), true, nullptr},  {celShaded.get(), false, &ramp},
        {&source, false, nullptr},        {&colored, false, nullptr},
        {&lightMapped, false, &lightMap}, {&quads, false, &lightMap},
    };
    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    float alpha = 0.5f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "shader " << c.shader->GetShaderId() << " untextured " << c.untextured);
        c.shader->Create();
        c.shader->ApplyStates();
        m_Rasterizer->ClearStageRecords();
        // Stage 1 starts out on, so that leaving it alone shows.
        Device()->SetTextureStageState(1, platform::GfxStageState::ColorOp,
                                       uint32_t(platform::GfxTextureOp::Modulate));
        m_Instance.m_bUntextured = c.untextured;
        m_Instance.m_Colour[0] = 0.25f;
        m_Instance.m_Colour[1] = 0.5f;
        m_Instance.m_Colour[2] = 0.75f;
        m_Instance.m_Colour[3] = alpha;
        c.shader->SetInstanceConstants(&m_Instance);
        const platform::GfxColorValue diffuse = Device()->GetMaterial().Diffuse;
        ExpectNear({diffuse.r, diffuse.g, diffuse.b, diffuse.a}, {0.25f, 0.5f, 0.75f, alpha},
                   "material colour");
        c.shader->SetSectionConstants(&m_Instance, 0, &material);
        EXPECT_EQ(m_Rasterizer->GetStageRecord(0).m_pMaterial, &material);
        EXPECT_EQ(m_Rasterizer->GetStageRecord(1).m_pMaterial, c.second);
        const uint32_t disabled = c.second ? 2 : 1;
        if (c.untextured)
            EXPECT_NE(Device()->GetTextureStageState(1, platform::GfxStageState::ColorOp),
                      uint32_t(platform::GfxTextureOp::Disable));
        else
            EXPECT_EQ(Device()->GetTextureStageState(disabled, platform::GfxStageState::ColorOp),
                      uint32_t(platform::GfxTextureOp::Disable));
        alpha += 0.0625f;
    }
    m_Rasterizer->EndFrame();
}

// The fixed-function source shader lights an instance by its first
// material's mode and lights it again when a section's material changes the
// mode; the vertex-colour shader uses no lights.
TEST_F(ShaderConstants, BuiltInShadersSetTheFixedFunctionLights)
{
    CObjectLighting lighting;
    auto light = MakeLight(kDirectional, {1, 1, 1}, {1, 0, 0});
    light->m_Attenuation = 1.0f;
    render_testing::CTestLightSource lights(lighting, {light.get()});
    m_Instance.m_pLighting = &lighting;
    CMaterial folding, normal;
    folding.m_MaterialFlags = 0x400;
    m_Source.m_Materials = {&folding};
    CBuiltInShader source(3, m_Rasterizer.get()), colored(4, m_Rasterizer.get());
    source.Create();
    colored.Create();
    ASSERT_TRUE(m_Rasterizer->BeginFrame());

    source.ApplyStates();
    source.SetInstanceConstants(&m_Instance);
    EXPECT_FALSE(Device()->GetLightEnable(0)) << "folded into the ambient term";
    const uint32_t foldedAmbient = Device()->GetRenderState(platform::GfxRenderState::Ambient);
    EXPECT_NE(foldedAmbient & 0xFFFFFF, 0u);
    source.SetSectionConstants(&m_Instance, 0, &normal);
    EXPECT_EQ(source.GetLastLightingMode(), 0);
    EXPECT_TRUE(Device()->GetLightEnable(0)) << "a light of its own";
    platform::GfxLight set;
    ASSERT_TRUE(Device()->GetLight(0, set));
    EXPECT_EQ(set.Type, platform::GfxLightType::Directional);
    source.SetSectionConstants(&m_Instance, 1, &folding);
    EXPECT_FALSE(Device()->GetLightEnable(0));

    source.SetSectionConstants(&m_Instance, 0, &normal);
    ASSERT_TRUE(Device()->GetLightEnable(0));
    colored.ApplyStates();
    colored.SetInstanceConstants(&m_Instance);
    EXPECT_FALSE(Device()->GetLightEnable(0)) << "vertex colours carry their light";
    m_Rasterizer->EndFrame();
    m_Instance.m_pLighting = nullptr;
}
} // namespace
