// The reflection manager's passes on Mesa: what a region's cube map, the
// default map and the refraction texture hold, read back texel by texel,
// and a mirror that reflects its region's map.
#include "core/math/BoundedObject.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ReflectionManager.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FixedTextureCache.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/support/StandInLevel.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using testing_support::Frame;

namespace
{
// A bounded object that draws one mesh instance.
class CMeshObject : public CBoundedObject
{
public:
    // Keeps a reference, not a copy, so the instance must outlive this object. The fixture owns
    // both and drops the objects first.
    explicit CMeshObject(CMeshInstance& instance) : m_Instance(instance)
    {
        SetFlags(kBoundedRenderable | kBoundedDrawAtOnce);
        SetOwner(&instance);
    }
    void Render(CRenderContext& context) override { context.SubmitMeshInstance(&m_Instance); }
    CMeshInstance& m_Instance;
};

// Lists its objects to every query.
class CSceneList : public CSpacialHeirarchy
{
public:
    bool IntersectRay(GenericIntersection&, CBoundedObject**, uint32_t, int32_t) override
    {
        return false;
    }
    CBoundedBase* GetRootNode() override { return &m_Root; }
    void Insert(CBoundedObject* object, bool) override { m_Objects.push_back(object); }
    void Move(CBoundedObject*, const CBox&) override {}
    void OptimizeStaticObjects() override {}
    void Remove(CBoundedObject*) override {}
    void CollectAll(ObjectList*, uint32_t, bool) override {}
    // Appends without looking at the box or the flags, so whatever the manager draws from here was
    // not narrowed down by the scene. CollectAll and QueryVisible leave their lists untouched, so
    // objects reach a caller through this query alone.
    void QueryBox(const CBox&, ObjectList* list, uint32_t) override
    {
        list->insert(list->end(), m_Objects.begin(), m_Objects.end());
    }
    void QueryVisible(CVisQueryNode*, ObjectList*, uint32_t) override {}
    void ReregisterFlags(CBoundedObject*, uint32_t, uint32_t) override {}

    CBoundedBase m_Root;
    std::vector<CBoundedObject*> m_Objects;
};

int Red(uint32_t texel)
{
    // The shift binds tighter than the mask, so 0xFFFF0000 gives 255 here and 0 from Green and
    // Blue. The results are int so that sums and differences of channels can't wrap.
    return int(texel >> 16 & 0xFF);
}
int Green(uint32_t texel)
{
    return int(texel >> 8 & 0xFF);
}
int Blue(uint32_t texel)
{
    return int(texel & 0xFF);
}

class EnvironmentMapFrames : public testing_support::MeshFramesFixture
{
protected:
    // Each step leans on the one before: the context takes the rasterizer that StartWindowed made,
    // and Manager() dereferences the pointer stored in the environment. A fatal failure in here
    // only leaves this helper, so the tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(StartWindowed());
        m_Environment.CreateEnvironment(false);
        m_Environment.m_ReflectionManager = new CReflectionManager();
        m_Context.Init(m_Rasterizer.get(), &m_Environment);
        m_Context.m_LightingTime = 1.0f;
        m_Context.SetCameraAndViewport(QuadCamera({}), nullptr);
        SetCurrentRenderContext(&m_Context);
        Manager().Initialize(&m_Context, &m_Scene, nullptr, 0.25f, 0.0f);
    }
    void TearDown() override
    {
        SetCurrentRenderContext(nullptr);
        // Objects refer to instances and instances to meshes, so they go in that order, while the
        // environment and the base fixture are still up.
        m_Objects.clear();
        m_Instances.clear();
        m_Environment.ReleaseMembers();
        MeshFramesFixture::TearDown();
    }
    CReflectionManager& Manager() { return *m_Environment.m_ReflectionManager; }

