#pragma once

// Virtual SDL joysticks for tests. Background joystick events must be allowed
// (offscreen windows never have the focus), and the machine must have no real
// joystick, so that the virtual ones take numbers 0, 1, 2.

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

namespace testing_support
{

class VirtualJoysticks
{
public:
    VirtualJoysticks()
    {
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        m_Ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 && SDL_NumJoysticks() == 0;
    }
    ~VirtualJoysticks()
    {
        for (SDL_Joystick* stick : m_Sticks)
            SDL_JoystickClose(stick);
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0))
            SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    VirtualJoysticks(const VirtualJoysticks&) = delete;
    VirtualJoysticks& operator=(const VirtualJoysticks&) = delete;

    // False when SDL has no joysticks or a real one is attached.
    bool IsReady() const { return m_Ready; }

    // Attaches a joystick; a game controller has SDL's standard layout.
    SDL_Joystick* Attach(bool gameController, int axes = 6, int buttons = 16, int hats = 1)
    {
        const int index = SDL_JoystickAttachVirtual(
            gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK,
            axes, buttons, hats);
        if (index < 0)
            return nullptr;
        SDL_Joystick* stick = SDL_JoystickOpen(index);
        if (stick)
            m_Sticks.push_back(stick);
        return stick;
    }

private:
    bool m_Ready = false;
    std::vector<SDL_Joystick*> m_Sticks;
};

} // namespace testing_support
