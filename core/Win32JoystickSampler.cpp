/*
 * Turns periodic joystick readings into input events and polled values. On the timer's thread,
 * SampleJoysticks walks the sampler table and Sample compares each new reading with the last one,
 * leaving signed binding codes in the pending list. Tick later takes that list and queues one
 * packet per code, while GetValue answers from the last reading. The timer's path takes
 * g_TableLock first and a sampler's m_Lock inside it, so code holding m_Lock must not ask for the
 * table lock.
 */
#include "core/Win32JoystickSampler.h"

#include "core/InputEventPacket.h"
#include "core/InputMan.h"
#include "platform/PeriodicTimer.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr uint32_t kTimerPeriodMs = 20;
constexpr int kFirstAxisCode = 17;
constexpr int kLastAxisCode = 28;
constexpr int kLastButtonCode = 16;
constexpr int kHatRightBit = 16;
constexpr size_t kPendingReserve = 20;

// Indexed by binding code: binding 7 polls internal code 26, the upper half of Z.
// InternalToBinding searches the same table backwards, so events and polling share one numbering.
constexpr int kDefaultBindingMap[CWin32JoystickSampler::kBindingMapSize] = {
    0, 1, 2, 3, 4, 5, 6, 26, 28, 12, 13, 14, 15, 9, 10, 7, 8, 17, 18, 20, 19, 23, 24, 22, 21,
};

// The timer and the table through which it finds the samplers. The lock is
// declared first so that it outlives the timer.
std::mutex g_TableLock;
CWin32JoystickSampler* g_pSamplers[platform::kMaxJoysticks] = {};
platform::PeriodicTimer g_Timer;

bool IsValidIndex(int index)
{
    return index >= 0 && index < platform::kMaxJoysticks;
}

platform::JoystickAxis AxisOfCode(int code)
{
    // Each axis owns two consecutive codes, lower half first: 21 and 22 both give 2, the U axis.
    // Codes 27 and 28 reach the default.
    switch ((code - kFirstAxisCode) / 2)
    {
    case 0:
        return platform::kJoystickAxisX;
    case 1:
        return platform::kJoystickAxisY;
    case 2:
        return platform::kJoystickAxisU;
    case 3:
        return platform::kJoystickAxisV;
    case 4:
        return platform::kJoystickAxisZ;
    default:
        return platform::kJoystickAxisR;
    }
}
} // namespace

CWin32JoystickSampler::CWin32JoystickSampler(CInputMan* inputMan, int index)
    : CDeviceSampler(inputMan), m_Index(index)
{
    std::copy(std::begin(kDefaultBindingMap), std::end(kDefaultBindingMap), m_BindingMap);
    m_PendingCodes.reserve(kPendingReserve);
    m_TakenCodes.reserve(kPendingReserve);
    if (!IsValidIndex(index))
        return;
    m_bJoysticksOpen = platform::OpenJoysticks();
    if (!m_bJoysticksOpen)
        return;

    // This reading becomes the baseline before the sampler enters the table, so a button already
    // held in it causes no press event on the first timer pass.
    platform::UpdateJoysticks();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        platform::JoystickReading reading;
        if (platform::ReadJoystick(index, reading))
        {
            m_bPresent = 1;
            reading.buttons = FoldHat(reading.buttons, reading.pov);
            m_LastReading = reading;
        }
        m_bHasCaps = platform::GetJoystickCaps(index, m_Caps);
    }

    // One answering joystick of either index is enough to start the shared timer; once one has
    // answered, the remaining ones are not read.
    bool anyAnswers = false;
    for (int i = 0; i < platform::kMaxJoysticks; ++i)
    {
        platform::JoystickReading reading;
        anyAnswers = anyAnswers || platform::ReadJoystick(i, reading);
    }
    {
        std::lock_guard<std::mutex> lock(g_TableLock);
        g_pSamplers[index] = this;
    }
    if (anyAnswers && !g_Timer.IsRunning())
        g_Timer.Start(kTimerPeriodMs, &CWin32JoystickSampler::SampleJoysticks);
}

