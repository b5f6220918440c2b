/*
 * Writes pages of debug figures into one text field, rebuilding the whole text every tick.
 * Activate loads the UI and looks the field up; Tick clears it, resets its style and uses the
 * world's debug channel to choose one Write method. Those methods rely on Tick's checks: the field
 * exists, and a page other than 0 means that there is a world. Input handling shares the channel
 * and the selected category with the sound page, so a key press shows up at the next tick.
 */
#include "world/PerformanceStats.h"

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "core/EngineHelpers.h"
#include "core/GameClient.h"
#include "core/InputEvent.h"
#include "core/PoolMemoryManager.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SessionManager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
CPerformanceStats* g_pPerformanceStats = nullptr;

constexpr int kSoundPage = 2;
// The volume step of one key press.
constexpr float kVolumeStep = 0.05f;
// More than any page holds, so that no page loses its first lines.
constexpr uint32_t kOverlayLineLimit = 64;

// Formats one line into a fixed buffer; vsnprintf cuts longer text to 255 characters and still
// terminates it.
void AddOverlayLine(C3DUITextField* field, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    field->AddLine(text);
}

// The "SoundCategory" enumeration when it names exactly the four categories.
const CEnumParamDef* FindSoundCategories()
{
    // The cast gives null when the definition is missing or of another type. The size must match
    // because the sound page asks for one name per category.
    const auto* categories =
        dynamic_cast<const CEnumParamDef*>(FindParamDefByName("SoundCategory"));
    return categories && categories->GetNumValues() == CSoundMan::kCategoryCount ? categories
                                                                                 : nullptr;
}
} // namespace

// The newest instance takes over the global pointer even if another one holds it.
CPerformanceStats::CPerformanceStats()
{
    g_pPerformanceStats = this;
}

CPerformanceStats::~CPerformanceStats()
{
    // An older instance destroyed after a newer one was made must not clear the newer one's
    // pointer.
    if (g_pPerformanceStats == this)
        g_pPerformanceStats = nullptr;
}

CPerformanceStats* GetPerformanceStats()
{
    return g_pPerformanceStats;
}

void CPerformanceStats::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    // Cleared before loading, since the old field belongs to the UI being replaced and the lookup
    // below may fail.
    m_pTextField = nullptr;
    LoadUI(kMeshPath, true);
    if (C3DUIManager* manager = Get3DUIManager())
        m_pTextField = dynamic_cast<C3DUITextField*>(manager->FindElementByName(kFieldName));
}

void CPerformanceStats::Destroy()
{
    // Dropped before the base class tears down the UI that owns the field, so that Tick is not
    // left with a dangling pointer.
    m_pTextField = nullptr;
    C3DUIActionLayer::Destroy();
}

void CPerformanceStats::SetTextStyle(bool highlight, const CVector3& colour, float weight)
{
    if (m_pTextField)
        m_pTextField->SetHighlightStyle(highlight, colour, weight);
}

void CPerformanceStats::Tick(float seconds)
{
    C3DUIActionLayer::Tick(seconds);
    if (!m_bActive || !m_pTextField || IsMarkedForRemoval())
        return;
    m_pTextField->ClearText(kOverlayLineLimit);
    // The style is reset each tick, so that the sound page's highlight does not carry over to
    // another page.
    SetTextStyle(false, {1.0f, 0.0f, 0.0f}, 1.0f);
    m_pTextField->UpdateLineColors(false);

    const CGameWorld* world = GetGameWorld();
    const int32_t page = world ? world->m_DebugChannel : 0;
    switch (page)
    {
    case 1:
        WriteRenderingPage();
        break;
    case kSoundPage:
        WriteSoundPage();
        break;
    case 3:
        WriteSessionPage();
        break;
    case 4:
        WriteNetworkPage();
        break;
    case 5:
    case 6:
    case 7:
        // Channels 5, 6 and 7 become memory kinds 0, 1 and 2.
        WriteMemoryPage(page - 5);
        break;
    default:
        break;
    }
}

