/*
 * Keeps pictures of the surroundings for shiny and refracting meshes: one default cube map, a pool
 * of cube map slots lent to regions, and one flat refraction texture shared by the refraction
 * boxes. Initialize comes first, because AllocateCustomMaps reaches the rasterizer through the
 * render context stored there. Regions and boxes are registered from the text of attach points.
 * PrepareReflections then brings the default map, the refraction texture and the regions' maps up
 * to date, loading a region's map from the cache file or drawing it with RenderIntoMap and
 * UpdateLightFlares. GetMapForObject answers which texture a mesh reflects.
 */
#include "lighting/ReflectionManager.h"

#include "assets/MobReference.h"
#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "core/GameClock.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/PropertyText.h"
#include "core/math/BoundedObject.h"
#include "core/math/CameraView.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"
#include "core/math/Polyhedron.h"
#include "core/math/SpacialHeirarchy.h"
#include "lighting/ImposterSet.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "lighting/ReflectedTerrain.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// The same bits as CLightLink::kSelectBits: a gather with this mask tests the selection bits and
// leaves out the fading bit 0x8000.
constexpr uint32_t kAllLights = 0x7FFF;
constexpr uint32_t kRenderableMask = 0x200;
constexpr uint32_t kRefractionMask = 0x1200;
constexpr int32_t kArchiveKind = 0;

// A record that follows the lights at a point without fading or waiting.
std::unique_ptr<CObjectLighting> MakeLighting(CMeshInstance* owner)
{
    auto lighting = std::make_unique<CObjectLighting>(owner);
    // A map is drawn once and may then stand for a long time, so the gather just before it has to
    // give final factors. With the record's defaults (2 units per second, half a second between
    // refreshes) a light could be caught halfway through its fade and stay that way in the
    // picture.
    lighting->m_FadeRate = 0.0f;
    lighting->m_RefreshInterval = 0.0f;
    lighting->m_RayFilter = 14;
    return lighting;
}

// The string of an attach point (empty for one without text).
const char* AttachText(CMeshInstance* mesh, int32_t attachIndex)
{
    CShadedMesh* source = mesh ? mesh->m_pSourceMesh : nullptr;
    if (!source || attachIndex < 0 || attachIndex >= source->GetAttachPointCount())
        return "";
    // The pointer returned belongs to the attach point's own string, so callers parse it at once
    // and do not keep it. An attach point of another kind makes the cast null and counts as having
    // no text.
    const auto* point = dynamic_cast<const CStringAttach*>(source->GetAttachPoint(attachIndex));
    return point ? point->m_Text.c_str() : "";
}

// The word a key names, compared without case against the list; the
// index, or the fallback.
int32_t ReadWord(const char* text, const char* key, std::initializer_list<const char*> words,
                 int32_t fallback)
{
    // The word after "key =", wherever the key stands among the tokens.
    const char* at = FindPropertyKeyToken(text, key);
    if (!at)
        return fallback;
    at += std::strlen(key);
    // Blanks and equals signs are skipped in whatever mix they come, so "type = Box," and
    // "type=box" both read as box: the value ends at the comma, and the comparison below ignores
    // case.
    while (*at == ' ' || *at == '\t' || *at == '=')
        ++at;
    std::string value;
    while (*at && !std::strchr(" \t\r\n,()\"", *at))
        value += *at++;
    // The answer is a position in the caller's list, so the order of the words is part of the
    // meaning: in "sky, box, full, custom" the word box gives 1. An unknown word ends in the
    // fallback, just as a missing key does.
    int32_t index = 0;
    for (const char* word : words)
    {
        if (strcasecmp(value.c_str(), word) == 0)
            return index;
        ++index;
    }
    return fallback;
}

// A perspective face camera at the eye: aspect 1, a quarter turn of view.
CCameraView FaceCamera(const CVector3& eye, float nearDistance, float farDistance)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = eye;
    camera.m_Near = nearDistance;
    camera.m_Far = farDistance;
    // A quarter turn with aspect 1 makes the six faces meet edge to edge around the eye, with no
    // gap and no overlap. The orientation is still the identity here; callers set it for each face
    // from the rasterizer's face basis.
    camera.SetFieldOfView(1.5707964f);
    camera.SetAspectRatio(1.0f);
    return camera;
}

// Draws a square facing the camera's eye along v (unit) with side axes of
// the half-size.
void SquareCorners(const CVector3& centre, const CVector3& v, float half, CVector3 corners[4])
{
    CVector3 a = Vec3Cross(CVector3{0.0f, 0.0f, 1.0f}, v);
    a.Normalize();
    const CVector3 b = Vec3Cross(v, a);
    const CVector3 sa = a * half;
    const CVector3 sb = b * half;
    // The corners run round the square in order, as a quad needs. For v = (1, 0, 0) the axes are a
    // = (0, 1, 0) and b = (0, 0, 1), so with half = 2 the offsets are (0, -2, -2), (0, 2, -2), (0,
    // 2, 2) and (0, -2, 2): a side is twice the half-size.
    corners[0] = centre - sa - sb;
    corners[1] = centre + sa - sb;
    corners[2] = centre + sa + sb;
    corners[3] = centre - sa + sb;
}

