#pragma once

#include "core/DeviceSampler.h"
#include "platform/Joystick.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// One of two joysticks (index 0 in device slot 4, index 1 in slot 5). A timer
// thread reads both joysticks every 20 ms and leaves the codes that changed in
// each sampler's pending list; the sampler's tick, on the main thread, turns
// them into packets. The pending list and the last reading are shared by the
// two threads and guarded by the sampler's lock; the timer finds the samplers
// through a global table under its own lock, so a sampler being destroyed is
// never touched by a reading in progress.
//
// Codes: 1 to 16 are buttons 1 to 16 (the hat is folded into 14 up, 15 down,
// 16 left and 29 right); 17 to 28 are axis halves (X min/max, Y, U, V, Z, R).
// Binding codes 0 to 24 are translated to those internal codes through a
// fixed table; larger codes are used as they are.
class CWin32JoystickSampler : public CDeviceSampler
{
public:
    static constexpr int kBindingMapSize = 25;
    // Internal code of the hat's right direction (see the class comment).
    static constexpr int kHatRightCode = 29;

    CWin32JoystickSampler(CInputMan* inputMan, int index);
    ~CWin32JoystickSampler() override;

    // The sampler of joystick 0 or 1, or null.
    static CWin32JoystickSampler* GetGlobal(int index);
    static bool IsTimerRunning();

    // Turns the pending codes into packets, one per code.
    void Tick(float seconds) override;
    float GetValue(int code) override;

    int GetIndex() const { return m_Index; }
    int GetDeviceSlot() const;
    bool IsPresent() const { return m_bPresent != 0; }

    // The internal code a binding code polls, and the binding code an event
    // of an internal code carries.
    int BindingToInternal(int code) const;
    int InternalToBinding(int code) const;

    // Value 0 to 0.99 of an axis half (internal codes 17 to 28) in a reading.
    static float GetAxisValue(const platform::JoystickReading& reading,
                              const platform::JoystickCaps& caps, int code);
    // The reading's buttons with the hat folded in.
    static uint32_t FoldHat(uint32_t buttons, uint32_t pov);

    // One pass of the timer over both joysticks.
    static void SampleJoysticks();

private:
    void Sample(const platform::JoystickReading& reading);
    void AddCode(int internalCode, bool release);

    int m_BindingMap[kBindingMapSize];
    int m_Index;
    std::mutex m_Lock; // guards the fields below
    platform::JoystickReading m_LastReading;
    platform::JoystickCaps m_Caps;
    bool m_bHasCaps = false;
    uint8_t m_bPresent = 0;
    std::vector<int> m_PendingCodes;
    // Set with every code added and cleared as a tick takes them, both under
    // the lock: a tick reads it first and takes the lock only when it is
    // set, as it seldom is.
    std::atomic<bool> m_bCodesPending{false};
    // The codes a tick takes from the pending list, swapped with it: the
    // ticking thread's alone, and with the pending list's reserve, so that
    // neither list allocates in a steady tick.
    std::vector<int> m_TakenCodes;
    bool m_bJoysticksOpen = false;
};
