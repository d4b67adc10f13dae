// The live player's frame cap on a clock of its own.
#include <gtest/gtest.h>

#include <vector>

#include "play/pace.h"

namespace {

// Feeds frameWait made-up clock times, so the cap is checked without sleeping. A case's steps
// share one FramePace and must run in order, as a wait depends on the frames before it.
struct PaceStep {
    double now;
    double wait; // what frameWait says at now
};

struct PaceCase {
    const char* name;
    int cap;
    std::vector<PaceStep> steps;
};

TEST(PlayPace, WaitsOutTheRestOfEachFramesShare)
{
    // At cap 10, a frame at 1 makes the next due at 1.1, so 1.03 waits 0.07; due times then step
    // to 1.2 and 1.3. Arriving late at 1.5 moves the next to 1.6.
    const PaceCase cases[] = {
        {"no cap never waits", 0, {{0, 0}, {0.001, 0}, {0.002, 0}}},
        {"fast frames wait for their tenth of a second", 10, {{1, 0}, {1.03, 0.07}, {1.1, 0.1}, {1.25, 0.05}}},
        {"a late frame starts the count afresh", 10, {{1, 0}, {1.5, 0}, {1.52, 0.08}, {1.75, 0}}},
        {"at the cap exactly nothing waits", 4, {{0, 0}, {0.25, 0}, {0.5, 0}}},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramePace pace;
        pace.cap = c.cap;
        for (const PaceStep& step : c.steps)
            EXPECT_NEAR(frameWait(&pace, step.now), step.wait, 1e-9) << "at " << step.now;
    }
}

} // namespace