// What the refraction pass gathers; emptied at the start of every pass.
std::vector<CBoundedObject*>& RefractionObjects()
{
    // Static so that the storage is reused from pass to pass. The pointers are not owned and mean
    // something only within the pass that gathered them.
    static std::vector<CBoundedObject*> objects;
    return objects;
}

std::vector<CMeshInstance*>& RefractionNodes()
{
    static std::vector<CMeshInstance*> nodes;
    return nodes;
}
} // namespace

CReflectionManager::CReflectionManager() = default;

CReflectionManager::~CReflectionManager()
{
    m_pLighting.reset();
    m_pRefractionMaterial.reset();
    ReleaseTextures();
}

void CReflectionManager::ReleaseTextures()
{
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (rasterizer && m_DefaultMap != -1)
        rasterizer->ReleaseCustomTexture(m_DefaultMap);
    // The id is forgotten even without a rasterizer, and -1 keeps a second call from releasing the
    // same texture again. Both AllocateCustomMaps and the destructor come through here.
    m_DefaultMap = -1;
    for (ReflectionMapSlot& slot : m_MapSlots)
    {
        if (rasterizer && slot.m_Texture != -1)
            rasterizer->ReleaseCustomTexture(slot.m_Texture);
        slot.m_Texture = -1;
    }
    // Regions name their slot by its index in this list, so a caller that goes on using the
    // regions has to reset their m_MapSlot as well, as AllocateCustomMaps does.
    m_MapSlots.clear();
}

bool CReflectionManager::KeyDown(int key) const
{
    // A query set in m_KeyQuery takes the place of the platform's keyboard for the debug keys read
    // in this class.
    return (m_KeyQuery ? m_KeyQuery : platform::IsKeyDown)(key);
}

void CReflectionManager::Initialize(CRenderContext* renderContext, CSpacialHeirarchy* hierarchy,
                                    CMaterial* glowMaterial, float skyFactor, float lightFactor)
{
    m_pRenderContext = renderContext;
    m_pHierarchy = hierarchy;
    m_pGlowMaterial = glowMaterial;
    m_SkyFactor = skyFactor;
    m_LightFactor = lightFactor;
    m_bUpdateRequested = true;
    m_pLighting = MakeLighting(nullptr);
}

void CReflectionManager::SetReflectionFactors(float skyFactor, float lightFactor)
{
    m_SkyFactor = skyFactor;
    m_LightFactor = lightFactor;
    // The request concerns the default map, which is drawn with these two factors. Region maps
    // have brightnesses of their own and are not redrawn for it.
    m_bUpdateRequested = true;
}

bool CReflectionManager::IsCacheHeaderCurrent(const uint8_t* bytes, size_t size, int32_t count,
                                              const uint8_t digest[16])
{
    // The size is checked before anything is read, since the copies below reach up to byte 24: the
    // version at 0, the map count at 4 and the digest at 8. The count must match too, because the
    // entries after the header are numbered by map slot.
    if (!bytes || size != kCacheHeaderBytes)
        return false;
    int32_t version = 0, stored = 0;
    std::memcpy(&version, bytes, 4);
    std::memcpy(&stored, bytes + 4, 4);
    return version == kCacheVersion && stored == count && std::memcmp(bytes + 8, digest, 16) == 0;
}

