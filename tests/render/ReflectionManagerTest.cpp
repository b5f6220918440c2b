// The reflection manager's bookkeeping against a rasterizer that keeps the
// custom textures' states, the faces drawn into and the squares drawn.
#include "lighting/ReflectionManager.h"
#include "assets/MobReference.h"
#include "core/Files.h"
#include "core/math/BoundedObject.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/EnvironmentContext.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Custom textures by index with their states (1 new, 0 drawn or loaded),
// the cube faces drawn into, their clears and every quad.
class CMapRasterizer : public testing_support::CRecordingRasterizer
{
public:
    // Set at construction, so the flag already holds when SetUp binds the rasterizer to the
    // context.
    CMapRasterizer() { m_bHardwareTransform = true; }

    // One clear made while a render target was set. A clear of depth alone is kept too, with
    // colour false.
    struct Clearing
    {
        int32_t texture, face;
        bool colour;
        uint32_t value;
    };
    // A square as it was at the moment of the call: the target, face and blend override are copied
    // in, so later switches do not change it. The colour is that of the first corner.
    struct Quad
    {
        int32_t texture, face;
        CVector3 corners[4];
        uint32_t colour;
        CMaterial* material;
        int32_t blend;
    };

    // The index returned is the texture's place in m_States, so the first texture is 0. Every
    // bitmap gets the same m_Record as its link, which shows that a texture exists but not which
    // one.
    int32_t CreateCustomTexture(CTextureBitmap* bitmap, uint32_t, uint32_t, uint32_t, uint32_t,
                                bool, bool, bool, bool, bool) override
    {
        if (bitmap)
            bitmap->SetTextureLink(&m_Record);
        m_States.push_back(1);
        return int32_t(m_States.size()) - 1;
    }
    uint32_t GetCustomTextureInfo(int32_t index) override
    {
        // An index outside the list gives 2, which neither a new texture (1) nor a drawn one (0)
        // has. The sign is tested before the cast, as -1 would turn into a huge size_t.
        return index >= 0 && size_t(index) < m_States.size() ? m_States[size_t(index)] : 2;
    }
    // A material selects the refraction target, otherwise the cube index is the target, with -1
    // for none. Binding a single face is enough to turn a cube's state to 0, so the state says
    // that drawing began and not that six faces are done.
    bool SwitchRenderTarget(CMaterial* material, int32_t cube, int32_t face, bool,
                            CMaterial*) override
    {
        m_Target = material ? kRefraction : cube;
        m_Face = face;
        if (cube >= 0 && size_t(cube) < m_States.size())
        {
            m_States[size_t(cube)] = 0;
            m_Faces.push_back({cube, face});
        }
        return true;
    }
    void Clear(bool depth, bool target, uint32_t color) override
    {
        // The base class still logs the clear; the list here leaves out clears made with no target
        // set.
        CRecordingRasterizer::Clear(depth, target, color);
        if (m_Target != -1)
            m_Clears.push_back({m_Target, m_Face, target, color});
    }
    void DrawQuadEx(const CVector3* positions, const CColor* colours, CMaterial* material,
                    CMaterial*, const CVector2*, const CVector2*) override
    {
        Quad quad{m_Target, m_Face, {}, colours[0].GetWord(), material, m_Blend};
        std::copy(positions, positions + 4, quad.corners);
        m_Quads.push_back(quad);
    }
    void DrawInstanceSection(CRenderableInstance* instance, int32_t, CMaterial*) override
    {
        m_Drawn.push_back({m_Target, instance});
    }
    void SetBlendModeOverride(int32_t mode) override { m_Blend = mode; }
    // A byte per face in six entries of the archive from the reference's.
    bool SaveOrLoadCustomTexture(int32_t index, CMobReference* reference, uint32_t,
                                 bool save) override
    {
        // Face n goes to the entry n places after the reference's, so a reference to entry 1
        // covers entries 1 to 6. The first write or read that fails ends the call with false, and
        // a failed load leaves the texture's state as it was. The bytes read back are not
        // compared.
        for (int32_t face = 0; face < 6; ++face)
        {
            CMobReference entry(reference->GetFileName().c_str(), reference->GetIndex() + face,
                                reference->GetKind());
            const uint8_t byte = uint8_t(index);
            if (save && !entry.WriteData(&byte, 1))
                return false;
            if (save)
                continue;
            uint32_t size = 0;
            uint8_t* bytes = entry.LoadData(&size);
            if (!bytes)
                return false;
            FreeFileBuffer(bytes);
        }
        if (!save)
            m_States[size_t(index)] = 0;
        return true;
    }

