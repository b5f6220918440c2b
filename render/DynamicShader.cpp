/*
 * Builds a vertex shader from a set of feature values and keeps the result in a file cache. Create
 * first looks for a cached file; failing that, Generate selects fragments, has the shared linker
 * join them, repairs and assembles the text, and saves code and register maps. The fresh shader is
 * then loaded back from that file, so LoadFromCache is the one place that fills m_Code and makes
 * the device object. The linker holds the state of its last Link, so the program text and register
 * numbers must be fetched before another shader is linked. The data root and cache folder are
 * shared by all shaders and need setting before Create.
 */
#include "render/DynamicShader.h"

#include "core/Files.h"
#include "core/PropertyTokenizer.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShaderAssembler.h"
#include "platform/gfx/GfxVertexShader.h"
#include "render/BufferInterface.h"
#include "render/D3DRasterizer.h"
#include "render/ShaderFragments.h"
#include "render/ShaderLinker.h"
#include "render/ShaderTable.h"
#include "render/VertexBufferManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The hash of the generator's sources, which the build defines (see
// cmake/Targets.cmake); a build without it stamps the fragment texts only.
#ifndef TESSARO_SHADER_GENERATOR_HASH
#define TESSARO_SHADER_GENERATOR_HASH 0ull
#endif

