#pragma once

#include "core/math/Box.h"
#include "core/math/Matrix4.h"
#include "core/math/XForm.h"
#include "platform/gfx/GfxTypes.h"
#include "render/D3DDevice.h"
#include "render/DynamicVertexPool.h"
#include "render/LockedSurfaceInfo.h"
#include "render/PaletteStore.h"
#include "render/RasterizerInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
class CGfxBuffer;
class CGfxDevice;
class CGfxSurface;
class CGfxTexture;
class CGfxVertexShader;
class Window;
} // namespace platform
class CBitmapBase;
class CCameraView;
class CD3DDevice;
class CDynamicIndexPool;
class CDynamicVertexPool;
class CMobReference;
class CFixedTextureCache;
class CLight;
class CShaderInterface;
class CVertexBufferManager;
class CVertexShaderManager;
struct CRenderOptions;

// The rasterizer over the platform's graphics device: it creates the device
// on the game window (windowed, or full screen in a display mode it
// searches for, letterboxing a smaller picture), keeps a cache of every
// state it has given the device so that repeated states are not sent again,
// and carries out the rasterizer interface on the device.
class CD3DRasterizer : public CRasterizerInterface
{
public:
    static constexpr uint32_t kCompareLessEqual = 4;
    static constexpr uint32_t kCompareAlways = 8;
    static constexpr uint32_t kNoFVFShader = 0x112; // position, normal, one texture set
    static constexpr int32_t kFilterStages = 4;

    CD3DRasterizer();
    ~CD3DRasterizer() override;

    // Creates the device on `window` from the render options (full screen
    // flag, size, colour depth, adapter). requestedSize: null or (width,
    // height), a larger display mode to show the picture in. False when no
    // device can be made: the program then ends with GetInitExitCode().
    bool Init(platform::Window* window, CRenderOptions* renderOptions, bool wantExtraTargets,
              bool acceptInexactMode, const int32_t* requestedSize);
    int GetInitExitCode() const { return m_InitExitCode; }
    bool CreateProbeDevice(platform::Window* window);
    bool CreateExtraTargets();