    // Far above the texture indexes these tests reach, so squares drawn into the refraction target
    // are not counted for a cube.
    static constexpr int32_t kRefraction = 1000;
    std::vector<uint32_t> m_States;
    std::vector<std::pair<int32_t, int32_t>> m_Faces;
    std::vector<Clearing> m_Clears;
    std::vector<Quad> m_Quads;
    std::vector<std::pair<int32_t, CRenderableInstance*>> m_Drawn;
    int32_t m_Target = -1;
    int32_t m_Face = -1;
    int32_t m_Blend = -1;
};

// A spatial index that lists its objects to every box query.
class CListHierarchy : public CSpacialHeirarchy
{
public:
    bool IntersectRay(GenericIntersection&, CBoundedObject**, uint32_t, int32_t) override
    {
        return false;
    }
    CBoundedBase* GetRootNode() override { return &m_Root; }
    // The pointers are borrowed, and Remove does nothing: an object stays listed until a test
    // replaces m_Objects.
    void Insert(CBoundedObject* object, bool) override { m_Objects.push_back(object); }
    void Move(CBoundedObject*, const CBox&) override {}
    void OptimizeStaticObjects() override {}
    void Remove(CBoundedObject*) override {}
    void CollectAll(ObjectList*, uint32_t, bool) override {}
    // The test is on the centre of the object's bounds, not on overlap: bounds from 39 to 41 count
    // as 40. Matches are appended to the list, and the flags play no part.
    void QueryBox(const CBox& box, ObjectList* list, uint32_t) override
    {
        for (CBoundedObject* object : m_Objects)
            if (box.ContainsPoint((object->GetBounds().min + object->GetBounds().max) * 0.5f))
                list->push_back(object);
    }
    void QueryVisible(CVisQueryNode*, ObjectList*, uint32_t) override {}
    void ReregisterFlags(CBoundedObject*, uint32_t, uint32_t) override {}

    CBoundedBase m_Root;
    std::vector<CBoundedObject*> m_Objects;
};

// A place without rotation, so boxes stay aligned with the world axes and their extents can be
// worked out by adding the position.
CXForm ReflectionPlace(const CVector3& position)
{
    CXForm xform;
    xform.SetIdentity();
    xform.position = position;
    return xform;
}

// A box mesh carrying one box attach point of the text (10 units wide).
std::unique_ptr<CShadedMesh> RegionMesh(const char* text)
{
    // The visible cube is 1 unit wide, but the attached box reaches 5 units to each side: a
    // carrier at x 40 has a region from 35 to 45.
    mesh_tool::ColouredBoxDesc desc;
    desc.halfSize = 0.5f;
    desc.boxes.push_back({text, {{-5, -5, -5}, {5, 5, 5}}, false});
    return mesh_tool::BuildColouredBox(desc);
}

class ReflectionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context gets its rasterizer and camera before the manager is given the context. The
        // manager starts without a spatial index; the refraction test initializes it again with
        // one.
        m_Context.Init(&m_Rasterizer, nullptr);
        CCameraView camera = testing_support::MakeTestCamera();
        m_Context.SetCameraAndViewport(camera, nullptr);
        m_Manager.Initialize(&m_Context, nullptr, nullptr, 0.25f, 1.0f);
    }

    // An instance of the mesh at the position, its box point a region (or
    // refraction box) of the manager.
    CMeshInstance* Carrier(CShadedMesh& mesh, const CVector3& position)
    {
        // The vector owns the instances through pointers, so the address returned stays valid when
        // later calls make the vector grow.
        auto instance = std::make_unique<CMeshInstance>();
        const CXForm place = ReflectionPlace(position);
        instance->Init(&mesh, &place, nullptr);
        m_Instances.push_back(std::move(instance));
        return m_Instances.back().get();
    }
    // The attach index is 0 because RegionMesh adds a single box. The number returned is the
    // region's place in GetRegions, which RegionTexture relies on.
    int32_t Region(const char* text, const CVector3& position)
    {
        m_Meshes.push_back(RegionMesh(text));
        CMeshInstance* carrier = Carrier(*m_Meshes.back(), position);
        return m_Manager.AddReflectionRegion(carrier, 0);
    }
    // The slot texture a region holds, or -1.
    int32_t RegionTexture(int32_t region)
    {
        // Goes from region to slot to texture. A negative slot means that the region holds no map,
        // and must not be used as an index.
        const int32_t slot = m_Manager.GetRegions()[size_t(region)].m_MapSlot;
        return slot < 0 ? -1 : m_Manager.GetMapSlots()[size_t(slot)].m_Texture;
    }

    // Members are destroyed in reverse order: the instances go before the meshes held beside them,
    // and both go before the manager, the context and the rasterizer.
    CMapRasterizer m_Rasterizer;
    CRenderContext m_Context;
    CReflectionManager m_Manager;
    std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
    std::vector<std::unique_ptr<CMeshInstance>> m_Instances;
    testing_support::LogCapture m_Log;
};

// No byte is zero, so a header whose digest was left zeroed cannot match it.
const uint8_t kMapDigest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
} // namespace

// The region spans x 45 to 55, so the object at 52 lies in it and the one at -50 does not. The
// lookup stores its result in the object, which is what makes the answer last.
TEST_F(ReflectionManagerTest, ObjectsReflectTheirRegionOrTheDefaultMapForGood)
{
    const int32_t region = Region("reflection type = custom DefaultOverride = true", {50, 0, 0});
    ASSERT_EQ(m_Manager.AllocateCustomMaps(1, kMapDigest, nullptr), 1);
    // The region needs a slot first: without one RegionTexture gives -1 and there is no map to
    // compare with.
    m_Manager.PrepareReflections(true);
    ASSERT_NE(RegionTexture(region), -1);

    auto mesh = mesh_tool::BuildColouredBox({});
    CMeshInstance* inside = Carrier(*mesh, {52, 0, 0});
    CMeshInstance* outside = Carrier(*mesh, {-50, 0, 0});
    EXPECT_EQ(m_Manager.GetMapForObject(inside), RegionTexture(region));
    EXPECT_EQ(m_Manager.GetMapForObject(outside), m_Manager.GetDefaultMap());
    // Region numbers start at 0, so -2 cannot be mistaken for one. It records that the lookup was
    // made and found no region.
    EXPECT_EQ(outside->m_ReflectorIndex, -2);
    // The object keeps what it found, wherever it goes.
    outside->SetLocalMatrix(ReflectionPlace({50, 0, 0}));
    // The world matrix is brought up to date so that the unchanged answer cannot come from a move
    // that has not taken effect yet.
    outside->UpdateWorldMatrix();
    EXPECT_EQ(m_Manager.GetMapForObject(outside), m_Manager.GetDefaultMap());

    // A released region frees its slot; its objects go back to the default map.
    m_Manager.ReleaseRegionMesh(region, m_Manager.GetRegions()[size_t(region)].m_pMesh);
    EXPECT_EQ(m_Manager.GetMapForObject(inside), m_Manager.GetDefaultMap());
    // There is one slot, so the freed one is slot 0; a region of -1 marks it as unused.
    EXPECT_EQ(m_Manager.GetMapSlots()[0].m_Region, -1);
}

