/*
 * Converts between SDL scan codes and Windows virtual-key codes by plain array lookup. A single
 * list of pairs is expanded at compile time into two arrays, one for each direction, so there is
 * nothing to initialise or lock at run time. Both lookups check their range first and answer 0 for
 * anything without a partner. Turning keypad digits into navigation keys is a separate step that
 * works on virtual keys alone, which a caller applies when Num Lock is off.
 */
#include "platform/KeyCodes.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace platform
{
namespace
{
// One row of the list below. A new key needs just a row there, but its place matters when its
// virtual key is already listed.
struct KeyPair
{
    SDL_Scancode scancode;
    int virtualKey;
};

// Every key the US layout has a virtual key for. Where several scan codes give
// one virtual key, the first of them is the way back.
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_A, 'A'},
    {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'},
    {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},
    {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'},
    {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'},
    {SDL_SCANCODE_N, 'N'},
    {SDL_SCANCODE_O, 'O'},
    {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'},
    {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'},
    {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'},
    {SDL_SCANCODE_V, 'V'},
    {SDL_SCANCODE_W, 'W'},
    {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'},
    {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, kKeyEnter},
    {SDL_SCANCODE_ESCAPE, kKeyEscape},
    {SDL_SCANCODE_BACKSPACE, kKeyBackspace},
    {SDL_SCANCODE_TAB, kKeyTab},
    {SDL_SCANCODE_SPACE, kKeySpace},
    {SDL_SCANCODE_MINUS, kKeyMinus},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_LEFTBRACKET, kKeyOpenBracket},
    {SDL_SCANCODE_RIGHTBRACKET, kKeyCloseBracket},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, kKeyQuote},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_COMMA, kKeyComma},
    {SDL_SCANCODE_PERIOD, kKeyPeriod},
    {SDL_SCANCODE_SLASH, kKeySlash},
    {SDL_SCANCODE_CAPSLOCK, kKeyCapsLock},
    {SDL_SCANCODE_F1, kKeyF1},
    {SDL_SCANCODE_F2, kKeyF1 + 1},
    {SDL_SCANCODE_F3, kKeyF1 + 2},
    {SDL_SCANCODE_F4, kKeyF1 + 3},
    {SDL_SCANCODE_F5, kKeyF1 + 4},
    {SDL_SCANCODE_F6, kKeyF1 + 5},
    {SDL_SCANCODE_F7, kKeyF1 + 6},
    {SDL_SCANCODE_F8, kKeyF1 + 7},
    {SDL_SCANCODE_F9, kKeyF1 + 8},
    {SDL_SCANCODE_F10, kKeyF1 + 9},
    {SDL_SCANCODE_F11, kKeyF1 + 10},
    {SDL_SCANCODE_F12, kKeyF12},
    {SDL_SCANCODE_F13, kKeyF1 + 12},
    {SDL_SCANCODE_F14, kKeyF1 + 13},
    {SDL_SCANCODE_F15, kKeyF1 + 14},
    {SDL_SCANCODE_F16, kKeyF1 + 15},
    {SDL_SCANCODE_F17, kKeyF1 + 16},
    {SDL_SCANCODE_F18, kKeyF1 + 17},
    {SDL_SCANCODE_F19, kKeyF1 + 18},
    {SDL_SCANCODE_F20, kKeyF1 + 19},
    {SDL_SCANCODE_F21, kKeyF1 + 20},
    {SDL_SCANCODE_F22, kKeyF1 + 21},
    {SDL_SCANCODE_F23, kKeyF1 + 22},
    {SDL_SCANCODE_F24, kKeyF1 + 23},
    {SDL_SCANCODE_PRINTSCREEN, kKeyPrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, kKeyPause},
    {SDL_SCANCODE_INSERT, kKeyInsert},
    {SDL_SCANCODE_HOME, kKeyHome},
    {SDL_SCANCODE_PAGEUP, kKeyPageUp},
    {SDL_SCANCODE_DELETE, kKeyDelete},
    {SDL_SCANCODE_END, kKeyEnd},
    {SDL_SCANCODE_PAGEDOWN, kKeyPageDown},
    {SDL_SCANCODE_RIGHT, kKeyRight},
    {SDL_SCANCODE_LEFT, kKeyLeft},
    {SDL_SCANCODE_DOWN, kKeyDown},
    {SDL_SCANCODE_UP, kKeyUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock},
    {SDL_SCANCODE_KP_DIVIDE, kKeyDivide},
    {SDL_SCANCODE_KP_MULTIPLY, kKeyMultiply},
    {SDL_SCANCODE_KP_MINUS, kKeySubtract},
    {SDL_SCANCODE_KP_PLUS, kKeyAdd},
    {SDL_SCANCODE_KP_ENTER, kKeyEnter},
    {SDL_SCANCODE_KP_0, kKeyNumpad0},
    {SDL_SCANCODE_KP_1, kKeyNumpad0 + 1},
    {SDL_SCANCODE_KP_2, kKeyNumpad0 + 2},
    {SDL_SCANCODE_KP_3, kKeyNumpad0 + 3},
    {SDL_SCANCODE_KP_4, kKeyNumpad0 + 4},
    {SDL_SCANCODE_KP_5, kKeyNumpad0 + 5},
    {SDL_SCANCODE_KP_6, kKeyNumpad0 + 6},
    {SDL_SCANCODE_KP_7, kKeyNumpad0 + 7},
    {SDL_SCANCODE_KP_8, kKeyNumpad0 + 8},
    {SDL_SCANCODE_KP_9, kKeyNumpad0 + 9},
    {SDL_SCANCODE_KP_PERIOD, kKeyDecimal},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_LCTRL, kKeyControl},
    {SDL_SCANCODE_LSHIFT, kKeyShift},
    {SDL_SCANCODE_LALT, kKeyAlt},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RCTRL, kKeyControl},
    {SDL_SCANCODE_RSHIFT, kKeyShift},
    {SDL_SCANCODE_RALT, kKeyAlt},
    {SDL_SCANCODE_RGUI, 0x5C},
};

// Both lookup arrays, zero-filled first so that an unlisted code reads as 0, meaning no partner.
// Zero can serve as that mark because SDL_SCANCODE_UNKNOWN is 0 and no row uses virtual key 0.
struct Tables
{
    // Indexed by scan code; a byte is enough because virtual keys stay below 256.
    std::array<unsigned char, SDL_NUM_SCANCODES> toVirtual{};
    // Indexed by virtual key. The entries need more than a byte, since media keys have scan codes
    // above 255, such as 258 for SDL_SCANCODE_AUDIONEXT.
    std::array<unsigned short, 256> toScancode{};

    constexpr Tables()
    {
        for (const KeyPair& key : kKeys)
        {
            toVirtual[key.scancode] = static_cast<unsigned char>(key.virtualKey);
            // Only the first row for a virtual key is kept. Enter (scan code 40) is listed before
            // keypad Enter (88), so both give 13 but 13 leads back to 40. In the same way left
            // Ctrl, Shift and Alt win over the right ones by standing earlier in the list.
            if (toScancode[key.virtualKey] == 0)
                toScancode[key.virtualKey] = static_cast<unsigned short>(key.scancode);
        }
    }
};

// Being constexpr, this is worked out by the compiler, and a row whose codes fall outside the
// arrays stops the build instead of writing out of bounds.
constexpr Tables kTables;
} // namespace

int VirtualKeyFromScancode(int scancode)
{
    // Negative and too large values are turned away before they can index the array.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return kTables.toVirtual[scancode];
}

// Codes without a row also give 0, among them the mouse buttons (1, 2 and 4) and kKeyClear.
int ScancodeFromVirtualKey(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return 0;
    return kTables.toScancode[virtualKey];
}

// The change cannot be undone through the tables: keypad 1 (97) becomes End (35), and
// ScancodeFromVirtualKey(35) gives the separate End key. Applying it twice is harmless, since none
// of the results is itself a keypad code.
int KeypadNavigationKey(int virtualKey)
{
    switch (virtualKey)
    {
    case kKeyNumpad0:
        return kKeyInsert;
    case kKeyNumpad0 + 1:
        return kKeyEnd;
    case kKeyNumpad0 + 2:
        return kKeyDown;
    case kKeyNumpad0 + 3:
        return kKeyPageDown;
    case kKeyNumpad0 + 4:
        return kKeyLeft;
    // Keypad 5 has no key of its own in the navigation block, so it gets the Clear code.
    case kKeyNumpad0 + 5:
        return kKeyClear;
    case kKeyNumpad0 + 6:
        return kKeyRight;
    case kKeyNumpad0 + 7:
        return kKeyHome;
    case kKeyNumpad0 + 8:
        return kKeyUp;
    case kKeyNumpad0 + 9:
        return kKeyPageUp;
    case kKeyDecimal:
        return kKeyDelete;
    // The keypad's operators fall through here too, as they do not depend on Num Lock.
    default:
        return virtualKey;
    }
}

} // namespace platform