    // --- Interface operations ----------------------------------------------------
    bool IsInFrame() override { return m_bInFrame != 0; }
    CLockedSurfaceInfo* GetLockedSurfaceInfo() override;
    // Locks the current colour target: its pixels are read back into a CPU
    // copy, which UnlockBackBuffer writes back. Letterboxed, the record
    // covers the picture. Null when the lock fails or one is open.
    CLockedSurfaceInfo* LockBackBuffer() override;
    void UnlockBackBuffer() override;
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    CLockedSurfaceInfo* LockDepthBuffer() override;
    void UnlockDepthBuffer() override;
    void SetCaptureFileName(const char* fileName) override;
    // The next Present keeps the finished frame in memory instead of a file,
    // with the colours a BMP capture holds (opaque 0xAARRGGBB words, top row
    // first), for TakeCapturedFrame.
    void CaptureNextFrame() { m_bCaptureToMemory = 1; }
    // Hands over the frame CaptureNextFrame asked for and cancels a request
    // not yet met; false when no frame was kept.
    bool TakeCapturedFrame(uint32_t& width, uint32_t& height, std::vector<uint32_t>& argb);
    const uint32_t* GetFrameStats() override { return m_FrameStats; }
    const uint32_t* GetSecondaryStats() override { return m_FrameStats + 6; }
    bool SwitchRenderTarget(CMaterial* targetMaterial, int32_t cubeIndex, int32_t cubeFace,
                            bool wantDepth, CMaterial* depthMaterial) override;
    bool BeginFrame() override;
    void SetCamera(const CCameraView* camera, const CBox* viewport) override;
    void SetViewport(const CBox* viewport) override;
    void SetWorldMatrix(const CXForm* transform) override;
    bool IsLetterboxed() override { return m_bLetterbox != 0; }
    int32_t* ScreenToViewport(int32_t result[2], const int32_t point[2], bool toContent) override;
    void WindowToDisplay(float& x, float& y, bool toDisplay) override;
    void DrawTriangles(const CScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount, CMaterial* material, CMaterial* secondMaterial,
                       uint32_t word) override;
    void DrawFadedTriangles(const CScreenVertex* vertices, int32_t vertexCount,
                            const uint16_t* indices, int32_t triangleCount, CMaterial* material,
                            CMaterial* secondMaterial, uint32_t word, float fade) override;
    bool GetCapability(int32_t index) override;
    uint32_t GetCapsValue() override;
    bool HasHardwareTransform() override;
    bool CanUseHardwareVertexShaders() override;
    void SetGamma(float gamma) override;
    void Clear(bool depth, bool target, uint32_t color) override;
    bool Present() override;
    float GetLastFrameChange() override;
    void EndFrame() override;
    void EnableFog(bool on) override;
    void SetFogColor(uint32_t color) override;
    void SetTextureFilter(int32_t mode, int32_t stage) override;
    void SetCullMode(bool on) override;
    bool GetCullMode() override { return m_bCullingOn != 0; }
    void EnableBufferWrites(bool on) override;
    void EnableZBuffer(bool on, uint32_t word) override;
    void EnableDrawing(bool on) override { m_bDrawingEnabled = on ? 1 : 0; }
    void SetReservedFlag(bool flag) override { m_bReservedFlag = flag ? 1 : 0; }
    void SetWireframe(bool on) override;
    void ForceSoftwareVertexProcessing(bool on) override { m_bForceSoftware = on ? 1 : 0; }
    void SetZCompareFunction(uint32_t function) override;
    uint32_t GetZCompareFunction() override { return m_ZCompareFunction; }
    void SetColorWriteMask(uint32_t mask) override;
    void SetMirroredCulling(bool invert) override { m_bCullInversion = invert ? 1 : 0; }
    void ClearAndPresent() override;
    bool IsWindowed() override;
    int32_t CreateCustomTextureWithFormats(CTextureBitmap* bitmap, std::vector<uint32_t> formats,
                                           uint32_t width, uint32_t height, uint32_t depth,
                                           bool renderTarget, bool mipMapped, bool lockable,
                                           bool cube, bool managed) override;
    int32_t CreateCustomTexture(CTextureBitmap* bitmap, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t depth, bool renderTarget, bool mipMapped,
                                bool lockable, bool cube, bool managed) override;
    void ReleaseCustomTexture(int32_t index) override;
    uint32_t GetCustomTextureInfo(int32_t index) override;
    uint32_t GetTextureState(CTextureBitmap* bitmap) override;
    uint32_t RecreateDeviceResources() override;
    // Chooses the shaders of a mesh's sources and queues them for the
    // shared buffers, which the next frame start gives them.
    void PrepareMeshBatches(std::vector<CRenderableSource*>& sources) override;
    // A source goes the software road until its batches are prepared and
    // given a shader.
    bool RequiresSoftwareRendering(CRenderableSource* source) override;
    void ReleaseMeshBatches(CRenderableSource* node) override;
    void RefreshMeshBatchSections(CRenderableSource* node,
                                  const std::vector<int32_t>& sections) override;
    uint32_t GetTextureCacheFrame() override;

    // --- Device life ---------------------------------------------------------------
    // True when the device can draw this frame; a device that asks to be reset
    // is reset here, its resources released and made again.
    bool CheckDevice();
    void ReleaseDeviceResources();
    void CreateDeviceResources();

