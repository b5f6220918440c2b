#include "core/Settings.h"

#include <algorithm>

namespace
{
CSettings* g_pActiveSettings = nullptr;
}

void CRenderOptions::SetDetailScalar(float value)
{
    m_DetailScalar = std::clamp(value, 0.0f, 1.0f);
    s_bLowDetail = m_DetailScalar < 0.75f;
}

CSettings::CSettings()
{
    CRenderOptions::s_bLowDetail = false;
    // The version and control count of the most derived class are set by
    // the defaults and the file; a constructor cannot reach them.
}

CSettings::~CSettings()
{
    FreeBindings();
    if (g_pActiveSettings == this)
        g_pActiveSettings = nullptr;
}

void CSettings::FreeBindings()
{
    delete[] m_pBindings;
    m_pBindings = nullptr;
}

void CSettings::ApplyGameDefaults() {}

void CSettings::ApplyBindings(CInputMan* /*inputManager*/) {}

uint32_t CSettings::GetBinding(int slot, int control)
{
    if (!m_pBindings || slot < 0 || slot >= kDeviceSlots || control < 0 ||
        control >= m_ControlCount)
        return 0;
    return m_pBindings[control * kDeviceSlots + slot];
}

void CSettings::SetBinding(int slot, int control, uint32_t code, bool unique)
{
    if (!m_pBindings || slot < 0 || slot >= kDeviceSlots || control < 0 ||
        control >= m_ControlCount)
        return;
    uint32_t& cell = m_pBindings[control * kDeviceSlots + slot];
    if (unique)
    {
        // Another control with the same code takes this control's old code.
        for (int other = 0; other < m_ControlCount; ++other)
        {
            uint32_t& otherCell = m_pBindings[other * kDeviceSlots + slot];
            if (other != control && otherCell == code)
                otherCell = cell;
        }
    }
    cell = code;
}

int CSettings::GetControlCount()
{
    return 102;
}

void CSettings::ApplyMachineDefaults()
{
    m_RenderOptions.m_Width = 800;
    m_RenderOptions.m_Height = 600;
    m_RenderOptions.m_ColorDepth = 32;
    m_RenderOptions.m_Adapter = 0;
    m_RenderOptions.m_DisplayValue2 = 0;
}

void CSettings::SetDefaultBindings()
{
    if (!m_pBindings)
    {
        m_ControlCount = GetControlCount();
        m_pBindings = new uint32_t[static_cast<size_t>(m_ControlCount) * kDeviceSlots]();
    }
}

bool CSettings::Save()
{
    return false;
}

uint32_t CSettings::GetVersion()
{
    return 42;
}

void CSettings::Load()
{
    m_Version = GetVersion();
}

bool CSettings::Read(CIOStream* /*stream*/)
{
    return false;
}

bool CSettings::Write(CIOStream* /*stream*/)
{
    return false;
}

void CSettings::ResetToDefaults()
{
    FreeBindings();
    m_ControlCount = 0;
    m_Version = GetVersion();
    m_EffectsVolume = 1.0f;
    m_MusicVolume = 0.5f;
    m_AmbientVolume = 0.7f;
    m_VoiceVolume = 1.0f;
    m_SoundQuality = 1.0f;
    m_bNo3DVirtualization = 1;
    m_OptionByte6 = 1;
    m_MouseMode = 1;
    m_bInvertLook = 0;
    m_OptionByte8 = 1;
    m_MouseSensitivity = 1.0f;
    m_OptionValue = 1000000;
    m_OptionByte9 = 0;
    m_OptionFloat = 1.0f;
    m_RenderOptions.m_bFullScreen = 1;
    ApplyMachineDefaults();
    SetDefaultBindings();
    ApplyGameDefaults();
    Save();
}

CSettings* CSettings::GetActive()
{
    return g_pActiveSettings;
}

void CSettings::SetActive(CSettings* settings)
{
    g_pActiveSettings = settings;
}

CRenderOptions* CSettings::GetRenderOptions()
{
    return g_pActiveSettings ? &g_pActiveSettings->m_RenderOptions : nullptr;
}
