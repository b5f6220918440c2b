/*
 * Picks the vertex shader for a mesh by boiling its sources down to a feature record and finding
 * or making the shader with that record's packed key. SelectShaderForMesh drives the path:
 * BuildShaderFeatures fills the record, FindOrCreateShader searches or extends m_Shaders,
 * BuildShaderLodChain has the simplified shader made as well, and built-in shaders serve as
 * fallbacks. Positions in m_Shaders matter, since the built-in shaders must fill the first seven
 * and generated ones follow. Nothing here takes a lock, so calls that touch the list must not
 * overlap.
 */
#include "render/VertexShaderManager.h"

#include "core/Settings.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "render/BuiltInShader.h"
#include "render/DynamicShader.h"
#include "render/EffectShader.h"
#include "render/EnvironmentContext.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/ShaderLinker.h"

#include <cfloat>
#include <cmath>

namespace
{
using F = CShaderFeatures;
// Also the index in m_Shaders where generated shaders begin.
constexpr uint32_t kBuiltInShaders = 7;
// Three bits that must all be set. Two of them, 0x1000 and 0x100, are also tested singly in
// BuildShaderFeatures, so a ground billboard gets no lights and has kFlag100 set.
constexpr uint32_t kGroundBillboardFlags = 0x1140;
} // namespace

CVertexShaderManager::CVertexShaderManager(CRasterizerInterface* rasterizer)
    : m_pRasterizer(rasterizer)
{
}

CVertexShaderManager::~CVertexShaderManager()
{
    // Has to precede the delete, because ReleaseShaders forwards to the effect library.
    ReleaseShaders(false);
    delete m_pEffectLibrary;
}

void CVertexShaderManager::SetEffectLibrary(CEffectLibrary* library)
{
    // Installing the same library again must leave it alive, hence the comparison before the
    // delete.
    if (library != m_pEffectLibrary)
        delete m_pEffectLibrary;
    m_pEffectLibrary = library;
}

void CVertexShaderManager::Init()
{
    if (!m_Shaders.empty())
    {
        for (CShaderInterface* shader : m_Shaders)
            shader->Create();
        return;
    }
    // Pushed in id order, because GetShader uses a built-in id directly as the index.
    for (uint32_t id = 0; id < kBuiltInShaders; ++id)
        m_Shaders.push_back(new CBuiltInShader(id, m_pRasterizer));
    for (CShaderInterface* shader : m_Shaders)
        shader->Create();
    LoadShaderLinker();
}

CShaderInterface* CVertexShaderManager::GetShader(uint32_t id)
{
    if (id < kBuiltInShaders)
        return id < m_Shaders.size() ? m_Shaders[id] : nullptr;
    for (size_t i = kBuiltInShaders; i < m_Shaders.size(); ++i)
    {
        if (m_Shaders[i]->GetShaderId() == id)
            return m_Shaders[i];
    }
    return nullptr;
}

CShaderInterface*
CVertexShaderManager::FindOrCreateShader(const CShaderFeatures& features,
                                         const std::vector<CRenderableSource*>& sources)
{
    CShaderInterface* shader = GetShader(PackShaderKey(features));
    // A shader from the library is not added to m_Shaders, so GetShader won't find it there and
    // ReleaseShaders doesn't delete it from the list.
    if (!shader && m_pEffectLibrary)
        return m_pEffectLibrary->CreateShader(features);
    if (!shader)
    {
        auto* made = new CDynamicShader(features);
        made->Create();
        if (!made->IsValid())
        {
            delete made; // the next request tries again
            return nullptr;
        }
        // Keys 0 to 6 would name built-in shaders; none is made below 7.
        while (m_Shaders.size() < kBuiltInShaders)
            m_Shaders.push_back(new CBuiltInShader(uint32_t(m_Shaders.size()), m_pRasterizer));
        m_Shaders.push_back(made);
        shader = made;
    }
    // Done for a shader found in the list as well as for a new one, since each call can bring
    // sources whose palettes are not yet built for this bone capacity.
    if (features[F::kBones] > 0)
    {
        const auto* generated = static_cast<CDynamicShader*>(shader);
        for (CRenderableSource* source : sources)
        {
            if (source && source->m_pSkeleton && source->m_pGeometry)
                source->m_pGeometry->BuildBonePalettes(int32_t(generated->GetBoneCapacity()));
        }
    }
    return shader;
}