    // --- State cache -----------------------------------------------------------------
    // The fixed states every device (re)creation starts from; resets the caches.
    void SetDefaultRenderStates();
    // Makes the shader and the buffers current; null unbinds everything.
    void SetShaders(CShaderInterface* shader, platform::CGfxBuffer* vertexBuffer,
                    platform::CGfxBuffer* indexBuffer);
    // Binds an instance's shader, buffers and constants; null unbinds.
    void SetInstance(CRenderableInstance* instance);
    void SetSectionConstants(CMaterial* texture, int32_t section);
    // A material blend mode: bits 0, 20 and 21 of its first flag word.
    void SetBlendMode(uint32_t mode);
    // -1: none; otherwise the mode every material draws with.
    void SetBlendModeOverride(int32_t mode) override { m_BlendModeOverride = mode; }
    int32_t GetBlendModeOverride() const { return m_BlendModeOverride; }
    void SetFogRangeOverride(bool on, float start, float end) override
    {
        m_bFogRangeOverride = on;
        m_FogOverrideStart = start;
        m_FogOverrideEnd = end;
    }
    // True with the range while an override holds.
    bool GetFogRangeOverride(float& start, float& end) const
    {
        start = m_FogOverrideStart;
        end = m_FogOverrideEnd;
        return m_bFogRangeOverride;
    }
    void SetTextureAddressing(uint32_t flags);
    void SetMipLodBias(float bias);
    void SetLodBiasOffset(float offset);
    // A material's wish for depth writes, combined with EnableBufferWrites.
    void SetMaterialDepthWrite(bool allow);
    void UpdateMirrorFromInstance(CRenderableInstance* instance);
    void UpdateMirrorFromMatrix(const CMatrix4& matrix);
    // The anisotropy level the texture filter chose last.
    uint32_t GetAnisotropy() const { return m_Anisotropy; }
    bool IsDrawingEnabled() const { return m_bDrawingEnabled != 0; }
    CShaderInterface* GetCurrentShader() const { return m_pCurrentShader; }

    // --- Material stages (D3DRasterizerMaterials.cpp) -----------------------------------
    // What one texture stage holds; emptied at every frame start.
    struct CTextureStageRecord
    {
        CMaterial* m_pMaterial = nullptr;
        int64_t m_CachedCombiner = -1; // first flag word & 0x300001, stages above 0
        float m_CachedOpacity = 0.0f;  // reflection stage
        int64_t m_CachedAlphaMode = -1;
        platform::CGfxTexture* m_pTexture = nullptr; // the reflection's cube texture
        int32_t m_PaletteSlot = -1;
    };
    // Puts the material (or nothing) on the stage with the states that
    // follow from it; false only when the stage holds this material already.
    bool SetMaterialStage(int32_t stage, CMaterial* material);
    // A cube-map reflection of the base material; disabled while faded.
    bool SetReflectionStage(int32_t stage, platform::CGfxTexture* cube, CMaterial* material);
    // Null: the data set's default texture on stage 0, stage 1 disabled.
    void SetBaseMaterial(CMaterial* material);
    // The usual entry of the draw paths: base, second material, reflection.
    void SetTextures(CMaterial* material, CMaterial* second, platform::CGfxTexture* cube);
    // The texture of the material's cube map; for an environment-mapped
    // material without one, the map the current environment's reflections
    // give the instance; else null.
    platform::CGfxTexture* GetCubeTexture(CMaterial* material,
                                          CRenderableInstance* instance = nullptr);
    void SetStagePalette(int32_t slot, int32_t stageIndex);
    void ClearStageRecords();
    void ForgetStageMaterial(int32_t stage);
    size_t GetStageRecordCount() const { return m_StageRecords.size(); }
    // A stage's record, made (with the ones below it) on first use. Asked
    // for on every draw: the common case is inline.
    CTextureStageRecord& GetStageRecord(int32_t stage)
    {
        const size_t index = stage < 0 ? 0 : size_t(stage);
        return index < m_StageRecords.size() ? m_StageRecords[index] : AddStageRecords(index);
    }
    CPaletteStore& GetPaletteStore() { return m_PaletteStore; }
    // The material record's diffuse and ambient; its alpha is the global fade.
    void SetMaterialColor(const float rgb[3], float alpha);
    float GetFade() const { return m_Material.Diffuse.a; }
    // The texture operation that undoes the light multiplier's scaling.
    static platform::GfxTextureOp GetLightingColorOp();

