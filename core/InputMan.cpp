/*
 * Carries device input to the game by two routes. A packet filled by QueueMappedEvents and handed
 * to QueuePacket waits in the queue until GetEvents copies its events out and ClearEvents empties
 * it. Polling bypasses the queue: GetControlValue finds the code bound to a control in a slot and
 * asks the device there for its value. Cursor calls use a second table that only refers to
 * samplers owned by the device slots, so replacing a device must clear its entries there too. The
 * screen helpers find the host's size through the global instance.
 */
#include "core/InputMan.h"

#include "core/CursorDeviceSampler.h"
#include "core/InputHost.h"
#include "core/Settings.h"
#include "core/Win32JoystickSampler.h"
#include "core/Win32KeyboardSampler.h"
#include "core/Win32MouseSampler.h"

#include <algorithm>
#include <cmath>

namespace
{
CInputMan* g_pInputMan = nullptr;

bool IsValidSlot(int deviceSlot)
{
    return deviceSlot >= 0 && deviceSlot < CInputMan::kDeviceSlotCount;
}

bool IsValidEntry(int entry)
{
    return entry >= 0 && entry < CInputMan::kCursorDeviceCount;
}

// Shifted as unsigned, so a mask of -1 has every bit set and selects all slots or entries; bit
// must be 0 to 31.
bool MaskHasBit(int mask, int bit)
{
    return (static_cast<uint32_t>(mask) >> bit) & 1u;
}
} // namespace

CInputMan::CInputMan()
{
    g_pInputMan = this;
}

CInputMan::~CInputMan()
{
    m_pMouseSampler = nullptr;
    for (CDeviceSampler*& device : m_pDevices)
    {
        delete device;
        device = nullptr;
    }
    for (CCursorDeviceSampler*& entry : m_pCursorDevices)
        entry = nullptr;
    if (g_pInputMan == this)
        g_pInputMan = nullptr;
    m_Queue.clear();
    m_Bindings.clear();
}

CInputMan* CInputMan::GetGlobal()
{
    return g_pInputMan;
}

int CInputMan::GetPlayerOfSlot(int deviceSlot)
{
    switch (deviceSlot)
    {
    case 2:
    case 5:
        return 1;
    case 6:
        return 2;
    case 7:
        return 3;
    default:
        return 0;
    }
}

// Appends to `events` without clearing it. Each copy keeps pointing at its packet in m_Queue, so
// consuming a packet through one event shows in its siblings; those pointers are good only until
// ClearEvents.
void CInputMan::GetEvents(std::vector<CInputEvent>& events)
{
    for (const CInputEventPacket& packet : m_Queue)
        events.insert(events.end(), packet.m_Events.begin(), packet.m_Events.end());
}

void CInputMan::ClearEvents()
{
    m_Queue.clear();
}

// Gives the strongest value among the admitted slots, so 0.3 on one device and 0.8 on another
// answer 0.8. A player of -1 admits every player, and bit n of deviceMask admits slot n. Starting
// from 0 keeps a negative value from being returned.
float CInputMan::GetControlValue(int control, int player, int deviceMask)
{
    float best = 0.0f;
    for (int slot = 1; slot < kDeviceSlotCount; ++slot)
    {
        if (player != -1 && GetPlayerOfSlot(slot) != player)
            continue;
        if (!MaskHasBit(deviceMask, slot) || !m_pDevices[slot])
            continue;
        const int code = GetBinding(slot, control);
        if (code == 0)
            continue;
        const float value = m_pDevices[slot]->GetValue(code);
        if (value >= best)
            best = value;
    }
    return best;
}

void CInputMan::CreateDevices(void* instance, void* window)
{
    m_pInstance = instance;
    m_pWindow = window;
    SetDevice(kKeyboardSlot, new CWin32KeyboardSampler(this));
    auto* mouse = new CWin32MouseSampler(this);
    SetDevice(kMouseSlot, mouse);
    SetCursorDevice(0, mouse);
    SetDevice(kFirstJoystickSlot, new CWin32JoystickSampler(this, 0));
    SetDevice(kSecondJoystickSlot, new CWin32JoystickSampler(this, 1));
}

void CInputMan::Tick(float seconds)
{
    for (int slot = 1; slot < kDeviceSlotCount; ++slot)
        if (m_pDevices[slot])
            m_pDevices[slot]->Tick(seconds);
}

