#pragma once

#include "render/ShaderCacheFile.h"
#include "render/ShaderFeatures.h"
#include "render/ShaderInterface.h"

#include <cstdint>
#include <string>
#include <vector>

class CD3DRasterizer;
class CLight;
namespace platform
{
class CGfxDevice;
}
// A vertex shader generated for one feature record: its fragments are
// chosen from the record, joined by the shader linker, fixed up, assembled
// to vs.1.1 tokens and kept in the compiled-shader cache, from which the
// shader is always created.
//
// Cache files are named "VShader073-<key, 12 digits>.bin". They are read
// from "data/ombcore/dx9/compiled_pc/" beside the data when it holds them,
// else from "Ombrel Games/Tessaro/compiled_pc/" under $XDG_CACHE_HOME (or
// ~/.cache), where the shaders made are written: the game's data folder is
// not the game's to write.
class CDynamicShader : public CShaderInterface
{
public:
    static constexpr uint32_t kMaxLights = 8;

    explicit CDynamicShader(const CShaderFeatures& features);
    ~CDynamicShader() override;

    uint32_t GetShaderId() override { return m_Key; }
    platform::CGfxVertexShader* GetVertexShader() override { return m_pVertexShader; }
    int32_t GetDeclarationIndex() override { return m_BufferFormat; }
    int32_t GetVertexKind() override { return m_Features[CShaderFeatures::kVertexKind]; }
    const CShaderFeatures* GetFeatures() override { return &m_Features; }
    // Loads the shader from its cache file, generating the file first when
    // there is none; the shader is valid when that worked.
    void Create() override;
    void ReleaseDeviceObjects() override;

    // Per-draw constants, by the register maps of the link (a constant the
    // program does not read is skipped).
    void ApplyStates() override;
    // Vertex states only; the constants ApplyStates loads are loaded again
    // each time, as other shaders' draws overwrite their registers.
    bool GetStateInputs(uint64_t& inputs) override;
    void KeepStates() override;
    void SetInstanceConstants(CRenderableInstance* instance) override;
    void SetSectionConstants(CRenderableInstance* instance, int32_t section,
                             CMaterial* material) override;
    // The ambient term and the light registers for a lighting mode: 512
    // unlit (the instance colour), 0x400 every light folded into the
    // ambient term, 0x200 full-bright, 0 normal.
    void SetLightConstants(CRenderableInstance* instance, int32_t mode);

    // Chooses and joins the fragments, assembles the text and writes the
    // cache file (and the text beside it, extension "vsh").
    bool Generate();
    bool Assemble(const std::string& text, std::vector<uint32_t>& tokens);
    // The linked text with the input declarations of the shader's buffer
    // format and the output names the assembler takes.
    bool ApplyTextFixups(std::string& text);
    // The list of fragment table indices for the record, in program order.
    void SelectFragments(std::vector<uint32_t>& fragments) const;
    bool SaveToCache(const char* fileName, const uint32_t* code, size_t count);
    // Creates the shader from the cache file at path; false when it does not
    // read (or path is empty).
    bool LoadFromCache(const std::string& path);
    // The file name (with its folder) inside the data:
    // "VShader<version>-<generator stamp>-<key>.bin".
    std::string GetCacheFileName() const;
    // A hash of what makes the cached programs: the fragment texts and the
    // sources of the joiner, the generator and the assembler. A file of
    // another build has another name, so it is never used.
    static uint64_t GetGeneratorStamp();

    uint32_t GetBoneCapacity() const { return m_BoneCapacity; }
    // The registers kept for the bone palette (0 up to the last register
    // left over by the constants); false for a shader without skinning.
    bool GetBoneRegisterRange(uint32_t& first, uint32_t& last) const;
    const int32_t* GetConstantMap() const { return m_ConstantMap; }
    int32_t GetDirLightRegister(uint32_t light, uint32_t which) const
    {
        return m_DirLightMap[light][which];
    }
    int32_t GetPointLightRegister(uint32_t light, uint32_t which) const
    {
        return m_PointLightMap[light][which];
    }
    // The token stream the shader was last created from.
    const std::vector<uint32_t>& GetCode() const { return m_Code; }

