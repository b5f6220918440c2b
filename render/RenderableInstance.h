#pragma once

#include "core/math/Matrix4.h"
#include "core/math/SeededRandom.h"
#include "core/math/Vector3.h"
#include "mesh/XFormControlOp.h"
#include "mesh/XFormNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMaterial;
class CMatrix4;
class CObjectLighting;
class CRenderableSource;
class CSkeletonNodeInstance;
class CXForm;

// The placed side of a drawable thing: a transform node bound to a source,
// with opacity, visibility, the level of detail chosen for the draw and the
// operations through which the render context asks about its batches. The
// rasterizer also reads the node flags (kFlagMirrored: the world transform
// is mirrored) and the change counter, which moves whenever what the
// rasterizer bound for the instance may have become stale.
class CRenderableInstance : public CXFormNode
{
public:
    static constexpr uint16_t kFlagMirrored = kLocalMirrored;

    CRenderableInstance();
    ~CRenderableInstance() override;
    CRenderableInstance(const CRenderableInstance&) = delete;
    CRenderableInstance& operator=(const CRenderableInstance&) = delete;

    const char* GetName() const override { return nullptr; }
    bool AnimatesTransformOnly() const override { return false; }
    // Called when the effective opacity changed.
    virtual void OnOpacityChanged() {}
    // The source geometry's sections.
    virtual int32_t GetBatchCount();
    virtual int32_t GetBatch(int32_t index) { return index; }
    virtual bool IsBatchVisible(int32_t /*batch*/, int32_t /*frame*/) { return true; }
    // -1 keeps the context's clip mask.
    virtual int32_t GetBatchClipMask(int32_t /*batch*/) { return -1; }
    virtual CMaterial* GetBatchMaterial(int32_t /*batch*/) { return nullptr; }
    virtual CMaterial* GetBatchLightmapMaterial(int32_t /*batch*/) { return nullptr; }
    virtual const CXForm* GetBatchTransform(int32_t /*batch*/) { return nullptr; }
    virtual bool ReservedQuery12() { return false; }
    // Kind 0: the batch material; 2: the lightmap material; else null.
    virtual CMaterial* GetPassMaterial(int32_t batch, int32_t kind);
    // Kind 0 with a batch transform writes it and answers true.
    virtual bool GetPassMatrix(int32_t batch, int32_t kind, CMatrix4& out);
    virtual bool ReservedQuery15() { return false; }
    virtual bool ReservedQuery16() { return false; }
    // The material the instance draws a section with: its source's.
    virtual CMaterial* GetSectionMaterial(int32_t section);

    // The current level becomes the source's first level (null without).
    void SetSource(CRenderableSource* source);
    // Brings the animated opacity up to date first when the node's track has
    // opacity keys and its stack has not been evaluated. Asked of every
    // instance drawn, mostly one without a track: that answer stays inline.
    float GetOpacity()
    {
        // The node's own flag first: it shares a cache line with the node's
        // other flags, which a draw reads anyway, and the track (on a line
        // of its own) is read only when the flag leaves the answer open.
        if (!(m_LocalFlags & kLocalOpsEvaluated) && m_AnimTrack) [[unlikely]]
            UpdateOpacityFromKeys();
        return m_Colour[3];
    }
    void UpdateOpacity();
    // Effective opacity = value x animated factor, clamped to 0..1.
    void SetOpacity(float value);
    void SetVisible(bool visible);
    bool IsVisible() const { return !m_bHidden; }
    // seed = seed x 1664525 + 1013904223.
    uint32_t NextRandom() { return SeededRandStep(m_RandomSeed); }
    // The source centre carried into world space.
    void GetWorldCentre(CVector3& out);
    // A key that groups instances sharing level, geometry and source.
    uint32_t GetSortKey() const;

    CSkeletonNodeInstance** m_ppBones = nullptr;
    // The vertex frames a morphed instance shows: up to four, blended by
    // weight. The interval is kept by the weight evaluation between frames.
    struct CMorphRecord
    {
        float m_IntervalStart = -3.4028235e38f;
        float m_IntervalEnd = 3.4028235e38f;
        float m_Weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        uint8_t m_Frames[4] = {0, 0, 0, 0};
    };
    // Null unless the source geometry holds more than one vertex frame.
    std::unique_ptr<CMorphRecord> m_pMorph;
    int32_t m_ImposterIndex = -1;
    int32_t m_ReflectorIndex = -1;
    int32_t m_RefractorIndex = -1;
    float m_Reserved1 = 1.0f;
    CVector3 m_RenderVector = {0.0f, 0.0f, 1.0f};
    float m_Reserved2 = 0.0f;
    CXFormScalarParam m_OpacityChannel;
    float m_AnimatedOpacity = 1.0f;
    float m_BaseOpacity = 1.0f;
    // Read only by the shaders that use them, away from what every draw
    // reads.
    float m_Scale = 1.0f; // the instance's size factor
    float m_NormalOffset = 0.0f;
    // The disc texture (a CMaterial) projected instead of a silhouette.
    void* m_pShadowTexture = nullptr;
    // How deep a shadow's projection reaches, in caster diameters.
    float m_ShadowDepthFactor = 3.0f;
    // Casts a dynamic shadow.
    bool m_bShadowOn = false;
    // The shadow code wants the silhouette rendered after the instance is
    // drawn; the silhouette has been rendered since the shadow was bound.
    bool m_bShadowTexturePending = false;
    bool m_bShadowTextureRendered = false;
    // Casts no shadow for now, whatever m_bShadowOn says.
    bool m_bShadowDisabled = false;
    bool m_bReservedFlag = false;
    bool m_bReservedFlag2 = false;
    int32_t m_PhysicsHandle = -1;

