/*
 * Draws glows as screen-aligned squares that fade with occlusion, distance and a master fade
 * shared by them all. Init reads the properties and enters the glow in a shared list, which the
 * destructor leaves. Once a frame UpdateAll advances the clock and the master fade, then updates
 * every listed glow. A glow draws only if its visible flag was set beforehand, and Update clears
 * that flag, so it must be set anew for each frame. Ray checks run at intervals and only set a
 * target, which the visibility approaches step by step.
 */
#include "effects/GlowEmitter.h"

#include "assets/SourceDataSet.h"
#include "core/GameClock.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/PropertyText.h"
#include "core/Random.h"
#include "core/math/CameraView.h"
#include "core/math/RayInfo.h"
#include "core/math/Vector4.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/Body.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <string>

namespace
{
struct GlowShared
{
    // Holds plain pointers and owns none of them; a glow has to leave the list before its memory
    // goes.
    std::vector<CGlowEmitter*> m_Glows;
    float m_MasterFade = 1.0f;
    float m_MasterFadeRate = 0.0f;
    double m_LastUpdateTime = 0.0;
};

GlowShared& Shared()
{
    // Built on first use, so it exists before any glow can enter itself.
    static GlowShared s_Shared;
    return s_Shared;
}

constexpr float kCheckInterval = 0.35f;
// Visibility change per second: a full fade in or out takes a sixth of a second.
constexpr float kVisibilityRate = 6.0f;
constexpr uint32_t kOcclusionQueryFlags = 0x2009;
constexpr uint32_t kOcclusionType = 14;
} // namespace

CGlowEmitter::CGlowEmitter()
{
    m_Transform.SetIdentity();
}

CGlowEmitter::~CGlowEmitter()
{
    std::vector<CGlowEmitter*>& glows = Shared().m_Glows;
    // Removes every entry for this glow. One whose Init failed has no entry, and nothing is
    // erased.
    glows.erase(std::remove(glows.begin(), glows.end(), this), glows.end());
}

// Returns false without listing the glow when the text is null, the "glow" property is empty or
// its texture is not found.
bool CGlowEmitter::Init(int32_t /*ignored*/, CMeshInstance* instance, int32_t attachIndex,
                        const char* text)
{
    m_NextCheckTime = 0.0f;
    // The next UpdateAll then measures its time step from game time 0, and the clamps there and in
    // Update keep the long step within range.
    Shared().m_LastUpdateTime = 0.0;
    if (!text)
        return false;
    const std::string name = GetPropertyString(text, "glow", false, false, "");
    if (name.empty())
        return false;
    const std::string path = "data/textures/" + name;
    CSourceDataSet* dataSet = GetWorldDataSet();
    m_TextureIndex = dataSet ? dataSet->GetObjectIndexByName(path.c_str()) : -1;
    // An index of 0 or more can only have come from a data set, so dataSet needs no second null
    // test here. An object of that name that is no material also counts as not found.
    m_pTexture = m_TextureIndex >= 0
                     ? dynamic_cast<CMaterial*>(dataSet->GetObjectByIndex(m_TextureIndex))
                     : nullptr;
    if (!m_pTexture)
    {
        m_TextureIndex = -1;
        DebugPrintf("CGlowEmitter::Init Texture %s Not Found!\n", path.c_str());
        return false;
    }
    m_pTexture->m_MaterialFlags &= ~(0x1u | 0x200000u);
    m_pTexture->m_MaterialFlags |= 0x100000u;
    // Follows both flag edits so that the derived flags reflect the final bits.
    m_pTexture->UpdateDerivedFlags();
    m_pTexture->SetBlendState(512, 0, 0, true);
    if (CRenderContext* context = GetCurrentRenderContext())
        if (CRasterizerInterface* rasterizer = context->GetRasterizer())
            rasterizer->MakeMaterialResident(m_pTexture);

    // The property is in degrees and the member in radians: 10 becomes about 0.1745.
    m_Fov = ReadPropertyFloat(text, "fov", 0.0f) * 0.017453292f;
    m_Size = ReadPropertyFloat(text, "size", 0.0f);
    m_Visibility = 0.0f;
    // The position is taken once, here. Without an instance the identity matrix from the
    // constructor stays.
    if (instance)
        instance->GetAttachPointWorldMatrix(attachIndex, m_Transform);
    CBox box;
    SetBounds(box.FromCentreAndRadius(m_Transform.position, m_Size));
    SetFlagBits(kBoundedRenderable, true);
    SetFlagBits(kBoundedShadowCaster, false);
    // The level adds the glow to its object space, where its visibility
    // pass finds it.
    Shared().m_Glows.push_back(this);

    m_MaxRange = ReadPropertyFloat(text, "MaxRange", 100.0f);
    m_FadeRange = ReadPropertyFloat(text, "FadeRange", 0.75f * m_MaxRange);
    // With the defaults the fade runs from 75 to 100, and the inverse span is 1 / 25 = 0.04. A
    // fade range at or beyond the maximum gives 0, which avoids the division and turns the
    // distance fade off.
    m_InverseFadeSpan = m_FadeRange < m_MaxRange ? 1.0f / (m_MaxRange - m_FadeRange) : 0.0f;
    m_MinSize = ReadPropertyFloat(text, "MinSize", 2.0f);
    m_Color = ReadPropertyColor(text, "RGBA", kColorOpaqueWhite);
    return true;
}