int32_t CReflectionManager::AllocateCustomMaps(int32_t count, const uint8_t* digest,
                                               const char* cachePath)
{
    uint8_t zeros[16] = {};
    if (!digest)
        digest = zeros;
    m_CachePath = cachePath ? cachePath : "";
    // Stays false unless the header below proves current or is written afresh. While it is false,
    // PrepareReflections draws the maps instead of loading them.
    m_bCacheTrusted = false;
    CRasterizerInterface* rasterizer =
        m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;

    if (m_pGlowMaterial)
    {
        m_pGlowMaterial->m_MaterialFlags |= 0x100000u;
        m_pGlowMaterial->UpdateDerivedFlags();
        m_pGlowMaterial->SetBlendState(512, 0, 0, true);
        // The whole four-bit field is emptied before the new value goes in. Without that, an
        // earlier 0x50000 would combine with 0x30000 to 0x70000.
        m_pGlowMaterial->m_MaterialFlags =
            (m_pGlowMaterial->m_MaterialFlags & ~0xF0000u) | 0x30000u;
        CTextureBitmap* bitmap = m_pGlowMaterial->GetTextureBitmap();
        // A bitmap that already has its texture link is left alone, so allocating the maps again
        // does not create the glow texture twice.
        if (rasterizer && bitmap && !bitmap->GetTextureLink())
            rasterizer->CreateCustomTexture(bitmap, 23, bitmap->GetWidth(), bitmap->GetHeight(), 1,
                                            false, false, false, false, false);
    }

    // With -1 there is one map for each region registered so far, so regions have to be added
    // before this call to be counted. Other negative counts become 0, which leaves the default map
    // alone. A count below the number of regions is allowed: they then share the slots on a first
    // come basis.
    if (count == -1)
        count = int32_t(m_Regions.size());
    count = std::max(count, 0);
    DebugPrintf("CReflectionManager: Allocating %d Custom Reflection Maps!\n", int(count));

    if (!m_CachePath.empty() && FileExists(m_CachePath.c_str()))
    {
        // On Linux the file's own attributes never stop its deletion.
        CMobReference header(m_CachePath.c_str(), 0, kArchiveKind);
        uint32_t size = 0;
        uint8_t* bytes = header.LoadData(&size);
        const bool current = IsCacheHeaderCurrent(bytes, bytes ? size : 0, count, digest);
        if (bytes)
            FreeFileBuffer(bytes);
        if (current)
            m_bCacheTrusted = true;
        else if (DeleteFileByName(m_CachePath.c_str()))
        {
            // The old file has been deleted with its maps, and the new one starts with the header
            // alone, laid out as IsCacheHeaderCurrent reads it. If the deletion fails this block
            // is skipped, the flag stays false and no map is loaded from the stale file.
            uint8_t fresh[kCacheHeaderBytes];
            const int32_t words[2] = {kCacheVersion, count};
            std::memcpy(fresh, words, 8);
            std::memcpy(fresh + 8, digest, 16);
            CMobReference write(m_CachePath.c_str(), 0, kArchiveKind);
            // Maps are loaded only from a header that is current.
            m_bCacheTrusted = write.WriteData(fresh, uint32_t(sizeof(fresh)));
        }
    }

    // The slots these numbers point to are about to be dropped. Each region takes a new slot when
    // PrepareReflections next handles it.
    for (ReflectionRegion& region : m_Regions)
        region.m_MapSlot = -1;

    ReleaseTextures();
    const uint32_t format = rasterizer && rasterizer->GetLockedSurfaceInfo()
                                ? rasterizer->GetLockedSurfaceInfo()->m_Format
                                : 21;
    if (rasterizer)
        m_DefaultMap = rasterizer->CreateCustomTexture(nullptr, format, kMapSize, kMapSize, 1, true,
                                                       false, false, true, false);
    // A slot is added even when there is no rasterizer to make its texture, so the number of slots
    // agrees with the count returned.
    for (int32_t i = 0; i < count; ++i)
    {
        ReflectionMapSlot slot;
        if (rasterizer)
            slot.m_Texture = rasterizer->CreateCustomTexture(nullptr, format, kMapSize, kMapSize, 1,
                                                             true, false, false, true, false);
        m_MapSlots.push_back(slot);
    }
    return count;
}

int32_t CReflectionManager::AddReflectionRegion(CMeshInstance* mesh, int32_t attachIndex)
{
    const char* text = AttachText(mesh, attachIndex);
    ReflectionRegion region;
    region.m_pMesh = mesh;
    region.m_AttachIndex = attachIndex;
    region.m_bDefaultOverride = ReadPropertyBool(text, "DefaultOverride", false);
    // True by default: the mesh that carries the region is left out of the region's own map.
    // RenderIntoMap gets it as the mask mesh.
    region.m_bMaskCarrier = ReadPropertyBool(text, "MaskCarrier", true);
    region.m_LightBrightness = ReadPropertyFloat(text, "LightBrightness", 1.0f);
    region.m_BGBrightness = ReadPropertyFloat(text, "BGBrightness", 1.0f);
    // The order of the words must match kFlagsByType in PrepareReflections, which is indexed by
    // this type.
    region.m_Type = ReadWord(text, "type", {"sky", "box", "full", "custom"}, kSky);
    const std::pair<const char*, uint32_t> flags[] = {{"UpdateLightFlares", 0x2},
                                                      {"UpdateBoxProjection", 0x1},
                                                      {"UpdateDynamics", 0x4},
                                                      {"UpdateFull", 0x8}};
    for (const auto& [key, bit] : flags)
        if (ReadPropertyBool(text, key, false))
            region.m_UpdateFlags |= bit;
    region.m_pLighting = MakeLighting(mesh);
    m_Regions.push_back(std::move(region));
    // The index identifies the region from now on: slots hold it in m_Region and meshes in
    // m_ReflectorIndex. That is why ReleaseRegionMesh empties a region in place and does not erase
    // it, which would shift the later ones.
    return int32_t(m_Regions.size()) - 1;
}

int32_t CReflectionManager::AddRefractionBox(CMeshInstance* mesh, int32_t attachIndex)
{
    const char* text = AttachText(mesh, attachIndex);
    RefractionBox box;
    box.m_pMesh = mesh;
    box.m_AttachIndex = attachIndex;
    box.m_Type = ReadWord(text, "type", {"local", "static", "world"}, kLocal);
    box.m_EdgeFactor = ReadPropertyFloat(text, "edgeFactor", 0.1f);
    box.m_EyeFactor = ReadPropertyFloat(text, "eyeFactor", 0.7f);
    // The first box creates the texture and later boxes share it. Without a box the material stays
    // null, and RenderRefractionTexture returns at once.
    if (!m_pRefractionMaterial)
    {
        CRasterizerInterface* rasterizer =
            m_pRenderContext ? m_pRenderContext->GetRasterizer() : nullptr;
        CLockedSurfaceInfo info;
        if (rasterizer && rasterizer->GetLockedSurfaceInfo())
            info = *rasterizer->GetLockedSurfaceInfo();
        // Zero bytes per pixel means the rasterizer gave no usable surface description. The pixel
        // is then taken as four bytes, with alpha in the top byte followed by red, green and blue.
        if (info.m_BytesPerPixel == 0)
        {
            info.m_BytesPerPixel = 4;
            info.m_RedMask = 0xFF0000u;
            info.m_GreenMask = 0xFF00u;
            info.m_BlueMask = 0xFFu;
            info.m_AlphaMask = 0xFF000000u;
            info.m_Format = 21;
        }
        auto material = std::make_unique<CMaterial>();
        material->InitFromPixels(nullptr, info.m_BytesPerPixel, kRefractionSize, kRefractionSize,
                                 info.m_RedMask, info.m_GreenMask, info.m_BlueMask,
                                 info.m_AlphaMask, 128, "Refraction Texture");
        material->SetBlendState(256, 0, 0, true);
        material->m_MaterialFlags |= 0xC0000u;
        material->UpdateDerivedFlags();
        if (rasterizer && material->GetTextureBitmap())
            rasterizer->CreateCustomTexture(material->GetTextureBitmap(), info.m_Format,
                                            kRefractionSize, kRefractionSize, 1, true, false, false,
                                            false, false);
        m_pRefractionMaterial = std::move(material);
    }
    m_RefractionBoxes.push_back(std::move(box));
    return int32_t(m_RefractionBoxes.size()) - 1;
}

