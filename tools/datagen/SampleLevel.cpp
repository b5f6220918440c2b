// A level to load, play and draw: a square ground of 100 by 100 metres with
// a warm light over it and a glow above its middle, a sky, a light breeze,
// and beside it to the east the patch terrain of the same size from its
// sources (a height map, a ground map in two kinds) with grass growing on it.
#include "tools/datagen/SampleLevel.h"

#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "tools/datagen/LoadingArt.h"
#include "tools/datagen/Particles.h"
#include "tools/datagen/UIMesh.h"
#include "tools/datagen/WindController.h"
#include "tools/meshtool/MeshTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace datagen
{

const char* const kSampleLevelPath = "data/levels/sample/sample.ini";
const char* const kSampleGroundDetailPath = "data/levels/sample/meadow.grass";
const char* const kSampleGroundInfoPath = "data/levels/sample/ground.ini";
const char* const kSamplePatchLightmapPath = "data/levels/sample/patchlight.mob";
const char* const kSampleCutScenePath = "data/levels/sample/cutscene.mesh";
const int32_t kSampleScriptLastState = 2;
const CVector3 kSampleCratePosition = {30.0f, 20.0f, 2.0f};
const CVector3 kSampleTreePositions[kSampleTreeCount] = {{70.0f, 92.0f, kSampleTreeHalfSize},
                                                         {80.0f, 95.0f, kSampleTreeHalfSize},
                                                         {90.0f, 92.0f, kSampleTreeHalfSize}};
const uint8_t kSampleTerrainGuid[16] = {0x54, 0x45, 0x53, 0x53, 0x41, 0x52, 0x4F, 0x2D,
                                        0x53, 0x41, 0x4D, 0x50, 0x4C, 0x45, 0x00, 0x01};

namespace
{
constexpr const char* kFolder = "data/levels/sample/";
constexpr int kCells = 20;        // along each side
constexpr float kCellSize = 5.0f; // metres
constexpr uint32_t kGrass = 0xFF3C8C32u;
constexpr uint32_t kSand = 0xFFC8B478u;
constexpr uint32_t kCrate = 0xFFC03020u;
// The patch terrain's ground textures: darker than the meshes' colours, as
// the level's sun lights the ground at about twice its texture.
constexpr uint32_t kPatchGrass = 0xFF1E5019u;
constexpr uint32_t kPatchSand = 0xFF6E6040u;
constexpr const char* kCrateMesh = "data/levels/sample/crate.mesh";
constexpr const char* kTreeMesh = "data/levels/sample/tree.mesh";

// The physics mesh's faces wind counter-clockwise seen from above so that
// collision takes their normals as up; the renderer takes that winding as
// facing down, so the normals are set up by hand or the sun lights the
// faces from behind and they draw black.
void FaceNormalsUp(CShadedMesh& mesh)
{
    if (auto* geometry = dynamic_cast<CMeshGeometry*>(mesh.m_pGeometry))
        geometry->m_NormalDirections.assign(
            geometry->m_NormalDirections.size(),
            CMeshGeometry::FindNearestUnitDirection({0.0f, 0.0f, 1.0f}));
}

bool SaveMesh(CDataSet& set, CShadedMesh& mesh, const std::string& path)
{
    // The materials go beside the mesh, as an archive and its database.
    const std::string stem = path.substr(0, path.find_last_of('.'));
    const std::string archive = stem + "_materials.mob";
    const std::string database = stem + "_materials.omb";
    if (!set.Claim(path) || !set.Claim(archive) || !set.Claim(database))
        return false;
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    CreateDirectoryPath(folder.c_str());
    // Batched into sections as an exporter leaves a mesh.
    mesh.ProcessGeometryTree(false, -1.0f, 20, -1);
    if (!mesh.SaveToFile(path.c_str(), true))
        return set.Fail("\"" + path + "\" could not be written");
    for (const std::string& file : {path, archive, database})
        if (file == path || FileExists(file.c_str()))
            if (!set.RecordFile(file, EKind::kMesh))
                return false;
    return true;
}

// A light shines along its frame's forward axis: a sun is aimed at target.
// It casts shadows: what stands in its way shades the ground behind.
CAttachPoint* LightPoint(const CVector3& position, const CVector3& target, const CVector3& colour,
                         int type)
{
    CLightDesc light;
    light.Init();
    light.m_Type = type;
    light.m_Flags = CLight::kFlagEnabled | CLight::kFlagCastsShadows;
    light.m_Color = colour;
    CMemoryIOStream bytes;
    if (!light.Serialize(bytes, true))
        return nullptr;
    auto* point = static_cast<CLightAttachPoint*>(CreateAttachPoint(AttachTypes::kLight));
    point->m_Matrix.position = position;
    point->m_Matrix.LookAt(target, {0.0f, 0.0f, 1.0f});
    point->SetData(bytes.GetSize(), bytes.GetMemory());
    return point;
}

// A small red crate that falls under physics: a closed cube of a metre
// round its middle, its faces facing out, a simple body in a sphere of half
// a metre round that middle (it rests with its bottom on the ground), which
// does not bounce.
bool WriteCrate(CDataSet& set)
{
    mesh_tool::ColouredBoxDesc desc;
    desc.colour = kCrate;
    desc.halfSize = 0.5f;
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildColouredBox(desc);
    using Kind = mesh_tool::PhysicsAttachPoint::EKind;
    mesh_tool::AddPhysicsAttachPoints(*mesh, {{Kind::kString, "simplebody\nRestitution = 0"},
                                              {Kind::kSphere, "bounds", {0.0f, 0.0f, 0.0f}, 0.5f}});
    mesh->SetName("crate");
    return SaveMesh(set, *mesh, kCrateMesh);
}

// A tree: a dark green block standing on the ground, which the level's
// imposters draw once it is far enough from the camera.
bool WriteTree(CDataSet& set)
{
    mesh_tool::ColouredBoxDesc desc;
    desc.colour = kSampleTreeColour;
    desc.halfSize = kSampleTreeHalfSize;
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildColouredBox(desc);
    mesh->SetName("tree");
    return SaveMesh(set, *mesh, kTreeMesh);
}

bool WriteTerrain(CDataSet& set)
{
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = 2 * kCells * kCells;
    desc.cellSize = kCellSize;
    // Two-sided: the floor's faces wind counter-clockwise seen from above.
    desc.runs = {{kCells * kCells, kGrass, 0x100, CMaterial::kTwoSided},
                 {kCells * kCells, kSand, 0x100, CMaterial::kTwoSided}};
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildPhysicsMesh(desc);
    FaceNormalsUp(*mesh);
    auto* guid = static_cast<CGUIDAttachPoint*>(CreateAttachPoint(AttachTypes::kGUID));
    std::memcpy(guid->m_GUID, kSampleTerrainGuid, sizeof(guid->m_GUID));
    mesh->AddAttachPoint(guid, false, -1);
    if (CAttachPoint* sun = LightPoint({50.0f, 50.0f, 40.0f}, {60.0f, 55.0f, 0.0f},
                                       {1.0f, 0.95f, 0.85f}, CLightDesc::kDirectional))
        mesh->AddAttachPoint(sun, false, -1);
    // The crate, dropped from two metres onto the grass.
    auto* crate = static_cast<CXRefObjectParams*>(CreateAttachPoint(AttachTypes::kXRefObject));
    crate->m_FileName = kCrateMesh;
    crate->m_Keywords = "UsePhysics = true";
    crate->m_ObjectKind = 16;
    crate->m_Matrix.position = kSampleCratePosition;
    mesh->AddAttachPoint(crate, false, -1);
    // A grove at the sand's far edge, handed to the imposters, each casting
    // a dynamic shadow.
    for (const CVector3& position : kSampleTreePositions)
    {
        auto* tree = static_cast<CXRefObjectParams*>(CreateAttachPoint(AttachTypes::kXRefObject));
        tree->m_FileName = kTreeMesh;
        tree->m_Keywords = "Imposter = true\r\nshadow = dynamic";
        tree->m_ObjectKind = 16;
        tree->m_Matrix.position = position;
        mesh->AddAttachPoint(tree, false, -1);
    }
    auto* glow = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
    glow->m_Text = "glow=glow.tga size=2";
    glow->m_Matrix.position = {50.0f, 50.0f, 6.0f};
    mesh->AddAttachPoint(glow, false, -1);
    return SaveMesh(set, *mesh, std::string(kFolder) + "terrain.mesh");
}

// The sky: a sphere round the middle of both grounds, wide enough that
// from anywhere over them it fills the view behind the level (the level
// draws it in place of clearing the picture; the grounds' far corners are
// 112 metres from its middle), and near enough to lie within the level's
// far plane of 1000 metres and to keep its texture coverage sane.
bool WriteSky(CDataSet& set)
{
    mesh_tool::SkyDomeDesc desc;
    desc.centre = {100.0f, 50.0f, 0.0f};
    desc.radius = 300.0f;
    std::unique_ptr<CShadedMesh> sky = mesh_tool::BuildSkyDome(desc);
    return SaveMesh(set, *sky, std::string(kFolder) + "sky.mesh");
}

// A soft round spot, white in the middle, fading out.
CImage Spot(int size, uint32_t rgb)
{
    CImage image = MakeFlat(size, size, 0);
    const float r = 0.5f * float(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float(x) + 0.5f - r) / r;
            const float dy = (float(y) + 0.5f - r) / r;
            const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            image.texels[size_t(y * size + x)] = (uint32_t(a * 255.0f) << 24) | rgb;
        }
    return image;
}

// The scene the logic script plays: a red panel seen for half a second
// through the camera on its root, while "idle" plays once.
bool WriteCutScene(CDataSet& set)
{
    mesh_tool::UIMeshDesc desc;
    desc.rootCamera = true;
    mesh_tool::UIPanel panel{"panel", {}, 0.0f, 0.0f, 1.0f, 0xFFC02020u};
    panel.animations = {{"idle", 0.5f, 0, 0.0f, 0.0f, 0.0f, 1.0f}};
    desc.panels = {panel};
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildUIMesh(desc);
    std::vector<uint32_t> lenses;
    mesh->CollectAttachPointsByType(AttachTypes::kCamera, lenses);
    for (uint32_t index : lenses)
        if (auto* lens = dynamic_cast<CCameraAttachInfo*>(mesh->GetAttachPoint(int32_t(index))))
            lens->m_CameraValue = 1; // the scene's own camera
    mesh->SetName("cutscene");
    return SaveMesh(set, *mesh, kSampleCutScenePath);
}

// The level's logic: a state machine that waits, then plays the cut scene,
// then rests in its last state. Its transitions test the timer, which
// passes once the state has run for more than a second.
std::string LogicScript()
{
    const auto state = [](const char* name, const std::string& action, const char* transitions)
    {
        return std::string("{\r\n\t\t\tName = \"") + name + "\"\r\n\t\t\tAction = " + action +
               "\r\n\t\t\tTransitions = " + transitions + "\r\n\t\t}\r\n";
    };
    const std::string idle = "{ type = \"Action Sequence\"\r\ndata = { NumElements = 0 } }";
    const std::string scene =
        std::string("{ type = \"PlayCutScene\"\r\ndata = {\r\nFilename = \"") +
        kSampleCutScenePath +
        "\"\r\nSkippable = false\r\nSmoothTransition = false\r\n"
        "EnableGlows = true\r\n} }";
    const auto onTimer = [](int target)
    {
        return "{ NumElements = 1\r\nElem0 = { TargetState = " + std::to_string(target) +
               "\r\nCondition = { type = \"Timer\" } } }";
    };
    const std::string states[] = {state("Waiting", idle, onTimer(1).c_str()),
                                  state("Scene", scene, onTimer(2).c_str()),
                                  state("Done", idle, "{ NumElements = 0 }")};
    std::string text = "Script = {\r\n\ttype = \"State Machine\"\r\n\tdata = {\r\n"
                       "\t\tNumElements = 3\r\n";
    for (size_t i = 0; i < std::size(states); ++i)
        text += "\t\tElem" + std::to_string(i) + " = " + states[i];
    return text + "\t}\r\n}\r\n";
}

bool WriteGroundSources(CDataSet& set)
{
    // Heights: a gentle slope along x. Ground map: grass in the west half,
    // sand in the east. The patch terrain takes its first column of heights
    // a third of a texel into the map, so the slope starts one texel in: the
    // west edge lies at height 0 like the ground it meets there, or a step
    // opens along the seam that the sky shows through.
    CImage height = MakeFlat(33, 33, 0);
    CImage ground = MakeFlat(32, 32, 0);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
        {
            const uint32_t v = uint32_t(4 * std::max(0, x - 1));
            height.texels[size_t(y * 33 + x)] = 0xFF000000u | (v << 16) | (v << 8) | v;
        }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ground.texels[size_t(y * 32 + x)] = x < 16 ? 0xFF000000u : 0xFF010101u;
    return WriteTarga(set, std::string(kFolder) + "height.tga", height) &&
           WriteTarga(set, std::string(kFolder) + "groundmap.tga", ground) &&
           WriteTarga(set, std::string(kFolder) + "grass.tga", MakeFlat(16, 16, kPatchGrass)) &&
           WriteTarga(set, std::string(kFolder) + "sand.tga", MakeFlat(16, 16, kPatchSand));
}

// A blend mask: opaque white where `inside` holds, clear elsewhere. Texture
// u runs along x and v along y; a quarter's corner mask at rest covers its
// south-east corner (u high, v low), an edge mask its east half.
template <typename Inside>
CImage Mask(Inside inside)
{
    constexpr int kSide = 16;
    CImage image = MakeFlat(kSide, kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            image.texels[size_t(y * kSide + x)] =
                inside(x >= kSide / 2, y < kSide / 2) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    return image;
}

// The patch terrain's two ground types, grass and sand, told apart in the
// ground map by the colours 0, 0, 0 and 1, 1, 1; every set shares the first
// one's masks. Beside them the ground mappings file the level reads with
// its ground info.
bool WriteGroundTypes(CDataSet& set)
{
    const std::string folder = kFolder;
    const auto section =
        [&folder](int number, const char* name, const char* mapColour, const char* texture)
    {
        return "[TextureSet0" + std::to_string(number) + "]\r\nName=" + name +
               "\r\nMapColor=" + mapColour +
               "\r\nNumGroundTextures=1\r\nGroundTexture01=" + folder + texture + "\r\n";
    };
    const std::string info = "[General]\r\nNumSets=2\r\n[Default]\r\n"
                             "NumFullMasks=1\r\nFullMask01=" +
                             folder +
                             "mask_full.tga\r\n"
                             "NumCornerBlends=1\r\nCornerBlend01=" +
                             folder +
                             "mask_corner.tga\r\n"
                             "NumInvCornerBlends=1\r\nInvCornerBlend01=" +
                             folder +
                             "mask_invcorner.tga\r\n"
                             "NumEdgeBlends=1\r\nEdgeBlend01=" +
                             folder +
                             "mask_edge.tga\r\n"
                             "NumDoubleCornerBlends=1\r\nDoubleCornerBlend01=" +
                             folder +
                             "mask_corners.tga\r\n"
                             "NumDoubleInvCornerBlends=1\r\nDoubleInvCorner01=" +
                             folder + "mask_invcorners.tga\r\n" +
                             section(1, "Grass", "0, 0, 0", "grass.tga") +
                             section(2, "Sand", "1, 1, 1", "sand.tga");
    const std::string mappings = "[General]\r\nNumSets=2\r\n"
                                 "[TextureSet01]\r\nNumStages=1\r\nStage01=0\r\n"
                                 "[TextureSet02]\r\nNumStages=1\r\nStage01=1\r\n";
    return WriteTarga(set, folder + "mask_full.tga", Mask([](bool, bool) { return true; })) &&
           WriteTarga(set, folder + "mask_corner.tga",
                      Mask([](bool east, bool south) { return east && south; })) &&
           WriteTarga(set, folder + "mask_invcorner.tga",
                      Mask([](bool east, bool south) { return east || south; })) &&
           WriteTarga(set, folder + "mask_edge.tga", Mask([](bool east, bool) { return east; })) &&
           WriteTarga(set, folder + "mask_corners.tga",
                      Mask([](bool east, bool south) { return east == south; })) &&
           WriteTarga(set, folder + "mask_invcorners.tga",
                      Mask([](bool east, bool south) { return east != south; })) &&
           set.WriteText(kSampleGroundInfoPath, info, EKind::kText) &&
           set.WriteText("data/terrain/GroundMappings.ini", mappings, EKind::kText);
}

// Grass on the patch terrain's first ground type: green blades with clear
// sides, in a window of 8 x 8 sections of 4 metres that follows the camera.
bool WriteGroundDetail(CDataSet& set)
{
    CImage blade = MakeFlat(16, 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 5; x < 11; ++x)
            blade.texels[size_t(y * 16 + x)] = kGrass;
    const std::string record =
        "GroundDetailConst =\r\n{\r\n"
        "\tDetailObjects =\r\n\t{\r\n\t\tNumElements = 1\r\n\t\tElem0 =\r\n\t\t{\r\n"
        "\t\t\tName = \"Blade\"\r\n"
        "\t\t\tSourceTexture = \"data/levels/sample/blade.tga\"\r\n"
        "\t\t\tMinSize = 0.4\r\n\t\t\tMaxSize = 0.8\r\n\t\t}\r\n\t}\r\n"
        "\tDetailMapping =\r\n\t{\r\n\t\tNumElements = 1\r\n\t\tElem0 =\r\n\t\t{\r\n"
        "\t\t\tDensity = 2\r\n\t\t\tObjectEntries =\r\n\t\t\t{\r\n"
        "\t\t\t\tNumElements = 1\r\n\t\t\t\tElem0 =\r\n\t\t\t\t{\r\n"
        "\t\t\t\t\tObjectType = 0\r\n\t\t\t\t\tPercent = 1\r\n"
        "\t\t\t\t\tSizeScalar = 1\r\n\t\t\t\t}\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n"
        "\tSectionSize = 4\r\n"
        "\tNumSectionsPerSideHighDetail = 8\r\n\tNumSectionsPerSideLowDetail = 4\r\n"
        "\tMaxQuadsHighDetail = 64\r\n\tMaxQuadsLowDetail = 32\r\n"
        "\tTextureSize = 64\r\n\tPackedEntriesX = 1\r\n\tPackedEntriesY = 1\r\n"
        "\tWavespeed = 2\r\n\tDefaultPeriod = 3\r\n\tMaxAmplitudeOverPeriod = 0.05\r\n"
        "\tFadePercentBegin = 0.6\r\n\tFadePercentEnd = 0.9\r\n"
        "\tHardEdgeThreshold = 128\r\n}\r\n";
    return WriteTarga(set, std::string(kFolder) + "blade.tga", blade) &&
           set.WriteText(kSampleGroundDetailPath, record, EKind::kText);
}

std::string LevelText()
{
    return "// The sample level.\r\n"
           "AuxillaryFolder = data/levels/sample\r\n"
           "NumTerrainMeshes = 1\r\n"
           "TerrainMesh0 = data/levels/sample/terrain.mesh\r\n"
           "SkyMesh = data/levels/sample/sky.mesh\r\n"
           "RenderSkydomeFirst = true\r\n"
           "AddDefaultObserverCamera = true\r\n"
           "LogicScript = data/levels/sample/logic.script\r\n"
           "LoadScreenUI = data/levels/sample/loading.art\r\n"
           "GlobalLightModulateFactor = 1\r\n"
           "ProceduralTerrain = data/levels/sample/height.tga\r\n"
           "ProceduralGroundInfo = data/levels/sample/ground.ini\r\n"
           "ProceduralGroundMap = data/levels/sample/groundmap.tga\r\n"
           "ProceduralGroundCache = data/levels/sample/ground.cache\r\n"
           "PatchDimensions = 100, 100, 8\r\n"
           "PatchSize = 32, 32\r\n"
           "PatchOrigin = 100, 0, 0\r\n"
           "PatchLightmapFile = " +
           std::string(kSamplePatchLightmapPath) +
           "\r\n"
           "GroundDetail = data/levels/sample/meadow.grass\r\n"
           "ImposterNumNodes = 4\r\n"
           "ImposterMinDistance = 60\r\n"
           "ShadowSettings = {\r\n"
           "\tShadowIntensity = 0.6\r\n"
           "\tNumShadowsHD_128 = 4\r\n"
           "\tNumShadowsMD_64 = 4\r\n"
           "\tNumShadowsLD_32 = 4\r\n"
           "}\r\n"
           "EnvironmentMapSettings = {\r\n"
           "\tNumActiveMaps = 1\r\n"
           "}\r\n"
           "weather = {\r\n"
           "\tAffectFog = true\r\n"
           "\tWindType = Calm\r\n"
           "\tFogParams = {\r\n"
           "\t\tFogDistance = 400\r\n"
           "\t}\r\n"
           "}\r\n";
}

bool WriteShared(CDataSet& set)
{
    std::unique_ptr<CShadedMesh> wind = BuildWindController();
    return WriteRainParticles(set) && SaveMesh(set, *wind, "data/objects/wind/wind.mesh") &&
           WriteSampleLoadingArt(set) &&
           WriteTarga(set, "data/ombcore/textures/glow.tga", Spot(32, 0xFFF0C0u)) &&
           WriteTarga(set, "data/textures/glow.tga", Spot(32, 0xFFF0C0u)) &&
           WriteTarga(set, "data/ombcore/textures/shadow.tga", Spot(32, 0x000000u));
}

bool BuildSampleLevel(CDataSet& set)
{
    return WriteCrate(set) && WriteTree(set) && WriteTerrain(set) && WriteSky(set) &&
           WriteCutScene(set) && WriteGroundSources(set) && WriteGroundTypes(set) &&
           WriteGroundDetail(set) && WriteShared(set) &&
           set.WriteText(std::string(kFolder) + "logic.script", LogicScript(), EKind::kText) &&
           set.WriteText(kSampleLevelPath, LevelText(), EKind::kText);
}

// In the whole data set the default bank has a builder of its own.
const CBuilderRecord g_SampleLevel("SampleLevel", BuildSampleLevel);
} // namespace

bool WriteSampleLevel(CDataSet& set)
{
    return BuildSampleLevel(set) && WriteDefaultBank(set);
}

} // namespace datagen
