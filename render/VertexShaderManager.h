#pragma once

#include "render/RenderableSource.h"
#include "render/ShaderFeatures.h"

#include <cstdint>
#include <vector>

class CEnvironmentContext;
class CRasterizerInterface;
class CShaderInterface;

// Owner of every vertex shader: the seven built-in ones (ids 0 to 6, in
// the list's first positions) and one generated shader per distinct
// feature record, looked up by its packed key. Shaders are made when meshes
// are prepared, never per frame, and live until the manager goes.
class CEffectLibrary;

class CVertexShaderManager
{
public:
    explicit CVertexShaderManager(CRasterizerInterface* rasterizer);
    ~CVertexShaderManager();
    CVertexShaderManager(const CVertexShaderManager&) = delete;
    CVertexShaderManager& operator=(const CVertexShaderManager&) = delete;

    // Makes the built-in shaders and loads the joiner the first time;
    // afterwards re-creates every shader's device objects.
    void Init();
    // Ids below 7 by position, others by key; null when there is none.
    CShaderInterface* GetShader(uint32_t id);
    // The generated shader of the record, made when new; null when it can
    // be neither loaded nor generated. Skinned sources get the shader's
    // bone capacity as their bone-palette limit.
    CShaderInterface* FindOrCreateShader(const CShaderFeatures& features,
                                         const std::vector<CRenderableSource*>& sources);
    // Fills the record for the mesh (the caller clears it first) and
    // answers the vertex kind.
    int32_t BuildShaderFeatures(CShaderFeatures& features,
                                const std::vector<CRenderableSource*>& sources);
    CShaderInterface* SelectShaderForMesh(const std::vector<CRenderableSource*>& sources);
    // The shader, then a simplified one with the distance it takes over at.
    void BuildShaderLodChain(const std::vector<CRenderableSource*>& sources,
                             CShaderInterface* shader, std::vector<CShaderListEntry>& list);
    // The shader of pass kind 1 for a generated shader; null otherwise.
    CShaderInterface* GetShaderVariant(CShaderInterface* shader, int32_t passKind);
    // Releases the device objects; without keep the shaders go too.
    void ReleaseShaders(bool keep);

    void SetEnvironmentContext(CEnvironmentContext* context) { m_pEnvironment = context; }
    // The effect library, through which keys not cached here are built;
    // the engine installs none. The manager owns an installed library
    // (deleting any earlier one) and forwards releases to it.
    void SetEffectLibrary(CEffectLibrary* library);
    CEffectLibrary* GetEffectLibrary() const { return m_pEffectLibrary; }
    size_t GetShaderCount() const { return m_Shaders.size(); }

private:
    CRasterizerInterface* m_pRasterizer;
    CEnvironmentContext* m_pEnvironment = nullptr;
    std::vector<CShaderInterface*> m_Shaders;
    CEffectLibrary* m_pEffectLibrary = nullptr; // owned; null unless installed
};