int32_t CVertexShaderManager::BuildShaderFeatures(CShaderFeatures& f,
                                                  const std::vector<CRenderableSource*>& sources)
{
    const CSettings* settings = CSettings::GetActive();
    // Without settings everything counts as full detail. A detail of 0.5 is medium but not high;
    // exactly 0.25 is neither.
    const float detail = settings ? settings->m_RenderOptions.m_ShaderDetail : 1.0f;
    const uint32_t renderFlags = settings ? settings->m_RenderOptions.m_RenderFlags : 15;
    const bool high = detail > 0.75f;
    const bool medium = detail > 0.25f;
    const uint32_t textures = m_pRasterizer ? m_pRasterizer->GetCapsValue() : 0;
    // Only these entries are reset here. Others, such as kFacing, kAlphaDistance and
    // kNormalOffsets, are written only when they apply, so an uncleared record would carry over
    // old values and change the key.
    f[F::kBones] = f[F::kUVTransform] = f[F::kWaveWarp] = f[F::kRefraction] = 0;
    f[F::kGroundBillboard] = 0;
    bool reflective = false;
    bool second = false;
    bool colours = false;
    uint32_t allFlags = 0;

    for (CRenderableSource* s : sources)
    {
        for (int32_t i = 0; i < s->GetMaterialCount(); ++i)
        {
            const CMaterial* m = s->GetMaterial(i);
            if (!m)
                continue;
            // A material whose texture moves takes the texture transform.
            if (medium && m->GetAnimTrack())
                f[F::kUVTransform] = 1;
            if (medium && (renderFlags & 2))
                reflective |= (m->m_RenderFlags & 0x01000000u) != 0;
            // Bits 28 and 29 give a value from 0 to 3, so flags of 0x20000000 give 2. When several
            // materials have one, the last non-zero value wins.
            const uint32_t facing = (m->m_RenderFlags >> 28) & 3;
            if (high && facing)
                f[F::kFacing] = uint8_t(facing);
        }
        CGeometryBuffer* g = s->m_pGeometry;
        const int32_t bones = g ? g->GetMaxInfluences() : 0;
        // Keeps the largest influence count of all sources; the cap stops a count such as 300 from
        // wrapping in the byte.
        if (bones > 0 && bones > f[F::kBones])
            f[F::kBones] = uint8_t(bones > 255 ? 255 : bones);
        if (high)
        {
            if (s->m_RenderFlags & 0x400)
                f[F::kAlphaDistance] = 1;
            if (s->m_pParams || s->m_pWindRecord)
                f[F::kWaveWarp] = 1;
        }
        // Ground billboards (flags 0x1140 with a billboard size; the patch
        // grid has the flags without one) turn their quads to the camera.
        if ((s->m_RenderFlags & kGroundBillboardFlags) == kGroundBillboardFlags &&
            s->m_LargestBillboardSize > 0.0f)
            f[F::kGroundBillboard] = 1;
        allFlags |= s->m_RenderFlags;
        second |= g && g->HasUVSet(2);
        colours |= g && g->HasUVSet(1);
    }

    bool prelit = false;
    // One source with either extra UV set makes the whole mesh prelit: the output mode stays 0 and
    // the lights become 0. Dropping bit 0 from the flags also rules out refraction below.
    if (second || colours)
    {
        f[F::kSecondUV] = second;
        f[F::kVertexColour] = colours;
        allFlags &= ~1u;
        if (second && textures < 3)
            reflective = false;
        prelit = true;
    }
    f[F::kOutputMode] = 0;
    if (medium && !prelit)
    {
        for (CRenderableSource* s : sources)
        {
            if (s->m_pRampMaterial)
                f[F::kOutputMode] = f[F::kNormalOffsets] = 1;
        }
    }
    f[F::kTangentBasis] = 0;
    f[F::kReflection] =
        medium && reflective && m_pRasterizer && m_pRasterizer->GetCapability(1) ? 1 : 0;
    f[F::kRefraction] =
        high && m_pEnvironment && m_pEnvironment->m_ReflectionManager && (allFlags & 1) ? 1 : 0;

    // Rounds the count to 2 or 4, so that fewer distinct shaders are needed: 1 becomes 2, 3
    // becomes 4, and 7 becomes 4 with a warning.
    const uint8_t bones = f[F::kBones];
    if (bones == 1 || bones == 2)
        f[F::kBones] = 2;
    else if (bones == 3 || bones == 4)
        f[F::kBones] = 4;
    else if (bones >= 5)
    {
        DebugPrintf("Warning! Vertex Shader capping %d bones to 4 bones max per vertex: %s, %s\n",
                    int(bones), "Unknown", "");
        f[F::kBones] = 4;
    }

    uint8_t lights = 2;
    if (prelit || (allFlags & 0x1000))
        lights = 0;
    else if (f[F::kRefraction])
        lights = 1;
    f[F::kPointLights] = f[F::kDirLights] = lights;
    f[F::kFlag100] = (allFlags & 0x100) ? 1 : 0;

    uint8_t fog = 1;
    const CFogState* fogState = m_pEnvironment ? m_pEnvironment->m_FogState : nullptr;
    if (fogState && fogState->IsEnabled() && fogState->GetParams().m_UseLayeredFog)
    {
        // The extent is the largest sum of box sides among the sources, and the ratio compares it
        // with the fog layer's thickness. A box of 20 by 20 by 20 in a layer 100 thick gives 60 /
        // 100.001, about 0.6, which takes the first branch if kFlag100 is set. The 0.001 prevents
        // a division by zero when top and bottom coincide.
        float extent = 0.0f;
        for (CRenderableSource* s : sources)
        {
            const CBox& b = s->m_BoundingBox;
            const float e = std::fabs(b.max.x - b.min.x) + std::fabs(b.max.y - b.min.y) +
                            std::fabs(b.max.z - b.min.z);
            extent = e > extent ? e : extent;
        }
        const CFogParams& p = fogState->GetParams();
        const float ratio = extent / (std::fabs(p.m_LayerTop - p.m_LayerBottom) + 0.001f);
        if (f[F::kFlag100] && ratio > 0.35f)
        {
            // Two textures as a base, one more for a second UV set or output mode, and one more
            // for reflection; a mesh with a second UV set and reflection needs four. With too few,
            // or below high detail, the fog falls back to mode 2 or 1.
            const uint32_t need =
                ((f[F::kSecondUV] || f[F::kOutputMode]) ? 3u : 2u) + (f[F::kReflection] ? 1u : 0u);
            if (textures < need || !high)
                fog = medium ? 2 : 1;
            else
                fog = 3;
        }
        else if (ratio < 0.1f || f[F::kReflection] || f[F::kSecondUV] || f[F::kOutputMode] ||
                 !f[F::kFlag100] || !high)
            fog = 1;
        else
            fog = 3;
    }
    f[F::kFog] = fog;
    // Mode 3 excludes reflection. Clearing it must come before the vertex kind is computed, which
    // works from the finished record.
    if (fog == 3)
    {
        if (m_pEnvironment && m_pEnvironment->m_FogState && m_pRasterizer)
            m_pEnvironment->m_FogState->PrepareRamp(m_pRasterizer);
        f[F::kReflection] = 0;
    }
    f[F::kVertexKind] = uint8_t(ComputeVertexKind(f));
    return f[F::kVertexKind];
}