CWin32JoystickSampler::~CWin32JoystickSampler()
{
    bool lastOne = false;
    if (IsValidIndex(m_Index))
    {
        // Once out of the table, no reading of the timer can reach this
        // sampler: the timer walks the table under the same lock.
        std::lock_guard<std::mutex> lock(g_TableLock);
        // A later sampler of the same index may have taken the entry over, and its registration
        // must survive this destructor.
        if (g_pSamplers[m_Index] == this)
            g_pSamplers[m_Index] = nullptr;
        lastOne = std::none_of(std::begin(g_pSamplers), std::end(g_pSamplers),
                               [](const CWin32JoystickSampler* s) { return s != nullptr; });
    }
    // Stopped after the table lock is released: a pass in progress needs that lock to finish, so a
    // stop that waited for the pass while holding it would hang.
    if (lastOne)
        g_Timer.Stop();
    if (m_bJoysticksOpen)
        platform::CloseJoysticks();
}

CWin32JoystickSampler* CWin32JoystickSampler::GetGlobal(int index)
{
    if (!IsValidIndex(index))
        return nullptr;
    std::lock_guard<std::mutex> lock(g_TableLock);
    return g_pSamplers[index];
}

bool CWin32JoystickSampler::IsTimerRunning()
{
    return g_Timer.IsRunning();
}

int CWin32JoystickSampler::GetDeviceSlot() const
{
    return m_Index == 1 ? CInputMan::kSecondJoystickSlot : CInputMan::kFirstJoystickSlot;
}

int CWin32JoystickSampler::BindingToInternal(int code) const
{
    if (code >= 0 && code < kBindingMapSize)
        return m_BindingMap[code];
    return code;
}

int CWin32JoystickSampler::InternalToBinding(int code) const
{
    // The search starts at 1, so binding 0 is never a match. Internal 26 gives 7; a code absent
    // from the table, such as 29, keeps its own number.
    for (int binding = 1; binding < kBindingMapSize; ++binding)
        if (m_BindingMap[binding] == code)
            return binding;
    return code;
}

void CWin32JoystickSampler::Tick(float)
{
    // A code added just after this test is not lost: the flag stays set and the next tick takes
    // it.
    if (!m_bCodesPending.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // m_TakenCodes was cleared by the previous tick, so the swap hands the timer an empty
        // list. The packets are then built without the lock, and the timer never waits for them.
        m_TakenCodes.swap(m_PendingCodes);
        m_bCodesPending.store(false, std::memory_order_relaxed);
    }
    for (int code : m_TakenCodes)
    {
        // The sign carries the direction: 7 is a press of binding 7 and -7 its release.
        CInputEventPacket packet;
        m_pInputMan->QueueMappedEvents(packet, GetDeviceSlot(), std::abs(code), 0, code < 0, 0.0f,
                                       0.0f, 1.0f);
        m_pInputMan->QueuePacket(packet);
    }
    m_TakenCodes.clear();
}

float CWin32JoystickSampler::GetValue(int code)
{
    if (code < 0)
        return 0.0f;
    const int internal = BindingToInternal(code);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bPresent)
        return 0.0f;
    // Code n lives in bit n - 1, so button 1 is bit 0.
    if (internal >= 1 && internal <= kLastButtonCode)
        return (m_LastReading.buttons >> (internal - 1)) & 1u ? 1.0f : 0.0f;
    // Bit 16 would be code 17 by the button rule, but 17 is already the lower half of X, hence the
    // separate code.
    if (internal == kHatRightCode)
        return (m_LastReading.buttons >> kHatRightBit) & 1u ? 1.0f : 0.0f;
    if (internal >= kFirstAxisCode && internal <= kLastAxisCode)
        return GetAxisValue(m_LastReading, m_Caps, internal);
    return 0.0f;
}

