#pragma once

#include <cstdint>
#include <vector>

class CBaseOMThreadLock;
class CBox;
class CCameraView;
class CColor;
class CEnvironmentContext;
class CMaterial;
class CMobReference;
class COrientation;
class CRenderableInstance;
class CRenderableSource;
class CTextureBitmap;
class CVector2;
class CVector3;
class CXForm;
struct CLockedSurfaceInfo;

// A pre-transformed vertex of the software road (40 bytes): screen position
// with depth and reciprocal depth, the colour, the fog colour (fog value in
// its top byte) and two texture-coordinate pairs.
struct CScreenVertex
{
    float x, y, z, rhw;
    uint32_t color;
    uint32_t fogColor;
    float u0, v0, u1, v1;
};
static_assert(sizeof(CScreenVertex) == 40, "the rasterizer's pre-transformed vertex");

// A vertex of a queued 3D quad (32 bytes): position, colour and two
// texture-coordinate pairs.
struct CQuadVertex
{
    float x, y, z;
    uint32_t color;
    float u0, v0, u1, v1;
};
static_assert(sizeof(CQuadVertex) == 32, "the quad pool's vertex");

// One alpha face of an instance in drawing order: the section, the face
// counted within the section, and its sort distance.
struct CSortedAlphaFace
{
    int32_t m_Section;
    int32_t m_Face;
    float m_Distance;
};

// The abstract renderer: everything outside the renderer reaches the graphics
// device through these operations. One instance is registered: the first
// constructed, until it is destroyed; GetRasterizer() answers it.
//
// Operations whose base body is given here keep it unless an implementation
// replaces it; the rest are the implementation's. Colour words are
// 0xAARRGGBB. Compare functions use the device numbering (1 never ... 4 less
// or equal ... 8 always).
class CRasterizerInterface
{
public:
    CRasterizerInterface();
    virtual ~CRasterizerInterface();
    CRasterizerInterface(const CRasterizerInterface&) = delete;
    CRasterizerInterface& operator=(const CRasterizerInterface&) = delete;

    // Guards the operations other threads may call (custom textures, mesh
    // preparation); null when no lock factory is installed. Recursive.
    CBaseOMThreadLock* GetLock() const { return m_Lock; }

