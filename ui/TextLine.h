#pragma once

#include "core/math/Vector2.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <string>
#include <vector>

class CAnimationInfo;
class CRenderContext;
class CShadedMesh;
class CTextureFont;
class CTextXFormNode;
class CXFormNode;
struct CAnimationSequence;
struct CQuadVertex;

// One line of texture-font text placed in the 3D scene: the glyph quads of
// its text, drawn as a drop shadow then the text, clipped to a rectangle,
// each glyph optionally animated by its own node with a per-glyph delay.
// Quads are in line units: y along the text, z up (the top at 0, the bottom
// at -1); the line transform maps them into the parent's space.
class CTextLine
{
public:
    explicit CTextLine(CTextureFont* font);
    ~CTextLine();
    CTextLine(const CTextLine&) = delete;
    CTextLine& operator=(const CTextLine&) = delete;

    // A copy of the other line's settings and text; no glyphs are shared.
    void CopyFrom(const CTextLine& other);
    void SetText(const char* text);
    const char* GetText() const { return m_Text.empty() && !m_bHasText ? nullptr : m_Text.c_str(); }
    void SetParent(CXFormNode* parent, const CXForm* local);
    void SetLineTransform(const CXForm& transform) { m_LineXForm = transform; }
    const CXForm& GetLineTransform() const { return m_LineXForm; }
    void SetPosition(const CVector3& position) { m_LineXForm.position = position; }
    void SetLineHeight(float height);
    void SetWidthScale(float scale);
    float GetLineHeight() const;
    float GetWidth(const char* text, int n, bool trailingBlanks, bool lastBearing) const;
    float GetUnscaledWidth(const char* text, int n, bool trailingBlanks, bool lastBearing) const;
    int GetIndexAtX(const char* text, float x, bool stopAtFirst, bool blanksCount, bool wordMode,
                    bool addBearing, bool newlineStops) const;

    void SetColor(const CVector3& color) { m_Color = color; }
    const CVector3& GetColor() const { return m_Color; }
    void SetAlpha(float alpha) { m_Alpha = alpha; }
    float GetAlpha() const { return m_Alpha; }
    void SetShadow(bool on) { m_bShadow = on ? 1 : 0; }
    void SetShadowColor(const CVector3& color) { m_ShadowColor = color; }
    void SetShadowAlpha(float alpha) { m_ShadowAlpha = alpha; }
    void SetShadowOffset(const CVector3& offset) { m_ShadowOffset = offset; }
    void SetMaterialSelector(uint32_t selector) { m_MaterialSelector = selector; }
    void SetClipEnabled(bool on);
    void SetClipRect(const CVector2& corner1, const CVector2& corner2);
    void SetClipOrigin(const CVector2& origin, bool rebuildWhenChanged);

    void SetAnimationMesh(const char* meshName, const char* jointName);
    void PlayAnimation(const CAnimationSequence* sequence, float startTime, float blendTime,
                       float speed);
    void PlayAnimationByName(const char* name, float startTime, float blendTime, float speed);
    // Uses a sequence table directly (the one a mesh's joint would give).
    void SetAnimationTable(const CAnimationInfo* table) { m_pAnimTable = table; }
    void Tick(float dt);
    void Render(CRenderContext& context, bool sorted);

    uint32_t GetQuadCount() const { return m_QuadCount; }
    const CQuadVertex* GetQuads() const { return m_pQuads; }
    CTextXFormNode* GetGlyphNodes() const { return m_pGlyphNodes; }
    float GetBuiltWidth() const { return m_Width; }
    float GetStartTime() const { return m_StartTime; }
    // How often the glyphs were built (tests watch that moves do not rebuild).
    uint32_t GetRebuildCount() const { return m_RebuildCount; }

private:
    void ReleaseGlyphs();
    void Rebuild();
    bool GetLocalClipRect(float out[4]) const;
    void ApplyAnimation(const CAnimationSequence* sequence, float t, float blend, float speed);
    // The glyph quads moved by their nodes (the built quads when the line has
    // none), with m_GlyphOpacity their opacities.
    const CQuadVertex* UpdateGlyphs();

    CTextureFont* m_pFont = nullptr;
    CXFormNode* m_pParent = nullptr;
    CQuadVertex* m_pQuads = nullptr;
    uint32_t m_QuadCount = 0;
    CXForm m_LocalXForm;
    std::string m_AnimMeshName;
    std::string m_AnimJointName;
    CTextXFormNode* m_pGlyphNodes = nullptr;
    const CAnimationInfo* m_pAnimTable = nullptr;
    const CAnimationSequence* m_pSequence = nullptr;
    CShadedMesh* m_pAnimJoint = nullptr;
    float m_StartTime = 0.0f;
    uint32_t m_MaterialSelector = 0;
    float m_Width = 0.0f;
    std::string m_Text;
    bool m_bHasText = false;
    CXForm m_LineXForm;
    float m_Alpha = 1.0f;
    CVector3 m_Color = {1.0f, 1.0f, 1.0f};
    float m_ShadowAlpha = 1.0f;
    CVector3 m_ShadowColor = {0.0f, 0.0f, 0.0f};
    CVector3 m_ShadowOffset = {-0.0001f, 0.08f, -0.04f};
    uint8_t m_bShadow = 0;
    uint8_t m_bClip = 0;
    CVector2 m_ClipCorner1 = {-1.0f, -1.0f};
    CVector2 m_ClipCorner2 = {-1.0f, -1.0f};
    CVector2 m_ClipOrigin = {0.0f, 0.0f};
    uint32_t m_RebuildCount = 0;

    // What Render made, kept between frames: a line is drawn every frame and
    // mostly stands still. Each piece keeps what it was made from, and is
    // made again when any of that differs.
    // The glyphs moved by their nodes' world transforms (from the build
    // numbered m_GlyphsBuild) and their opacities; m_GlyphsStamp moves on
    // whenever either changes. m_MovedAt holds each node's world change
    // count when its transform was last found equal to m_MovedBy: a node
    // whose count stays is not compared again.
    std::vector<CQuadVertex> m_MovedQuads;
    std::vector<CXForm> m_MovedBy;
    std::vector<uint32_t> m_MovedAt;
    std::vector<float> m_GlyphOpacity;
    uint32_t m_GlyphsBuild = 0;
    uint32_t m_GlyphsStamp = 0;
    uint8_t m_bGlyphsKept = 0;
    uint8_t m_bGlyphsMoved = 0;
    // A pass's quads coloured and carried into the world, as the render
    // context hands them to the rasterizer, with the glyphs' stamp and the
    // pass's world transform, colour and alpha they were made from.
    struct CKeptPass
    {
        std::vector<CQuadVertex> m_World;
        CXForm m_Line;
        CVector3 m_Color;
        float m_Alpha;
        uint32_t m_GlyphsStamp;
        uint8_t m_bValid = 0;
    };
    CKeptPass m_KeptPasses[2];            // the shadow, the text
    std::vector<CQuadVertex> m_PassQuads; // a pass's quads coloured, not yet carried
};
