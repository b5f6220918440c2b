/*
 * Draws one line of text as textured quads from a font, with optional clipping, shadow and
 * per-glyph animation. Changes of text, clipping or animation mesh lead to Rebuild, which gets new
 * quads from the font and, while a sequence is set, a node for each glyph. Tick advances the
 * nodes; Render has UpdateGlyphs apply their transforms and opacities, then draws the shadow and
 * the text. Build counts and stamps tell Render when transformed vertices can be used again. The
 * line transform also holds the size: the length of row 1 scales the width, that of row 2 the
 * height.
 */
#include "ui/TextLine.h"
#include "assets/SourceDataSet.h"
#include "core/math/Color.h"
#include "mesh/AnimationInfo.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/Material.h"
#include "mesh/ShadedMesh.h"
#include "mesh/XFormNode.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/TextXFormNode.h"
#include "ui/TextureFont.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float kNearly = 0.00001f;

// The tolerance keeps rounding noise in a clip corner or origin from causing a rebuild.
bool NearlyEqualPoint2D(const CVector2& a, const CVector2& b)
{
    return std::fabs(a.x - b.x) <= kNearly && std::fabs(a.y - b.y) <= kNearly;
}

uint32_t PackedColor(const CVector3& color, float alpha)
{
    return PackColor4f(color.x, color.y, color.z, alpha).GetWord();
}
} // namespace

CTextLine::CTextLine(CTextureFont* font) : m_pFont(font)
{
    if (m_pFont)
        m_pFont->AddHolder();
    m_LocalXForm.SetIdentity();
    m_LineXForm.SetIdentity();
}

CTextLine::~CTextLine()
{
    ReleaseGlyphs();
    if (m_pFont)
        m_pFont->ReleaseHolder();
}

void CTextLine::CopyFrom(const CTextLine& other)
{
    // The new font is held before the old one is released, so a font shared by both lines does not
    // lose its last holder in between.
    if (other.m_pFont)
        other.m_pFont->AddHolder();
    if (m_pFont)
        m_pFont->ReleaseHolder();
    m_pFont = other.m_pFont;
    m_pParent = other.m_pParent;
    m_LocalXForm = other.m_LocalXForm;
    m_AnimMeshName = other.m_AnimMeshName;
    m_AnimJointName = other.m_AnimJointName;
    m_pAnimTable = other.m_pAnimTable;
    m_pSequence = other.m_pSequence;
    m_pAnimJoint = other.m_pAnimJoint;
    m_StartTime = other.m_StartTime;
    m_MaterialSelector = other.m_MaterialSelector;
    m_LineXForm = other.m_LineXForm;
    m_Color = other.m_Color;
    m_Alpha = other.m_Alpha;
    m_ShadowColor = other.m_ShadowColor;
    m_ShadowAlpha = other.m_ShadowAlpha;
    m_ShadowOffset = other.m_ShadowOffset;
    m_bShadow = other.m_bShadow;
    m_bClip = other.m_bClip;
    m_ClipCorner1 = other.m_ClipCorner1;
    m_ClipCorner2 = other.m_ClipCorner2;
    m_ClipOrigin = other.m_ClipOrigin;
    // The glyphs are built for this line alone.
    ReleaseGlyphs();
    m_Text.clear();
    // With this cleared, SetText cannot take its same-text shortcut and builds the quads with the
    // copied font and clipping.
    m_bHasText = false;
    SetText(other.GetText());
}

void CTextLine::SetText(const char* text)
{
    // The same text keeps its quads and its running animation. An empty text still counts as text
    // and is built; a null one leaves the line without quads.
    if (text && m_bHasText && m_Text == text)
        return;
    ReleaseGlyphs();
    m_Text.clear();
    m_bHasText = text != nullptr;
    if (text)
    {
        m_Text = text;
        Rebuild();
    }
}