    // --- Drawing (D3DRasterizerDraw.cpp) --------------------------------------------------
    void DrawLines(const CScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                   uint32_t word) override;
    void DrawInstanceSection(CRenderableInstance* instance, int32_t section,
                             CMaterial* texture) override;
    void DrawSortedAlphaFaces(CRenderableInstance* instance,
                              const std::vector<CSortedAlphaFace>& faces) override;
    void DrawInstanceSectionRange(CRenderableInstance* instance, int32_t section, int32_t firstFace,
                                  int32_t faceCount) override;
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override;
    void FlushLines() override;
    void DrawQuad(const CQuadVertex* fourVertices, CMaterial* material,
                  CMaterial* secondMaterial) override;
    uint32_t DrawQuads(const CQuadVertex* vertices, uint32_t count, CMaterial* material,
                       CMaterial* secondMaterial) override;
    void DrawQuadEx(const CVector3* fourPositions, const CColor* fourColors, CMaterial* material,
                    CMaterial* secondMaterial, const CVector2* fourUv0,
                    const CVector2* fourUv1) override;
    void FlushQuads() override;
    // Lights of the instance for the fixed-function pipeline (mode -1: none,
    // 512: unlit, 1024: every light into the ambient term); answers how
    // many lights are on.
    int32_t SetupFixedFunctionLights(CRenderableInstance* instance, int32_t mode);
    void AddFrameStat(int word, uint32_t count) { m_FrameStats[word] += count; }
    // Unbinds the buffers when they are the bound ones (they are going).
    void ForgetBuffers(platform::CGfxBuffer* vertexBuffer, platform::CGfxBuffer* indexBuffer);
    platform::CGfxBuffer* GetCurrentIndexBuffer() const { return m_pCurrentIndexBuffer; }
    // Through the index-buffer cache.
    void BindIndexBuffer(platform::CGfxBuffer* indexBuffer);
    // States a pool's batches are drawn with (lines in the world, quads in
    // camera space), and the world transform again afterwards.
    void PreparePoolStates(bool lines);
    void RestoreWorldTransform();
    // The world transform of the instance being drawn, for the
    // fixed-function pipeline; the bound shader and buffers stay.
    void LoadWorldTransform(const CXForm* transform);
    CDynamicVertexPool* GetLinePool() const { return m_pLinePool; }
    CDynamicVertexPool* GetQuadPool() const { return m_pQuadPool; }
    CDynamicIndexPool& GetIndexPool(int index) { return m_IndexPools[index ? 1 : 0]; }

    // --- Frames and targets ------------------------------------------------------------
    // The viewport moved into the picture area while letterboxed on the back
    // buffer (null: the whole picture); the box itself otherwise. The answer
    // is the rasterizer's own record, rewritten by every call.
    const CBox* LetterboxViewport(const CBox* box);
    // The texture cache's depth surface for the surface's width, or null.
    platform::CGfxSurface* FindDepthSurfaceFor(platform::CGfxSurface* surface) const;
    const std::string& GetCaptureFileName() const { return m_CaptureFileName; }
    uint32_t GetWorldFrameStamp() const { return m_WorldFrameStamp; }
    const CCameraView* GetCamera() const { return m_pCamera; }
    const CMatrix4& GetViewMatrix() const { return m_ViewMatrix; }
    const CMatrix4& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    // Names the view and projection matrices: it changes whenever either
    // does, and no two rasterizers share one, so a product kept beside the
    // stamp it was made under is good while the stamp is the same.
    uint64_t GetCameraStamp() const { return m_CameraStamp; }
    CFixedTextureCache* GetTextureCache() const { return m_pTextureCache; }

    // --- Hardware cursor (for the mouse cursor) ---------------------------------------
    bool HasNoCursorSurface() const { return m_pCursorSurface == nullptr; }
    // A size x size A8R8G8B8 surface locked into `record` for the cursor's
    // image (made again when the size changes); false when it cannot be.
    bool LockCursorSurface(uint32_t size, CLockedSurfaceInfo& record);
    // Unlocks the image and makes it the cursor with this hot spot.
    void SetCursorHotSpot(int32_t x, int32_t y);
    // The cursor image again (after the device was reset), or none.
    void RestoreCursor();
    void SetCursorPosition(int32_t x, int32_t y, bool immediate);

