#pragma once

#include "core/DeviceSampler.h"
#include "platform/Input.h"

#include <cstdint>

class CInputEventPacket;

// The keyboard (device slot 1): hears every key through the platform's
// keyboard hook and turns it into a packet holding the typed-key event (on a
// press) and an event for every control bound to the key. Codes are Windows
// virtual-key codes.
class CWin32KeyboardSampler : public CDeviceSampler, private platform::IKeyboardHook
{
public:
    explicit CWin32KeyboardSampler(CInputMan* inputMan);
    ~CWin32KeyboardSampler() override;

    static CWin32KeyboardSampler* GetGlobal();

    // Hands on a key press still waiting for its text, so it reaches this
    // tick rather than the next.
    void Tick(float seconds) override;
    // 1.0 while the key is down.
    float GetValue(int code) override;

    void HandleKey(const platform::KeyStroke& stroke);

    bool IsHookInstalled() const { return m_bHookInstalled; }

    // While set, text keys (letters, digits, space, enter, escape, backspace,
    // delete, comma, minus, period, slash, quote) produce only their typed-key
    // event. Clear at construction.
    uint8_t m_TextEntryFilter = 0;
    // While clear, a key with a keypad twin (Page Up and keypad 9, ...) also
    // drives the twin's controls. Set at construction.
    uint8_t m_SuppressNumpadTwins = 1;

private:
    void OnKeyStroke(const platform::KeyStroke& stroke) override { HandleKey(stroke); }

    bool m_bHookInstalled = false;
};
