// ctest-labels: threads
#include "platform/Input.h"
#include "tests/support/SdlInputEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using namespace testing_support;

// The samplers' questions (where the pointer is, what motion came, whether
// a press waits) are answered without the lock when nothing new came; a
// thread asking while the events arrive still sees each position whole and
// takes each step of motion once.
TEST(PlatformInputReader, AnotherThreadSeesWholePositionsAndTakesEachMotionOnce)
{
    ASSERT_TRUE(OpenMouse());
    int dx = 0;
    int dy = 0;
    ASSERT_TRUE(ReadMouseMotion(dx, dy)); // empties what came before
    constexpr int kMoves = 3000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> takenThere{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                int x = 0;
                int y = 0;
                GetPointerPosition(x, y);
                if (y != -x)
                    ++torn;
                int mx = 0;
                int my = 0;
                if (ReadMouseMotion(mx, my))
                    takenThere += mx;
                FlushKeyStrokes();
            }
        });
    int takenHere = 0;
    for (int i = 1; i <= kMoves; ++i)
    {
        PushMouseMotion(i, -i, 1, 0);
        if (i % 3 == 0 && ReadMouseMotion(dx, dy))
            takenHere += dx;
        if (i % 500 == 0)
            DrainSdlEvents();
    }
    done = true;
    reader.join();
    ASSERT_TRUE(ReadMouseMotion(dx, dy));
    takenHere += dx;
    int x = 0;
    int y = 0;
    GetPointerPosition(x, y);
    CloseMouse();
    DrainSdlEvents();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(takenHere + takenThere.load(), kMoves);
    EXPECT_EQ(x, kMoves);
    EXPECT_EQ(y, -kMoves);
    // Closed, the mouse gives no motion and says so.
    PushMouseMotion(1, -1, 5, 0);
    EXPECT_FALSE(ReadMouseMotion(dx, dy));
    EXPECT_EQ(dx, 0);
    DrainSdlEvents();
}