namespace
{
using F = CShaderFeatures;
namespace T = ShaderTable;

// Each is empty or ends in a slash, which the setters ensure, so that paths can be joined by plain
// concatenation.
std::string g_DataRoot;
std::string g_CacheFolder;

const char kCacheFolder[] = "data/ombcore/dx9/compiled_pc/";

// The folder set by SetCacheFolder wins, then XDG_CACHE_HOME, then HOME. A relative XDG_CACHE_HOME
// is ignored, as the XDG convention asks. An empty result means there is no place to write.
std::string UserCacheFolder()
{
    if (!g_CacheFolder.empty())
        return g_CacheFolder;
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        base = std::string(home) + "/.cache";
    else
        return std::string();
    return base + "/Ombrel Games/Tessaro/compiled_pc/";
}

std::string BaseName(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The input declarations of the float layout (position, normal, one
// texture set) when no buffer manager offers its format.
const char kBasicDeclarations[] = "dcl_position0 v0\r\ndcl_normal0 v3\r\ndcl_texcoord0 v2\r\n";
} // namespace

CDynamicShader::CDynamicShader(const CShaderFeatures& features) : m_Features(features)
{
    m_Key = PackShaderKey(m_Features);
    // -1 lies below any register number and marks entries that neither Generate nor LoadFromCache
    // has filled in.
    for (int32_t& reg : m_ConstantMap)
        reg = -1;
    for (auto& light : m_DirLightMap)
        for (int32_t& reg : light)
            reg = -1;
    for (auto& light : m_PointLightMap)
        for (int32_t& reg : light)
            reg = -1;
    // Called again after each refill of the light maps; code that changes them elsewhere has to do
    // the same.
    MapLightRegisters();
}

CDynamicShader::~CDynamicShader()
{
    ReleaseDeviceObjects();
}

// Clearing the pointer makes a second call harmless. m_Code is left alone.
void CDynamicShader::ReleaseDeviceObjects()
{
    if (m_pVertexShader)
        m_pVertexShader->Release();
    m_pVertexShader = nullptr;
}

void CDynamicShader::Create()
{
    // When no file is found the path is empty, which LoadFromCache turns down, so a missing file
    // and an unreadable one both lead to Generate.
    m_bValid = LoadFromCache(FindCacheFile(GetCacheFileName())) ? 1 : 0;
    // One made now is read from where it was written: a copy in the data
    // folder that did not read stays there.
    if (!m_bValid && Generate())
        m_bValid = LoadFromCache(GetWritableCachePath(GetCacheFileName())) ? 1 : 0;
}

// Registers out of 96 that bones may not use: 20 fixed, two per light, six for the wave warp. Two
// point lights, one directional light and the warp take 20 + 6 + 6 = 32, leaving 64.
uint32_t CDynamicShader::ReservedRegisters() const
{
    const uint32_t points =
        m_Features[F::kPointLights] < kMaxLights ? m_Features[F::kPointLights] : kMaxLights;
    const uint32_t dirs =
        m_Features[F::kDirLights] < kMaxLights ? m_Features[F::kDirLights] : kMaxLights;
    return 20 + 2 * (points + dirs) + (m_Features[F::kWaveWarp] ? 6 : 0);
}

bool CDynamicShader::GetBoneRegisterRange(uint32_t& first, uint32_t& last) const
{
    if (!m_Features[F::kBones])
        return false;
    first = 0;
    // Inclusive, and the same range that Generate gives the linker; the two must change together.
    // Without lights or warp it is 0 to 75.
    last = 96 - ReservedRegisters() - 1;
    return true;
}

// Appends table indices in the order Link receives them: unpack the vertex, skin or copy it, turn
// and warp it, project it, then colour, fog, light and texture coordinates. Later fragments build
// on what earlier ones computed, so moving one can break the program.
void CDynamicShader::SelectFragments(std::vector<uint32_t>& list) const
{
    const auto& f = m_Features;
    const bool skinned = f[F::kBones] > 0;
    const bool lit = f[F::kPointLights] > 0 || f[F::kDirLights] > 0;
    // Skinning counts here because the skinned path normalises the normal even when nothing is
    // lit.
    const bool needsNormal =
        lit || f[F::kReflection] || f[F::kTangentBasis] || skinned || f[F::kFacing] != 0;
    const bool eyeVector = f[F::kReflection] || f[F::kFog] != 0;
    const bool inputBasis = needsNormal && f[F::kTangentBasis];
    // The projected variant (a receiver layer's pass): a second texture set
    // of the mesh's own wins over it.
    const bool projected = f[F::kLocalSecondUV] && !f[F::kSecondUV];
    // A tangent basis itself asks for a normal, so whenever a normal is needed exactly one of
    // inputBasis and normalOnly holds.
    const bool normalOnly = needsNormal && !inputBasis;
    auto add = [&list](uint32_t index) { list.push_back(index); };

    // The fragments have to match the data of the vertex kind's buffer format. Kinds 5 to 7 take
    // the position uncompressed, kind 7 unpacks no normal, and kinds 2, 5 and 6 can unpack a
    // second texture set. Kind 0 and unknown kinds read everything uncompressed.
    switch (f[F::kVertexKind])
    {
    case 1:
    case 3:
        add(T::f_decompress_position), add(T::f_decompress_normal), add(T::f_decompress_texture0);
        break;
    case 2:
        add(T::f_decompress_position), add(T::f_decompress_normal), add(T::f_decompress_texture0);
        if (f[F::kSecondUV])
            add(T::f_decompress_texture1);
        break;
    case 4:
        add(T::f_decompress_position);
        add(f[F::kTangentBasis] ? T::f_decompress_basis : T::f_decompress_normal);
        add(T::f_decompress_texture0);
        break;
    case 5:
    case 6:
        add(T::f_move_uncompressed_position), add(T::f_decompress_normal);
        add(T::f_decompress_texture0);
        if (f[F::kSecondUV])
            add(T::f_decompress_texture1);
        break;
    case 7:
        add(T::f_move_uncompressed_position), add(T::f_decompress_texture0);
        break;
    default:
        add(T::f_move_uncompressed_position), add(T::f_move_uncompressed_objectspace_normal);
        add(T::f_move_uncompressed_texture0);
        break;
    }

    if (skinned)
    {
        const uint32_t slots = f[F::kBones] < 6 ? f[F::kBones] : 6;
        for (uint32_t i = 0; i < slots; ++i)
        {
            // Adding i steps through neighbouring table entries, so each of these groups must stay
            // six consecutive entries in slot order. The third slot (i = 2) uses the entry two
            // past the first.
            add(T::f_loadbone0_index + i), add(T::f_getbonepos), add(T::f_accumulatebone0_pos + i);
            if (f[F::kTangentBasis])
                add(T::f_get_basisvectors_bones), add(T::f_accumulatebone0_basisvectors + i);
            else if (normalOnly)
                add(T::f_getbonenormal), add(T::f_accumulatebone0_normal + i);
        }
    }
    else
    {
        add(T::f_move_fixed_localposition);
        if (f[F::kTangentBasis])
            add(T::f_move_fixed_basisvectors);
        else if (normalOnly)
            add(T::f_move_fixed_localnormal);
    }
    // Follows the skinning or copying of the basis, from which the normal is derived, and precedes
    // the facing and lighting fragments.
    if (inputBasis)
        add(T::f_calculate_normal_from_inputbasisvectors);
    if (skinned)
        add(T::f_normalizeobject_normal);
    switch (f[F::kFacing])
    {
    case 1:
        add(T::f_uncompress_facing_offset), add(T::f_auto_face_normal);
        break;
    case 2:
        add(T::f_uncompress_facing_offset), add(T::f_auto_face_free);
        break;
    case 3:
        add(T::f_uncompress_facing_offset), add(T::f_auto_face_normal_skew_up);
        break;
    default:
        break;
    }
    // The wave warp that follows bends the billboard's top by its bend byte.
    if (f[F::kGroundBillboard])
        add(T::f_uncompress_facing_offset), add(T::f_face_ground_billboard);
    if (f[F::kWaveWarp])
        add(T::f_wavewarp);
    if (f[F::kNormalOffsets])
        add(T::f_normaloffsets);
    // Comes after skinning, facing and warping: a position changed later would no longer reach the
    // clip-space output.
    add(T::f_outputobjectpos_clipspace);
    // The projected pass is coloured by the instance's tint alone.
    add(f[F::kVertexColour] && !projected ? T::f_set_vertexcolor : T::f_set_ambient);
    if (eyeVector)
        add(T::f_create_objectspace_eyevector_local_viewer);
    switch (f[F::kFog])
    {
    case 1:
        add(T::f_calculate_linear_range_fog);
        break;
    case 2:
        add(T::f_calculate_height_fog);
        break;
    case 3:
        add(T::f_calculate_texture_height_fog);
        // Fog takes the first free texture set. Each comparison adds 0 or 1, so with a second set
        // and reflection the index is t1 + 2; the table must keep these variants in a row.
        add(T::f_output_texture_height_fog_t1 + (f[F::kSecondUV] != 0 || projected) +
            (f[F::kReflection] != 0));
        break;
    default:
        break;
    }
    if (f[F::kReflection])
    {
        add(T::f_calculate_objectspace_reflection);
        // Set 1 is already taken by a second texture set or by the output mode's ramp, so
        // reflection moves to set 2 in those cases.
        add(f[F::kSecondUV] || f[F::kOutputMode] ? T::f_calculate_cubereflection_vector_t2
                                                 : T::f_calculate_cubereflection_vector_t1);
    }
    if (lit)
    {
        // The same fragments are added once per light. Generate later asks for each light's
        // registers by its index in this loop.
        for (uint32_t k = 0; k < f[F::kDirLights] && k < kMaxLights; ++k)
        {
            add(T::f_calculate_objectspace_directionallight_diffuse_intensity);
            add(T::f_clamp_diffuse_exponentiate_specular), add(T::f_dirlight_accumulate_diffuse);
        }
        for (uint32_t j = 0; j < f[F::kPointLights] && j < kMaxLights; ++j)
        {
            add(T::f_calculate_objectspace_pointlight_vector);
            add(T::f_calculate_objectspace_pointlight_diffuse_intensity);
            add(T::f_clamp_diffuse_exponentiate_specular), add(T::f_pointlight_accumulate_diffuse);
        }
    }
    if (f[F::kRefraction])
        add(T::f_refraction);
    if (projected)
    {
        // The projected pass draws none of the mesh's own textures: set 0
        // takes the projected coordinates and set 1 the depth ramp's.
        add(T::f_write_default_texture1_uv_xform_localspace);
        add(T::f_write_texture2_uv_xform_ramp_z);
    }
    else
    {
        add(f[F::kUVTransform] ? T::f_write_default_texture_uv_xform : T::f_write_default_texture);
        if (f[F::kSecondUV])
            add(T::f_write_default_texture1);
    }
    add(f[F::kAlphaDistance] ? T::f_set_diffuse_alpha_distance : T::f_set_diffuse_alpha_ambient);
    // The cel-shade output would take set 1 from the ramp: the projected
    // pass keeps its tint.
    if (f[F::kOutputMode] == 0 || projected)
        add(T::f_write_diffuse_result);
    else if (f[F::kOutputMode] == 1)
        add(T::f_output_cellshade_greyscale);
}

// True means that the cache file was written. The code is not kept in m_Code here; Create reads it
// back.
bool CDynamicShader::Generate()
{
    CShaderLinker* linker = GetShaderLinker();
    if (!linker)
    {
        DebugPrintf("CDynamicShader: ERROR! Shader Linker Is Not Available!\n");
        return false;
    }
    // Set before ApplyTextFixups, which picks the input declarations by this format.
    m_BufferFormat = GetBufferFormatForVertexKind(m_Features[F::kVertexKind]);
    std::vector<uint32_t> fragments;
    SelectFragments(fragments);
    std::vector<uint32_t> ids;
    for (uint32_t index : fragments)
    {
        uint32_t id = 0;
        if (!linker->GetFragmentId(GetShaderTableName(index), &id))
        {
            DebugPrintf("CDynamicShader: no fragment %s\n", GetShaderTableName(index));
            return false;
        }
        ids.push_back(id);
    }
    // Link gets a bare pointer without a count; the 0 ends the list.
    ids.push_back(0);

    const uint32_t reserved = ReservedRegisters();
    // Checked before the unsigned subtraction below, which would wrap round to a huge number of
    // free registers.
    if (reserved > 96)
    {
        DebugPrintf("CDynamicShader: %u lights leave no registers\n", reserved);
        return false;
    }
    const uint32_t available = 96 - reserved;
    m_BoneCapacity = 0;
    // The linker is shared, so a range left by an earlier shader is replaced first. From 1 to 0 is
    // empty, which is right for a shader without bones.
    linker->SetRegisterRange(1, 0);
    if (m_Features[F::kBones])
    {
        // Three registers per bone: with 76 available, 25 bones fit and one register is left over.
        m_BoneCapacity = available / 3;
        linker->SetRegisterRange(0, available - 1);
    }
    linker->SetConstantBudget(reserved);
    const bool linked = linker->Link(ids.data()) >= 0;
    // Set once linking has been tried, even if it failed.
    m_bGenerated = 1;

    const std::string name = GetWritableCachePath(GetCacheFileName());
    if (name.empty())
        DebugPrintf("CDynamicShader: no cache folder to keep %s in\n", GetCacheFileName().c_str());
    std::string text;
    if (ApplyTextFixups(text))
    {
        // Swaps the extension, so the text lies beside the .bin file as .vsh. For an empty name,
        // npos + 1 wraps to 0 and the stem is empty; the check below then skips saving.
        const std::string textName = name.substr(0, name.find_last_of('.') + 1) + "vsh";
        if (!name.empty())
            SaveFile(textName.c_str(), text.data(), uint32_t(text.size()), 0, true, true);
        if (!linked)
        {
            // The tokens are thrown away, as the function returns false just below. The call
            // matters for the assembler errors that Assemble prints.
            std::vector<uint32_t> discarded;
            Assemble(text, discarded);
        }
    }
    if (!linked)
        return false;

    m_bConstantsMapped = 1;
    // The linker is asked with the table's constant index plus one, here and for the lights below.
    for (uint32_t i = 0; i < CShaderCacheRecord::kConstants; ++i)
        m_ConstantMap[i] = linker->GetConstantRegister(i + 1, 0);
    for (uint32_t j = 0; j < m_Features[F::kPointLights] && j < kMaxLights; ++j)
    {
        // The second argument selects the light. Rows beyond the feature's light count are not
        // touched.
        m_PointLightMap[j][0] = linker->GetConstantRegister(T::c_pointlight_position + 1, j);
        m_PointLightMap[j][1] = linker->GetConstantRegister(T::c_pointlight_diffuse + 1, j);
        m_PointLightMap[j][2] = linker->GetConstantRegister(T::c_pointlight_specular + 1, j);
    }
    for (uint32_t k = 0; k < m_Features[F::kDirLights] && k < kMaxLights; ++k)
    {
        m_DirLightMap[k][0] = linker->GetConstantRegister(T::c_dirlight_direction + 1, k);
        m_DirLightMap[k][1] = linker->GetConstantRegister(T::c_dirlight_diffuse + 1, k);
        m_DirLightMap[k][2] = linker->GetConstantRegister(T::c_dirlight_specular + 1, k);
        m_DirLightMap[k][3] = linker->GetConstantRegister(T::c_dirlight_halfvector + 1, k);
    }
    MapLightRegisters();
    std::vector<uint32_t> code;
    if (!Assemble(text, code))
        return false;
    // Saving comes last because the record copies the maps and bone capacity set above.
    return SaveToCache(name.c_str(), code.data(), code.size());
}

// Makes the linker's output acceptable to the assembler: input declarations go in after the
// version line, text past the end mark is cut, and the colour and fog outputs are renamed. It
// works on the most recent Link and leaves the argument untouched when there is no text.
bool CDynamicShader::ApplyTextFixups(std::string& text)
{
    CShaderLinker* linker = GetShaderLinker();
    std::string linked;
    if (!linker || !linker->GetProgramText(linked))
        return false;

    std::string declarations;
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    CBufferInterface* format = rasterizer && rasterizer->GetBufferManager()
                                   ? rasterizer->GetBufferManager()->GetFormat(m_BufferFormat)
                                   : nullptr;
    if (format)
        format->AppendShaderDeclarations(declarations);
    else if (m_BufferFormat == 2)
        declarations = kBasicDeclarations;
    size_t version = linked.find("vs.1.1");
    if (version == std::string::npos)
        version = linked.find("vs.1.0");
    // The version takes six characters and its line break two, so the declarations start on the
    // next line, ahead of the instructions. The length check keeps insert from throwing on a text
    // that stops there.
    if (version != std::string::npos && version + 8 <= linked.size())
        linked.insert(version + 8, declarations);
    const size_t end = linked.find("; end");
    if (end != std::string::npos)
    {
        linked.erase(end + 5);
        linked += "\r\n";
    }

    // The linker names the colour output d0; the assembler wants oD0.
    std::string fixed;
    fixed.reserve(linked.size() + 16);
    {
        // With comma and dot as delimiters, d0.xyz yields d0 as a token of its own, while names
        // that merely contain d0, such as oD0, do not match. Token positions point into linked,
        // which must not change during the loop.
        CPropertyTokenizer tokenizer(linked.c_str(), ",.", "//", 256);
        size_t copied = 0;
        for (;;)
        {
            tokenizer.SkipCommentLine();
            const char* token = tokenizer.NextToken();
            if (!token || !token[0])
                break;
            if (!tokenizer.WasDelimiter() && (token[0] == 'd' || token[0] == 'D') &&
                token[1] == '0' && token[2] == 0)
            {
                const size_t start = size_t(tokenizer.GetTokenStart() - linked.c_str());
                // Copies the untouched stretch before the token, then skips its two characters. In
                // "mov d0, r0" the token starts at 4, so "mov " and oD0 are written and copying
                // resumes at 6.
                fixed.append(linked, copied, start - copied);
                fixed += "oD0";
                copied = start + 2;
            }
        }
        fixed.append(linked, copied, std::string::npos);
    }
    const size_t fog = fixed.find("oFog.x");
    // Removes the .x after the four characters of oFog, in the first place it occurs.
    if (fog != std::string::npos)
        fixed.erase(fog + 4, 2);
    text = std::move(fixed);
    return true;
}

// Success guarantees at least one token; a run that reports no error but yields nothing counts as
// failure. On failure the list is left empty.
bool CDynamicShader::Assemble(const std::string& text, std::vector<uint32_t>& tokens)
{
    std::string errors;
    tokens.clear();
    if (!platform::CGfxShaderAssembler::Assemble(text.c_str(), text.size(), tokens, &errors) ||
        tokens.empty())
    {
        DebugPrintf("CDynamicShader: assembly failed: %s\n", errors.c_str());
        tokens.clear();
        return false;
    }
    return true;
}

uint64_t CDynamicShader::GetGeneratorStamp()
{
    // Computed once per run, on first use, so fragment texts changed afterwards would not alter
    // the stamp.
    static const uint64_t stamp = []
    {
        // FNV-1a over every fragment text, in table order, then the hash the
        // build takes of the generator's sources.
        uint64_t hash = 0xCBF29CE484222325ull;
        auto mix = [&hash](const void* data, size_t size)
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ bytes[i]) * 0x100000001B3ull;
        };
        for (uint32_t index = 0; index < kShaderTableSize; ++index)
        {
            const char* text = GetShaderFragmentText(index);
            // Mixing in the index, and the text's closing zero below, makes the boundaries count:
            // "ab", "c" and "a", "bc" give different input to the hash. An entry without text
            // still contributes its index.
            mix(&index, sizeof(index));
            if (text)
                mix(text, std::strlen(text) + 1);
        }
        const uint64_t generator = TESSARO_SHADER_GENERATOR_HASH;
        mix(&generator, sizeof(generator));
        return hash;
    }();
    return stamp;
}