// The regions are numbered 0 to 3 in the order they are added, and that order decides who gets a
// slot when there are fewer slots than visible regions.
TEST_F(ReflectionManagerTest, SlotsGoToTheEarliestVisibleRegions)
{
    // The camera looks along +x from the origin.
    const int32_t first = Region("reflection type = custom", {40, 0, 0});
    const int32_t behind = Region("reflection type = custom", {-40, 0, 0});
    const int32_t second = Region("reflection type = custom", {40, 20, 0});
    const int32_t third = Region("reflection type = custom", {40, -20, 0});
    {
        SCOPED_TRACE("NumActiveMaps 0");
        // With no slots at all, even the regions in front of the camera must come out without a
        // map.
        m_Manager.AllocateCustomMaps(0, kMapDigest, nullptr);
        m_Manager.PrepareReflections(true);
        for (int32_t r : {first, behind, second, third})
            EXPECT_EQ(RegionTexture(r), -1);
    }
    // Allocating again replaces the count of 0. Of the four regions, number 1 is skipped as out of
    // view, so the two slots go to numbers 0 and 2.
    m_Manager.AllocateCustomMaps(2, kMapDigest, nullptr);
    m_Manager.PrepareReflections(true);
    EXPECT_NE(RegionTexture(first), -1);
    EXPECT_NE(RegionTexture(second), -1);
    EXPECT_EQ(RegionTexture(behind), -1) << "behind the camera";
    EXPECT_EQ(RegionTexture(third), -1) << "no slot left";
    EXPECT_EQ(m_Manager.GetRenderedMapCount(), 2);
    // Up to date: nothing is drawn again.
    m_Manager.PrepareReflections(true);
    // The count is that of the latest call and not a running total: it falls from 2 to 0.
    EXPECT_EQ(m_Manager.GetRenderedMapCount(), 0);
    // Without visibleOnly every region counts, but the slots are taken.
    m_Manager.PrepareReflections(false);
    // Region 1 comes before region 2 in the list, yet a slot already held is not taken away for
    // it.
    EXPECT_EQ(RegionTexture(behind), -1);
}

// The two regions differ in the brightness setting, so a square found in one and not in the other
// comes from that setting.
TEST_F(ReflectionManagerTest, CustomRegionsClearAndDrawNothingAndDarkeningMultiplies)
{
    const int32_t custom = Region("reflection type = custom", {40, 0, 0});
    const int32_t dim = Region("reflection type = custom BGBrightness = 0.5", {40, 1, 0});
    m_Manager.AllocateCustomMaps(2, kMapDigest, nullptr);
    // What the allocation drew is dropped here, so the counts below cover PrepareReflections
    // alone.
    m_Rasterizer.m_Faces.clear();
    m_Rasterizer.m_Clears.clear();
    m_Rasterizer.m_Quads.clear();
    m_Manager.PrepareReflections(true);
    for (int32_t region : {custom, dim})
    {
        const int32_t texture = RegionTexture(region);
        int faces = 0, colourClears = 0;
        for (const auto& [t, face] : m_Rasterizer.m_Faces)
            faces += t == texture ? 1 : 0;
        // A clear counts when it belongs to this texture, includes the colour and uses opaque
        // black; clears of depth alone are passed over.
        for (const CMapRasterizer::Clearing& c : m_Rasterizer.m_Clears)
            colourClears += c.texture == texture && c.colour && c.value == 0xFF000000u ? 1 : 0;
        EXPECT_EQ(faces, 6) << region;
        EXPECT_EQ(colourClears, 6) << "opaque black without a sky dome";
    }
    // Only the dimmed region draws squares: one grey multiplying square a face.
    int squares = 0;
    for (const CMapRasterizer::Quad& quad : m_Rasterizer.m_Quads)
    {
        // Squares drawn into the default map belong to neither region and would spoil the count.
        if (quad.texture == m_Manager.GetDefaultMap())
            continue;
        EXPECT_EQ(quad.texture, RegionTexture(dim));
        EXPECT_EQ(quad.blend, 0x200000);
        EXPECT_EQ(quad.material, nullptr);
        ++squares;
    }
    // One dimmed region with six faces and one square each.
    EXPECT_EQ(squares, 6);
    // The rasterizer keeps the last override it was given. The squares above saw 0x200000, so -1
    // here means that it was set back and not that it was left alone.
    EXPECT_EQ(m_Rasterizer.m_Blend, -1) << "the blend goes back after the square";
}

