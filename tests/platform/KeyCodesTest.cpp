/*
 * Checks the mapping between Windows virtual key codes and SDL scancodes in both directions, and
 * the change of keypad keys into navigation keys. Several scancodes may share one key, so a round
 * trip is judged by the key it ends on and not by the scancode. Zero means that there is no
 * counterpart, in both directions.
 */
#include "platform/KeyCodes.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

using namespace platform;

// Every key of the default bindings, plus the keys the engine reads directly
// (F12 at start, Print Screen, the profiler and debug keys).
TEST(KeyCodes, DefaultBindingKeysRoundTrip)
{
    const int keys[] = {32,  20,  9,   45, 46, 27,  80, 79, 35, 8,   73,  107,     109,
                        106, 34,  33,  97, 90, 111, 17, 16, 37, 39,  38,  40,      65,
                        68,  87,  83,  71, 84, 88,  75, 76, 13, 221, 219, kKeyF12, kKeyPrintScreen,
                        '1', '2', '3', '4'};
    for (int key : keys)
    {
        const int scancode = ScancodeFromVirtualKey(key);
        // Stops at a key without a scancode, since the way back from 0 would only give a second,
        // less clear failure.
        ASSERT_NE(scancode, 0) << "virtual key " << key;
        EXPECT_EQ(VirtualKeyFromScancode(scancode), key) << "virtual key " << key;
    }
}

TEST(KeyCodes, EveryMappedScancodeComesBackToTheSameKey)
{
    int mapped = 0;
    for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        const int key = VirtualKeyFromScancode(scancode);
        if (key == 0)
            continue;
        ++mapped;
        // The scancode may differ from the one started with: right Shift gives kKeyShift, which
        // comes back as left Shift. Only the key has to match.
        const int back = ScancodeFromVirtualKey(key);
        ASSERT_NE(back, 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
        EXPECT_EQ(VirtualKeyFromScancode(back), key);
    }
    // Without this the test would pass if nothing were mapped, as the loop skips each scancode
    // that gives 0.
    EXPECT_GT(mapped, 100);
}

TEST(KeyCodes, SidesShareOneKeyAndTheWayBackIsTheLeft)
{
    EXPECT_EQ(VirtualKeyFromScancode(SDL_SCANCODE_RSHIFT), kKeyShift);
    EXPECT_EQ(VirtualKeyFromScancode(SDL_SCANCODE_RCTRL), kKeyControl);
    EXPECT_EQ(VirtualKeyFromScancode(SDL_SCANCODE_RALT), kKeyAlt);
    EXPECT_EQ(VirtualKeyFromScancode(SDL_SCANCODE_KP_ENTER), kKeyEnter);
    // Where several scancodes share a key, the way back has to pick one: the left Shift, and the
    // main Return over the keypad's Enter.
    EXPECT_EQ(ScancodeFromVirtualKey(kKeyShift), SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(ScancodeFromVirtualKey(kKeyEnter), SDL_SCANCODE_RETURN);
}

TEST(KeyCodes, OutOfRangeAndUnknownGiveZero)
{
    // Virtual key codes fit in a byte, so 256 is the first one past the end, as SDL_NUM_SCANCODES
    // is for scancodes.
    for (int value : {-1, 0, 256, 100000})
        EXPECT_EQ(ScancodeFromVirtualKey(value), 0);
    for (int value : {-1, 0, static_cast<int>(SDL_NUM_SCANCODES), 100000})
        EXPECT_EQ(VirtualKeyFromScancode(value), 0);
    EXPECT_EQ(ScancodeFromVirtualKey(0xFF), 0);
}

TEST(KeyCodes, KeypadWithoutNumLockGivesNavigationKeys)
{
    const int pairs[][2] = {
        {kKeyNumpad0, kKeyInsert},       {kKeyNumpad0 + 1, kKeyEnd},  {kKeyNumpad0 + 2, kKeyDown},
        {kKeyNumpad0 + 3, kKeyPageDown}, {kKeyNumpad0 + 4, kKeyLeft}, {kKeyNumpad0 + 5, kKeyClear},
        {kKeyNumpad0 + 6, kKeyRight},    {kKeyNumpad0 + 7, kKeyHome}, {kKeyNumpad0 + 8, kKeyUp},
        {kKeyNumpad0 + 9, kKeyPageUp},   {kKeyDecimal, kKeyDelete},
    };
    for (const auto& pair : pairs)
        EXPECT_EQ(KeypadNavigationKey(pair[0]), pair[1]);
    // Keys that have no second meaning come back unchanged, so a caller need not sort them out
    // first.
    EXPECT_EQ(KeypadNavigationKey(kKeyAdd), kKeyAdd);
    EXPECT_EQ(KeypadNavigationKey('A'), 'A');
}