const std::vector<CGlowEmitter*>& CGlowEmitter::GetGlows()
{
    return Shared().m_Glows;
}

// The rate is in fade per second and takes effect in UpdateAll: -0.5 takes a full fade to 0 in two
// seconds.
void CGlowEmitter::SetGlowFadeRate(float rate)
{
    Shared().m_MasterFadeRate = rate;
}

void SetGlowFadeRate(float rate)
{
    CGlowEmitter::SetGlowFadeRate(rate);
}

float CGlowEmitter::GetMasterFade()
{
    return Shared().m_MasterFade;
}

float CGlowEmitter::GetMasterFadeRate()
{
    return Shared().m_MasterFadeRate;
}

// Leaves the list alone, so glows that are already entered go on being updated.
void CGlowEmitter::ResetShared()
{
    GlowShared& shared = Shared();
    shared.m_MasterFade = 1.0f;
    shared.m_MasterFadeRate = 0.0f;
    shared.m_LastUpdateTime = 0.0;
}

// With a fade range of 75 and an inverse span of 0.04, a distance of 90 gives 1 - 15 * 0.04 = 0.4.
// Close to the eye the factor falls from 1 at 0.5 to 0 at 0.25, so a glow does not fill the view.
float CGlowEmitter::DistanceFactor(float distance, float fadeRange, float inverseSpan)
{
    float k = 1.0f;
    if (distance > fadeRange)
        k = 1.0f - (distance - fadeRange) * inverseSpan;
    else if (distance < 0.5f)
        k = (distance - 0.25f) * 4.0f;
    return std::clamp(k, 0.0f, 1.0f);
}

void CGlowEmitter::UpdateAll(CRenderContext& context)
{
    GlowShared& shared = Shared();
    const double now = GetCurrentGameTime();
    const float dt = float(now - shared.m_LastUpdateTime);
    shared.m_LastUpdateTime = now;
    shared.m_MasterFade =
        std::clamp(shared.m_MasterFade + dt * shared.m_MasterFadeRate, 0.0f, 1.0f);
    const float step = dt * kVisibilityRate;
    const float width = context.GetWidth();
    for (CGlowEmitter* glow : shared.m_Glows)
        glow->Update(context, float(now), step, width);
}

// Without a level or a physics world nothing can block the view, and the glow counts as visible.
bool CGlowEmitter::IsOccluded(const CVector3& eye, const CVector3& end) const
{
    IGameLevel* level = GetCurrentLevel();
    CPhysicsWorld* world = level ? level->GetPhysicsWorld() : nullptr;
    if (!world)
        return false;
    RayInfo ray;
    ray.m_Start = eye;
    ray.m_End = end;
    ray.m_Flags = kOcclusionQueryFlags;
    // The local player's current avatar body does not block its own view.
    uint32_t bodyIndex = 0;
    auto* avatar = dynamic_cast<CBody*>(GetPlayerAvatar(level->GetPlayer(), -1));
    if (CCollisionBody* body = avatar ? avatar->GetMainBody() : nullptr)
        bodyIndex = GetCollisionIndex(body->GetCollisionClass());
    return world->IntersectRay(ray, nullptr, MakeCollisionClass(kOcclusionType, bodyIndex), true,
                               false);
}