void CReflectionManager::ReleaseRegionMesh(int32_t regionIndex, CMeshInstance* mesh)
{
    if (regionIndex < 0 || size_t(regionIndex) >= m_Regions.size())
        return;
    ReflectionRegion& region = m_Regions[size_t(regionIndex)];
    // A release from a mesh that no longer holds the region does nothing, so a late or repeated
    // call cannot empty a region that now belongs to another mesh.
    if (!mesh || region.m_pMesh != mesh)
        return;
    // The slot goes back to the free ones, so that a region still shown
    // can take it.
    if (region.m_MapSlot >= 0 && size_t(region.m_MapSlot) < m_MapSlots.size() &&
        m_MapSlots[size_t(region.m_MapSlot)].m_Region == regionIndex)
    {
        m_MapSlots[size_t(region.m_MapSlot)].m_Region = -1;
        m_MapSlots[size_t(region.m_MapSlot)].m_RenderCounter = 0;
    }
    region.m_pMesh = nullptr;
    region.m_AttachIndex = -1;
    region.m_MapSlot = -1;
    // The lighting record was made with this mesh as its owner and keeps a plain pointer to it, so
    // it must go together with the mesh.
    region.m_pLighting.reset();
}

void CReflectionManager::ReleaseRefractionMesh(int32_t boxIndex, CMeshInstance* mesh)
{
    if (boxIndex < 0 || size_t(boxIndex) >= m_RefractionBoxes.size())
        return;
    RefractionBox& box = m_RefractionBoxes[size_t(boxIndex)];
    if (!mesh || box.m_pMesh != mesh)
        return;
    box.m_pMesh = nullptr;
    box.m_AttachIndex = -1;
}

int32_t CReflectionManager::GetMapForObject(CMeshInstance* mesh)
{
    if (!mesh)
        return m_DefaultMap;
    // -1 means not looked up yet, -2 looked up without finding a region. The result is kept on the
    // mesh, so the walk over the regions is done once, and a mesh that moves later keeps its
    // answer until the index is set back to -1. Where regions overlap, the one registered first
    // wins.
    if (mesh->m_ReflectorIndex == -1)
    {
        CVector3 position;
        mesh->GetWorldCentre(position);
        mesh->m_ReflectorIndex = -2;
        for (size_t i = 0; i < m_Regions.size(); ++i)
        {
            if (m_Regions[i].m_bDefaultOverride && m_Regions[i].m_Box.ContainsPoint(position))
            {
                mesh->m_ReflectorIndex = int32_t(i);
                break;
            }
        }
    }
    const int32_t index = mesh->m_ReflectorIndex;
    if (index >= 0 && size_t(index) < m_Regions.size())
    {
        // A region that has no slot yet falls through to the default map, so its meshes still have
        // something to reflect while they wait.
        const int32_t slot = m_Regions[size_t(index)].m_MapSlot;
        if (slot >= 0 && size_t(slot) < m_MapSlots.size())
            return m_MapSlots[size_t(slot)].m_Texture;
    }
    return m_DefaultMap;
}

const CReflectionManager::RefractionBox* CReflectionManager::GetRefractionBox(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_RefractionBoxes.size())
        return nullptr;
    return &m_RefractionBoxes[size_t(index)];
}

void CReflectionManager::RefreshFromAttachPoint(CMeshInstance* mesh, int32_t attachIndex,
                                                CVector3& eye, CBox& box)
{
    CShadedMesh* source = mesh ? mesh->m_pSourceMesh : nullptr;
    // On each early return eye and box keep what the caller had in them, so a region goes on using
    // the values from its last good refresh.
    if (!source || attachIndex < 0 || attachIndex >= source->GetAttachPointCount())
        return;
    const auto* point = dynamic_cast<const CBoxAttachment*>(source->GetAttachPoint(attachIndex));
    if (!point || point->m_AttachType != AttachTypes::kBox)
        return;
    mesh->GetAttachPointWorldPosition(attachIndex, eye);
    box = point->m_Box;
    // The attachment's box is relative to its attach point. It is moved but not turned, so it
    // stays aligned with the world axes: -2 to 2 along x with the point at x = 10 becomes 8 to 12.
    box.Translate(eye);
}

