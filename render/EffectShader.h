#pragma once

#include "render/ShaderFeatures.h"
#include "render/ShaderInterface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A shader built from the effect library's master effect instead of linked
// fragments. It keeps the compiled vertex and pixel code; it is valid only
// when both exist.
class CEffectShader : public CShaderInterface
{
public:
    CEffectShader(const CShaderFeatures& key, std::vector<int32_t> fragments,
                  std::vector<uint32_t> vertexCode, std::vector<uint32_t> pixelCode);

    uint32_t GetShaderId() override { return PackShaderKey(m_Key); }
    const CShaderFeatures* GetFeatures() override { return &m_Key; }
    void Create() override;
    void ReleaseDeviceObjects() override { m_bValid = 0; }

    const std::vector<int32_t>& GetFragments() const { return m_Fragments; }
    const std::vector<uint32_t>& GetVertexCode() const { return m_VertexCode; }
    const std::vector<uint32_t>& GetPixelCode() const { return m_PixelCode; }

private:
    CShaderFeatures m_Key;
    std::vector<int32_t> m_Fragments;
    std::vector<uint32_t> m_VertexCode;
    std::vector<uint32_t> m_PixelCode;
};

// One entry of the effect library's fragment table: names defined as
// "Enabled", and optionally a name defined as the option number the key
// chose.
struct CEffectFragment
{
    std::vector<std::string> m_Macros;
    std::string m_ValueName;
};

// The effect library: shaders for keys the vertex-shader manager has not
// cached, each compiled from the master effect with the fragments the key
// selects. The engine installs none; whoever installs one supplies the
// fragment table and the choice of fragments.
class CEffectLibrary
{
public:
    static constexpr const char* kMasterEffectPath = "data/ombcore/hlsl/master_effect.fx";

    struct Selection
    {
        int32_t m_Fragment;
        int32_t m_Option;
    };
    using Selector = std::function<std::vector<Selection>(const CShaderFeatures&)>;

    CEffectLibrary(std::vector<CEffectFragment> table, Selector selector);
    virtual ~CEffectLibrary();
    CEffectLibrary(const CEffectLibrary&) = delete;
    CEffectLibrary& operator=(const CEffectLibrary&) = delete;

    // The cached shader of the key, built on first request.
    CEffectShader* CreateShader(const CShaderFeatures& key);
    // Releases every shader's device objects; without keep the shaders go.
    virtual void ReleaseShaders(bool keep);
    size_t GetCachedCount() const { return m_Cache.size(); }

    // The "#define" lines for the selected fragments.
    std::string BuildDefines(const std::vector<Selection>& selected) const;
    // The profile and entry point of every VertexShader and PixelShader
    // "= compile profile entry" from the first "technique" on, in order.
    struct Entry
    {
        std::string m_Profile;
        std::string m_EntryPoint;
    };
    static void FindEntryPoints(const std::string& text, std::vector<Entry>& vertex,
                                std::vector<Entry>& pixel);

private:
    CEffectShader* Build(const CShaderFeatures& key);

    std::vector<CEffectFragment> m_Table;
    Selector m_Selector;
    std::map<uint32_t, CEffectShader*> m_Cache; // owned
};
