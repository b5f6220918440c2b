#pragma once

#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/XForm.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/DDTexture.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"

#include <numbers>
#include <string>
#include <vector>

namespace testing_support
{
// The render tests' camera: at the origin looking along x, 90 degrees wide
// over a 4:3 picture, near 1 and far 101.
inline CCameraView MakeTestCamera()
{
    // Half of 90 degrees has a tangent of 1, and the depth range is exactly 100 long, so expected
    // values are easy to work out: a point at x = 51 lies halfway between near and far.
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(4.0f / 3.0f);
    camera.m_Near = 1.0f;
    camera.m_Far = 101.0f;
    return camera;
}

// A texture record that writes down the sizes asked of it.
class CRecordingTexture : public CDDTexture
{
public:
    // The base class is not called, so a request has no effect beyond the list. Repeated sizes are
    // kept, in call order.
    void RequestSize(float texels) override { m_Requests.push_back(texels); }
    std::vector<float> m_Requests;
};

// A rasterizer that draws nothing and writes down every call the render
// context and the fog make of it, one line each, in order.
class CRecordingRasterizer : public CRasterizerInterface
{
public:
    // The default size is 4:3, the same shape as the picture of MakeTestCamera.
    CRecordingRasterizer(uint32_t width = 800, uint32_t height = 600)
    {
        m_Info.m_Width = width;
        m_Info.m_Height = height;
    }

    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return &m_Info; }
    bool GetCullMode() override { return m_bCullMode; }
    // There are no pixels behind the surface record, so both locks report failure.
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t triangleCount, CMaterial*, CMaterial*, uint32_t) override
    {
        // Copied, so the caller may reuse its buffers at once. Each call replaces the last, and
        // three indices go with each triangle: 2 triangles store 6.
        m_Vertices.assign(vertices, vertices + vertexCount);
        m_Indices.assign(indices, indices + 3 * triangleCount);
        Log("DrawTriangles " + std::to_string(triangleCount));
    }
    // Written down as DrawTriangles is, with its fade kept apart.
    void DrawFadedTriangles(const CScreenVertex* vertices, int32_t vertexCount,
                            const uint16_t* indices, int32_t triangleCount, CMaterial* material,
                            CMaterial* secondMaterial, uint32_t word, float fade) override
    {
        m_Fades.push_back(fade);
        // Forwarding leaves an ordinary DrawTriangles line in the log, so only the length of
        // m_Fades tells how many of those draws were faded.
        DrawTriangles(vertices, vertexCount, indices, triangleCount, material, secondMaterial,
                      word);
    }
    void DrawLines(const CScreenVertex* vertices, int32_t vertexCount, const uint16_t*,
                   uint32_t) override
    {
        // Shares m_Vertices with DrawTriangles: a test sees the vertices of whichever came last.
        m_Vertices.assign(vertices, vertices + vertexCount);
        Log("DrawLines");
    }
    void DrawQuad(const CQuadVertex* fourVertices, CMaterial*, CMaterial*) override
    {
        // Reads exactly four vertices, so the pointer must reach that many.
        m_QuadVertices.assign(fourVertices, fourVertices + 4);
        Log("DrawQuad");
    }
    void DrawQuadEx(const CVector3*, const CColor*, CMaterial*, CMaterial*, const CVector2*,
                    const CVector2*) override
    {
        // The arguments are dropped; m_QuadVertices still holds the last DrawQuad.
        Log("DrawQuadEx");
    }
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override
    {
        // Two entries per line, so line n, counted from 0, has its ends at 2n and 2n + 1.
        m_LineEnds.push_back(from);
        m_LineEnds.push_back(to);
        m_LineColors[0] = fromColor;
        m_LineColors[1] = toColor;
        Log("DrawLine");
    }
    bool HasHardwareTransform() override { return m_bHardwareTransform; }
    // Nothing is queued here. The line only marks where the caller flushed among its draws.
    void FlushQuads() override { Log("FlushQuads"); }
    void FlushLines() override { Log("FlushLines"); }
    void DrawInstanceSection(CRenderableInstance* instance, int32_t section,
                             CMaterial* material) override
    {
        // DrawSortedAlphaFaces adds to this list too but not to m_SectionMaterials, so the two
        // lists stop matching by index once both kinds of draw are mixed.
        m_DrawnInstances.push_back(instance);
        m_SectionMaterials.push_back(material);
        Log("DrawInstanceSection " + std::to_string(section));
    }
    void DrawSortedAlphaFaces(CRenderableInstance* instance,
                              const std::vector<CSortedAlphaFace>& faces) override
    {
        m_DrawnInstances.push_back(instance);
        m_AlphaFaces.push_back(faces);
        Log("DrawSortedAlphaFaces " + std::to_string(faces.size()));
    }
    bool GetCapability(int32_t index) override
    {
        // The range is tested first because shifting a 32-bit value by a negative count or by 32
        // and more is undefined. A mask of 5 answers yes for 0 and 2 only.
        return index >= 0 && index < 32 && (m_Capabilities >> index & 1u) != 0;
    }
    // Links the bitmap to the recording texture, as the texture cache would.
    bool MakeMaterialResident(CMaterial* material) override
    {
        // Logged before the check, so an attempt with no material or no bitmap leaves its line as
        // well, but links nothing.
        Log("MakeMaterialResident");
        if (!material || !material->GetTextureBitmap())
            return false;
        material->GetTextureBitmap()->SetTextureLink(&m_Record);
        return true;
    }
    bool BeginFrame() override
    {
        Log("BeginFrame");
        // A refused frame does not count as open.
        m_bInFrame = m_bBeginFrameResult;
        return m_bBeginFrameResult;
    }
    void EndFrame() override
    {
        Log("EndFrame");
        m_bInFrame = false;
        // Counted without looking at m_bInFrame, so an EndFrame with no matching BeginFrame shows
        // up as one too many.
        ++m_FramesEnded;
    }
    void SetCamera(const CCameraView* camera, const CBox* viewport) override
    {
        // Only the pointer is kept: read through it only while the caller's camera still exists.
        // The box is not stored, just whether there was one.
        m_LastCamera = camera;
        Log(viewport ? "SetCamera box" : "SetCamera null");
    }
    void SetViewport(const CBox* viewport) override
    {
        // A null viewport keeps the earlier box and logs the same line, so neither shows that null
        // was passed.
        if (viewport)
            m_LastViewport = *viewport;
        Log("SetViewport");
    }
    void SetWorldMatrix(const CXForm* transform) override
    {
        Log(transform ? "SetWorldMatrix xform" : "SetWorldMatrix null");
    }
    void SetClipPlane(int32_t index, const CVector3&, const CVector3&) override
    {
        Log("SetClipPlane " + std::to_string(index));
    }
    void SetClipPlaneMask(uint32_t mask) override
    {
        Log("SetClipPlaneMask " + std::to_string(mask));
    }
    void SetEnvironmentContext(CEnvironmentContext* context) override
    {
        m_Environment = context;
        Log("SetEnvironmentContext");
    }
    void SetFogColor(uint32_t color) override
    {
        m_FogColor = color;
        Log("SetFogColor");
    }
    void Clear(bool depth, bool target, uint32_t color) override
    {
        // Depth flag, target flag, then the colour in decimal: depth only with 0xFF000000 gives
        // "Clear 10 4278190080".
        Log(std::string("Clear ") + (depth ? "1" : "0") + (target ? "1" : "0") + " " +
            std::to_string(color));
    }
    // Links the bitmap to a record of its own, as a texture cache would.
    int32_t CreateCustomTextureWithFormats(CTextureBitmap* bitmap, std::vector<uint32_t> formats,
                                           uint32_t width, uint32_t height, uint32_t, bool, bool,
                                           bool, bool, bool) override
    {
        // The formats and the log line are recorded before the failure answer, so a refused
        // request can be checked too; its bitmap stays unlinked. Success is always index 0,
        // however many textures are made.
        m_Formats = formats;
        Log("CreateCustomTexture " + std::to_string(width) + "x" + std::to_string(height));
        if (m_bFailTextures)
            return -1;
        if (bitmap)
            bitmap->SetTextureLink(&m_Record);
        return 0;
    }

    bool m_bCullMode = true;
    std::vector<std::string> TakeLog()
    {
        // Swapping with an empty list hands over the lines and leaves m_Log empty, so each call
        // returns only what was logged since the one before.
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }

    CLockedSurfaceInfo m_Info;
    // Behind both statistics getters, so the two cannot differ.
    uint32_t m_Stats[10] = {};
    std::vector<std::string> m_Log;
    std::vector<CScreenVertex> m_Vertices;
    std::vector<uint16_t> m_Indices; // of the last DrawTriangles
    std::vector<CQuadVertex> m_QuadVertices;
    std::vector<float> m_Fades;       // of every DrawFadedTriangles, in order
    CColor m_LineColors[2] = {};      // of the last DrawLine
    std::vector<CVector3> m_LineEnds; // of every DrawLine: from, to
    bool m_bHardwareTransform = false;
    std::vector<CRenderableInstance*> m_DrawnInstances;
    std::vector<std::vector<CSortedAlphaFace>> m_AlphaFaces;
    std::vector<CMaterial*> m_SectionMaterials; // of each DrawInstanceSection
    uint32_t m_Capabilities = 0;                // bit n: GetCapability(n)
    std::vector<uint32_t> m_Formats;
    const CCameraView* m_LastCamera = nullptr;
    CBox m_LastViewport = {};
    CEnvironmentContext* m_Environment = nullptr;
    uint32_t m_FogColor = 0;
    bool m_bBeginFrameResult = true;
    bool m_bInFrame = false;
    int m_FramesEnded = 0;
    bool m_bFailTextures = false;
    // Every bitmap linked by this rasterizer is given the address of this one record, which goes
    // away with the rasterizer.
    CRecordingTexture m_Record;

private:
    void Log(std::string line) { m_Log.push_back(std::move(line)); }
};
} // namespace testing_support