void CReflectionManager::PrepareReflections(bool visibleOnly)
{
    m_Rendered = 0;
    m_Loaded = 0;
    if (!m_pRenderContext)
        return;
    CRasterizerInterface* rasterizer = m_pRenderContext->GetRasterizer();
    const bool debugging = GetDebugSwitches().m_bEngineDebugging != 0;
    // With engine debugging on, Shift+Ctrl+R redraws the maps whatever their state and passes over
    // the cached pictures.
    const bool force =
        debugging && KeyDown(platform::kKeyShift) && KeyDown(platform::kKeyControl) && KeyDown('R');
    IGameLevel* level = GetCurrentLevel();
    const bool skyMayShow = m_pHierarchy && level && level->HasSkyDome();

    // The default map serves meshes anywhere in the level, so it is seen from the middle of the
    // hierarchy's root box: 0 to 100 along an axis gives 50. The camera's position is the stand-by
    // when there is no hierarchy.
    CVector3 eye = m_pRenderContext->GetCamera().m_XForm.position;
    if (m_pHierarchy)
        if (CBoundedBase* root = m_pHierarchy->GetRootNode())
            eye = (root->m_Box.min + root->m_Box.max) * 0.5f;
    bool lightsChanged = false;
    if (m_pLighting)
    {
        m_pLighting->SetPosition(eye);
        lightsChanged = m_pLighting->GatherLights(kAllLights);
    }

    // State 2 stops the drawing and also stands in for a missing rasterizer or texture, which is
    // why the code below may use the rasterizer unchecked. State 1 asks for a redraw by itself; in
    // other states the map is redrawn when the lights changed, an update was requested or the keys
    // force it.
    const uint32_t defaultState =
        rasterizer && m_DefaultMap != -1 ? rasterizer->GetCustomTextureInfo(m_DefaultMap) : 2;
    if (defaultState != 2 && (defaultState == 1 || lightsChanged || m_bUpdateRequested || force))
    {
        if (skyMayShow)
            RenderIntoMap(m_DefaultMap, eye, nullptr, kDrawSky, m_SkyFactor);
        // If the sky has just been drawn, the flares are laid over it. If not, the flare pass has
        // to clear the colour itself, or the old flares would stay in the map.
        if (m_LightFactor > 0.0f)
            UpdateLightFlares(m_DefaultMap, eye, m_pLighting.get(), !skyMayShow, m_LightFactor);
        if (debugging && KeyDown('R'))
            rasterizer->SaveCustomTextureAsTarga(m_DefaultMap, "DefaultReflection");
        m_bUpdateRequested = false;
    }

    RenderRefractionTexture();

    CPolyhedron* frustum = nullptr;
    if (visibleOnly)
    {
        CCameraView& camera = const_cast<CCameraView&>(m_pRenderContext->GetCamera());
        if (!camera.GetFrustumPolyhedron())
            camera.UpdateFrustumPolyhedron(false);
        frustum = camera.GetFrustumPolyhedron();
    }
    for (size_t r = 0; r < m_Regions.size(); ++r)
    {
        ReflectionRegion& region = m_Regions[r];
        if (region.m_pMesh)
            RefreshFromAttachPoint(region.m_pMesh, region.m_AttachIndex, region.m_Eye,
                                   region.m_Box);
        if (visibleOnly && frustum && frustum->ClassifyBox(region.m_Box, false, nullptr) == -1)
            continue;
        if (region.m_MapSlot < 0)
        {
            // The first free slot is taken, and a region keeps its slot while it is out of view.
            // With three regions and two slots the third is passed over here and tries again on
            // the next call; ReleaseRegionMesh is what frees a slot.
            for (size_t s = 0; s < m_MapSlots.size(); ++s)
            {
                if (m_MapSlots[s].m_Region != -1)
                    continue;
                m_MapSlots[s].m_Region = int32_t(r);
                m_MapSlots[s].m_RenderCounter = 0;
                region.m_MapSlot = int32_t(s);
                break;
            }
            if (region.m_MapSlot < 0)
                continue;
        }
        ReflectionMapSlot& slot = m_MapSlots[size_t(region.m_MapSlot)];
        const uint32_t state = rasterizer && slot.m_Texture != -1
                                   ? rasterizer->GetCustomTextureInfo(slot.m_Texture)
                                   : 2;
        if (state == 2)
            continue;
        // A counter of zero marks a slot whose map was not yet made for its present region. Once
        // it is made, the region is left alone until state 1, m_bUpdate or the debug keys ask for
        // it again.
        if (!force && state != 1 && slot.m_RenderCounter != 0 && !region.m_bUpdate)
            continue;
        bool done = false;
        if (!m_CachePath.empty() && !force && m_bCacheTrusted && FileExists(m_CachePath.c_str()))
        {
            // Entry 0 is the header, so maps begin at 1 and are six entries apart: slot 0 at 1,
            // slot 1 at 7, slot 2 at 13. The save further down must use the same numbers.
            CMobReference entry(m_CachePath.c_str(), region.m_MapSlot * 6 + 1, kArchiveKind);
            done = rasterizer->SaveOrLoadCustomTexture(slot.m_Texture, &entry, 22, false);
            m_Loaded += done ? 1 : 0;
        }
        if (!done)
        {
            // Indexed by the region's type: sky, box, full, custom. Box adds the scene's objects
            // and terrain to the sky, full adds the imposter flag, and custom draws neither sky
            // nor objects. A type outside the table is treated as sky.
            static constexpr uint32_t kFlagsByType[] = {kDrawSky, kDrawSky | kDrawScene,
                                                        kDrawSky | kDrawScene | kDrawImposters, 0};
            const uint32_t flags =
                region.m_Type >= 0 && region.m_Type < 4 ? kFlagsByType[region.m_Type] : kDrawSky;
            RenderIntoMap(slot.m_Texture, region.m_Eye,
                          region.m_bMaskCarrier ? region.m_pMesh : nullptr, flags,
                          region.m_BGBrightness);
            if ((region.m_UpdateFlags & kUpdateLightFlares) && region.m_LightBrightness > 0.0f)
                UpdateLightFlares(slot.m_Texture, region.m_Eye, region.m_pLighting.get(), false,
                                  region.m_LightBrightness);
            // Saved after the flares, so that a map loaded later already has them and needs
            // neither of the two passes.
            if (!m_CachePath.empty())
            {
                CMobReference entry(m_CachePath.c_str(), region.m_MapSlot * 6 + 1, kArchiveKind);
                rasterizer->SaveOrLoadCustomTexture(slot.m_Texture, &entry, 22, true);
            }
            ++m_Rendered;
        }
        slot.m_RenderCounter = 6;
        region.m_bUpdate = false;
    }
}