float CWin32JoystickSampler::GetAxisValue(const platform::JoystickReading& reading,
                                          const platform::JoystickCaps& caps, int code)
{
    if (code < kFirstAxisCode || code > kLastAxisCode)
        return 0.0f;
    const platform::JoystickAxis axis = AxisOfCode(code);
    // X and Y are taken as present on every device; the other axes count only when the
    // capabilities list them.
    if (axis != platform::kJoystickAxisX && axis != platform::kJoystickAxisY && !caps.hasAxis[axis])
        return 0.0f;
    const double minimum = caps.minimum[axis];
    const double maximum = caps.maximum[axis];
    // A device that reports no range (caps not read) has no axis to measure.
    if (!(maximum > minimum))
        return 0.0f;
    const double position = reading.axes[axis];
    double value;
    // The lower half grows from 45% of the range down to the minimum, the upper half from 55% up
    // to the maximum, and between them both read 0. With a range of 0 to 1000, position 225 gives
    // (225 - 450) / (0 - 450) = 0.5 for the lower half, and 775 gives 0.5 for the upper. At either
    // end the quotient is 1, which the cap turns into 0.99.
    if ((code - kFirstAxisCode) % 2 == 0)
    {
        const double threshold = minimum + (maximum - minimum) * 0.45;
        if (threshold < position)
            return 0.0f;
        value = (position - threshold) / (minimum - threshold);
    }
    else
    {
        const double threshold = minimum + (maximum - minimum) * 0.55;
        if (threshold > position)
            return 0.0f;
        value = (position - threshold) / (maximum - threshold);
    }
    return static_cast<float>(std::min(value, 0.99));
}

uint32_t CWin32JoystickSampler::FoldHat(uint32_t buttons, uint32_t pov)
{
    // Bits 13 to 16 are overwritten whatever the raw buttons held there. A diagonal sets two of
    // them: 4500 sets 13 (up) and 16 (right). A pov value that is none of the eight angles clears
    // all four.
    auto set = [&buttons](int bit, bool on)
    {
        if (on)
            buttons |= 1u << bit;
        else
            buttons &= ~(1u << bit);
    };
    set(13, pov == 0 || pov == 4500 || pov == 31500);
    set(14, pov == 13500 || pov == 18000 || pov == 22500);
    set(15, pov == 22500 || pov == 27000 || pov == 31500);
    set(kHatRightBit, pov == 4500 || pov == 9000 || pov == 13500);
    return buttons;
}

void CWin32JoystickSampler::SampleJoysticks()
{
    if (platform::UpdateJoysticks() == 0)
        return;
    // Held for the whole walk, so a sampler's destructor waits here until no pass can still be
    // using it.
    std::lock_guard<std::mutex> lock(g_TableLock);
    for (int i = 0; i < platform::kMaxJoysticks; ++i)
    {
        CWin32JoystickSampler* sampler = g_pSamplers[i];
        platform::JoystickReading reading;
        if (sampler && platform::ReadJoystick(i, reading))
            sampler->Sample(reading);
    }
}

void CWin32JoystickSampler::Sample(const platform::JoystickReading& raw)
{
    platform::JoystickReading reading = raw;
    reading.buttons = FoldHat(raw.buttons, raw.pov);

    std::lock_guard<std::mutex> lock(m_Lock);
    // Retried on each pass until it succeeds; without a range the axis halves read 0.
    if (!m_bHasCaps)
        m_bHasCaps = platform::GetJoystickCaps(m_Index, m_Caps);
    // Set bits mark buttons that differ from the last reading. If bit 2 went from 1 to 0, code 3
    // is added as a release.
    const uint32_t changed = reading.buttons ^ m_LastReading.buttons;
    for (int bit = 0; bit < kLastButtonCode; ++bit)
        if ((changed >> bit) & 1u)
            AddCode(bit + 1, !((reading.buttons >> bit) & 1u));
    // The hat's right direction has no button code of its own.
    if ((changed >> kHatRightBit) & 1u)
        AddCode(kHatRightCode, !((reading.buttons >> kHatRightBit) & 1u));
    for (int code = kFirstAxisCode; code <= kLastAxisCode; ++code)
    {
        // An axis half acts as a button that is on from 0.5, so with a range of 0 to 1000 it
        // switches at 225 or 775. Events arise when that state changes, not on every movement.
        const bool wasOn = GetAxisValue(m_LastReading, m_Caps, code) >= 0.5f;
        const bool isOn = GetAxisValue(reading, m_Caps, code) >= 0.5f;
        if (wasOn && !isOn)
            AddCode(code, true);
        if (isOn && !wasOn)
            AddCode(code, false);
    }
    m_LastReading = reading;
}

// The caller holds m_Lock, which guards the list. Internal codes start at 1, so the binding is
// never 0 and its sign can always tell a release from a press.
void CWin32JoystickSampler::AddCode(int internalCode, bool release)
{
    const int binding = InternalToBinding(internalCode);
    m_PendingCodes.push_back(release ? -binding : binding);
    m_bCodesPending.store(true, std::memory_order_release);
}
