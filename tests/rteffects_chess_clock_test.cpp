// The chess view's frame-rate figure follows its host's clock, so an
// offline renderer on a fixed-step clock gets the same picture on any
// machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effect_library.h"
#include "effects/chess.h"
#include "globals.h"
#include "main2.h"
#include "support/display.h"
#include "support/gl_window.h"

namespace {

double fakeNow = 0;

double fakeClock(void)
{
    return fakeNow;
}

TEST(ChessClock, FrameRateFigureReadsTheClockItIsGiven)
{
    NEED_GL_WINDOW();
    std::vector<uint8_t> fb(xscr * yscr * 3);
    frame = 0;
    fps = 0;
    fpstime = -1;
    EffectHost host = demoHost;
    host.clock = fakeClock;
    // Four calls a second of the given clock, however long each one takes:
    // the sixth call is 1.25 s after the first, 5 frames later.
    for (int k = 0; k < 6; k++) {
        fakeNow = 100 + 0.25 * k;
        startFrame();
        chessf(EffectFrame{0.25f * k, findEffect("chessgame")->length, fb.data(), &host});
    }
    EXPECT_EQ(fps, 4);
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(fpstime, 101.25f);
}

} // namespace
