#pragma once

namespace platform
{

// The engine names keys by Windows virtual-key codes (1 to 254): the settings'
// bindings store them, so a "settings.dat" written on either system binds the
// same keys. These convert between those codes and SDL scan codes (the
// physical key position, US layout). One table serves both directions.
//
// Both Shift keys give 16, both Ctrl keys 17 and both Alt keys 18, as the
// Windows keyboard hook reports them; the way back gives the left key. The
// keypad is read with Num Lock on (keypad 1 is 97); see KeypadNavigationKey.

// The virtual-key codes that the engine's code names itself.
constexpr int kKeyLeftButton = 0x01;
constexpr int kKeyRightButton = 0x02;
constexpr int kKeyMiddleButton = 0x04;
constexpr int kKeyBackspace = 0x08;
constexpr int kKeyTab = 0x09;
constexpr int kKeyClear = 0x0C;
constexpr int kKeyEnter = 0x0D;
constexpr int kKeyShift = 0x10;
constexpr int kKeyControl = 0x11;
constexpr int kKeyAlt = 0x12;
constexpr int kKeyPause = 0x13;
constexpr int kKeyCapsLock = 0x14;
constexpr int kKeyEscape = 0x1B;
constexpr int kKeySpace = 0x20;
constexpr int kKeyPageUp = 0x21;
constexpr int kKeyPageDown = 0x22;
constexpr int kKeyEnd = 0x23;
constexpr int kKeyHome = 0x24;
constexpr int kKeyLeft = 0x25;
constexpr int kKeyUp = 0x26;
constexpr int kKeyRight = 0x27;
constexpr int kKeyDown = 0x28;
constexpr int kKeyPrintScreen = 0x2C;
constexpr int kKeyInsert = 0x2D;
constexpr int kKeyDelete = 0x2E;
constexpr int kKeyNumpad0 = 0x60; // to 0x69 for keypad 9
constexpr int kKeyMultiply = 0x6A;
constexpr int kKeyAdd = 0x6B;
constexpr int kKeySubtract = 0x6D;
constexpr int kKeyDecimal = 0x6E;
constexpr int kKeyDivide = 0x6F;
constexpr int kKeyF1 = 0x70; // to 0x87 for F24
constexpr int kKeyF12 = 0x7B;
constexpr int kKeyNumLock = 0x90;
constexpr int kKeyComma = 0xBC;
constexpr int kKeyMinus = 0xBD;
constexpr int kKeyPeriod = 0xBE;
constexpr int kKeySlash = 0xBF;
constexpr int kKeyOpenBracket = 0xDB;
constexpr int kKeyCloseBracket = 0xDD;
constexpr int kKeyQuote = 0xDE;

// 0 when the scan code has no virtual key.
int VirtualKeyFromScancode(int scancode);

// 0 when the virtual key has no scan code.
int ScancodeFromVirtualKey(int virtualKey);

// What a keypad key reports while Num Lock is off (keypad 1 is End, 35);
// the given code itself for every other key.
int KeypadNavigationKey(int virtualKey);

} // namespace platform
