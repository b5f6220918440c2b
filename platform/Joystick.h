#pragma once

#include <cstdint>

namespace platform
{

// Joysticks by number, read the way the engine's joystick sampler expects:
// six axes from 0 to 65535, a button mask and one point-of-view hat. Number
// 0 is the first attached device, 1 the second. A device SDL knows as a game
// controller is laid out as Windows shows such a pad (left stick X/Y, both
// triggers on Z, right stick U/R, A B X Y shoulders back start stick-clicks
// as buttons 1 to 10, the direction pad as the hat); any other joystick
// gives its axes in order X Y Z R U V, its buttons and its first hat.

constexpr int kMaxJoysticks = 2;
constexpr uint32_t kJoystickPovCentred = 0xFFFF;

enum JoystickAxis
{
    kJoystickAxisX,
    kJoystickAxisY,
    kJoystickAxisZ,
    kJoystickAxisR,
    kJoystickAxisU,
    kJoystickAxisV,
    kJoystickAxisCount
};

struct JoystickReading
{
    uint32_t axes[kJoystickAxisCount] = {}; // 0..65535, centre 32767 or 32768
    uint32_t buttons = 0;                   // bit n: button n + 1 is down
    uint32_t pov = kJoystickPovCentred;     // hundredths of a degree, 0 = forward
};

struct JoystickCaps
{
    uint32_t minimum[kJoystickAxisCount] = {};
    uint32_t maximum[kJoystickAxisCount] = {};
    bool hasAxis[kJoystickAxisCount] = {};
    int buttonCount = 0;
};

// Start and stop the joystick system; counted, main thread.
bool OpenJoysticks();
void CloseJoysticks();

// Brings every joystick's state up to date and answers how many devices are
// attached. Any thread.
int UpdateJoysticks();

// The state last brought up to date, and the device's ranges. False when no
// device answers to that number. Any thread.
bool ReadJoystick(int number, JoystickReading& reading);
bool GetJoystickCaps(int number, JoystickCaps& caps);

} // namespace platform