// Figures whose source is absent are shown as 0, so the page keeps the same nine lines.
void CPerformanceStats::WriteRenderingPage()
{
    CGameWorld* world = GetGameWorld();
    AddOverlayLine(m_pTextField, "FPS: %.0f", double(world->m_FrameRate));
    AddOverlayLine(m_pTextField, "TTR: %.3f", double(world->m_RenderTime));
    AddOverlayLine(m_pTextField, "TTT: %.3f", double(world->m_TickDuration));
    CRenderContext* context = world->GetRenderContext();
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    const uint32_t* stats = rasterizer ? rasterizer->GetFrameStats() : nullptr;
    // Primitives, quads, texture changes and (word 4) shader changes.
    AddOverlayLine(m_pTextField, "Polys: %i", stats ? int(stats[0]) : 0);
    AddOverlayLine(m_pTextField, "Quads: %i", stats ? int(stats[1]) : 0);
    AddOverlayLine(m_pTextField, "Textures: %i", stats ? int(stats[2]) : 0);
    AddOverlayLine(m_pTextField, "Shaders: %i", stats ? int(stats[4]) : 0);
    CSoundMan* sound = GetSoundMan();
    AddOverlayLine(m_pTextField, "NumActiveSounds: %i", sound ? sound->CountPlayingSounds() : 0);
    AddOverlayLine(m_pTextField, "Num3DSoundEmitters: %i", sound ? sound->CountEmitters() : 0);
}

void CPerformanceStats::WriteSoundPage()
{
    SetTextStyle(true, {1.0f, 0.5f, 0.0f}, 1.0f);
    m_pTextField->AddLine("Sound Categories - Use arrows to modify!");
    m_pTextField->AddLine(" ");
    const CEnumParamDef* categories = FindSoundCategories();
    CSoundMan* sound = GetSoundMan();
    // The headings are already written, so without names or sound the page shows just those.
    if (!categories || !sound)
        return;
    for (int32_t category = 0; category < CSoundMan::kCategoryCount; ++category)
    {
        const float volume = sound->GetCategoryVolume(category);
        // Volumes are shown as rounded percentages: 0.35 gives 35.5 before floor and 35 after it.
        // Plain truncation could show 34 once repeated steps of 0.05 have left the value slightly
        // low.
        AddOverlayLine(m_pTextField, "%s: %d", categories->GetValueName(category),
                       int(std::floor(volume * 100.0f + 0.5f)));
    }
    m_pTextField->SetHighlightedLine(uint32_t(m_SelectedCategory + 2));
}

void CPerformanceStats::WriteSessionPage()
{
    CSessionManager* session = GetGameWorld()->GetSessionManager();
    m_pTextField->AddLine("SessionStats");
    m_pTextField->AddLine("");
    if (!session)
        return;
    AddOverlayLine(m_pTextField, "State: %s", CSessionManager::GetStateName(session->GetState()));
    AddOverlayLine(m_pTextField, "Num Teams: %d", int(session->GetTeamCount()));
    AddOverlayLine(m_pTextField, "Num Players: %d", int(session->GetSessionPlayerCount()));
}