std::string CDynamicShader::GetCacheFileName() const
{
    char name[128];
    // Version, stamp and key are all in the name, so a change in the generator leads to a new file
    // and old ones are simply not found. The key prints as a signed number padded to 12
    // characters: 5 becomes 000000000005.
    std::snprintf(name, sizeof(name), "%sVShader%03u-%016llx-%012d.bin", kCacheFolder,
                  CShaderCacheRecord::kVersion,
                  static_cast<unsigned long long>(GetGeneratorStamp()), int32_t(m_Key));
    return name;
}

bool CDynamicShader::SaveToCache(const char* fileName, const uint32_t* code, size_t count)
{
    CShaderCacheRecord record;
    record.m_BoneCapacity = m_BoneCapacity;
    // The buffer format is not stored; LoadFromCache derives it again from the vertex kind. The
    // copies below need the maps to have the same size in the record and in the shader.
    record.m_Features = m_Features;
    std::memcpy(record.m_ConstantMap, m_ConstantMap, sizeof(m_ConstantMap));
    std::memcpy(record.m_DirLightMap, m_DirLightMap, sizeof(m_DirLightMap));
    std::memcpy(record.m_PointLightMap, m_PointLightMap, sizeof(m_PointLightMap));
    record.m_Code.assign(code, code + count);
    const std::vector<uint8_t> bytes = WriteShaderCacheFile(record);
    return SaveFile(fileName, bytes.data(), uint32_t(bytes.size()), 0, true, true);
}