    // A box of the colour at the place; in the scene unless asked not to be.
    CMeshInstance* AddBox(uint32_t colour, const CVector3& place, float half, bool inScene = true,
                          const char* boxPoint = nullptr,
                          const std::function<void(CMaterial&)>& prepare = nullptr)
    {
        mesh_tool::ColouredBoxDesc desc;
        desc.colour = colour;
        desc.halfSize = half;
        // The settings travel in the box's name: a "reflection type" string makes the instance a
        // reflection region, a "refract type" string makes it a refractor. Without a name the mesh
        // gets no such box.
        if (boxPoint)
            desc.boxes.push_back({boxPoint, {{-5, -5, -5}, {5, 5, 5}}, false});
        m_Meshes.push_back(mesh_tool::BuildColouredBox(desc));
        // Material changes are made before the geometry tree is processed, so that the processing
        // already sees the final flags and opacity.
        if (prepare && m_Meshes.back()->GetMaterial(0))
            prepare(*m_Meshes.back()->GetMaterial(0));
        m_Meshes.back()->ProcessGeometryTree(false, -1.0f, 20, -1);
        // Held by pointer so that its address stays the same when m_Instances grows; the scene
        // objects and the callers keep that address until TearDown.
        auto instance = std::make_unique<CMeshInstance>();
        CXForm xform;
        xform.SetIdentity();
        xform.position = place;
        instance->Init(m_Meshes.back().get(), &xform, nullptr);
        // Full white ambient light shows the box in its own colour without a light in the scene,
        // which the tests' colour thresholds count on.
        if (instance->m_pLighting)
            instance->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
        instance->UpdateWorldMatrix();
        // An instance left out of the scene is still initialised and can still become a region,
        // but QueryBox doesn't list it.
        if (inScene)
        {
            // The bounds are the place plus and minus the half size: a box at {20, 0, 0} with half
            // size 4 spans {16, -4, -4} to {24, 4, 4}.
            auto object = std::make_unique<CMeshObject>(*instance);
            object->m_Box = {place - CVector3{half, half, half},
                             place + CVector3{half, half, half}};
            m_Scene.m_Objects.push_back(object.get());
            m_Objects.push_back(std::move(object));
        }
        m_Instances.push_back(std::move(instance));
        return m_Instances.back().get();
    }

    // Every texel of a face of a custom cube texture, rows from its top.
    std::vector<uint32_t> FaceTexels(int32_t texture, int face)
    {
        CCustomTextureEntry* entry = m_Rasterizer->GetTextureCache()->GetCustomEntry(texture);
        // ASSERT macros need a void function, so a missing texture is reported here and gives an
        // empty vector. Callers must check the size before they index.
        EXPECT_NE(entry, nullptr);
        if (!entry || !entry->m_pTexture)
            return {};
        platform::CGfxSurface* surface =
            entry->m_pTexture->GetCubeMapSurface(platform::GfxCubeFace(face), 0);
        std::vector<uint32_t> texels(size_t(surface->GetWidth()) * surface->GetHeight());
        EXPECT_TRUE(surface->ReadPixels(surface->GetRect(),
                                        reinterpret_cast<uint8_t*>(texels.data()),
                                        surface->GetWidth() * 4));
        surface->Release();
        return texels;
    }

    int32_t RegionTexture(int32_t region)
    {
        // Goes from the region to its map slot and from there to the texture. A negative slot
        // means the region has no map and gives -1.
        const int32_t slot = Manager().GetRegions()[size_t(region)].m_MapSlot;
        return slot < 0 ? -1 : Manager().GetMapSlots()[size_t(slot)].m_Texture;
    }

    CEnvironmentContext m_Environment;
    CRenderContext m_Context;
    CSceneList m_Scene;
    // Members are destroyed in reverse order, so meshes are declared before the instances that use
    // them, and instances before the objects that refer to them.
    std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
    std::vector<std::unique_ptr<CMeshInstance>> m_Instances;
    std::vector<std::unique_ptr<CMeshObject>> m_Objects;
};

const uint8_t kFramesDigest[16] = {};
} // namespace

