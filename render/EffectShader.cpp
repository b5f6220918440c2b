/*
 * Builds vertex and pixel shader code from one master effect text and caches the resulting shader
 * objects by packed feature key. On a cache miss the selector turns the features into fragment
 * choices, these become macro definitions placed ahead of the text, and the entry points named in
 * its techniques are compiled. The library owns the shaders it returns and deletes them in
 * ReleaseShaders(false), which its destructor also calls.
 */
#include "render/EffectShader.h"

#include "core/Files.h"
#include "platform/DebugPrint.h"
#include "platform/gfx/GfxShaderAssembler.h"

#include <cstring>
#include <strings.h>

CEffectShader::CEffectShader(const CShaderFeatures& key, std::vector<int32_t> fragments,
                             std::vector<uint32_t> vertexCode, std::vector<uint32_t> pixelCode)
    : m_Key(key), m_Fragments(std::move(fragments)), m_VertexCode(std::move(vertexCode)),
      m_PixelCode(std::move(pixelCode))
{
}

void CEffectShader::Create()
{
    // Both programs are needed: if either failed to compile, its code is empty and the shader does
    // not become valid.
    if (!m_bValid)
        m_bValid = !m_VertexCode.empty() && !m_PixelCode.empty();
}

CEffectLibrary::CEffectLibrary(std::vector<CEffectFragment> table, Selector selector)
    : m_Table(std::move(table)), m_Selector(std::move(selector))
{
}

CEffectLibrary::~CEffectLibrary()
{
    ReleaseShaders(false);
}

CEffectShader* CEffectLibrary::CreateShader(const CShaderFeatures& key)
{
    const uint32_t id = PackShaderKey(key);
    auto found = m_Cache.find(id);
    if (found != m_Cache.end())
        return found->second;
    // The result is cached even when compiling failed, so a bad key costs one attempt and not one
    // per request.
    CEffectShader* shader = Build(key);
    m_Cache[id] = shader;
    return shader;
}

void CEffectLibrary::ReleaseShaders(bool keep)
{
    for (auto& [id, shader] : m_Cache)
        shader->ReleaseDeviceObjects();
    // With keep set, the objects stay in the cache and pointers handed out earlier remain good;
    // without it they dangle after this call.
    if (keep)
        return;
    for (auto& [id, shader] : m_Cache)
        delete shader;
    m_Cache.clear();
}

std::string CEffectLibrary::BuildDefines(const std::vector<Selection>& selected) const
{
    std::string text;
    for (const Selection& s : selected)
    {
        // A choice outside the table adds no definitions.
        if (s.m_Fragment < 0 || size_t(s.m_Fragment) >= m_Table.size())
            continue;
        const CEffectFragment& fragment = m_Table[size_t(s.m_Fragment)];
        for (const std::string& name : fragment.m_Macros)
            text += "#define " + name + " Enabled\n";
        // A value name N chosen with option 3 gives "#define N 3", while plain macros are defined
        // as Enabled.
        if (!fragment.m_ValueName.empty())
            text += "#define " + fragment.m_ValueName + " " + std::to_string(s.m_Option) + "\n";
    }
    return text;
}

void CEffectLibrary::FindEntryPoints(const std::string& text, std::vector<Entry>& vertex,
                                     std::vector<Entry>& pixel)
{
    // From the first "technique" on, in any letter case.
    size_t start = std::string::npos;
    // Text ahead of the first technique, such as the function bodies, is not split into tokens.
    for (size_t i = 0; i + 9 <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, "technique", 9) == 0)
        {
            start = i;
            break;
        }
    if (start == std::string::npos)
        return;
    std::vector<std::string> tokens;
    std::string token;
    const auto flush = [&]
    {
        if (!token.empty())
            tokens.push_back(token.substr(0, 256));
        token.clear();
    };
    for (size_t i = start; i < text.size(); ++i)
    {
        const char c = text[i];
        // The token is ended first, so a name directly followed by a comment is kept; the loop
        // then stops on the line's end, which the outer loop steps over.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            flush();
            while (i < text.size() && text[i] != '\n')
                ++i;
        }
        else if (std::strchr(",;=()<>{}\"", c) || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            flush();
        else
            token += c;
    }
    flush();
    const auto is = [](const std::string& a, const char* b)
    { return strcasecmp(a.c_str(), b) == 0; };
    // Since "=" and brackets only separate, "VertexShader = compile vs_1_1 Main();" gives four
    // tokens: VertexShader, compile, vs_1_1 and Main. The last two are kept as profile and entry
    // point.
    for (size_t i = 0; i + 3 < tokens.size(); ++i)
    {
        const bool isVertex = is(tokens[i], "VertexShader");
        if (!isVertex && !is(tokens[i], "PixelShader"))
            continue;
        if (!is(tokens[i + 1], "compile"))
            continue;
        (isVertex ? vertex : pixel).push_back({tokens[i + 2], tokens[i + 3]});
    }
}

CEffectShader* CEffectLibrary::Build(const CShaderFeatures& key)
{
    std::vector<Selection> selected = m_Selector ? m_Selector(key) : std::vector<Selection>{};
    std::vector<int32_t> fragments;
    for (const Selection& s : selected)
        fragments.push_back(s.m_Fragment);
    // The macros go ahead of the text as definitions; there is no separate
    // preprocessing step to run them through.
    std::string source = BuildDefines(selected);
    uint32_t size = 0;
    // When the file does not load, only the definitions remain, no entry point is found and both
    // programs come out empty.
    if (uint8_t* data = LoadFile(kMasterEffectPath, &size))
    {
        source.append(reinterpret_cast<const char*>(data), size);
        FreeFileBuffer(data);
    }
    std::vector<Entry> vertex;
    std::vector<Entry> pixel;
    FindEntryPoints(source, vertex, pixel);
    const auto compile = [&](const std::vector<Entry>& entries)
    {
        std::vector<uint32_t> code;
        // An empty result stands for a missing entry point as well as for a failed compile. Of
        // several entries only the first is compiled.
        if (entries.empty())
            return code;
        std::string errors;
        if (!platform::GfxCompileHlsl(source.c_str(), source.size(),
                                      entries.front().m_EntryPoint.c_str(),
                                      entries.front().m_Profile.c_str(), code, &errors))
        {
            DebugPrintf("%s\n", errors.c_str());
            code.clear();
        }
        return code;
    };
    std::vector<uint32_t> vertexCode = compile(vertex);
    std::vector<uint32_t> pixelCode = compile(pixel);
    return new CEffectShader(key, std::move(fragments), std::move(vertexCode),
                             std::move(pixelCode));
}