// Each light has a colour of its own, red, white or green, so the colour of a square tells which
// light it came from.
TEST_F(ReflectionManagerTest, FlaresSkipAmbientAndUnattenuatedLightsAndStaySquare)
{
    CEnvironmentContext environment;
    environment.m_LightManager = new CLightManager(nullptr);
    CLightManager& lights = *environment.m_LightManager;
    m_Context.SetEnvironmentContext(&environment);
    // Resets the current context on every way out, including the early return of a failed ASSERT.
    // It is declared after the environment, so it is undone before the environment is destroyed.
    struct Current
    {
        explicit Current(CRenderContext* context) { SetCurrentRenderContext(context); }
        ~Current() { SetCurrentRenderContext(nullptr); }
    } current(&m_Context);
    // Explicit ranges of 100 at a distance of 30 from the origin, where the flares are computed:
    // this light reaches it.
    lights.AddLight(new CPointLight({1, 0, 0}, {0, 0, 30},
                                    CLight::kFlagEnabled | CLight::kFlagExplicitRanges, 100.0f,
                                    100.0f, 2));
    lights.AddLight(new CAmbientLight({1, 1, 1}, {{-100, -100, -100}, {100, 100, 100}},
                                      CLight::kFlagEnabled, 0.0f));
    // This one is 90 units away with ranges of 5, so it cannot reach the origin, and a green
    // square would show that it was used.
    lights.AddLight(new CPointLight(
        {0, 1, 0}, {90, 0, 0}, CLight::kFlagEnabled | CLight::kFlagExplicitRanges, 5.0f, 5.0f, 2));

    // No region maps are needed, as the flares go into the default map. Squares drawn up to here
    // are dropped.
    m_Manager.AllocateCustomMaps(0, kMapDigest, nullptr);
    m_Rasterizer.m_Quads.clear();
    CObjectLighting lighting;
    lighting.m_RefreshInterval = 0.0f;
    lighting.m_FadeRate = 0.0f;
    m_Manager.UpdateLightFlares(m_Manager.GetDefaultMap(), {0, 0, 0}, &lighting, true, 1.0f);
    ASSERT_FALSE(m_Rasterizer.m_Quads.empty());
    for (const CMapRasterizer::Quad& quad : m_Rasterizer.m_Quads)
    {
        // Red only: the light above, ten units up.
        EXPECT_EQ(quad.colour, 0xFFFF0000u) << std::hex << quad.colour;
        const CVector3* corner = quad.corners;
        // Corners 0 and 2 are opposite, so half their sum is the centre of the square. It lies at
        // height 10 although the light is at 30: the square keeps the light's direction, not its
        // distance.
        EXPECT_NEAR((corner[0] + corner[2]).z * 0.5f, 10.0f, 1e-3f);
        const float side = (corner[1] - corner[0]).Length();
        // A square shrunk to a point would pass the next two checks, since its sides are equal and
        // their product is 0. The lower bound rules that out.
        EXPECT_GT(side, 0.4f);
        EXPECT_NEAR((corner[2] - corner[1]).Length(), side, 1e-3f);
        // Neighbouring sides of equal length at a right angle make the shape a square and not a
        // slanted or stretched quad.
        EXPECT_NEAR(Vec3Dot(corner[1] - corner[0], corner[2] - corner[1]), 0.0f, 1e-3f);
    }
    m_Context.SetEnvironmentContext(nullptr);
}

