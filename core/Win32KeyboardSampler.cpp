/*
 * Turns key strokes into input packets. The platform's hook calls HandleKey through OnKeyStroke;
 * it gathers the typed-key event and the events of bound controls into one packet and queues that.
 * Polling takes another path: GetValue asks the platform for the key's state and keeps none here.
 */
#include "core/Win32KeyboardSampler.h"

#include "core/InputEventPacket.h"
#include "core/InputMan.h"
#include "platform/DebugPrint.h"
#include "platform/KeyCodes.h"

namespace
{
CWin32KeyboardSampler* g_pKeyboardSampler = nullptr;

bool IsTextKey(int key)
{
    using namespace platform;
    switch (key)
    {
    case kKeyBackspace:
    case kKeyEnter:
    case kKeyEscape:
    case kKeySpace:
    case kKeyDelete:
    case kKeyComma:
    case kKeyMinus:
    case kKeyPeriod:
    case kKeySlash:
    case kKeyQuote:
        return true;
    default:
        // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so no
        // lower-case range is needed. Keypad digits have other codes and do not count as text.
        return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    }
}

int NumpadTwin(int key)
{
    using namespace platform;
    static const int kTwins[][2] = {
        {kKeyPageUp, kKeyNumpad0 + 9}, {kKeyPageDown, kKeyNumpad0 + 3}, {kKeyEnd, kKeyNumpad0 + 1},
        {kKeyHome, kKeyNumpad0 + 7},   {kKeyLeft, kKeyNumpad0 + 4},     {kKeyUp, kKeyNumpad0 + 8},
        {kKeyRight, kKeyNumpad0 + 6},  {kKeyDown, kKeyNumpad0 + 2},     {kKeyInsert, kKeyNumpad0},
        {kKeyDelete, kKeyDecimal},
    };
    // Each pair is matched in both directions: Home gives keypad 7 and keypad 7 gives Home. The
    // result 0 means no twin.
    for (const auto& twin : kTwins)
    {
        if (twin[0] == key)
            return twin[1];
        if (twin[1] == key)
            return twin[0];
    }
    return 0;
}
} // namespace

CWin32KeyboardSampler::CWin32KeyboardSampler(CInputMan* inputMan) : CDeviceSampler(inputMan)
{
    m_bHookInstalled = platform::SetKeyboardHook(this);
    if (!m_bHookInstalled)
        DebugPrintf("CWin32KeyboardSampler: Unable to install the keyboard hook, no key events!\n");
    g_pKeyboardSampler = this;
}

CWin32KeyboardSampler::~CWin32KeyboardSampler()
{
    // The hook was given this object's address, so it is withdrawn while the object is still
    // whole.
    platform::RemoveKeyboardHook(this);
    if (g_pKeyboardSampler == this)
        g_pKeyboardSampler = nullptr;
}

CWin32KeyboardSampler* CWin32KeyboardSampler::GetGlobal()
{
    return g_pKeyboardSampler;
}

void CWin32KeyboardSampler::Tick(float)
{
    if (m_bHookInstalled)
        platform::FlushKeyStrokes();
}

float CWin32KeyboardSampler::GetValue(int code)
{
    return platform::IsKeyDown(code) ? 1.0f : 0.0f;
}

void CWin32KeyboardSampler::HandleKey(const platform::KeyStroke& stroke)
{
    if (!m_pInputMan)
        return;
    uint8_t flags = 0;
    if (stroke.shift)
        flags |= kInputFlagShift;
    if (stroke.control)
        flags |= kInputFlagControl;
    if (stroke.alt)
        flags |= kInputFlagAlt;

    const int slot = CInputMan::kKeyboardSlot;
    CInputEventPacket packet;
    // Typed events exist for presses, auto-repeats included. The key code travels in m_X and the
    // character in m_Y, so these are not coordinates.
    if (!stroke.release)
    {
        CInputEvent typed;
        typed.m_Control = kTypedKeyControl;
        typed.m_X = static_cast<float>(stroke.virtualKey);
        typed.m_Y = static_cast<float>(stroke.character);
        typed.m_Value = 1.0f;
        typed.m_Flags = flags;
        typed.m_DeviceSlot = slot;
        packet.AddEvent(typed);
    }
    // Auto-repeat and text without a key type characters but drive no
    // controls: a held key is one press until its release.
    const bool textOnly = (!stroke.release && stroke.repeat) || stroke.virtualKey == 0 ||
                          (m_TextEntryFilter && IsTextKey(stroke.virtualKey));
    if (!textOnly)
    {
        m_pInputMan->QueueMappedEvents(packet, slot, stroke.virtualKey, flags, stroke.release, 0.0f,
                                       0.0f, 1.0f);
        // The twin's events join the same packet and follow the same press or release, so a
        // control bound to either key is both pressed and released.
        const int twin = NumpadTwin(stroke.virtualKey);
        if (!m_SuppressNumpadTwins && twin != 0)
            m_pInputMan->QueueMappedEvents(packet, slot, twin, flags, stroke.release, 0.0f, 0.0f,
                                           1.0f);
    }
    // The packet can be empty here, as when a text key is released while the filter is set.
    m_pInputMan->QueuePacket(packet);
}