// The line transform is reset too, so line height and width scale have to be set after this call.
void CTextLine::SetParent(CXFormNode* parent, const CXForm* local)
{
    m_pParent = parent;
    m_LineXForm.SetIdentity();
    if (local)
        m_LocalXForm = *local;
    else
        m_LocalXForm.SetIdentity();
}

void CTextLine::SetLineHeight(float height)
{
    // Row 2's length is the present height. Multiplying all rows by the ratio keeps the width in
    // proportion: going from height 2 to 3 multiplies by 1.5. A collapsed line has no ratio to
    // keep, so it restarts from identity with the height as factor, and an earlier width scale is
    // lost.
    const float z = m_LineXForm.orientation.row[2].Length();
    float factor = height;
    if (z < kNearly)
        m_LineXForm.SetIdentity();
    else
        factor = height / z;
    for (CVector3& row : m_LineXForm.orientation.row)
        row *= factor;
}

// The scale is relative to the current line height: height 2 with scale 0.5 gives row 1 a length
// of 1. Row 1 keeps its direction, or takes the y axis when it has no length. A later
// SetLineHeight keeps the proportion unless the line has collapsed.
void CTextLine::SetWidthScale(float scale)
{
    CVector3 y = m_LineXForm.orientation.row[1];
    if (y.Length() <= 0.0f)
        y = {0.0f, 1.0f, 0.0f};
    else
        y *= 1.0f / y.Length();
    m_LineXForm.orientation.row[1] = y * (m_LineXForm.orientation.row[2].Length() * scale);
}

float CTextLine::GetLineHeight() const
{
    return m_LineXForm.orientation.row[2].Length();
}

float CTextLine::GetWidth(const char* text, int n, bool trailingBlanks, bool lastBearing) const
{
    if (!m_pFont)
        return 0.0f;
    return m_pFont->GetWidth(text, n, trailingBlanks, lastBearing) *
           m_LineXForm.orientation.row[1].Length();
}

float CTextLine::GetUnscaledWidth(const char* text, int n, bool trailingBlanks,
                                  bool lastBearing) const
{
    return m_pFont ? m_pFont->GetWidth(text, n, trailingBlanks, lastBearing) : 0.0f;
}

int CTextLine::GetIndexAtX(const char* text, float x, bool stopAtFirst, bool blanksCount,
                           bool wordMode, bool addBearing, bool newlineStops) const
{
    // The font measures unscaled text, so x is divided by the width scale: x 30 at width 1.5 asks
    // the font for 20. Without a font or a width nothing can be measured, and the end of the text
    // is returned.
    const float w = m_LineXForm.orientation.row[1].Length();
    if (!m_pFont || w == 0.0f)
        return text ? int(std::strlen(text)) : 0;
    return m_pFont->GetIndexAtX(text, x / w, stopAtFirst, blanksCount, wordMode, addBearing,
                                newlineStops);
}

void CTextLine::SetClipEnabled(bool on)
{
    if (uint8_t(on) == m_bClip)
        return;
    // Clipping is built into the quads, so switching it takes a rebuild.
    m_bClip = on ? 1 : 0;
    Rebuild();
}

void CTextLine::SetClipRect(const CVector2& corner1, const CVector2& corner2)
{
    if (NearlyEqualPoint2D(corner1, m_ClipCorner1) && NearlyEqualPoint2D(corner2, m_ClipCorner2))
        return;
    m_ClipCorner1 = corner1;
    m_ClipCorner2 = corner2;
    // While clipping is off the corners are only stored; SetClipEnabled builds with them later.
    if (m_bClip)
        Rebuild();
}

// Brings the clip corners into the font's unscaled space, where the quads are built. Corner x 30
// with origin x 10 and width 2 becomes 10. It returns false for a line without width or height,
// and Rebuild then builds unclipped.
bool CTextLine::GetLocalClipRect(float out[4]) const
{
    const float w = m_LineXForm.orientation.row[1].Length();
    const float h = m_LineXForm.orientation.row[2].Length();
    if (w <= 0.0f || h <= 0.0f)
        return false;
    out[0] = (m_ClipCorner1.x - m_ClipOrigin.x) / w;
    out[1] = (m_ClipCorner1.y - m_ClipOrigin.y) / h;
    out[2] = (m_ClipCorner2.x - m_ClipOrigin.x) / w;
    out[3] = (m_ClipCorner2.y - m_ClipOrigin.y) / h;
    return true;
}