void CPerformanceStats::WriteNetworkPage()
{
    CGameWorld* world = GetGameWorld();
    CSessionManager* session = world->GetSessionManager();
    const int mode = world->GetSessionMode();
    if (mode != CGameWorld::kSessionClient && mode != CGameWorld::kSessionServer)
    {
        m_pTextField->AddLine("Net Stats: SINGLEPLAYER");
        return;
    }
    const bool client = mode == CGameWorld::kSessionClient;
    m_pTextField->AddLine(client ? "Net Stats: CLIENT" : "Net Stats: SERVER");
    if (!session)
        return;
    // A client counts as connected only when its transport is up and one of the session's players
    // is local; otherwise a notice replaces the group figures.
    bool hasLocalPlayer = false;
    for (size_t i = 0; i < session->GetSessionPlayerCount(); ++i)
        if (CPlayer* player = session->GetSessionPlayer(i); player && player->IsLocal())
            hasLocalPlayer = true;
    const CGameClient* transport = world->GetClientTransport();
    if (client && (!transport || !transport->IsConnected() || !hasLocalPlayer))
        m_pTextField->AddLine("Server Not Connected");
    else
        m_pTextField->AddLine(session->GetGroupStats().ToString().c_str());
    m_pTextField->AddLine("");
    for (size_t i = 0; i < session->GetSessionPlayerCount(); ++i)
    {
        CPlayer* player = session->GetSessionPlayer(i);
        if (!player)
            continue;
        const int id = int(player->m_ID);
        const char* name = player->GetPlayerName();
        if (client)
        {
            // A client shows the send interval for its local players, a server for connected
            // remote ones, together with their rates.
            if (player->IsLocal())
                AddOverlayLine(m_pTextField, "ID(%d), (%s), Local Player %d INT:%.2f", id, name,
                               player->GetLocalIndex(), double(player->GetSendInterval()));
            else if (player->IsConnected())
                AddOverlayLine(m_pTextField, "ID(%d), (%s), Remote Player", id, name);
            else
                AddOverlayLine(m_pTextField, "ID(%d), (%s), Not Connected", id, name);
        }
        else if (player->IsLocal())
            AddOverlayLine(m_pTextField, "ID(%d), Local Player %d, (%s)", id,
                           player->GetLocalIndex(), name);
        else if (player->IsConnected())
            AddOverlayLine(m_pTextField, "ID(%d), INT:%.2f %s, (%s)", id,
                           double(player->GetSendInterval()),
                           player->GetStatRates().ToString().c_str(), name);
        else
            AddOverlayLine(m_pTextField, "ID(%d), Not Connected, (%s)", id, name);
    }
}

// The kind indexes each context's counters. Division by 1024 drops the remainder, so 1535 shows as
// 1K.
void CPerformanceStats::WriteMemoryPage(int kind)
{
    m_pTextField->AddLine(GetMemoryKindName(kind));
    CPoolMemoryManager* memory = CPoolMemoryManager::Get();
    for (int context = 0; context < CPoolMemoryManager::kContextCount; ++context)
    {
        const int32_t* counters = memory ? memory->GetContextCounters(context) : nullptr;
        AddOverlayLine(m_pTextField, "%s: %iK", CPoolMemoryManager::GetContextName(context),
                       counters ? int(counters[kind] / 1024) : 0);
    }
}

void CPerformanceStats::HandleInputEvent(CInputEvent* event)
{
    const CGameWorld* world = GetGameWorld();
    // Keys are ignored unless the sound page is the one on display.
    if (!event || !world || world->m_DebugChannel != kSoundPage)
        return;
    CSoundMan* sound = GetSoundMan();
    switch (event->m_Control)
    {
    case kControlVolumeDown:
    case kControlVolumeUp:
        if (sound)
        {
            const float step = event->m_Control == kControlVolumeUp ? kVolumeStep : -kVolumeStep;
            // The clamp holds the volume within 0 to 1: at 0.98 a step up gives 1.0, not 1.03.
            sound->SetCategoryVolume(
                m_SelectedCategory,
                ClampFloat(sound->GetCategoryVolume(m_SelectedCategory) + step, 0.0f, 1.0f));
        }
        break;
    case kControlPreviousCategory:
        // The mask wraps the selection around four categories: from 0, -1 & 3 gives 3, and in the
        // next case 4 & 3 gives 0. This works because four is a power of two.
        m_SelectedCategory = (m_SelectedCategory - 1) & 3;
        break;
    case kControlNextCategory:
        m_SelectedCategory = (m_SelectedCategory + 1) & 3;
        break;
    default:
        break;
    }
}
