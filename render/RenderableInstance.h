#pragma once

#include "core/math/Matrix4.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <vector>

class CMaterial;
class CObjectLighting;
class CRenderableSource;

// The placed side of a drawable thing: it points at its source. What the
// rasterizer reads of it so far: the source, the node flags (0x0010: the
// world transform is mirrored) and the change counter, which moves whenever
// what the rasterizer bound for the instance may have become stale.
class CRenderableInstance
{
public:
    static constexpr uint16_t kFlagMirrored = 0x0010;

    CRenderableInstance()
    {
        m_WorldXForm.SetIdentity();
        m_WorldMatrix.SetIdentity();
    }
    virtual ~CRenderableInstance() = default;
    CRenderableInstance(const CRenderableInstance&) = delete;
    CRenderableInstance& operator=(const CRenderableInstance&) = delete;

    CRenderableSource* m_pSource = nullptr; // not owned
    uint16_t m_Flags = 0;
    uint32_t m_ChangeCounter = 0;
    // Drawn in the solid pass: alpha-tested with depth writes.
    uint8_t m_bSolidPass = 0;
    // The lights that reach the instance; null when it is not lit by them.
    CObjectLighting* m_pLighting = nullptr; // not owned

    // The material the instance draws a section with: its source's.
    virtual CMaterial* GetSectionMaterial(int32_t section);

    // --- What the shaders read per draw -------------------------------------------
    // The bones one skinned section is drawn with: an index that tells
    // palettes apart, and the bone node of each palette entry (-1: none).
    struct CBonePalette
    {
        int32_t m_Index = -1;
        std::vector<int32_t> m_Bones;
    };

    // The alpha of the instance's colour (fades may change it first).
    virtual float GetAlpha() { return m_Color[3]; }
    // The distances over which the instance fades out; false for none.
    virtual bool GetAlphaFadeRange(float& /*nearDistance*/, float& /*farDistance*/)
    {
        return false;
    }
    // The texture-coordinate transform of a section; false for none.
    virtual bool GetUVTransform(int32_t /*section*/, CMatrix4& /*out*/) { return false; }
    // The texture-generation matrix of a texture set; false for none.
    virtual bool GetTextureGenMatrix(int32_t /*textureSet*/, CMatrix4& /*out*/) { return false; }
    // The palette of a skinned section, or null for a section without a skin.
    virtual const CBonePalette* GetSectionBonePalette(int32_t /*section*/) { return nullptr; }
    // The world matrix of a bone node, brought up to date; false for none.
    virtual bool GetBoneWorldMatrix(int32_t /*bone*/, CMatrix4& /*out*/) { return false; }
    // The four scales that unpack the instance's packed positions, or null.
    virtual const float* GetDecompressScale() { return nullptr; }
    // Drawn without textures (the shader leaves the stages alone).
    virtual bool IsUntextured() { return false; }
    // The second texture of a section (its light map), or null for none.
    virtual CMaterial* GetSectionLightMapMaterial(int32_t /*section*/) { return nullptr; }

    CXForm m_WorldXForm;
    CMatrix4 m_WorldMatrix;
    float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // red, green, blue, alpha
    float m_Scale = 1.0f;                        // the instance's size factor
    float m_NormalOffset = 0.0f;
};