void CTextLine::SetClipOrigin(const CVector2& origin, bool rebuildWhenChanged)
{
    if (NearlyEqualPoint2D(origin, m_ClipOrigin))
        return;
    // A sideways move counts as needing a rebuild. Without rebuildWhenChanged the origin is only
    // stored, and the quads keep their old cut until something else rebuilds them.
    bool needed = true;
    if (rebuildWhenChanged && std::fabs(origin.x - m_ClipOrigin.x) <= kNearly)
    {
        // A vertical move matters only while the rectangle cuts the line.
        auto cuts = [](const float rect[4]) { return rect[1] < 0.0f || rect[3] > -1.0f; };
        float before[4], after[4];
        // In local units the line lies between -1 and 0. With height 2 and corner heights 5 and
        // -5, origin 0 gives 2.5 and -2.5, which cuts nothing; origin 6 gives -0.5 for the first,
        // which cuts. The old place is tested as well, since glyphs cut there must be made whole
        // again.
        const bool hadBefore = GetLocalClipRect(before);
        const CVector2 old = m_ClipOrigin;
        // GetLocalClipRect reads the member, so the new origin is put in for the test and taken
        // out again.
        m_ClipOrigin = origin;
        const bool hasAfter = GetLocalClipRect(after);
        m_ClipOrigin = old;
        needed = (hadBefore && cuts(before)) || (hasAfter && cuts(after));
    }
    m_ClipOrigin = origin;
    if (m_bClip && rebuildWhenChanged && needed)
        Rebuild();
}

void CTextLine::ReleaseGlyphs()
{
    delete[] m_pQuads;
    m_pQuads = nullptr;
    if (m_pGlyphNodes)
    {
        // The next build carries on from where the glyphs had got to.
        m_StartTime = m_pGlyphNodes[0].GetCurrentAnimTime();
        delete[] m_pGlyphNodes;
        m_pGlyphNodes = nullptr;
    }
    m_QuadCount = 0;
}

void CTextLine::Rebuild()
{
    ReleaseGlyphs();
    if (!m_pFont)
        return;
    // UpdateGlyphs compares this count to notice new quads even when their number is the same.
    ++m_RebuildCount;
    float rect[4];
    const bool clipped = m_bClip && GetLocalClipRect(rect);
    const CTextureFont::ClipRect clip{clipped ? rect[0] : 0.0f, clipped ? rect[1] : 0.0f,
                                      clipped ? rect[2] : 0.0f, clipped ? rect[3] : 0.0f};
    // Nodes are requested only when a sequence is set. m_QuadCount is the length of the node array
    // as well as the number of quads, and later loops rely on that.
    m_pQuads =
        m_pFont->BuildQuadsAlloc(m_bHasText ? m_Text.c_str() : nullptr, &m_Width, &m_QuadCount,
                                 clipped ? &clip : nullptr, m_pSequence ? &m_pGlyphNodes : nullptr);
    if (m_pGlyphNodes && m_pAnimJoint && m_pAnimJoint->m_pTrackSet)
        for (uint32_t i = 0; i < m_QuadCount; ++i)
            m_pGlyphNodes[i].SetAnimTrack(m_pAnimJoint->m_pTrackSet->GetTrack(0));
    // Resumes at the time ReleaseGlyphs took from the old nodes, so a new text does not restart
    // the animation.
    ApplyAnimation(m_pSequence, m_StartTime, 0.0f, 1.0f);
}