void CInputMan::QueueMappedEvents(CInputEventPacket& packet, int deviceSlot, int code,
                                  uint8_t modifierFlags, bool release, float x, float y,
                                  float value)
{
    for (const CInputBinding& binding : m_Bindings)
    {
        if (binding.m_DeviceSlot != deviceSlot || binding.m_Code != code)
            continue;
        CInputEvent event;
        event.m_Control = release ? -binding.m_Control : binding.m_Control;
        event.m_X = x;
        event.m_Y = y;
        event.m_Value = value;
        // Control 0 stays 0 when negated, so for it the flag is the only sign of a release.
        event.m_Flags = release ? (modifierFlags | kInputFlagRelease) : modifierFlags;
        event.m_DeviceSlot = deviceSlot;
        packet.AddEvent(event);
    }
}

// The copy points its events at the queued packet, so the caller's packet may be destroyed or
// reused afterwards.
void CInputMan::QueuePacket(const CInputEventPacket& packet)
{
    if (!packet.IsEmpty())
        m_Queue.push_back(packet);
}

bool CInputMan::IsControlActive(int control, int player)
{
    return GetControlValue(control, player, -1) != 0.0f;
}

void CInputMan::AddBinding(int deviceSlot, int code, int control)
{
    m_Bindings.push_back(CInputBinding{deviceSlot, code, control});
}

int CInputMan::GetBinding(int deviceSlot, int control) const
{
    if (m_pBindingTable)
        return static_cast<int>(m_pBindingTable->GetBinding(deviceSlot, control));
    // The first match in list order wins, so a control bound to two codes in one slot is polled
    // through the earlier one.
    for (const CInputBinding& binding : m_Bindings)
        if (binding.m_DeviceSlot == deviceSlot && binding.m_Control == control)
            return binding.m_Code;
    return 0;
}

void CInputMan::SetCursorSensitivity(const CVector2& sensitivity, int deviceMask)
{
    for (int entry = 0; entry < kCursorDeviceCount; ++entry)
        if (m_pCursorDevices[entry] && MaskHasBit(deviceMask, entry))
            m_pCursorDevices[entry]->SetSensitivity(sensitivity);
}

void CInputMan::SetCursorBounds(const CVector2& minimum, const CVector2& maximum, int deviceMask)
{
    for (int entry = 0; entry < kCursorDeviceCount; ++entry)
        if (m_pCursorDevices[entry] && MaskHasBit(deviceMask, entry))
            m_pCursorDevices[entry]->SetCursorBounds(minimum, maximum);
}

void CInputMan::SetMouseMode(uint8_t mode)
{
    if (CWin32MouseSampler* mouse = GetMouseSampler())
        mouse->SetMode(mode);
}

uint8_t CInputMan::GetMouseMode() const
{
    const CWin32MouseSampler* mouse = GetMouseSampler();
    return mouse ? mouse->GetMode() : 0;
}

void CInputMan::GetCursorPosition(int entry, int& x, int& y)
{
    CVector2 position;
    GetCursorPositionF(position, entry);
    x = static_cast<int>(position.x);
    y = static_cast<int>(position.y);
}

void CInputMan::GetCursorPositionF(CVector2& position, int entry)
{
    position = {0.0f, 0.0f};
    if (CCursorDeviceSampler* device = GetCursorDevice(entry))
        device->GetCursorPosition(position);
}

// Asks with the mouse sampler's codes whatever the device, so any sampler placed in an entry has
// to answer them. Right 0.75 and left 0.25 give x = 0.5.
CVector2 CInputMan::GetCursorDeviceAxes(int entry)
{
    CCursorDeviceSampler* device = GetCursorDevice(entry);
    if (!device)
        return {0.0f, 0.0f};
    return {device->GetValue(CWin32MouseSampler::kCodeRight) -
                device->GetValue(CWin32MouseSampler::kCodeLeft),
            device->GetValue(CWin32MouseSampler::kCodeUp) -
                device->GetValue(CWin32MouseSampler::kCodeDown)};
}

