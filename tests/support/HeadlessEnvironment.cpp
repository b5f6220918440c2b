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

// The AddressSanitizer's defaults for the test programs (ASAN_OPTIONS still
// wins). Both settings change how the allocator and the shadow memory get
// their pages from the system, never what is checked:
// - freed memory stays with the allocator instead of going back to the
//   system every few seconds, only to be faulted in again page by page;
// - a large block's shadow is cleared by writing zeros instead of handing
//   its pages back and faulting them in again.
// A game test allocates and frees frames, textures and files of megabytes
// all the time, and every page handed back flushes the TLB of each core the
// program's threads (the rasterizer's among them) ran on: the two settings
// took about a tenth of the processor time off the tests that draw.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "allocator_release_to_os_interval_ms=-1:clear_shadow_mmap_threshold=1073741824";
}