bool CDynamicShader::LoadFromCache(const std::string& path)
{
    if (path.empty())
        return false;
    uint32_t size = 0;
    uint8_t* bytes = LoadFile(path.c_str(), &size);
    if (!bytes)
        return false;
    CShaderCacheRecord record;
    const bool read = ReadShaderCacheFile(bytes, size, record);
    // Freed before the result is tested, so both outcomes release the buffer. Up to here the
    // shader itself is unchanged, and a bad file leaves its maps and code as they were.
    FreeFileBuffer(bytes);
    if (!read)
        return false;

    // Set afresh on each load, because the software path below adds 1 and repeated loads would
    // otherwise keep raising it.
    m_BufferFormat = GetBufferFormatForVertexKind(m_Features[F::kVertexKind]);
    m_BoneCapacity = record.m_BoneCapacity;
    std::memcpy(m_ConstantMap, record.m_ConstantMap, sizeof(m_ConstantMap));
    std::memcpy(m_DirLightMap, record.m_DirLightMap, sizeof(m_DirLightMap));
    std::memcpy(m_PointLightMap, record.m_PointLightMap, sizeof(m_PointLightMap));
    MapLightRegisters();
    m_Code = std::move(record.m_Code);

    // The old object has to go before the pointer is reused, and the test for a null pointer below
    // relies on it being cleared.
    ReleaseDeviceObjects();
    CD3DRasterizer* rasterizer = GetD3DRasterizer();
    platform::CGfxDevice* device = rasterizer ? rasterizer->GetGfxDevice() : nullptr;
    m_bHardware = 0;
    if (!device)
        return true; // the device object comes with the next Create on a device
    if (rasterizer->CanUseHardwareVertexShaders())
    {
        m_pVertexShader = device->CreateVertexShader(m_Code.data(), m_Code.size());
        m_bHardware = m_pVertexShader ? 1 : 0;
    }
    // Reached when hardware shaders are not usable or the first attempt was refused; m_bHardware
    // stays 0 in both cases.
    if (!m_pVertexShader)
    {
        m_pVertexShader = device->CreateVertexShader(m_Code.data(), m_Code.size());
        if (!m_pVertexShader)
        {
            // Refused in both ways: the shader cannot draw, so it is not valid.
            DebugPrintf("CDynamicShader: the device refuses %s\n", path.c_str());
            return false;
        }
        DebugPrintf("CDynamicShader: Loading Shader in Software!\n");
        // Software processing uses the format numbered one above the vertex kind's own.
        m_BufferFormat += 1;
    }
    return true;
}