// ---------------------------------------------------------------------------
// The render passes

void CReflectionManager::RenderIntoMap(int32_t texture, const CVector3& eye,
                                       CMeshInstance* maskMesh, uint32_t flags, float brightness)
{
    if (!m_pRenderContext)
        return;
    CRenderContext& context = *m_pRenderContext;
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    if (!rasterizer)
        return;
    if (flags & kDrawScene)
    {
        const char* file = "No Mesh";
        const char* joint = "No Joint";
        if (maskMesh && maskMesh->m_pSourceMesh)
        {
            const char* source = maskMesh->m_pSourceMesh->GetSourceFileName();
            file = source ? source : "";
            joint = maskMesh->GetName() ? maskMesh->GetName() : "";
        }
        DebugPrintf("CReflectionManager: Rendering Environment into Map #%d for mesh %s - %s\n",
                    int(texture), file, joint);
    }
    IGameLevel* level = GetCurrentLevel();
    CImposterSet* imposters = level ? level->GetImposterSet() : nullptr;
    const bool skyDome = level && level->HasSkyDome();
    const bool objects = (flags & (kDrawScene | kDrawImposters)) != 0;

    // A copy, because the context's camera is replaced for each face and has to be put back after
    // the loop.
    const CCameraView saved = context.GetCamera();
    CCameraView camera = FaceCamera(eye, 1.0f, 1000.0f);
    // The patch terrain chooses its sections for the map's eye, once for all
    // six faces.
    IReflectedTerrain* terrain =
        (flags & kDrawScene) && level ? level->GetReflectedTerrain() : nullptr;
    if (terrain)
        terrain->BeginReflectedPass(context, camera, float(GetCurrentGameTime()));
    const bool savedSkip = context.m_bSkipImposters;
    // Meshes are drawn without their imposters here. The flag is lifted just for the stretch below
    // that prepares imposters for the face's camera, and the caller's value returns after the
    // loop.
    context.m_bSkipImposters = true;
    for (int32_t face = 0; face < 6; ++face)
    {
        COrientation basis;
        rasterizer->GetCubeFaceBasis(basis, face);
        camera.m_XForm.orientation = basis;
        context.SetCameraAndViewport(camera, nullptr);
        std::vector<CBoundedObject*> found;
        if (objects && m_pHierarchy && camera.UpdateFrustumPolyhedron(false))
        {
            // Everything not outside the face's frustum.
            const CPolyhedron* frustum = camera.GetFrustumPolyhedron();
            CBox bounds;
            // The eye and the four far corners enclose the whole view pyramid, so the box query
            // cannot miss an object inside it. The box also takes in space beside the pyramid,
            // which is why the results are tested against the frustum afterwards.
            bounds.FromCorners(eye, eye);
            for (int c = 0; c < 4; ++c)
                bounds.AddPoint(camera.m_XForm.TransformPoint(camera.GetFarPlaneCorner(c)));
            m_pHierarchy->QueryBox(bounds, &found, kRenderableMask);
            std::erase_if(
                found, [&](CBoundedObject* object)
                { return frustum->ClassifyBox(object->GetBounds(), false, nullptr) == -1; });
        }
        // Leaves the loop and not the method, so that the render target, the camera, the imposter
        // flag and the terrain's pass are still put back below.
        if (!rasterizer->SwitchRenderTarget(nullptr, texture, face, true, nullptr))
            break;
        if (context.BeginPass(nullptr, nullptr, true))
        {
            // The face bases are left-handed (a cube map is seen from
            // inside); the rasterizer turns its culling round for a
            // mirrored camera itself, so nothing more is inverted here.
            context.SetCameraAndViewport(camera, nullptr);
            // With the sky flag set, the dome drawn at the end fills what the objects leave open,
            // so the colour need not be cleared when the level has one. Depth is cleared in either
            // case.
            context.Clear(true, !skyDome, 0xFF000000u);
            CMeshInstance::ResetPartialRenderFaces();
            if (objects)
            {
                for (CBoundedObject* object : found)
                {
                    CMeshInstance* owner = object->GetOwner();
                    // Covers the mask mesh and the instances whose root it is. They stand around
                    // the eye and would otherwise show up in their own reflection.
                    if (maskMesh && owner && (owner == maskMesh || owner->m_pRoot == maskMesh))
                        continue;
                    if (object->PrepareForRender(context))
                        object->Render(context);
                }
                if (imposters)
                {
                    context.m_bSkipImposters = false;
                    imposters->PrepareImposters(context, camera, nullptr, 0.0f);
                    imposters->DrawNearMeshes(context, nullptr);
                    context.m_bSkipImposters = true;
                    context.SetCameraAndViewport(camera, nullptr);
                    context.RenderInstance(imposters, 5);
                }
                if ((flags & kDrawScene) && level)
                    level->RenderTerrain(context);
            }
            context.FlushRenderLists();
            if ((flags & kDrawSky) && level && skyDome)
            {
                // Squeezes the dome into the far end of the depth range: a depth of 0.5 is written
                // as 0.975. The full range is put back at once, because the draws that follow use
                // it too.
                context.SetDepthRange(0.95f, 1.0f);
                level->RenderSkyDome(context);
                context.SetDepthRange(0.0f, 1.0f);
            }
            if (brightness < 1.0f)
            {
                // The square stands a little behind the near plane so that it is not clipped. At a
                // quarter turn of view the visible half-width equals the distance, so at 1.2 times
                // the near distance a half-size of 1.5 covers the whole face with some margin.
                const CVector3 forward = camera.m_XForm.Row(0);
                const CVector3 centre = eye + forward * (camera.m_Near * 1.2f);
                CVector3 corners[4];
                SquareCorners(centre, forward, camera.m_Near * 1.5f, corners);
                // A brightness of 0.5 gives 127 and the colour 0xFF7F7F7F, which roughly halves
                // the face. From 1.0 upwards no square is drawn, since multiplying by a grey
                // cannot brighten anything.
                const uint8_t grey = uint8_t(std::clamp(int(brightness * 255.0f), 0, 255));
                const uint32_t colour =
                    0xFF000000u | uint32_t(grey) << 16 | uint32_t(grey) << 8 | uint32_t(grey);
                // The square multiplies what the face shows by its grey.
                rasterizer->SetBlendModeOverride(0x200000);
                context.DrawQuadFullUV(corners, colour, nullptr, nullptr, true);
                context.FlushQuads();
                context.FlushRenderLists();
                // The override goes back after both flushes, because the square has to reach the
                // rasterizer while the multiplying blend is still set.
                rasterizer->SetBlendModeOverride(-1);
            }
            context.EndPass();
        }
    }
    context.m_bSkipImposters = savedSkip;
    rasterizer->SwitchRenderTarget(nullptr, -1, -1, true, nullptr);
    context.SetCameraAndViewport(saved, nullptr);
    if (terrain)
        terrain->EndReflectedPass();
    // The imposters were prepared for the six face cameras, so they are made invalid for the next
    // ordinary view.
    if (imposters && objects)
        imposters->InvalidateAll();
    if (flags & kDrawScene)
        DebugPrintf("CReflectionManager: Done Rendering Environment into Map #%d\n", int(texture));
}