    // Tests and tools: the folder that holds "data/" (default: the working
    // folder); empty resets it.
    static void SetDataRoot(const char* root);
    // Tests and tools: the folder that stands in for the user's cache
    // folder; empty resets it.
    static void SetCacheFolder(const char* folder);
    // Where a file of that name is read: the data folder, then the user's
    // cache folder. Empty when neither has it.
    static std::string FindCacheFile(const std::string& name);
    // Where it is written: the user's cache folder, made when missing.
    // Empty when there is none.
    static std::string GetWritableCachePath(const std::string& name);

private:
    uint32_t ReservedRegisters() const;
    // The fixed constants and the screen's, which ApplyStates loads.
    void LoadScreenConstants();
    // Loads `count` registers from the map entry of a constant, when mapped.
    // Loads are gathered and reach the device together (FlushConstants),
    // each run of neighbouring registers in one call.
    bool LoadConstant(uint32_t constant, const float* values, uint32_t count);
    void StageRegisters(int32_t first, const float* values, uint32_t count);
    void FlushConstants();
    void FlushConstants(platform::CGfxDevice* device);
    // Works out the runs for the staged registers (m_PlanRuns).
    void PlanFlush();
    void StageLightConstants(CRenderableInstance* instance, int32_t mode);
    // Works out the light slots' register bits and the draw constants'
    // registers below from the register maps; run whenever the maps change.
    void MapLightRegisters();
    void SetFogConstants(CRenderableInstance* instance, CD3DRasterizer* rasterizer);
    void SetWaveWarpConstants(CRenderableInstance* instance, CD3DRasterizer* rasterizer);
    void SetRefractionConstant(CRenderableInstance* instance, CD3DRasterizer* rasterizer);
    // The section's textures: the material, then the second texture or
    // ramp, the reflection, and the stage after the last disabled.
    void SetSectionTextures(CRenderableInstance* instance, int32_t section, CMaterial* material);
    void LoadBonePalette(CRenderableInstance* instance, int32_t section);

    uint8_t m_bGenerated = 0;
    uint8_t m_bConstantsMapped = 0;
    CShaderFeatures m_Features;
    uint32_t m_BoneCapacity = 0;
    uint32_t m_Key = 0;
    platform::CGfxVertexShader* m_pVertexShader = nullptr;
    int32_t m_BufferFormat = -1;
    int32_t m_ConstantMap[CShaderCacheRecord::kConstants];
    int32_t m_DirLightMap[kMaxLights][4];
    int32_t m_PointLightMap[kMaxLights][3];
    std::vector<uint32_t> m_Code;

    // The constants loaded for every instance or section drawn, and their
    // registers from the map (-1: the program does not read it), so that a
    // draw looks each one up once.
    enum EDrawConstant : uint8_t
    {
        kDrawWorldViewProjection,
        kDrawRefraction,
        kDrawAlphaDistance,
        kDrawNormalOffset,
        kDrawDecompress,
        kDrawOffset,
        kDrawFacingUp,
        kDrawCubeMatrix,
        kDrawUvGen,
        kDrawEyePosition,
        kDrawEyeVector,
        kDrawAmbient,
        kDrawFog,
        kDrawHeightFogPlane,
        kDrawHeightFogConst,
        kDrawWaveRef1,
        kDrawWaveAmount1,
        kDrawWaveDirection1,
        kDrawWaveRef2,
        kDrawWaveAmount2,
        kDrawWaveDirection2,
        kDrawUvTransform,
        kDrawConstants
    };
    int32_t m_DrawRegisters[kDrawConstants];
    bool Reads(EDrawConstant constant) const { return m_DrawRegisters[constant] >= 0; }
    void Stage(EDrawConstant constant, const float* values, uint32_t count);
    // Stages a constant's one register as the four floats `make` returns
    // in one vector, stored whole: a register written float by float and
    // soon read whole (by the flush) waits for the pieces to land. `make`
    // is not run when the program does not read the constant.
    template <typename Make>
    void StageVector(EDrawConstant constant, Make make);

    // What the constants were last loaded with, for this instance.
    int32_t m_CachedLightMode = -1;
    int32_t m_CachedPalette = -1; // -2: the identity of a section without a skin
    float m_AmbientLight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The decompress scale last worked out from a source's position and
    // attribute ranges, and those ranges (bit for bit): most instances
    // drawn in a row share their source.
    // Held from the start: what ranges of zero give.
    uint32_t m_DecompressRanges[2] = {0, 0};
    float m_DecompressScale[4] = {0.0f, -0.0f, 0.0f, -0.0f};

    // Registers loaded since the last flush: their values and a bit each.
    static constexpr uint32_t kStagedRegisters = 96;
    float m_Staged[kStagedRegisters][4] = {};
    uint64_t m_StagedBits[2] = {0, 0};
    // How the last flush sent its registers, for the staged bits it was
    // worked out for (an instance mostly stages what the one before did):
    // the runs [first, end) in register order, and the registers between
    // them that are sent as the device holds them.
    uint64_t m_PlanBits[2] = {0, 0};
    uint64_t m_PlanGaps[2] = {0, 0};
    uint8_t m_PlanRuns[kStagedRegisters / 2][2] = {};
    uint32_t m_PlanRunCount = 0;
    // The diffuse and position registers of the light slots from slot k on,
    // as staged-register bits, which the slots no light takes are zeroed by;
    // usable when every one of them is a staged register.
    uint64_t m_DirSlotBits[kMaxLights + 1][2] = {};
    uint64_t m_PointSlotBits[kMaxLights + 1][2] = {};
    uint8_t m_bSlotBitsUsable = 0;
    // The lights of the instance being set up, kept to spare an allocation
    // per instance.
    std::vector<CLight*> m_Lights;
};