void CGlowEmitter::Update(CRenderContext& context, float now, float step, float screenWidth)
{
    if (!m_bVisibleThisFrame)
    {
        // Starting from 0 makes the glow fade in when it comes back into view.
        m_Visibility = 0.0f;
        return;
    }
    m_bVisibleThisFrame = 0;
    const CXForm& eye = context.GetCamera().m_XForm;
    // Checks land about every 0.35 seconds, each pushed back by up to a
    // tenth of that so that the checks of many glows fall in different
    // frames.
    if (now - m_NextCheckTime >= kCheckInterval)
    {
        // The member holds the time of this check plus the random delay. A check at 10.0 with a
        // random value of one half stores 10.0175, so the next is due at 10.3675.
        m_NextCheckTime = now + float(EngineRand()) / float(kEngineRandMax) * 0.1f * kCheckInterval;
        CVector3 end = m_Transform.position;
        const CVector3 toward = eye.position - end;
        const float length = toward.Length();
        // Pulls the ray's end toward the eye by the glow's size, so that the fitting around the
        // glow does not block it: at distance 10 with size 1 the ray is 9 long. The length test
        // prevents a division by zero.
        if (m_Size != 0.0f && length > 0.0f)
            end = end + toward * (m_Size / length);
        if ((end - eye.position).Length() > m_MaxRange)
            m_TargetVisibility = 0.0f;
        else
            m_TargetVisibility = IsOccluded(eye.position, end) ? 0.0f : 1.0f;
    }
    // The min and max stop the step at the target: 0.95 with a step of 0.1 ends at 1, not 1.05.
    if (m_Visibility < m_TargetVisibility)
        m_Visibility = std::min(m_Visibility + step, m_TargetVisibility);
    else
        m_Visibility = std::max(m_Visibility - step, m_TargetVisibility);

    const float fade = Shared().m_MasterFade;
    if (m_Visibility <= 0.0f || fade <= 0.0f)
        return;
    const CVector3 view = eye.WorldToLocal(m_Transform.position);
    const float distance = view.Length();
    const float k = DistanceFactor(distance, m_FadeRange, m_InverseFadeSpan);
    CColor colour = m_Color;
    colour.ScaleChannels(1.0f, 1.0f, 1.0f, m_Visibility * k * fade);
    // A point behind or too near the eye must not reach the projection below. Its visibility
    // restarts from 0.
    if (view.x < context.GetNearDistance())
    {
        m_Visibility = 0.0f;
        return;
    }
    CVector4 screen;
    context.ProjectToScreen(view, screen);
    // The first size follows from the angle alone and ignores distance: a width of 1280 and 0.1
    // radians give 128 pixels. The second grows as the eye comes closer, and the larger one wins.
    const float half = std::max(screenWidth * 0.5f * m_Fov * 2.0f,
                                0.5f * context.GetProjectedSize(m_Transform.position, m_MinSize));
    // Visibility scales the square as well as the alpha, so at 0.5 the glow has half its width and
    // half the opacity.
    const float s = m_Visibility * half;
    const uint32_t word = colour.GetWord();
    const CRenderContext::ScreenPolygonPoint square[4] = {
        {screen.x - s, screen.y - s, 0.0f, 0.0f, 0.0f, 0.0f, word},
        {screen.x + s, screen.y - s, 1.0f, 0.0f, 1.0f, 0.0f, word},
        {screen.x + s, screen.y + s, 1.0f, 1.0f, 1.0f, 1.0f, word},
        {screen.x - s, screen.y + s, 0.0f, 1.0f, 0.0f, 1.0f, word},
    };
    context.DrawScreenPolygon(square, m_pTexture, 4, nullptr);
}
