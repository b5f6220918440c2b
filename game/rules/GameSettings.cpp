/*
 * Builds the game's settings on top of the engine's record: the constructor stamps the version,
 * control count and folder name, and the overrides add the game's defaults, two keyboard bindings
 * and three stored bytes. Read and Write call the engine's half first and must keep the same byte
 * order for a saved file to load.
 */
#include "game/rules/GameSettings.h"

#include "core/IOStream.h"
#include "core/Serialize.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr int kKeyboardSlot = 1;
constexpr int kControlBack = 124;
constexpr int kControlAccept = 125;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeyEnter = 13;
} // namespace

CGameSettings::CGameSettings()
{
    m_Version = CGameSettings::GetVersion();
    m_ControlCount = CGameSettings::GetControlCount();
    m_GameFolderName = "Tessaro Games";
}

CGameSettings::~CGameSettings() = default;

void CGameSettings::ApplyGameDefaults()
{
    std::fill(std::begin(m_GameBytes), std::end(m_GameBytes), uint8_t(0));
    CRenderOptions& options = m_RenderOptions;
    options.m_Width = 800;
    options.m_Height = 600;
    options.m_ColorDepth = 32;
    options.SetFullDetail(); // also clears the low-detail flag a low machine default raised
    // Sets bit 0 and clears bits 1 and 2, leaving the rest: 0x16 becomes 0x11.
    options.m_RenderFlags = (options.m_RenderFlags | 0x1u) & ~0x6u;
}

int CGameSettings::GetControlCount()
{
    // One past the highest control index bound here, kControlAccept at 125.
    return 126;
}

void CGameSettings::SetDefaultBindings()
{
    CSettings::SetDefaultBindings();
    SetBinding(kKeyboardSlot, kControlBack, kKeyEscape, false);
    SetBinding(kKeyboardSlot, kControlAccept, kKeyEnter, false);
}

uint32_t CGameSettings::GetVersion()
{
    return 11;
}

// The game's bytes follow the engine's record in the order fourth, second,
// third; the first is never stored.
bool CGameSettings::Read(CIOStream* stream)
{
    const bool engineRead = CSettings::Read(stream);
    // On a version mismatch the game's bytes are left unread and m_GameBytes unchanged.
    if (m_Version != GetVersion())
        return false;
    return engineRead && SerializeByteBlock(&m_GameBytes[3], 1, *stream, false) &&
           SerializeByteBlock(&m_GameBytes[1], 1, *stream, false) &&
           SerializeByteBlock(&m_GameBytes[2], 1, *stream, false);
}

bool CGameSettings::Write(CIOStream* stream)
{
    return CSettings::Write(stream) && SerializeByteBlock(&m_GameBytes[3], 1, *stream, true) &&
           SerializeByteBlock(&m_GameBytes[1], 1, *stream, true) &&
           SerializeByteBlock(&m_GameBytes[2], 1, *stream, true);
}