// The two objects have the same bounds, so the query would list either one. What the box holds
// after the second render therefore depends on whether it asked again.
TEST_F(ReflectionManagerTest, StaticRefractionBoxesKeepTheirFirstObjects)
{
    CListHierarchy hierarchy;
    // Initialized a second time because SetUp gave no spatial index, and the box finds its objects
    // through one.
    m_Manager.Initialize(&m_Context, &hierarchy, nullptr, 0.25f, 1.0f);
    m_Meshes.push_back(RegionMesh("refract type = static"));
    CMeshInstance* glass = Carrier(*m_Meshes.back(), {40, 0, 0});
    const int32_t box = m_Manager.AddRefractionBox(glass, 0);
    // Set by hand, as this test has no level through which the instance could hand over its own
    // box.
    glass->m_RefractorIndex = box;
    ASSERT_NE(m_Manager.GetRefractionMaterial(), nullptr);
    EXPECT_EQ(m_Manager.GetRefractionBox(box)->m_Type, CReflectionManager::kStatic);
    // An index one past the last box gives null instead of reading beyond the list.
    EXPECT_EQ(m_Manager.GetRefractionBox(box + 1), nullptr);

    CBoundedObject inside, later;
    inside.m_Box = {{39, -1, -1}, {41, 1, 1}};
    later.m_Box = inside.m_Box;
    hierarchy.m_Objects = {&inside};
    CCameraView camera = testing_support::MakeTestCamera();
    // The polyhedron is built for the local camera and, after the call below, for the context's
    // own camera as well. The context gives that one out as const, hence the cast.
    camera.UpdateFrustumPolyhedron(false);
    m_Context.SetCameraAndViewport(camera, nullptr);
    const_cast<CCameraView&>(m_Context.GetCamera()).UpdateFrustumPolyhedron(false);
    m_Manager.RenderRefractionTexture();
    hierarchy.m_Objects = {&later};
    m_Manager.RenderRefractionTexture();
    // Adding the later object would give a size of 2, and replacing the first would give another
    // pointer; the two checks together exclude both.
    ASSERT_EQ(m_Manager.GetRefractionBox(box)->m_Objects.size(), 1u);
    EXPECT_EQ(m_Manager.GetRefractionBox(box)->m_Objects[0], &inside);
}

// ---------------------------------------------------------------------------
// The archive