void CReflectionManager::UpdateLightFlares(int32_t texture, const CVector3& eye,
                                           CObjectLighting* lighting, bool clearColour,
                                           float factor)
{
    if (!m_pRenderContext)
        return;
    CRenderContext& context = *m_pRenderContext;
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    if (!rasterizer)
        return;
    std::vector<CLight*> lights;
    // The gather leaves each light's factor on the light itself, where it holds until another
    // object gathers. It is therefore done for this eye right before the squares are drawn.
    // Without a record the list stays empty, and the faces are cleared but get no flares.
    if (lighting)
    {
        lighting->SetPosition(eye);
        lighting->GatherLights(kAllLights);
        lights = lighting->GetGatheredLights();
    }
    const CCameraView saved = context.GetCamera();
    CCameraView camera = FaceCamera(eye, 1.0f, 50.0f);
    for (int32_t face = 0; face < 6; ++face)
    {
        if (!rasterizer->SwitchRenderTarget(nullptr, texture, face, true, nullptr))
            break;
        COrientation basis;
        rasterizer->GetCubeFaceBasis(basis, face);
        camera.m_XForm.orientation = basis;
        context.SetCameraAndViewport(camera, nullptr);
        if (!context.BeginPass(nullptr, nullptr, true))
            continue;
        context.SetCameraAndViewport(camera, nullptr);
        // Depth is cleared even when the colour is kept, so that the scene already in the map
        // cannot hide the squares.
        context.Clear(true, clearColour, 0xFF000000u);
        for (CLight* light : lights)
        {
            if (light->m_Attenuation == 0.0f || light->m_Type == CLight::kTypeAmbient)
                continue;
            const CXForm& world = light->GetWorldXForm();
            CVector3 position;
            // A directional light has no place of its own, so its flare goes 10 units from the eye
            // against the light's direction. Light falling along (0, 0, -1) is shown straight
            // above the eye.
            if (light->m_Type == CLight::kTypeDirectional)
                position = eye - world.Row(0) * 10.0f;
            else
            {
                // Other lights keep their direction from the eye but are moved to the same 10
                // units: with the eye at the origin, a light at (300, 0, 0) is shown at (10, 0,
                // 0). Its real distance does not affect the size of the square through
                // perspective; the attenuation scales size and colour instead.
                CVector3 d = eye - world.position;
                if (d.Length() >= 1e-6f)
                    d.Normalize();
                position = eye - d * 10.0f;
            }
            const CVector3 colour = light->GetColor();
            const float s = Vec3ApproxLength(colour) * factor * light->m_Attenuation;
            // Strength sets the size as well as the colour. At s = 1 the half-size is 5, half of
            // the 10 units visible to each side at that distance, and a very weak light still gets
            // about 0.25.
            const float half = s * 4.75f + 0.25f;
            const uint32_t packed =
                ColorFromVector3(colour * (light->m_Attenuation * factor)).GetWord();
            CVector3 v = position - eye;
            // A light right at the eye gives no direction, and normalizing a zero vector would
            // divide by zero. The x axis is used in its place.
            if (v.Length() >= 1e-6f)
                v.Normalize();
            else
                v = {1.0f, 0.0f, 0.0f};
            CVector3 corners[4];
            SquareCorners(position, v, half, corners);
            context.DrawQuadFullUV(corners, packed, m_pGlowMaterial, nullptr, true);
        }
        // The squares must be flushed before the pass ends, while this face is still the render
        // target.
        context.FlushQuads();
        context.EndPass();
    }
    rasterizer->SwitchRenderTarget(nullptr, -1, -1, true, nullptr);
    context.SetCameraAndViewport(saved, nullptr);
}

