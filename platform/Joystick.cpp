/*
 * Reads up to two attached joysticks or pads through SDL and turns them into one fixed layout of
 * axes, button bits and hat direction. The first OpenJoysticks starts SDL's controller subsystem
 * and the last CloseJoysticks stops it. In between, a device is opened when it is first read or
 * asked for its ranges, and keeps its slot until it is unplugged. UpdateJoysticks refreshes the
 * state that ReadJoystick then converts, so a sampler calls them in that order. One mutex guards
 * the open count and the slots; the public functions take it and the helpers rely on it being
 * held.
 */
#include "platform/Joystick.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>

namespace platform
{
namespace
{
// One slot per joystick number; a null joystick marks the slot as free.
struct OpenDevice
{
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr; // owns joystick when set
    // SDL's id for this connection of the device. Unlike the device index, it does not shift when
    // another device is unplugged.
    SDL_JoystickID instance = -1;
};

std::mutex g_Mutex;
int g_OpenCount = 0;
OpenDevice g_Devices[kMaxJoysticks];

// Closing a controller also releases the joystick it owns, so just one of the two is closed. The
// reset frees the slot and makes a second call harmless.
void CloseDevice(OpenDevice& device)
{
    if (device.controller)
        SDL_GameControllerClose(device.controller);
    else if (device.joystick)
        SDL_JoystickClose(device.joystick);
    device = OpenDevice();
}

// Number n reads the n-th attached device. A device already read under the
// other number (the list shifted when one was unplugged) is not read twice.
OpenDevice* FindDevice(int number)
{
    if (g_OpenCount == 0 || number < 0 || number >= kMaxJoysticks)
        return nullptr;
    OpenDevice& device = g_Devices[number];
    // An unplugged device frees its slot here, and the same call goes on to try whatever is now
    // attached under this number.
    if (device.joystick && !SDL_JoystickGetAttached(device.joystick))
        CloseDevice(device);
    if (device.joystick)
        return &device;
    if (number >= SDL_NumJoysticks())
        return nullptr;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(number);
    // With A in slot 0 and B in slot 1, unplugging A moves B to index 0. Slot 0 then finds B's
    // instance in slot 1 and gives null, while B goes on answering as number 1.
    for (const OpenDevice& other : g_Devices)
        if (other.joystick && other.instance == instance)
            return nullptr;
    if (SDL_IsGameController(number))
    {
        device.controller = SDL_GameControllerOpen(number);
        if (device.controller)
            device.joystick = SDL_GameControllerGetJoystick(device.controller);
    }
    // Reached for a device that is no controller, and also when opening it as a controller failed.
    if (!device.joystick)
        device.joystick = SDL_JoystickOpen(number);
    if (!device.joystick)
    {
        CloseDevice(device);
        return nullptr;
    }
    device.instance = SDL_JoystickInstanceID(device.joystick);
    return &device;
}

// Shifts SDL's signed range to start at zero: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
uint32_t AxisFromSdl(int value)
{
    return static_cast<uint32_t>(std::clamp(value + 32768, 0, 65535));
}

uint32_t PovFromDirections(bool up, bool right, bool down, bool left)
{
    // Diagonals are tested before single directions; otherwise up with right would already answer
    // 0 for up. Of two opposite directions held alone, up wins over down and right over left.
    if (up && right)
        return 4500;
    if (right && down)
        return 13500;
    if (down && left)
        return 22500;
    if (left && up)
        return 31500;
    if (up)
        return 0;
    if (right)
        return 9000;
    if (down)
        return 18000;
    if (left)
        return 27000;
    return kJoystickPovCentred;
}

void ReadController(SDL_GameController* pad, JoystickReading& reading)
{
    reading.axes[kJoystickAxisX] =
        AxisFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
    reading.axes[kJoystickAxisY] =
        AxisFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    reading.axes[kJoystickAxisU] =
        AxisFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX));
    reading.axes[kJoystickAxisR] =
        AxisFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    // Both triggers share Z: the left one pulls it up, the right one down.
    const int left = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    const int right = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // Each trigger runs from 0 to 32767, and halving keeps the pair within the axis: left alone
    // gives 49151, right alone 16385, and both pressed equally rest at 32768.
    reading.axes[kJoystickAxisZ] = AxisFromSdl((left - right) / 2);
    // A pad has nothing for V, so it stays centred, and GetJoystickCaps reports the axis as
    // missing.
    reading.axes[kJoystickAxisV] = 32767;