// Null means that no shader was chosen: the list is empty, the geometry has more than one frame,
// or flag 0x80 is set without hardware transform or with a source flagged 0x08. The first source's
// geometry and 0x80 flag stand for the whole mesh.
CShaderInterface*
CVertexShaderManager::SelectShaderForMesh(const std::vector<CRenderableSource*>& sources)
{
    if (sources.empty() || !sources[0])
        return nullptr;
    CRenderableSource* first = sources[0];
    if (first->m_pGeometry && first->m_pGeometry->GetFrameCount() > 1)
        return nullptr;
    if (first->m_RenderFlags & 0x80)
    {
        if (!m_pRasterizer || !m_pRasterizer->HasHardwareTransform())
            return nullptr;
        for (CRenderableSource* s : sources)
        {
            if (s->m_RenderFlags & 0x08)
                return nullptr;
        }
    }
    CShaderFeatures record;
    record.Clear();
    BuildShaderFeatures(record, sources);
    CShaderInterface* generated = FindOrCreateShader(record, sources);
    // The list itself is thrown away. The call is made so that the simplified shader exists from
    // preparation on, and later requests find it by key.
    std::vector<CShaderListEntry> scratch;
    BuildShaderLodChain(sources, generated, scratch);

    // Without hardware vertex shaders a generated one is kept only for features tested here, or
    // for bones when 0x80 is clear. The rest fall back to a built-in shader, where a second UV set
    // takes precedence over vertex colour.
    const bool hardwareShaders = m_pRasterizer && m_pRasterizer->CanUseHardwareVertexShaders();
    if (hardwareShaders || record[F::kOutputMode] || record[F::kNormalOffsets] ||
        record[F::kUVTransform])
        return generated;
    if (record[F::kBones])
        return (first->m_RenderFlags & 0x80) ? nullptr : generated;
    if (record[F::kSecondUV])
        return GetShader(5);
    if (record[F::kVertexColour])
        return GetShader(4);
    return GetShader(3);
}