// An empty entry picks as a cursor at (0, 0), so a box holding that point still answers true.
bool CInputMan::PickWithCursor(const CBox& box, CVector2& out, bool clamp, int entry)
{
    int x;
    int y;
    GetCursorPosition(entry, x, y);
    return MapPointToBox(x, y, box, out, clamp);
}

void CInputMan::SetDevice(int deviceSlot, CDeviceSampler* sampler)
{
    if (!IsValidSlot(deviceSlot))
    {
        delete sampler;
        return;
    }
    CDeviceSampler* old = m_pDevices[deviceSlot];
    // Setting the same sampler again must stop here, or the delete below would free the one still
    // in the slot.
    if (old == sampler)
        return;
    // Cursor entries naming the old sampler are emptied before it is deleted; the new one needs
    // its own SetCursorDevice call.
    for (CCursorDeviceSampler*& entry : m_pCursorDevices)
        if (entry && static_cast<CDeviceSampler*>(entry) == old)
            entry = nullptr;
    m_pDevices[deviceSlot] = sampler;
    // Null for any other kind of sampler, which makes SetMouseMode do nothing and GetMouseMode
    // answer 0.
    if (deviceSlot == kMouseSlot)
        m_pMouseSampler = dynamic_cast<CWin32MouseSampler*>(sampler);
    delete old;
}

CDeviceSampler* CInputMan::GetDevice(int deviceSlot) const
{
    return IsValidSlot(deviceSlot) ? m_pDevices[deviceSlot] : nullptr;
}

void CInputMan::SetCursorDevice(int entry, CCursorDeviceSampler* device)
{
    if (IsValidEntry(entry))
        m_pCursorDevices[entry] = device;
}

CCursorDeviceSampler* CInputMan::GetCursorDevice(int entry) const
{
    return IsValidEntry(entry) ? m_pCursorDevices[entry] : nullptr;
}

CWin32MouseSampler* CInputMan::GetMouseSampler() const
{
    return m_pMouseSampler;
}

void CInputMan::SetDevicesActive(bool active)
{
    for (CDeviceSampler* device : m_pDevices)
        if (device)
            device->SetActive(active);
}

void CInputMan::GetScreenSize(int& width, int& height) const
{
    width = height = 0;
    if (m_pHost)
        m_pHost->GetScreenSize(width, height);
}

CVector2 ToCentredScreen(float x, float y)
{
    int width = 0;
    int height = 0;
    if (CInputMan* input = CInputMan::GetGlobal())
        input->GetScreenSize(width, height);
    const float larger = static_cast<float>(std::max(width, height));
    if (larger == 0.0f)
        return {0.0f, 0.0f};
    // At 800 x 600 the divisor is 800 on both axes, which keeps proportions: (400, 300) gives (0,
    // 0) and (800, 600) gives (1, 0.75).
    return {(2.0f * x - static_cast<float>(width)) / larger,
            (2.0f * y - static_cast<float>(height)) / larger};
}

CVector2 ToUnitScreen(float x, float y)
{
    int width = 0;
    int height = 0;
    if (CInputMan* input = CInputMan::GetGlobal())
        input->GetScreenSize(width, height);
    if (width == 0 || height == 0)
        return {0.0f, 0.0f};
    return {x / static_cast<float>(width), y / static_cast<float>(height)};
}

bool MapPointToBox(int x, int y, const CBox& box, CVector2& out, bool clamp)
{
    const float minX = box.min.x;
    const float minY = box.min.y;
    const float maxX = box.max.x;
    const float maxY = box.max.y;
    // Written as negated comparisons so that a NaN bound is refused along with an empty or
    // inverted box; out is left alone.
    if (!(maxX - minX > 0.0f) || !(maxY - minY > 0.0f))
        return false;
    if (clamp)
    {
        x = std::clamp(x, static_cast<int>(minX), static_cast<int>(maxX));
        y = std::clamp(y, static_cast<int>(minY), static_cast<int>(maxY));
    }
    else if (static_cast<float>(x) < minX || static_cast<float>(x) > maxX ||
             static_cast<float>(y) < minY || static_cast<float>(y) > maxY)
    {
        return false;
    }
    // x = 30 in a box from 10 to 50 gives 20 / 40 = 0.5.
    out.x = (static_cast<float>(x) - minX) / (maxX - minX);
    out.y = (static_cast<float>(y) - minY) / (maxY - minY);
    return true;
}