    // The position in this list is the bit number in the mask, so reordering it renumbers the
    // buttons. Its length must match the buttonCount that GetJoystickCaps gives for a controller.
    static const SDL_GameControllerButton kButtons[] = {
        SDL_CONTROLLER_BUTTON_A,
        SDL_CONTROLLER_BUTTON_B,
        SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    };
    reading.buttons = 0;
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (SDL_GameControllerGetButton(pad, kButtons[i]))
            reading.buttons |= 1u << i;
    reading.pov =
        PovFromDirections(SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP),
                          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
}

void ReadRaw(SDL_Joystick* stick, JoystickReading& reading)
{
    const int axes = std::min(SDL_JoystickNumAxes(stick), static_cast<int>(kJoystickAxisCount));
    // Axes the device lacks read as centred rather than 0, which would look like a stick pushed
    // fully to one side.
    for (int i = 0; i < kJoystickAxisCount; ++i)
        reading.axes[i] = i < axes ? AxisFromSdl(SDL_JoystickGetAxis(stick, i)) : 32767;
    // The mask has 32 bits, so later buttons are left out; shifting by 32 or more would be
    // undefined.
    const int buttons = std::min(SDL_JoystickNumButtons(stick), 32);
    reading.buttons = 0;
    for (int i = 0; i < buttons; ++i)
        if (SDL_JoystickGetButton(stick, i))
            reading.buttons |= 1u << i;
    reading.pov = kJoystickPovCentred;
    if (SDL_JoystickNumHats(stick) > 0)
    {
        const Uint8 hat = SDL_JoystickGetHat(stick, 0);
        reading.pov = PovFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN,
                                        hat & SDL_HAT_LEFT);
    }
}
} // namespace

bool OpenJoysticks()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    // When SDL fails to start, the count stays 0, so a later call tries again.
    if (g_OpenCount == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    ++g_OpenCount;
    return true;
}

void CloseJoysticks()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    // The zero test comes first, so a close without an open cannot take the count below zero.
    if (g_OpenCount == 0 || --g_OpenCount > 0)
        return;
    // Devices have to be closed while the subsystem that owns them is still running.
    for (OpenDevice& device : g_Devices)
        CloseDevice(device);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

int UpdateJoysticks()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_OpenCount == 0)
        return 0;
    SDL_JoystickUpdate();
    // This counts every attached device and may exceed kMaxJoysticks, though higher numbers cannot
    // be read.
    return SDL_NumJoysticks();
}

bool ReadJoystick(int number, JoystickReading& reading)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    OpenDevice* device = FindDevice(number);
    if (!device)
        return false;
    if (device->controller)
        ReadController(device->controller, reading);
    else
        ReadRaw(device->joystick, reading);
    return true;
}

bool GetJoystickCaps(int number, JoystickCaps& caps)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    OpenDevice* device = FindDevice(number);
    if (!device)
        return false;
    caps = JoystickCaps();
    int axes;
    if (device->controller)
    {
        // Used as a count here: kJoystickAxisV is 5, so the loop below marks axes 0 to 4 as
        // present and leaves V out.
        axes = kJoystickAxisV; // X Y Z R U
        caps.buttonCount = 10;
    }
    else
    {
        axes =
            std::min(SDL_JoystickNumAxes(device->joystick), static_cast<int>(kJoystickAxisCount));
        caps.buttonCount = SDL_JoystickNumButtons(device->joystick);
    }
    for (int i = 0; i < kJoystickAxisCount; ++i)
    {
        // AxisFromSdl scales every axis to this range; the minimum keeps the 0 it got from the
        // reset above.
        caps.maximum[i] = 65535;
        caps.hasAxis[i] = i < axes;
    }
    return true;
}

} // namespace platform
