#pragma once

#include "core/Settings.h"

#include <cstdint>

// The game's settings: the engine's record with the game's version, its
// control count, defaults and folder name, and three bytes of its own.
class CGameSettings : public CSettings
{
public:
    CGameSettings();
    ~CGameSettings() override;

    void ApplyGameDefaults() override;
    int GetControlCount() override;
    void SetDefaultBindings() override;
    uint32_t GetVersion() override;
    bool Read(CIOStream* stream) override;
    bool Write(CIOStream* stream) override;

    // The first is never stored; the other three follow the bindings in the
    // file in the order fourth, second, third.
    uint8_t m_GameBytes[4] = {};
};