TEST_F(EnvironmentMapFrames, ABoxRegionSeesEachSideOnItsFaceAndAMirrorReflectsIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    AddBox(0xFFFF0000u, {20, 0, 0}, 4.0f);
    AddBox(0xFF00FF00u, {-20, 0, 0}, 4.0f);
    // Toward face 0's up (its basis's third row), above the red box there.
    AddBox(0xFFFFFF00u, {18, 9, 0}, 1.5f);
    // The carrier only supplies the region. It is kept out of the scene because its box surrounds
    // the origin, from which the faces are expected to look outward.
    CMeshInstance* carrier =
        AddBox(0xFF808080u, {0, 0, 0}, 0.5f, false, "reflection type = box DefaultOverride = true");
    ASSERT_EQ(carrier->m_ReflectorIndex, 0) << "the box point became a region";
    // Asks for one map, for the single region registered above, so the boxes have to be added
    // before this call.
    Manager().AllocateCustomMaps(1, kFramesDigest, nullptr);
    Manager().PrepareReflections(false);
    const int32_t texture = RegionTexture(0);
    ASSERT_GE(texture, 0);

    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const std::vector<uint32_t> texels = FaceTexels(texture, face);
        ASSERT_EQ(texels.size(), 128u * 128u);
        // The index divided by 128 is the row: texel 8191 is in row 63, the last of the upper
        // half, and 8192 starts the lower. Yellow marker texels don't count as red or green, since
        // each of those needs the other channel below 60.
        int red = 0, green = 0, markerTop = 0, markerBottom = 0;
        for (size_t i = 0; i < texels.size(); ++i)
        {
            const uint32_t t = texels[i];
            const bool marker = Red(t) > 200 && Green(t) > 200 && Blue(t) < 60;
            red += Red(t) > 200 && Green(t) < 60 ? 1 : 0;
            green += Green(t) > 200 && Red(t) < 60 ? 1 : 0;
            (i / 128 < 64 ? markerTop : markerBottom) += marker ? 1 : 0;
        }
        // Comparing two truth values checks both ways: the colour must appear on its own face and
        // must be absent from the other five.
        EXPECT_EQ(red > 0, face == 0) << red;
        EXPECT_EQ(green > 0, face == 1) << green;
        if (face == 0)
        {
            // Seen from the origin the marker rises at slopes from 7.5/19.5 to 10.5/16.5, about
            // 0.38 to 0.64. That is clear of the red box, which ends at 4/16, and inside the face,
            // whose edge is at 1.
            EXPECT_GT(markerTop, 0);
            EXPECT_EQ(markerBottom, 0) << "the marker lands in the upper half";
        }
    }

    // A mirror facing +x, seen from +x, reflects face 0: red blended into
    // its white by half.
    CMeshInstance* mirror = AddBox(0xFFFFFFFFu, {0, 0, 0}, 1.0f, false, nullptr,
                                   [](CMaterial& material)
                                   {
                                       material.m_RenderFlags |=
                                           0x01000000u | CMaterial::kTextureHasAlpha;
                                       material.m_Opacity = 0.5f;
                                   });
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    // Row 0 is the view direction, here toward -x. Negating row 1 too makes this a half turn about
    // z; negating row 0 alone would mirror the picture.
    camera.m_XForm.orientation.row[0] = {-1, 0, 0};
    camera.m_XForm.orientation.row[1] = {0, -1, 0};
    camera.m_XForm.position = {6, 0, 0};
    camera.SetFieldOfView(1.5707964f);
    camera.SetAspectRatio(float(testing_support::kFrameWidth) / testing_support::kFrameHeight);
    camera.m_Near = 0.5f;
    m_Context.SetCameraAndViewport(camera, nullptr);
    ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    m_Context.Clear(true, true, 0xFF000000u);
    m_Context.SubmitMeshInstance(mirror);
    // The picture is read while the pass is still open.
    const Frame frame = ReadFrame();
    m_Context.EndPass();
    EXPECT_EQ(Manager().GetMapForObject(mirror), texture);
    const uint32_t centre = testing_support::PixelAt(frame, testing_support::kFrameWidth / 2,
                                                     testing_support::kFrameHeight / 2);
    // White and red mixed by half give about (255, 128, 128), so red leads green by some 127. A
    // mirror without its reflection would stay white and show no lead.
    EXPECT_GT(Red(centre), Green(centre) + 60) << std::hex << centre;
}