void CVertexShaderManager::BuildShaderLodChain(const std::vector<CRenderableSource*>& sources,
                                               CShaderInterface* shader,
                                               std::vector<CShaderListEntry>& list)
{
    // Added even when the shader is null, so the list always gains at least one entry.
    list.push_back({shader, FLT_MAX, 0});
    const CShaderFeatures* features = shader ? shader->GetFeatures() : nullptr;
    if (!features)
        return;
    CShaderFeatures r = *features;
    float distance = 0.0f;
    // Bones decide first: a skinned reflective mesh switches at 15, an unskinned reflective one at
    // 40, and one with only wave warp, refraction or a texture transform at 80.
    if (r[F::kWaveWarp] || r[F::kReflection] || r[F::kRefraction] || r[F::kUVTransform])
        distance = r[F::kBones] ? 15.0f : (r[F::kReflection] ? 40.0f : 80.0f);
    else if (r[F::kBones])
        distance = 15.0f;
    else
        return;
    // The texture transform is left in, so moving textures keep moving in the simplified shader.
    // Lights drop to one of each kind, but an unlit record stays unlit.
    r[F::kBones] = r[F::kReflection] = r[F::kWaveWarp] = r[F::kRefraction] = 0;
    if (r[F::kPointLights] || r[F::kDirLights])
        r[F::kPointLights] = r[F::kDirLights] = 1;
    if (CShaderInterface* simplified = FindOrCreateShader(r, sources))
        list.push_back({simplified, distance, 0});
}

CShaderInterface* CVertexShaderManager::GetShaderVariant(CShaderInterface* shader, int32_t passKind)
{
    const CShaderFeatures* features = shader ? shader->GetFeatures() : nullptr;
    if (!features || passKind != 1)
        return nullptr;
    CShaderFeatures copy = *features;
    copy[F::kLocalSecondUV] = 1;
    for (uint32_t b : {F::kPointLights, F::kDirLights, F::kReflection, F::kTangentBasis,
                       F::kRefraction, F::kSecondUV, F::kUnused10})
        copy[b] = 0;
    // The bone count stays in the copy, but with no sources passed no bone palettes are built
    // here.
    return FindOrCreateShader(copy, {});
}

void CVertexShaderManager::ReleaseShaders(bool keep)
{
    if (m_pEffectLibrary)
        m_pEffectLibrary->ReleaseShaders(keep);
    for (CShaderInterface* shader : m_Shaders)
    {
        shader->ReleaseDeviceObjects();
        shader->MarkInvalid();
    }
    // With keep the objects stay in the list, so pointers to them remain usable and Init can
    // create their device objects again.
    if (keep)
        return;
    for (CShaderInterface* shader : m_Shaders)
        delete shader;
    // An empty list sends the next Init down its first-time path.
    m_Shaders.clear();
}