TEST_F(ReflectionManagerTest, AStaleHeaderIsRewrittenAndItsMapsLoadOnTheNextRun)
{
    testing_support::TempDir dir;
    const std::string path = (dir.Path() / "CachedEnvironmentMaps.mob").string();
    // A header of another count and digest.
    {
        // The first four bytes are the current version 4, so the header is stale through its count
        // of 9 instead of 2 and its zeroed digest.
        uint8_t stale[24] = {4, 0, 0, 0, 9, 0, 0, 0};
        CMobReference header(path.c_str(), 0, 0);
        ASSERT_TRUE(header.WriteData(stale, sizeof(stale)));
    }
    Region("reflection type = custom", {40, 0, 0});
    Region("reflection type = custom", {40, 2, 0});
    // Allocation compares the header with the count and digest and writes a new one, so entry 0
    // can be checked straight away.
    m_Manager.AllocateCustomMaps(2, kMapDigest, path.c_str());
    {
        CMobReference header(path.c_str(), 0, 0);
        uint32_t size = 0;
        uint8_t* bytes = header.LoadData(&size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(CReflectionManager::IsCacheHeaderCurrent(bytes, size, 2, kMapDigest));
        FreeFileBuffer(bytes);
    }
    // The header is current by now, but that says nothing about maps, as none have been written
    // yet. Rendering them here also saves them, which the second half of the test depends on.
    m_Manager.PrepareReflections(true);
    EXPECT_EQ(m_Manager.GetRenderedMapCount(), 2) << "nothing to load from a rewritten header";
    EXPECT_EQ(m_Manager.GetLoadedMapCount(), 0);

    // The next run: every slot from the archive, none rendered.
    CMapRasterizer rasterizer;
    // A rasterizer, context and manager of their own share no state with the first ones: a map can
    // reach them through the archive alone.
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
    CReflectionManager next;
    next.Initialize(&context, nullptr, nullptr, 0.25f, 1.0f);
    // The same regions are added in the same order, so that the slots fall to the regions whose
    // maps were saved.
    for (const CReflectionManager::ReflectionRegion& region : m_Manager.GetRegions())
        next.AddReflectionRegion(region.m_pMesh, region.m_AttachIndex);
    next.AllocateCustomMaps(2, kMapDigest, path.c_str());
    next.PrepareReflections(true);
    EXPECT_EQ(next.GetLoadedMapCount(), 2);
    EXPECT_EQ(next.GetRenderedMapCount(), 0);
}

TEST_F(ReflectionManagerTest, AStaleCacheThatCannotBeDeletedIsNeverLoaded)
{
    testing_support::TempDir dir;
    // A folder in the archive's place: it exists, reads as no header and
    // cannot be deleted as a file.
    const std::filesystem::path path = dir.Path() / "CachedEnvironmentMaps.mob";
    // The folder inside matters: a plain delete may succeed on an empty folder, but not on one
    // that holds something.
    std::filesystem::create_directories(path / "kept");
    Region("reflection type = custom", {40, 0, 0});
    m_Manager.AllocateCustomMaps(1, kMapDigest, path.string().c_str());
    m_Manager.PrepareReflections(true);
    EXPECT_EQ(m_Manager.GetLoadedMapCount(), 0);
    // The map is rendered as if there were no archive, so a bad cache costs time but does not
    // leave the region without a map.
    EXPECT_EQ(m_Manager.GetRenderedMapCount(), 1);
}

TEST(ReflectionCacheHeader, OnlyTheCurrentHeaderIsTrusted)
{
    // The layout is the version in bytes 0 to 3, the map count in bytes 4 to 7, both with the
    // lowest byte first, and the digest in bytes 8 to 23.
    uint8_t good[24] = {4, 0, 0, 0, 3, 0, 0, 0};
    std::memcpy(good + 8, kMapDigest, 16);
    EXPECT_TRUE(CReflectionManager::IsCacheHeaderCurrent(good, 24, 3, kMapDigest));
    // An offset of -1 leaves the bytes as they are, for the cases where the size alone is wrong.
    struct Case
    {
        const char* what;
        size_t size;
        int offset;
        uint8_t value;
    };
    // Each case breaks a single thing, so no check can hide behind another. Offset 23 is the last
    // digest byte, 16 in the good header, which shows that the comparison runs to the end.
    const Case cases[] = {
        {"short", 23, -1, 0},        {"long", 25, -1, 0},           {"version 5", 24, 0, 5},
        {"another count", 24, 4, 2}, {"another digest", 24, 23, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One byte more than a header, so that the case of size 25 stays inside the array.
        uint8_t bytes[25] = {};
        std::memcpy(bytes, good, 24);
        if (c.offset >= 0)
            bytes[c.offset] = c.value;
        EXPECT_FALSE(CReflectionManager::IsCacheHeaderCurrent(bytes, c.size, 3, kMapDigest));
    }
    EXPECT_FALSE(CReflectionManager::IsCacheHeaderCurrent(nullptr, 0, 3, kMapDigest));
}

TEST_F(ReflectionManagerTest, MeshInstancesHandTheirBoxPointsToTheLevelsManager)
{
    test_support::StandInLevelHost host(nullptr);
    // The manager has to be in place before the instances are set up, since Init reaches it
    // through the level.
    host.m_Level.m_pReflections = &m_Manager;
    auto mirror = RegionMesh("reflection type = box");
    auto glass = RegionMesh("refraction type = world");
    {
        // The inner scope ends the instances while the manager and both meshes still exist, so
        // their clean-up can be observed.
        CMeshInstance mirrorInstance;
        mirrorInstance.Init(mirror.get(), nullptr, nullptr);
        CMeshInstance glassInstance;
        glassInstance.Init(glass.get(), nullptr, nullptr);
        // Regions and refraction boxes are numbered separately, so the first of each kind is 0.
        EXPECT_EQ(mirrorInstance.m_ReflectorIndex, 0);
        EXPECT_EQ(glassInstance.m_RefractorIndex, 0);
        ASSERT_EQ(m_Manager.GetRegions().size(), 1u);
        EXPECT_EQ(m_Manager.GetRegions()[0].m_Type, CReflectionManager::kBox);
        EXPECT_EQ(m_Manager.GetRefractionBox(0)->m_Type, CReflectionManager::kWorld);
    }
    // Gone instances leave nothing behind.
    EXPECT_EQ(m_Manager.GetRegions()[0].m_pMesh, nullptr);
    // The entries stay in their lists with a null mesh, so the numbers of other entries do not
    // shift.
    EXPECT_EQ(m_Manager.GetRefractionBox(0)->m_pMesh, nullptr);
}