void CTextLine::SetAnimationMesh(const char* meshName, const char* jointName)
{
    // Must come before the reset of m_StartTime: releasing nodes writes their time there, and the
    // old animation's time would otherwise carry into the new one.
    ReleaseGlyphs();
    m_StartTime = 0.0f;
    m_pAnimTable = nullptr;
    m_pSequence = nullptr;
    m_pAnimJoint = nullptr;
    m_AnimMeshName = meshName ? meshName : "";
    m_AnimJointName = jointName ? jointName : "";
    CSourceDataSet* dataSet = GetWorldDataSet();
    auto* mesh = dataSet && meshName
                     ? dynamic_cast<CShadedMesh*>(dataSet->GetObjectByName(meshName))
                     : nullptr;
    if (mesh)
    {
        mesh->SetFlags(CSourceAsset::kPersistent);
        // The line keeps bare pointers to this joint and to the table and sequence found through
        // it, so they must outlive their use here.
        m_pAnimJoint = mesh->FindNodeByName(jointName);
        for (int32_t i = 0; m_pAnimJoint && i < m_pAnimJoint->GetAttachPointCount(); ++i)
        {
            CAttachPoint* point = m_pAnimJoint->GetAttachPoint(i);
            // The cast below relies on points of this type being CAnimationInfo; the first one
            // found is used.
            if (point && point->m_AttachType == 63)
            {
                m_pAnimTable = static_cast<const CAnimationInfo*>(point);
                break;
            }
        }
        if (m_pAnimTable)
            m_pSequence = m_pAnimTable->FindSequence("Idle", false);
    }
    Rebuild();
}

void CTextLine::PlayAnimation(const CAnimationSequence* sequence, float startTime, float blendTime,
                              float speed)
{
    // Set before the rebuild, which reads it to decide whether to make nodes.
    m_pSequence = sequence;
    // Nodes should exist just while a sequence plays, so a rebuild happens when they are missing
    // or no longer wanted; otherwise the glyphs are kept and can blend into the new sequence.
    const bool missing = sequence && (!m_pGlyphNodes || !m_pQuads);
    const bool unneeded = !sequence && m_pGlyphNodes;
    if (missing || unneeded)
        Rebuild();
    ApplyAnimation(sequence, startTime, blendTime, speed);
}

void CTextLine::PlayAnimationByName(const char* name, float startTime, float blendTime, float speed)
{
    // Without a table the null sequence ends the animation and drops the nodes.
    PlayAnimation(m_pAnimTable ? m_pAnimTable->FindSequence(name, false) : nullptr, startTime,
                  blendTime, speed);
}

void CTextLine::ApplyAnimation(const CAnimationSequence* sequence, float t, float blend,
                               float speed)
{
    m_pSequence = sequence;
    if (!m_pGlyphNodes)
    {
        // With no nodes to play on, the time is kept for the next build.
        m_StartTime = t;
        return;
    }
    if (!sequence)
        return;
    // Without a stagger subsequence the step stays 0 and the glyphs all start at t.
    float step = 0.0f;
    int32_t mode = 0;
    if (const CAnimationSequence* stagger =
            sequence->FindSubSequence(CAnimationSequence::kKindStagger, 0))
    {
        step = stagger->m_Rate;
        mode = stagger->m_Extra;
    }
    for (uint32_t i = 0; i < m_QuadCount; ++i)
    {
        float start = 0.0f;
        // Mode 0 delays by index: with t 0 and step 0.1, glyph 3 starts at -0.3. Mode 1 delays by
        // the glyph's y position, which runs along the line. Other modes start at 0 whatever t is.
        if (mode == 0)
            start = t - step * float(i);
        else if (mode == 1)
            start = t - step * m_pGlyphNodes[i].GetLocalMatrix().position.y;
        m_pGlyphNodes[i].PlayAnimation(sequence, start, blend, true, speed, 0);
    }
}

void CTextLine::Tick(float dt)
{
    // A glyph's step reaches its own node and operations, never the line:
    // the nodes and their count hold through the loop.
    CTextXFormNode* const nodes = m_pGlyphNodes;
    const uint32_t count = nodes ? m_QuadCount : 0;
    for (uint32_t i = 0; i < count; ++i)
        nodes[i].TickControlOpsInPlace(dt, false);
}

