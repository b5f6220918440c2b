/*
 * Lets a test decide which display adapters and modes the platform layer reports. The constructor
 * registers the object as the global mode source and the destructor sets that source to null, not
 * to an earlier one, so two lists must not overlap in time. Queries read m_Adapters at the moment
 * of the call, so a test may change it between them.
 */
#pragma once

#include "platform/gfx/GfxDisplayModeSource.h"

#include <string>
#include <vector>

namespace testing_support
{

// A display-mode source the test fills: adapters with their modes and a
// desktop mode. Installed for its lifetime.
class CDisplayModeList final : public platform::IGfxDisplayModeSource
{
public:
    struct Adapter
    {
        std::string name;
        platform::GfxDisplayMode desktop;
        std::vector<platform::GfxDisplayMode> modes;
    };

    CDisplayModeList() { platform::SetGfxDisplayModeSource(this); }
    ~CDisplayModeList() override { platform::SetGfxDisplayModeSource(nullptr); }
    CDisplayModeList(const CDisplayModeList&) = delete;
    CDisplayModeList& operator=(const CDisplayModeList&) = delete;

    uint32_t GetAdapterCount() override { return uint32_t(m_Adapters.size()); }
    std::string GetAdapterDescription(uint32_t adapter) override
    {
        return adapter < m_Adapters.size() ? m_Adapters[adapter].name : std::string();
    }
    bool GetCurrentMode(uint32_t adapter, platform::GfxDisplayMode& mode) override
    {
        if (adapter >= m_Adapters.size())
            return false;
        mode = m_Adapters[adapter].desktop;
        return true;
    }
    void GetModes(uint32_t adapter, std::vector<platform::GfxDisplayMode>& modes) override
    {
        // Cleared first, so an unknown adapter yields an empty list and not the caller's old
        // entries.
        modes.clear();
        if (adapter < m_Adapters.size())
            modes = m_Adapters[adapter].modes;
    }

    // Adds an adapter whose desktop is its first mode (32-bit 1024 x 768 when
    // it has none).
    Adapter& AddAdapter(const std::string& name, std::vector<platform::GfxDisplayMode> modes)
    {
        Adapter adapter{name, {1024, 768, 60, platform::GfxFormat::X8R8G8B8}, std::move(modes)};
        // Looks at adapter.modes because the parameter has already been moved from.
        if (!adapter.modes.empty())
            adapter.desktop = adapter.modes.front();
        m_Adapters.push_back(adapter);
        // The reference points into the vector, and the next AddAdapter may move its elements;
        // finish changing an adapter before adding another.
        return m_Adapters.back();
    }

    std::vector<Adapter> m_Adapters;
};

inline platform::GfxDisplayMode Mode32(uint32_t width, uint32_t height, uint32_t refresh = 60)
{
    return {width, height, refresh, platform::GfxFormat::X8R8G8B8};
}

inline platform::GfxDisplayMode Mode16(uint32_t width, uint32_t height, uint32_t refresh = 60)
{
    return {width, height, refresh, platform::GfxFormat::R5G6B5};
}

} // namespace testing_support
