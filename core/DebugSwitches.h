#pragma once

#include <cstdint>

// The process-wide debug switches, all off at start. Typed words, debug
// controls and the command line switch them; the engine's debug aids test
// them.
struct CDebugSwitches
{
    uint8_t m_bEngineDebugging = 0; // profiler keys, layer listing, engine debug displays
    uint8_t m_bGameDebugging = 0;
    uint8_t m_bCheats = 0;
    uint8_t m_bMovieCapture = 0; // Print Screen starts and stops the screenshot capture
    uint8_t m_bAIDebugging = 0;
    uint8_t m_bSafeMouse = 0; // the system cursor instead of the device cursor
};

CDebugSwitches& GetDebugSwitches();
