#pragma once

#include "core/ControlInterface.h"
#include "core/InputBinding.h"
#include "core/InputEventPacket.h"
#include "core/math/Box.h"
#include "core/math/Vector2.h"

#include <cstdint>
#include <list>
#include <vector>

class CCursorDeviceSampler;
class CDeviceSampler;
class CSettings;
class CWin32MouseSampler;
class IInputHost;

// The single point through which the engine sees the player's devices. It owns
// the device samplers in eight fixed slots, turns every raw device happening
// into control events through the binding list, queues those events in
// packets for the world tick, and answers how strongly a control is held.
// Main thread only.
//
// Slots: 1 keyboard, 3 mouse, 4 and 5 the first and second joystick; 0, 2, 6
// and 7 stay empty (bindings may still name 2). Slots 2 and 5 belong to
// player 1, slot 6 to player 2, slot 7 to player 3, all others to player 0.
class CInputMan : public CControlInterface
{
public:
    static constexpr int kDeviceSlotCount = 8;
    static constexpr int kCursorDeviceCount = 4;
    static constexpr int kKeyboardSlot = 1;
    static constexpr int kMouseSlot = 3;
    static constexpr int kFirstJoystickSlot = 4;
    static constexpr int kSecondJoystickSlot = 5;

    CInputMan();
    ~CInputMan() override;
    CInputMan(const CInputMan&) = delete;
    CInputMan& operator=(const CInputMan&) = delete;

    static CInputMan* GetGlobal();
    static int GetPlayerOfSlot(int deviceSlot);

    void GetEvents(std::vector<CInputEvent>& events) override;
    void ClearEvents() override;
    float GetControlValue(int control, int player, int deviceMask) override;

    // Creates the keyboard, mouse and both joystick samplers (the joystick
    // samplers whether or not a joystick is attached).
    void CreateDevices(void* instance, void* window);
    void Tick(float seconds);

    // Appends to `packet` one event for every binding of (deviceSlot, code),
    // in binding order; a release negates the control and adds the release
    // flag. The only producer of mapped events.
    void QueueMappedEvents(CInputEventPacket& packet, int deviceSlot, int code,
                           uint8_t modifierFlags, bool release, float x, float y, float value);
    // Queues a copy of a sampler's packet; an empty packet is dropped.
    void QueuePacket(const CInputEventPacket& packet);

    bool IsControlActive(int control, int player);

    // The binding list, rebuilt wholesale by the settings.
    void ClearBindings() { m_Bindings.clear(); }
    void AddBinding(int deviceSlot, int code, int control);
    const std::vector<CInputBinding>& GetBindings() const { return m_Bindings; }
    // The code bound to (deviceSlot, control), 0 when none: from the binding
    // table of the settings that applied their bindings last (so a change
    // there is seen by polling at once), else from the binding list.
    int GetBinding(int deviceSlot, int control) const;
    // The settings whose table polling reads; they set themselves when they
    // apply their bindings and clear it when they go away.
    void SetBindingTable(CSettings* settings) { m_pBindingTable = settings; }
    CSettings* GetBindingTable() const { return m_pBindingTable; }

    // Cursor devices are selected by the bits of `deviceMask` (bit n: entry n).
    void SetCursorSensitivity(const CVector2& sensitivity, int deviceMask);
    void SetCursorBounds(const CVector2& minimum, const CVector2& maximum, int deviceMask);
    // 1 virtual-cursor mode, 0 direct mode.
    void SetMouseMode(uint8_t mode);
    uint8_t GetMouseMode() const;
    // Position of a cursor device in game screen pixels; (0, 0) for an empty
    // entry. The integer form truncates.
    void GetCursorPosition(int entry, int& x, int& y);
    void GetCursorPositionF(CVector2& position, int entry);
    // x = right - left, y = up - down of the device's direction controls.
    CVector2 GetCursorDeviceAxes(int entry);
    // MapPointToBox on the cursor device's (truncated) position.
    bool PickWithCursor(const CBox& box, CVector2& out, bool clamp, int entry);

    // Takes ownership of `sampler` in `slot`, deleting the one there before.
    void SetDevice(int deviceSlot, CDeviceSampler* sampler);
    CDeviceSampler* GetDevice(int deviceSlot) const;
    // Makes a sampler that sits in a slot a cursor device (not owned here).
    void SetCursorDevice(int entry, CCursorDeviceSampler* device);
    CCursorDeviceSampler* GetCursorDevice(int entry) const;
    CWin32MouseSampler* GetMouseSampler() const;
    // The window activation reaches every device.
    void SetDevicesActive(bool active);

    // What the devices ask of the program around them (the world gives its
    // CWorldInputHost); null while there is none. Not owned.
    void SetHost(IInputHost* host) { m_pHost = host; }
    IInputHost* GetHost() const { return m_pHost; }
    // The host's game screen size; 0 x 0 while unknown.
    void GetScreenSize(int& width, int& height) const;

    void* GetInstanceHandle() const { return m_pInstance; }
    void* GetWindowHandle() const { return m_pWindow; }

private:
    void* m_pInstance = nullptr;
    void* m_pWindow = nullptr;
    CDeviceSampler* m_pDevices[kDeviceSlotCount] = {};
    // The mouse slot's device when it is a mouse sampler, found as the slot
    // is set: the world asks for it at every tick.
    CWin32MouseSampler* m_pMouseSampler = nullptr;
    CCursorDeviceSampler* m_pCursorDevices[kCursorDeviceCount] = {};
    std::vector<CInputBinding> m_Bindings;
    // A list, so that the packets the events of a tick point at stay put.
    std::list<CInputEventPacket> m_Queue;
    IInputHost* m_pHost = nullptr;
    CSettings* m_pBindingTable = nullptr;
};

// Screen coordinates over the game screen of width W and height H (the input
// host's): centred ((2x - W) / D, (2y - H) / D) with D the larger side, and
// unit (x / W, y / H). Both give (0, 0) while the size is unknown.
CVector2 ToCentredScreen(float x, float y);
CVector2 ToUnitScreen(float x, float y);

// The point's place in a box (only the box's x and y matter) as fractions of
// its width and height. Without clamp, a point outside (bounds inclusive)
// gives false; with clamp it is first moved inside. A box without width or
// height gives false.
bool MapPointToBox(int x, int y, const CBox& box, CVector2& out, bool clamp);