// Returns the font's own quads for a line without nodes, else copies moved by their nodes.
// m_GlyphsStamp goes up when positions or opacities change, and Render's kept passes depend on
// that.
const CQuadVertex* CTextLine::UpdateGlyphs()
{
    // Glyphs of another build, or a line that gained or lost its nodes, start
    // afresh.
    const bool moved = m_pGlyphNodes != nullptr;
    const bool fresh = !m_bGlyphsKept || m_GlyphsBuild != m_RebuildCount ||
                       m_bGlyphsMoved != uint8_t(moved) || m_GlyphOpacity.size() != m_QuadCount;
    if (fresh)
    {
        m_bGlyphsKept = 1;
        m_GlyphsBuild = m_RebuildCount;
        m_bGlyphsMoved = moved ? 1 : 0;
        m_GlyphOpacity.assign(m_QuadCount, 1.0f);
        m_MovedQuads.clear();
        m_MovedBy.clear();
        m_MovedAt.clear();
        ++m_GlyphsStamp;
    }
    if (!moved)
        return m_pQuads;
    if (fresh)
    {
        m_MovedQuads.resize(size_t(m_QuadCount) * 4);
        m_MovedBy.resize(m_QuadCount);
        m_MovedAt.resize(m_QuadCount);
    }
    bool changed = false;
    for (uint32_t i = 0; i < m_QuadCount; ++i)
    {
        CTextXFormNode& node = m_pGlyphNodes[i];
        const CXForm& world = node.GetWorldXForm();
        const uint32_t worldAt = node.GetWorldChangeCount();
        // The change count is the cheap test; comparing the transforms then skips nodes that were
        // worked out again with the same result.
        if (fresh ||
            (worldAt != m_MovedAt[i] && std::memcmp(&world, &m_MovedBy[i], sizeof(CXForm)) != 0))
        {
            for (size_t v = size_t(i) * 4; v < size_t(i) * 4 + 4; ++v)
            {
                CQuadVertex& q = m_MovedQuads[v];
                // Starts from the quad as built, not from the last moved copy, or the transforms
                // would pile up.
                q = m_pQuads[v];
                const CVector3 p = world.TransformPoint({q.x, q.y, q.z});
                q.x = p.x;
                q.y = p.y;
                q.z = p.z;
            }
            m_MovedBy[i] = world;
            changed = true;
        }
        m_MovedAt[i] = worldAt;
        if (node.m_AnimTrack && !(node.m_Flags & CXFormNode::kWorldValid))
            node.m_Opacity = node.EvaluateTopOpScalar(&node.m_OpacityParam);
        // Compared bit for bit, so an unchanged NaN does not count as a change on each call.
        if (std::memcmp(&m_GlyphOpacity[i], &node.m_Opacity, sizeof(float)) != 0)
        {
            m_GlyphOpacity[i] = node.m_Opacity;
            changed = true;
        }
    }
    // A fresh start has already raised the stamp above.
    if (changed && !fresh)
        ++m_GlyphsStamp;
    return m_MovedQuads.data();
}