// Null or an empty string leaves the root empty, and names are then looked up relative to the
// working directory.
void CDynamicShader::SetDataRoot(const char* root)
{
    g_DataRoot = root ? root : "";
    if (!g_DataRoot.empty() && g_DataRoot.back() != '/')
        g_DataRoot += '/';
}

// The data folder is searched first, with the full relative name; the user's folder is flat, so
// only the last part of the name is used there. Returns an empty string when neither has the file.
std::string CDynamicShader::FindCacheFile(const std::string& name)
{
    const std::string inData = g_DataRoot + name;
    if (FileExists(inData.c_str()))
        return inData;
    const std::string user = UserCacheFolder();
    if (!user.empty())
    {
        const std::string inCache = user + BaseName(name);
        if (FileExists(inCache.c_str()))
            return inCache;
    }
    return std::string();
}

void CDynamicShader::SetCacheFolder(const char* folder)
{
    g_CacheFolder = folder ? folder : "";
    if (!g_CacheFolder.empty() && g_CacheFolder.back() != '/')
        g_CacheFolder += '/';
}

// Creates the user's folder as needed but not the file. An empty result means there is no folder
// or it could not be made, and callers have to check for it.
std::string CDynamicShader::GetWritableCachePath(const std::string& name)
{
    const std::string user = UserCacheFolder();
    if (user.empty() || !platform::CreateFolders(user))
        return std::string();
    return user + BaseName(name);
}
