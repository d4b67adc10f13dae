// The spotlight scene for tests that trace it or run its effect: built once
// per test process, as start-up builds it, with the ball put where a test
// wants it.
#pragma once

// Authors and builds sceneaos unless an earlier test did.
void ensureSpotlightScene();

// Puts the ball's centre at height y and sets its motion so that a call of
// spotlightf at `time` leaves it there (no time passes, and the speed after
// the call's one step of acceleration is 0).
void holdBall(float y, float time);