    // --- Display ---------------------------------------------------------------------
    void ShowCursor(bool show);
    uint32_t GetScreenWidth() const { return m_ScreenWidth; }
    uint32_t GetScreenHeight() const { return m_ScreenHeight; }
    uint32_t GetContentWidth() const { return m_ContentWidth; }
    uint32_t GetContentHeight() const { return m_ContentHeight; }
    // Texture memory the device has left, 0 without a device.
    uint64_t GetAvailableTextureMem() const;
    // The device lacks the brighter texture modulation: lights use the plain one.
    bool UsesPlainLightModulation() const { return m_bPlainLightModulation != 0; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    uint32_t GetPresentCount() const { return m_PresentCount; }

    CD3DDevice* GetDevice() const { return m_pDevice; }
    // Asked for several times a draw: kept inline.
    platform::CGfxDevice* GetGfxDevice() const
    {
        return m_pDevice ? m_pDevice->GetDevice() : nullptr;
    }
    CVertexBufferManager* GetBufferManager() const { return m_pBufferManager; }
    CVertexShaderManager* GetShaderManager() const { return m_pShaderManager; }

    // --- Texture services (over the texture cache; -1 or nothing without it) ----------
    void SetEnvironmentContext(CEnvironmentContext* context) override;
    CEnvironmentContext* GetEnvironmentContext() const { return m_pEnvironmentContext; }
    bool LockTextureSurface(CTextureBitmap* bitmap, int32_t cubeFace, CLockedSurfaceInfo* info,
                            uint32_t lockFlags) override;
    bool UnlockTextureSurface(CTextureBitmap* bitmap, uint32_t word) override;
    void ResetTextureCache() override;
    void FlushTextures() override;
    void DestroyAllTextures() override;
    bool MakeMaterialResident(CMaterial* material) override;
    void ReleaseMaterialTextures(CMaterial* material) override;
    // Converts pixels to another format (block formats need 4 x 4 at least)
    // and appends them to destination: every row at the converted surface's
    // pitch, or block row by block row for DXT1 to DXT5.
    bool CopyPixelsToSurface(const void* source, uint32_t width, uint32_t height,
                             uint32_t sourcePitch, uint32_t sourceFormat,
                             uint32_t destinationFormat,
                             std::vector<uint8_t>& destination) override;
    void SaveCustomTextureAsTarga(int32_t index, const char* fileName) override;
    void SaveBitmapTextureAsTarga(CTextureBitmap* bitmap, const char* fileName) override;
    // A custom texture to (save) or from a file or mob-archive entry.
    bool SaveOrLoadCustomTexture(int32_t index, CMobReference* reference, uint32_t word,
                                 bool save) override;

private:
    // The shader's ApplyStates, or its KeepStates while the device still
    // holds what it set last (SetShaders, when the shader becomes current).
    void ApplyShaderStates(platform::CGfxDevice* device, CShaderInterface* shader);
    // A clear (SetShaders with none) that leaves the device's bindings in
    // place, for the next SetShaders to take when they are its own or to
    // unbind first; for a caller that clears only for the rasterizer's
    // records (a world matrix set between draws of the same shader).
    void ClearShadersKeepingBindings();
    // The rasterizer's records of a clear, and the device's unbinding.
    void ForgetShaders();
    void UnbindDevice(platform::CGfxDevice* device);
    // The unbinding a clear that kept the bindings left for later, done
    // now: before another binding, or a buffer going.
    void UnbindKeptBindings()
    {
        if (m_bDeviceBindingsKept)
            if (platform::CGfxDevice* device = GetGfxDevice())
                UnbindDevice(device);
    }
    // Whether the device holds what SetShaders binds from a clear for the
    // shader and buffers.
    bool HoldsBindings(platform::CGfxDevice* device, CShaderInterface* shader,
                       platform::CGfxBuffer* vertexBuffer, platform::CGfxBuffer* indexBuffer,
                       CBufferInterface* format);
    // Tries each format in turn; the first entry made is attached to the
    // bitmap (a 2D bitmap or a cube map) when one is given.
    int32_t CreateEntryWithFormats(CBitmapBase* bitmap, const std::vector<uint32_t>& formats,
                                   uint32_t width, uint32_t height, uint32_t depth,
                                   bool renderTarget, bool mipMapped, bool lockable, bool cube,
                                   bool managed);
    // Logs a start-up failure and keeps the code the program ends with; false.
    bool FailInit(const char* caption, const char* text, int exitCode);
    int m_InitExitCode = 0;
    bool HasDevice() const { return GetGfxDevice() != nullptr; }
    // Fills the back-buffer record from the current colour target without
    // locking it, cut to the picture while letterboxed on the back buffer.
    void DescribeBackBuffer();
    bool IsOnBackBuffer() const;
    void AdjustLockedSurfaceForLetterbox(CLockedSurfaceInfo& record) const;
    bool SaveCapture(const std::string& fileName);
    void KeepCapture();
    void ReleaseCursorSurface();
    uint32_t ComputeCullValue() const;
    void SendRenderState(platform::GfxRenderState state, uint32_t value);
    void SendZCompareFunction(uint32_t function);
    void ReleaseExtraTargets();
    void CreateDrawPools();
    void ReleaseDrawPools();
    void MarkIndexPoolsForDiscard();
    void SetScreenShader(uint32_t id);
    const CScreenVertex* PlaceScreenVertices(const CScreenVertex* vertices, int32_t vertexCount);
    void SetStageState(int32_t stage, platform::GfxStageState state, uint32_t value);
    void SendAlphaRef(int32_t value);
    void SendAlphaBlending(bool on);
    void SendCullValue(uint32_t value);

    // Device and its companions.
    CD3DDevice* m_pDevice = nullptr;
    CVertexBufferManager* m_pBufferManager = nullptr;
    CVertexShaderManager* m_pShaderManager = nullptr;
    CFixedTextureCache* m_pTextureCache = nullptr;
    CLockedSurfaceInfo m_BackBufferInfo;
    CLockedSurfaceInfo m_DepthInfo;
    platform::CGfxSurface* m_pLockedColorSurface = nullptr; // while LockBackBuffer holds it
    bool m_bLastPresentShown = false;
    platform::CGfxSurface* m_pLockedDepthSurface = nullptr;
    uint32_t m_WorldFrameStamp = 0;
    std::string m_CaptureFileName;         // empty: no capture asked for
    std::vector<uint32_t> m_CapturedFrame; // kept by CaptureNextFrame's Present
    uint32_t m_CapturedSize[2] = {0, 0};
    uint8_t m_bCaptureToMemory = 0;
    const CCameraView* m_pCamera = nullptr;
    CMatrix4 m_ProjectionMatrix;
    CMatrix4 m_ViewMatrix;
    uint64_t m_CameraStamp = 0;
    CBox m_LetterboxBox = {};
    platform::CGfxSurface* m_pCursorSurface = nullptr;
    int32_t m_CursorHotSpot[2] = {0, 0};
    std::vector<CScreenVertex> m_ShiftedVertices; // software triangles moved into the picture
    uint32_t m_FrameCount = 0;
    uint32_t m_PresentCount = 0;
    uint8_t m_bInFrame = 0;
    uint8_t m_bCullingOn = 1;
    uint8_t m_bDrawingEnabled = 1;
    uint8_t m_bForceSoftware = 0;
    uint8_t m_bReservedFlag = 0;
    uint8_t m_bPlainLightModulation = 0;
    platform::CGfxSurface* m_pExtraColor = nullptr;
    platform::CGfxSurface* m_pExtraDepth = nullptr;
    CEnvironmentContext* m_pEnvironmentContext = nullptr; // not owned

    // Letterbox: the display mode (screen) and the picture (content).
    uint8_t m_bLetterbox = 0;
    uint32_t m_ScreenWidth = 0;
    uint32_t m_ScreenHeight = 0;
    uint32_t m_ContentWidth = 0;
    uint32_t m_ContentHeight = 0;
    uint32_t m_ClearCount = 0; // back-buffer clears since the last present

    // Frame statistics: 0 primitives, 1 quads, 2 texture changes, 4 shader
    // changes; 6-9 the secondary block.
    uint32_t m_FrameStats[10] = {};
    CMatrix4 m_WorldMatrix;

    // State cache: what the device was last given.
    CShaderInterface* m_pCurrentShader = nullptr;
    platform::CGfxVertexShader* m_pCurrentVertexShader = nullptr;
    uint32_t m_CurrentFVF = kNoFVFShader;
    // The device still holds the bindings ClearShadersKeepingBindings left,
    // and nothing was bound since.
    uint8_t m_bDeviceBindingsKept = 0;
    platform::CGfxBuffer* m_pCurrentIndexBuffer = nullptr;
    platform::CGfxBuffer* m_pCurrentVertexBuffer = nullptr;
    // The bound instance is known by the instance and its change counter
    // together; the pair is compared as a whole.
    CRenderableInstance* m_pCurrentInstance = nullptr;
    uint32_t m_CurrentInstanceCounter = 0;
    uint8_t m_bInstanceKeyValid = 1; // the pair describes what is bound
    CRenderableSource* m_pCurrentSource = nullptr;
    // The last source whose buffers were looked up, with what the lookup
    // depends on, and the buffers found: the next instance of the same
    // source takes them without a look-up in the shared manager.
    struct CSourceBuffersKey
    {
        const CRenderableSource* m_pSource = nullptr;
        const void* m_pGeometry = nullptr;
        const void* m_pShader = nullptr;
        int32_t m_VertexHandle = 0;
        int32_t m_IndexHandle = 0;
        uint64_t m_Generation = 0;
        bool operator==(const CSourceBuffersKey&) const = default;
    };
    CSourceBuffersKey m_SourceBuffersKey;
    platform::CGfxBuffer* m_pSourceVertexBuffer = nullptr;
    platform::CGfxBuffer* m_pSourceIndexBuffer = nullptr;
    int32_t m_CurrentSection = -1;
    int64_t m_TextureAddressFlags = -1;
    float m_MipLodBias = 0.0f;
    float m_LodBiasOffset = 0.0f;
    int64_t m_BlendMode = -1;
    int32_t m_BlendModeOverride = -1;
    bool m_bFogRangeOverride = false;
    float m_FogOverrideStart = 0.0f;
    float m_FogOverrideEnd = 0.0f;
    int64_t m_AlphaRef = -1;
    uint8_t m_bAlphaBlending = 1;
    uint32_t m_CullValue = uint32_t(platform::GfxCull::CCW);
    uint8_t m_bCullInversion = 0;
    uint8_t m_bCameraMirrored = 0;
    uint8_t m_bWorldMirrored = 0;
    uint8_t m_bDepthWritesWanted = 1;
    uint8_t m_bDepthWritesCurrent = 1;
    uint32_t m_ZCompareFunction = kCompareLessEqual;
    uint32_t m_Anisotropy = 1;
    int32_t m_StageFilterMode[kFilterStages] = {-1, -1, -1, -1};
    // What the base stage's states followed from when its material was last
    // put on it, and the device's version of the stage once they were sent:
    // a stage 0 that holds a material sends its states again only when one
    // of these other than the texture differs, whichever material comes
    // (the states follow from the material's fields, not from which
    // material it is). The version stands for every state the stage sends or
    // reads on the device (the rasterizer's own caches only ever hold what
    // the device holds, or nothing), so that states set by other code since,
    // through the rasterizer or around it, send the stage again.
    struct CBaseStageKey
    {
        platform::CGfxTexture* m_pTexture = nullptr;
        uint64_t m_DeviceVersion = 0; // none yet: no device answers 0
        uint32_t m_MaterialFlags = 0;
        uint32_t m_RenderFlags = 0;
        float m_Opacity = 0.0f;
        float m_Bias = 0.0f;
        float m_Fade = 0.0f;
        float m_LightScale = 0.0f;
        int32_t m_BlendOverride = -1;
        uint32_t m_Cull = 0;
        uint8_t m_bSolid = 0;
        uint8_t m_bCullingOn = 0;
        uint8_t m_bDepthWritesWanted = 0;
        bool operator==(const CBaseStageKey&) const = default;
    };
    CBaseStageKey BaseStageKey(CMaterial* material, platform::CGfxTexture* texture) const;
    // BaseStageKey(material, texture) == m_BaseStageKey but for the texture,
    // without making the key: the stage's states hold.
    bool BaseStageStatesHold(const CMaterial* material) const;
    // SetMaterialStage for a base stage whose states hold: the new texture.
    bool SendBaseStageTexture(CMaterial* material, platform::CGfxTexture* texture);
    // What every send of a stage starts with: the material and texture put
    // on it, the record's answers for the old material dropped.
    CTextureStageRecord& PutStageTexture(int32_t stage, CMaterial* material,
                                         platform::CGfxTexture* texture);
    // SetMaterialStage once it is known to send: the stage's texture and the
    // states that follow from the material.
    bool SendMaterialStage(int32_t stage, CMaterial* material, platform::CGfxTexture* texture);
    // SetMaterialStage with no material for a stage above the base one.
    bool TurnOffStage(int32_t stage);
    // SetMaterialStage for a material, or none on the base stage.
    bool PutMaterialStage(int32_t stage, CMaterial* material);
    CTextureStageRecord& AddStageRecords(size_t index);
    CBaseStageKey m_BaseStageKey;
    platform::GfxMaterial m_Material;
    std::vector<CTextureStageRecord> m_StageRecords;
    CDynamicVertexPool* m_pLinePool = nullptr;
    CDynamicVertexPool* m_pQuadPool = nullptr;
    CDynamicIndexPool m_IndexPools[2]; // hardware, software vertex processing
    uint32_t m_LightCount = 0;         // lights the fixed-function set-up turned on
    CPaletteStore m_PaletteStore;
    // Kept from draw to draw, so that a steady frame allocates nothing: the
    // lights the fixed-function set-up gathers, and the runs of one section
    // each that a sorted alpha draw sends.
    std::vector<CLight*> m_FixedFunctionLights;
    struct CSortedRun
    {
        int32_t m_Section;
        uint32_t m_MinVertex;
        uint32_t m_VertexSpan;
        uint32_t m_FirstEntry;
        uint32_t m_Count;
    };
    std::vector<CSortedRun> m_SortedRuns;
    // The camera transform m_ViewMatrix was made from, bit for bit; valid
    // once a camera was set.
    CXForm m_ViewMatrixOf;
    uint8_t m_bViewMatrixKept = 0;
    // The rotation of m_ViewMatrix, transposed; made with it.
    CMatrix4 m_ViewRotation;
};

// Describes a surface into the record (size, format, masks) and, with lock,
// locks it whole and stores bits and pitch. A null surface gives a null bits
// pointer; a failed lock keeps the record's bits pointer.
void FillLockedSurfaceInfo(CLockedSurfaceInfo& record, platform::CGfxSurface* surface, bool lock,
                           bool discard);

// Moves `point` along the line from `from` into the rectangle, axis by axis.
void ClipLineEndpoint(const CScreenVertex& from, CScreenVertex& point, float minX, float minY,
                      float maxX, float maxY);

// The one rasterizer over the graphics device and its device (null while
// there is none).
CD3DRasterizer* GetD3DRasterizer();
platform::CGfxDevice* GetD3DDevice();
