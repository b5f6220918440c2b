// Linked into every test program (not into test_support, whose unused objects
// the linker may drop): before main runs, the program is made headless the
// same way tools/test makes it, so a test started by hand, by ctest or by a
// debugger never reaches for a display, a sound card or a joystick focus. A
// value already in the environment wins.

#include <cstdlib>

namespace
{
struct CHeadlessEnvironment
{
    CHeadlessEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
};
const CHeadlessEnvironment g_HeadlessEnvironment;
} // namespace
