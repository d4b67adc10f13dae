// The player's restart of effects that keep state for the life of the
// process: a second pass of the spotlight runs as the first did.
#include <gtest/gtest.h>

#include <vector>

#include "effects/spotlight.h"
#include "play/restart.h"
#include "support/guards.h"
#include "support/spotlight_scene.h"

namespace {

// The ball's heights over a pass's first seconds, stepped as the effect
// steps it.
std::vector<float> ballHeights(void)
{
    std::vector<float> heights;
    Sphere* ball = &sceneaos.spheres[0];
    for (int frame = 1; frame <= 150; frame++) {
        ball->origin.y = ballStep(frame / 30.0f, ball->origin.y, &velocity, &lastdiff);
        heights.push_back(ball->origin.y);
    }
    return heights;
}

TEST(PlayRestart, ASecondPassOfTheSpotlightRunsAsTheFirst)
{
    ensureSpotlightScene();
    Restore<float> keepVelocity(&velocity), keepLast(&lastdiff);
    restartSpotlight();
    const std::vector<float> first = ballHeights();
    // Left as a pass leaves it, the ball would go on from there.
    const std::vector<float> unrestarted = ballHeights();
    EXPECT_NE(first, unrestarted);
    restartSpotlight();
    EXPECT_EQ(ballHeights(), first);
    EXPECT_EQ(sceneaos.numtris, 2u);
    EXPECT_EQ(sceneaos.numspheres, 1u);
    restartSpotlight();
}

} // namespace
