#include "game/rules/GameSettings.h"
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

// Every key the game's default bindings name (both keyboard slots) has a
// scan code that comes back to it, so a "settings.dat" written elsewhere
// binds the same keys here.
TEST(DefaultKeyBindings, EveryBoundKeyRoundTripsThroughTheKeyTable)
{
    CGameSettings settings;
    settings.SetDefaultBindings();
    int keys = 0;
    for (int control = 0; control < settings.m_ControlCount; ++control)
    {
        for (int slot : {1, 2})
        {
            const int key = static_cast<int>(settings.GetBinding(slot, control));
            if (key == 0)
                continue;
            ++keys;
            const int scancode = platform::ScancodeFromVirtualKey(key);
            ASSERT_NE(scancode, 0) << "key " << key << " of control " << control;
            EXPECT_EQ(platform::VirtualKeyFromScancode(scancode), key);
        }
    }
    EXPECT_GT(keys, 50);
}