void CTextLine::Render(CRenderContext& context, bool sorted)
{
    if (!m_pQuads || !m_QuadCount || !m_pFont)
        return;
    CXForm base;
    base.SetIdentity();
    if (m_pParent)
        base = m_pParent->GetWorldXForm();
    CXForm composed;
    composed.SetComposed(base, m_LocalXForm);
    base = composed;

    // The low 16 bits select the shadow's material and the high 16 the text's: 0x00020001 means
    // shadow 1 and text 2.
    CMaterial* shadow = m_pFont->GetMaterial(int(m_MaterialSelector & 0xFFFF));
    CMaterial* text = m_pFont->GetMaterial(int(m_MaterialSelector >> 16));
    if (shadow && !shadow->GetDeviceTexture())
    {
        // The device was reset: read the font again, or, when it has no
        // file or the file does not read, rebuild the textures it still has.
        if (m_pFont->GetFilePath().empty() || !m_pFont->Load(m_pFont->GetFilePath().c_str()))
            m_pFont->Finalise();
        // Fetched again because reading or finalising the font may have replaced the materials.
        shadow = m_pFont->GetMaterial(int(m_MaterialSelector & 0xFFFF));
        text = m_pFont->GetMaterial(int(m_MaterialSelector >> 16));
    }
    if (!shadow || !text)
        return;

    const CQuadVertex* quads = UpdateGlyphs();
    const uint32_t blendMode = sorted ? 0x300 : 0x200;
    shadow->SetBlendState(blendMode, 0, 0, true);
    text->SetBlendState(blendMode, 0, 0, true);

    // A pass's glyphs go to the context together.
    auto colourPass = [&](const CVector3& color, float alpha)
    {
        // Colours go into a copy, as the shadow and text passes share the same quads. Glyph
        // opacity multiplies the pass alpha: 0.5 and 0.5 give 0.25.
        m_PassQuads.assign(quads, quads + size_t(m_QuadCount) * 4);
        for (uint32_t i = 0; i < m_QuadCount; ++i)
        {
            const uint32_t packed = PackedColor(color, alpha * m_GlyphOpacity[i]);
            for (int v = 0; v < 4; ++v)
                m_PassQuads[size_t(i) * 4 + size_t(v)].color = packed;
        }
    };
    auto drawPass =
        [&](int index, const CXForm& line, CMaterial* material, const CVector3& color, float alpha)
    {
        context.SetWorldTransform(&line);
        // A context that does not draw quad runs for this material gets freshly coloured quads on
        // each call. Otherwise the carried vertices are kept between calls.
        if (!context.DrawsQuadRuns(material))
        {
            colourPass(color, alpha);
            context.DrawQuads(m_PassQuads.data(), m_QuadCount, material, nullptr);
            return;
        }
        // The shadow uses slot 0 and the text slot 1, so neither pass overwrites what the other
        // has kept.
        CKeptPass& kept = m_KeptPasses[index];
        // Kept vertices depend on the glyph stamp, line transform, colour and alpha, so a change
        // in any of them carries the quads again. Anything new that alters the vertices must join
        // this test.
        if (!kept.m_bValid || kept.m_GlyphsStamp != m_GlyphsStamp ||
            std::memcmp(&kept.m_Line, &line, sizeof(CXForm)) != 0 ||
            std::memcmp(&kept.m_Color, &color, sizeof(CVector3)) != 0 ||
            std::memcmp(&kept.m_Alpha, &alpha, sizeof(float)) != 0)
        {
            colourPass(color, alpha);
            kept.m_World.resize(m_PassQuads.size());
            context.CarryQuadsForDraw(m_PassQuads.data(), m_PassQuads.size(), kept.m_World.data());
            kept.m_Line = line;
            kept.m_Color = color;
            kept.m_Alpha = alpha;
            kept.m_GlyphsStamp = m_GlyphsStamp;
            kept.m_bValid = 1;
        }
        context.DrawCarriedQuads(kept.m_World.data(), m_QuadCount, material, nullptr);
    };
    CXForm line;
    // The shadow is drawn first so that the text lies over it.
    if (m_bShadow)
    {
        CXForm shifted = m_LineXForm;
        // The offset is turned with the line, so the shadow keeps its place relative to rotated
        // text.
        shifted.position = shifted.position + m_LineXForm.RotateVector(m_ShadowOffset);
        line.SetComposed(base, shifted);
        // Multiplying by the line's alpha makes the shadow fade together with the text.
        drawPass(0, line, shadow, m_ShadowColor, m_ShadowAlpha * m_Alpha);
    }
    line.SetComposed(base, m_LineXForm);
    drawPass(1, line, text, m_Color, m_Alpha);
    // Cleared so that later draws do not inherit this line's transform.
    context.SetWorldTransform(nullptr);
}