TEST_F(EnvironmentMapFrames, FlaresLightTheFaceTowardTheLightOnBlack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    m_Environment.m_LightManager->AddLight(new CPointLight(
        {1, 0, 0}, {30, 0, 0}, CLight::kFlagEnabled | CLight::kFlagExplicitRanges, 100, 100, 2));
    Manager().SetReflectionFactors(0.25f, 1.0f);
    // No region was added, so no custom maps are asked for and the default map is read instead.
    Manager().AllocateCustomMaps(0, kFramesDigest, nullptr);
    Manager().PrepareReflections(false);
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        int lit = 0, other = 0;
        for (uint32_t t : FaceTexels(Manager().GetDefaultMap(), face))
        {
            lit += Red(t) > 100 && Green(t) < 40 && Blue(t) < 40 ? 1 : 0;
            // Counts texels that are neither black nor clearly red; the mask drops alpha. Even a
            // dim red fringe, with red at 100 or less, would fail the test.
            other += (t & 0xFFFFFFu) != 0 && !(Red(t) > 100) ? 1 : 0;
        }
        EXPECT_EQ(lit > 0, face == 0) << lit;
        EXPECT_EQ(other, 0);
    }
}

TEST_F(EnvironmentMapFrames, BrightnessDarkensEveryFace)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    test_support::StandInLevelHost host(nullptr);
    host.m_Level.m_pSkyDome = [](CRenderContext& context)
    { context.Clear(false, true, 0xFFFFFFFFu); };
    AddBox(0xFF808080u, {0, 0, 0}, 0.5f, false, "reflection type = sky BGBrightness = 0.5");
    AddBox(0xFF808080u, {0, 0, 1}, 0.5f, false, "reflection type = sky");
    Manager().AllocateCustomMaps(2, kFramesDigest, nullptr);
    Manager().PrepareReflections(false);
    // Regions are numbered in the order they were added. Half of 255 is 127.5, hence 127 with a
    // tolerance of 1; the region without a brightness setting keeps 255.
    for (const auto& [region, grey] : {std::pair{0, 127}, std::pair{1, 255}})
        for (int face = 0; face < 6; ++face)
        {
            SCOPED_TRACE(testing::Message() << region << " face " << face);
            const std::vector<uint32_t> texels = FaceTexels(RegionTexture(region), face);
            // Must stop here on an empty face, because size() - 1 below would wrap around.
            ASSERT_FALSE(texels.empty());
            // The first texel, one near the middle (row 64, column 64 of a 128 texel face) and the
            // last.
            for (size_t i : {size_t(0), texels.size() / 2 + 64, texels.size() - 1})
                EXPECT_NEAR(Green(texels[i]), grey, 1) << std::hex << texels[i];
        }
}

TEST_F(EnvironmentMapFrames, TheRefractionTextureShowsTheBoxObjectsButNotTheGlass)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The camera looks along +z at the glass, with a red box behind it.
    AddBox(0xFFFF0000u, {0.5f, 0.5f, 12}, 2.0f);
    // The glass is in the scene, so the manager does get it from QueryBox and has to leave it out
    // itself. It is nearer and larger than the red box, so if it were drawn it would show as
    // green.
    CMeshInstance* glass = AddBox(0xFF00FF00u, {0.5f, 0.5f, 0}, 3.0f, true, "refract type = world");
    ASSERT_EQ(glass->m_RefractorIndex, 0);
    // Brings the frustum of the context's own camera up to date before the manager renders from
    // it; the cast is needed because GetCamera returns a const reference.
    const_cast<CCameraView&>(m_Context.GetCamera()).UpdateFrustumPolyhedron(false);
    Manager().RenderRefractionTexture();
    CMaterial* material = Manager().GetRefractionMaterial();
    ASSERT_NE(material, nullptr);
    platform::CGfxTexture* texture =
        m_Rasterizer->GetTextureCache()->GetTextureForBitmap(material->GetTextureBitmap());
    ASSERT_NE(texture, nullptr);
    platform::CGfxSurface* surface = texture->GetSurfaceLevel(0);
    std::vector<uint32_t> texels(size_t(surface->GetWidth()) * surface->GetHeight());
    ASSERT_TRUE(surface->ReadPixels(surface->GetRect(), reinterpret_cast<uint8_t*>(texels.data()),
                                    surface->GetWidth() * 4));
    surface->Release();
    int red = 0, green = 0;
    for (uint32_t t : texels)
    {
        red += Red(t) > 200 && Green(t) < 60 ? 1 : 0;
        green += Green(t) > 200 && Red(t) < 60 ? 1 : 0;
    }
    // Without this check an empty texture would pass, since it holds no green either.
    EXPECT_GT(red, 0);
    EXPECT_EQ(green, 0) << "the marked glass stays out";
}