void CReflectionManager::RenderRefractionTexture()
{
    if (!m_pRefractionMaterial || !m_pRenderContext)
        return;
    CRenderContext& context = *m_pRenderContext;
    // Unlike the cube maps, this picture is seen through the context's own camera. Without a
    // frustum for that camera there is nothing to sort the boxes with, and the texture keeps its
    // old content.
    const CPolyhedron* frustum = context.GetCamera().GetFrustumPolyhedron();
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    if (!frustum || !rasterizer)
        return;
    std::vector<CBoundedObject*>& objects = RefractionObjects();
    std::vector<CMeshInstance*>& nodes = RefractionNodes();
    objects.clear();
    nodes.clear();
    for (RefractionBox& box : m_RefractionBoxes)
    {
        // Static and world boxes show the objects their box touches. A local box instead draws the
        // nodes named "refraction" from its own mesh, with no frustum test.
        if (box.m_Type == kStatic || box.m_Type == kWorld)
        {
            CVector3 eye;
            RefreshFromAttachPoint(box.m_pMesh, box.m_AttachIndex, eye, box.m_Box);
            if (frustum->ClassifyBox(box.m_Box, false, nullptr) == -1)
                continue;
            // The objects found are kept in the box and used again in later passes. While the list
            // is empty the query is repeated, so a box that found nothing keeps looking.
            if (box.m_Objects.empty() && m_pHierarchy)
                m_pHierarchy->QueryBox(box.m_Box, &box.m_Objects, kRefractionMask);
            // An object reaching into two boxes would otherwise be drawn twice.
            for (CBoundedObject* object : box.m_Objects)
                if (std::find(objects.begin(), objects.end(), object) == objects.end())
                    objects.push_back(object);
        }
        else if (box.m_pMesh)
            box.m_pMesh->CollectNodesByName("refraction", nodes, true);
    }
    if (!rasterizer->SwitchRenderTarget(m_pRefractionMaterial.get(), -1, 0, true, nullptr))
        return;
    if (context.BeginPass(nullptr, nullptr, true))
    {
        context.Clear(true, true, 0xFF000000u);
        CMeshInstance::ResetPartialRenderFaces();
        bool drawn = false;
        for (CBoundedObject* object : objects)
        {
            CMeshInstance* owner = object->GetOwner();
            // The refracting instance itself stays out of its own picture.
            if (owner && (owner->m_RefractorIndex != -1 ||
                          (owner->m_pRoot && owner->m_pRoot->m_RefractorIndex != -1)))
                continue;
            if (object->PrepareForRender(context))
            {
                object->Render(context);
                drawn = true;
            }
        }
        IGameLevel* level = GetCurrentLevel();
        // Terrain is added just when an object from a static or world box was drawn. Nodes
        // gathered from local boxes do not bring it in.
        if (drawn && level)
            level->RenderTerrain(context);
        for (CMeshInstance* node : nodes)
        {
            context.SubmitMeshInstance(node);
        }
        context.FlushRenderLists();
        context.EndPass();
    }
    if (GetDebugSwitches().m_bEngineDebugging && KeyDown('T'))
    {
        CTextureBitmap* bitmap = m_pRefractionMaterial->GetTextureBitmap();
        (void)bitmap;
        rasterizer->SaveBitmapTextureAsTarga(bitmap, "Refraction.tga");
    }
    // Puts the ordinary render target back, whether or not the pass could begin. The camera was
    // not changed here and needs no restoring.
    rasterizer->SwitchRenderTarget(nullptr, -1, -1, true, nullptr);
}
