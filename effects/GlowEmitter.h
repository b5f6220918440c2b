#pragma once

#include "core/math/BoundedObject.h"
#include "core/math/Color.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <vector>

class CMaterial;
class CMeshInstance;
class CRenderContext;

// A screen-space halo on a level mesh's "glow=" attach point. It shows when
// the level's visibility pass reached it (Render marks it), fades in and out
// as occlusion checks through the physics world find it clear or blocked,
// fades with distance and with the master fade that cut scenes drive. The
// list of glows and the master fade are shared by every glow.
class CGlowEmitter : public CBoundedObject
{
public:
    CGlowEmitter();
    // Leaves the glow list.
    ~CGlowEmitter() override;

    // Reads the attach point's text: "glow" names the texture under
    // "data/textures/", then "fov" (degrees), "size", "MaxRange",
    // "FadeRange", "MinSize" and "RGBA". False, and the glow stays out of
    // the list, without a "glow" value or when the texture is not found.
    bool Init(int32_t ignored, CMeshInstance* instance, int32_t attachIndex, const char* text);
    // The visibility pass reached the glow this frame.
    void Render(CRenderContext&) override { m_bVisibleThisFrame = 1; }

    // The pass over every glow, once per rendered frame.
    static void UpdateAll(CRenderContext& context);
    static const std::vector<CGlowEmitter*>& GetGlows();
    // The master fade moves by the rate per second (cut scenes set -1 and
    // +1).
    static void SetGlowFadeRate(float rate);
    static float GetMasterFade();
    static float GetMasterFadeRate();
    // Back to no glows' shared state: fade 1, rate 0, last pass at time 0.
    static void ResetShared();

    // The distance fade: 1 - (d - fadeRange) x span beyond fadeRange, a
    // fade in from 0.25 to 0.5 close by, else 1; clamped to 0..1.
    static float DistanceFactor(float distance, float fadeRange, float inverseSpan);

    const CXForm& GetTransform() const { return m_Transform; }
    float GetSize() const { return m_Size; }
    float GetMaxRange() const { return m_MaxRange; }
    float GetFadeRange() const { return m_FadeRange; }
    float GetInverseFadeSpan() const { return m_InverseFadeSpan; }
    float GetVisibility() const { return m_Visibility; }
    float GetTargetVisibility() const { return m_TargetVisibility; }
    CColor GetColor() const { return m_Color; }
    CMaterial* GetTexture() const { return m_pTexture; }

private:
    void Update(CRenderContext& context, float now, float step, float screenWidth);
    bool IsOccluded(const CVector3& eye, const CVector3& end) const;

    CXForm m_Transform;
    float m_Size = 0.0f;
    float m_MaxRange = 100.0f;
    float m_FadeRange = 75.0f;
    float m_InverseFadeSpan = 0.0f;
    float m_Fov = 0.0f;
    float m_MinSize = 2.0f;
    int32_t m_TextureIndex = -1;
    CMaterial* m_pTexture = nullptr;
    uint8_t m_bVisibleThisFrame = 0;
    float m_Visibility = 0.0f;
    float m_TargetVisibility = 0.0f;
    CColor m_Color = kColorOpaqueWhite;
    float m_NextCheckTime = 0.0f;
};

// SetGlowFadeRate as the cut scenes call it.
void SetGlowFadeRate(float rate);