    virtual void ReservedA(uint32_t, uint32_t) {}
    // True from a successful BeginFrame until EndFrame.
    virtual bool IsInFrame() { return false; }
    // Width / height of the current colour target (4:3 without one).
    virtual float GetScreenAspect();
    // The screen aspect over the surface's own ratio: 1 for square pixels.
    virtual float GetPixelAspect();
    // The current colour target's description: size and format always,
    // bits and pitch while locked. Letterboxed, the picture area only.
    virtual CLockedSurfaceInfo* GetLockedSurfaceInfo() = 0;
    // Locks the current colour target; null when the lock fails.
    virtual CLockedSurfaceInfo* LockBackBuffer() = 0;
    virtual void UnlockBackBuffer() {}
    virtual CLockedSurfaceInfo* LockAuxSurface() = 0;
    virtual void UnlockAuxSurface() {}
    virtual CLockedSurfaceInfo* LockDepthBuffer() { return nullptr; }
    virtual void UnlockDepthBuffer() {}
    // Locks the top level (the given cube face) of a bitmap's custom texture.
    virtual bool LockTextureSurface(CTextureBitmap* /*bitmap*/, int32_t /*cubeFace*/,
                                    CLockedSurfaceInfo* /*info*/, uint32_t /*lockFlags*/)
    {
        return false;
    }
    virtual bool UnlockTextureSurface(CTextureBitmap* /*bitmap*/, uint32_t /*word*/)
    {
        return false;
    }
    // The next Present writes the finished frame to this file (DDS when the
    // name holds ".dds" in any case, else BMP).
    virtual void SetCaptureFileName(const char* /*fileName*/) {}
    virtual void SetEnvironmentContext(CEnvironmentContext* /*context*/) {}
    // Six words of per-frame counters, reset by Present.
    virtual const uint32_t* GetFrameStats() = 0;
    virtual const uint32_t* GetSecondaryStats() = 0;
    // Renders into a target material's texture, a cube-map face (cubeIndex
    // not -1, face 0-5) or, with neither, the back buffer again.
    virtual bool SwitchRenderTarget(CMaterial* /*targetMaterial*/, int32_t /*cubeIndex*/,
                                    int32_t /*cubeFace*/, bool /*wantDepth*/,
                                    CMaterial* /*depthMaterial*/)
    {
        return false;
    }
    // The view basis of a cube-map face: rows view direction, direction x
    // up, up. All zeros for a face outside 0-5.
    virtual COrientation& GetCubeFaceBasis(COrientation& result, int32_t face);
    virtual bool BeginFrame() { return true; }
    // viewport: null for the whole target.
    virtual void SetCamera(const CCameraView* /*camera*/, const CBox* /*viewport*/) {}
    virtual void SetViewport(const CBox* /*viewport*/) {}
    virtual bool IsLetterboxed() { return false; }
    // Moves a point between display and picture coordinates (toContent:
    // display to picture). Answers result.
    virtual int32_t* ScreenToViewport(int32_t result[2], const int32_t point[2], bool toContent);
    // Moves a point between window coordinates and display (back-buffer)
    // pixels, which differ when the window shows the back buffer scaled
    // (toDisplay: window to display). Unchanged by default.
    virtual void WindowToDisplay(float& /*x*/, float& /*y*/, bool /*toDisplay*/) {}
    virtual void DrawTriangles(const CScreenVertex* vertices, int32_t vertexCount,
                               const uint16_t* indices, int32_t triangleCount, CMaterial* material,
                               CMaterial* secondMaterial, uint32_t word) = 0;
    // The faces of a mesh instance drawn on the software road: faded by the
    // instance's opacity `fade`, as its hardware batches are, rather than by
    // what DrawTriangles reads from the vertices' alpha.
    virtual void DrawFadedTriangles(const CScreenVertex* vertices, int32_t vertexCount,
                                    const uint16_t* indices, int32_t triangleCount,
                                    CMaterial* material, CMaterial* secondMaterial, uint32_t word,
                                    float /*fade*/)
    {
        DrawTriangles(vertices, vertexCount, indices, triangleCount, material, secondMaterial,
                      word);
    }
    virtual void DrawLines(const CScreenVertex* /*vertices*/, int32_t /*vertexCount*/,
                           const uint16_t* /*indexPair*/, uint32_t /*word*/)
    {
    }
    // 0 hardware transform, 1 cube textures, 2 volume textures, 3 hardware
    // vertex shaders, 4 pixel shaders 1.1, 5 colour write masks, 6 user clip
    // planes, 8 and 10 always, 12 hardware shaders without an effect library,
    // 13 an effect library.
    virtual bool GetCapability(int32_t /*index*/) { return false; }
    // The number of textures the device binds at once.
    virtual uint32_t GetCapsValue() { return 0; }
    virtual bool HasHardwareTransform() { return false; }
    virtual bool CanUseHardwareVertexShaders() { return false; }
    // True when the source has no hardware batches and goes the software road.
    virtual bool RequiresSoftwareRendering(CRenderableSource* /*source*/) { return true; }
    virtual void DrawInstanceSection(CRenderableInstance* /*instance*/, int32_t /*section*/,
                                     CMaterial* /*material*/)
    {
    }
    virtual void DrawSortedAlphaFaces(CRenderableInstance* /*instance*/,
                                      const std::vector<CSortedAlphaFace>& /*faces*/)
    {
    }
    virtual void DrawInstanceSectionRange(CRenderableInstance* /*instance*/, int32_t /*section*/,
                                          int32_t /*firstFace*/, int32_t /*faceCount*/)
    {
    }
    // Null sets the identity.
    virtual void SetWorldMatrix(const CXForm* /*transform*/) {}
    virtual void DrawLine(const CVector3& /*from*/, const CVector3& /*to*/,
                          const CColor& /*fromColor*/, const CColor& /*toColor*/)
    {
    }
    virtual void FlushLines() {}
    virtual void DrawQuad(const CQuadVertex* /*fourVertices*/, CMaterial* /*material*/,
                          CMaterial* /*secondMaterial*/)
    {
    }
    // Quads one after another with the same materials, four vertices each:
    // queues them from the first on and answers how many it took, at least
    // one. It stops after a quad that had the queue drawn first, since a
    // draw reads the textures' size requests, which the caller renews
    // before the next quad (this one takes a single quad).
    virtual uint32_t DrawQuads(const CQuadVertex* vertices, uint32_t /*count*/, CMaterial* material,
                               CMaterial* secondMaterial)
    {
        DrawQuad(vertices, material, secondMaterial);
        return 1;
    }
    virtual void DrawQuadEx(const CVector3* /*fourPositions*/, const CColor* /*fourColors*/,
                            CMaterial* /*material*/, CMaterial* /*secondMaterial*/,
                            const CVector2* /*fourUv0*/, const CVector2* /*fourUv1*/)
    {
    }
    virtual void FlushQuads() {}
    // Gamma 0 or below is ignored; otherwise entry i of the ramp is
    // 65535 x (i / 255)^(1 / gamma).
    virtual void SetGamma(float /*gamma*/) {}
    // Depth to 1.0 and/or the colour target to color.
    virtual void Clear(bool /*depth*/, bool /*target*/, uint32_t /*color*/) {}
    // Shows the frame; false when nothing was shown.
    virtual bool Present() { return false; }
    // How much of the picture the last Present changed, from 0 (the frame
    // before it, pixel for pixel) to 1 (all of it); negative where the
    // device does not compare its frames (it draws only what changed on a
    // software rasterizer) or nothing was shown.
    virtual float GetLastFrameChange() { return -1.0f; }
    virtual void EndFrame() {}
    virtual void OnEffectsRendered() {}
    virtual void EnableFog(bool /*on*/) {}
    virtual void SetFogColor(uint32_t /*color*/) {}
    // Mode 0 or 4 filtered (anisotropy from the detail setting), 2 point
    // magnification; other modes change nothing.
    virtual void SetTextureFilter(int32_t /*mode*/, int32_t /*stage*/) {}
    virtual void SetCullMode(bool /*on*/) {}
    virtual bool GetCullMode() { return true; }
    virtual void EnableBufferWrites(bool /*on*/) {}
    virtual void EnableZBuffer(bool /*on*/, uint32_t /*word*/) {}
    // Master switch of the draw operations.
    virtual void EnableDrawing(bool /*on*/) {}
    virtual void SetReservedFlag(bool /*flag*/) {}
    virtual void SetWireframe(bool /*on*/) {}
    virtual void ForceSoftwareVertexProcessing(bool /*on*/) {}
    virtual void SetClipPlane(int32_t /*index*/, const CVector3& /*point*/,
                              const CVector3& /*normal*/)
    {
    }
    // Bit n enables user clip plane n.
    virtual void SetClipPlaneMask(uint32_t /*mask*/) {}
    virtual uint32_t GetTextureCacheFrame() { return 0xFFFFFFFFu; }
    virtual void SetSecondaryEnvironmentContext(CEnvironmentContext* /*context*/) {}
    virtual void SetZCompareFunction(uint32_t /*function*/) {}
    virtual uint32_t GetZCompareFunction() { return 4; }
    virtual void SetColorWriteMask(uint32_t /*mask*/) {}
    virtual void SetMirroredCulling(bool /*invert*/) {}
    // One empty frame when the device has just been recovered.
    virtual void ClearAndPresent() {}
    virtual void ResetTextureCache() {}
    virtual void FlushTextures() {}
    virtual void ReservedB() {}
    virtual bool IsWindowed() { return true; }
    virtual uint32_t GetVariantCode() { return m_VariantCode; }
    virtual void ReservedC(uint32_t, uint32_t) {}
    virtual bool MakeMaterialResident(CMaterial* /*material*/) { return false; }
    // -1 is ignored.
    virtual void ReleaseCustomTexture(int32_t /*index*/) {}
    virtual void ReleaseMaterialTextures(CMaterial* /*material*/) {}
    virtual void UpdateCustomTextureData(int32_t /*index*/, const void* /*pixels*/) {}
    virtual void UpdateBitmapTextureData(CTextureBitmap* /*bitmap*/, const void* /*pixels*/) {}
    virtual void ReservedD(uint32_t, uint32_t) {}
    // Converts pixels into another format and appends them to destination.
    virtual bool CopyPixelsToSurface(const void* /*source*/, uint32_t /*width*/,
                                     uint32_t /*height*/, uint32_t /*sourcePitch*/,
                                     uint32_t /*sourceFormat*/, uint32_t /*destinationFormat*/,
                                     std::vector<uint8_t>& /*destination*/)
    {
        return false;
    }
    virtual void DestroyAllTextures() {}
    // Tries each format in turn as CreateCustomTexture would; the index of
    // the first that works, or -1.
    virtual int32_t CreateCustomTextureWithFormats(CTextureBitmap* bitmap,
                                                   std::vector<uint32_t> formats, uint32_t width,
                                                   uint32_t height, uint32_t depth,
                                                   bool renderTarget, bool mipMapped, bool lockable,
                                                   bool cube, bool managed);
    // A custom texture for the bitmap (its existing one when it has one);
    // the index, or -1.
    virtual int32_t CreateCustomTexture(CTextureBitmap* bitmap, uint32_t format, uint32_t width,
                                        uint32_t height, uint32_t depth, bool renderTarget,
                                        bool mipMapped, bool lockable, bool cube, bool managed);
    virtual uint32_t GetCustomTextureInfo(int32_t /*index*/) { return 2; }
    // 2 no device texture, 1 contents not yet valid, 0 valid.
    virtual uint32_t GetTextureState(CTextureBitmap* /*bitmap*/) { return 2; }
    // lock set: locks and fills info; clear: unlocks.
    virtual bool LockCustomTexture(int32_t /*index*/, CLockedSurfaceInfo* /*info*/,
                                   uint32_t /*word*/, bool /*lock*/)
    {
        return false;
    }
    virtual void PrepareMeshBatches(std::vector<CRenderableSource*>& /*sources*/) {}
    // Whether the source has no device batches yet: its geometry
    // buffer has none yet, or it has no level-of-detail entry.
    static bool IsSourceReadyForRender(const CRenderableSource* source);
    // Draws a node's batches; geometry without batches answers its handle
    // (-1 or -2) and draws nothing.
    virtual int32_t DrawMesh(CRenderableSource* /*node*/, CRenderableInstance* /*instance*/)
    {
        return 0;
    }
    virtual void DrawMeshSubset(CRenderableSource* /*node*/, int32_t /*subset*/,
                                CRenderableInstance* /*instance*/)
    {
    }
    virtual void ReleaseMeshBatches(CRenderableSource* /*node*/) {}
    // Sends the listed sections of a node's geometry to its render batches
    // again (each section's vertex range, as the geometry now answers it).
    virtual void RefreshMeshBatchSections(CRenderableSource* /*node*/,
                                          const std::vector<int32_t>& /*sections*/)
    {
    }
    virtual uint32_t RecreateDeviceResources() { return 0; }
    // -1 draws with each material's own blend; another value is the
    // frame-buffer blend every draw uses (0x200000 multiplies the target by
    // the colour drawn).
    virtual void SetBlendModeOverride(int32_t /*mode*/) {}
    // Linear fog from start to end for every draw, in place of the
    // environment's (start = end fogs every fragment beyond it whole);
    // on = false gives the environment's fog back.
    virtual void SetFogRangeOverride(bool /*on*/, float /*start*/, float /*end*/) {}
    // Debug dumps of a custom texture and of a bitmap's texture.
    virtual void SaveCustomTextureAsTarga(int32_t /*index*/, const char* /*fileName*/) {}
    virtual void SaveBitmapTextureAsTarga(CTextureBitmap* /*bitmap*/, const char* /*fileName*/) {}
    // A custom texture to (save) or from a file or mob-archive entry (a cube
    // map's six faces from the reference's entry on); false when nothing
    // moved.
    virtual bool SaveOrLoadCustomTexture(int32_t /*index*/, CMobReference* /*reference*/,
                                         uint32_t /*word*/, bool /*save*/)
    {
        return false;
    }

protected:
    uint32_t m_VariantCode = 0;
    CBaseOMThreadLock* m_Lock = nullptr;           // owned
    CLockedSurfaceInfo* m_LockedSurface = nullptr; // locked last; not owned
};

// The registered rasterizer, or null while none exists.
CRasterizerInterface* GetRasterizer();