    // What every draw of the instance reads stands from here to the end,
    // with the world matrix and projected rows below, and the mesh
    // instance's own such members come right after: starting a cache line
    // of its own (which aligns the whole instance to lines), it fills six
    // lines, and a frame of many instances brings in those and the node's
    // first line of each.
    // The lights that reach the instance; null when it is not lit by them.
    alignas(64) CObjectLighting* m_pLighting = nullptr; // not owned
    void* m_pCurrentLOD = nullptr;
    CRenderableSource* m_pSource = nullptr;       // not owned
    float m_Colour[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // the fourth is the effective opacity
    uint32_t m_RandomSeed = 0;
    uint32_t m_ChangeCounter = 0;

    // --- What the shaders read per draw -------------------------------------------
    // The bones one skinned section is drawn with: an index that tells
    // palettes apart, and the bone node of each palette entry (-1: none).
    struct CBonePalette
    {
        int32_t m_Index = -1;
        std::vector<int32_t> m_Bones;
    };

    // The alpha of the instance's colour (fades may change it first).
    virtual float GetAlpha() { return m_Colour[3]; }
    // The distances over which the instance fades out; false for none.
    virtual bool GetAlphaFadeRange(float& /*nearDistance*/, float& /*farDistance*/)
    {
        return false;
    }
    // The texture-coordinate transform of a section (its texture matrix of
    // set 0); false for none.
    virtual bool GetUVTransform(int32_t section, CMatrix4& out)
    {
        return GetPassMatrix(section, 0, out);
    }
    // The texture-generation matrix of a texture set; false for none.
    virtual bool GetTextureGenMatrix(int32_t /*textureSet*/, CMatrix4& /*out*/) { return false; }
    // The palette of a skinned section, or null for a section without a skin.
    virtual const CBonePalette* GetSectionBonePalette(int32_t /*section*/) { return nullptr; }
    // The world matrix of a bone node, brought up to date; false for none.
    virtual bool GetBoneWorldMatrix(int32_t /*bone*/, CMatrix4& /*out*/) { return false; }
    // The four scales that unpack the instance's packed positions and
    // texture coordinates, or null for those of its source's ranges.
    virtual const float* GetDecompressScale() { return nullptr; }
    // Drawn without textures (the shader leaves the stages alone).
    virtual bool IsUntextured() { return false; }
    // The pass kind of the source's shader-list entry the instance is drawn
    // with: 0 the source's own shader; 1 the projected variant, which draws
    // the source's geometry with the texture of set 101 at the coordinates
    // of the texture-generation matrix and the depth ramp of set 102.
    virtual int32_t GetShaderPassKind() const { return 0; }

    // The node's world transform as a matrix, as the shaders read it.
    CMatrix4 m_WorldMatrix;
    // The world-view-projection rows the generated shaders last loaded for
    // the instance, with what they were made of: the world matrix and the
    // rasterizer's camera stamp (0: none yet). Equal inputs give the same
    // rows, so they are worked out again only when one of them changed.
    struct CProjectedRows
    {
        CMatrix4 m_World = {};
        uint64_t m_CameraStamp = 0;
        float m_Rows[16] = {};
    };
    CProjectedRows m_ProjectedRows;
    bool m_bHideAttached = false;
    bool m_bHidden = false;
    // Drawn in the solid pass: alpha-tested with depth writes.
    uint8_t m_bSolidPass = 0;
    // The world matrix was built by the render context from the node's
    // world transform as its computation number m_WorldMatrixChanges
    // (GetWorldChangeCount) left it: while the count stays, so does the
    // matrix.
    bool m_bWorldMatrixBuilt = false;
    uint32_t m_WorldMatrixChanges = 0;

private:
    // UpdateOpacity when the track has opacity keys.
    void UpdateOpacityFromKeys();
};
