#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/gambit.h"
#include "effects/gambit_render.h"
#include "support/effect_calls.h"

namespace {

const PointerMove STILL = {960, 540, 960, 540};

bool sameView(const CameraView& a, const CameraView& b)
{
    return memcmp(&a.cam.center, &b.cam.center, 3 * sizeof(float)) == 0 &&
           memcmp(&a.cam.lookat, &b.cam.lookat, 3 * sizeof(float)) == 0 &&
           memcmp(&a.cam.up, &b.cam.up, 3 * sizeof(float)) == 0 &&
           memcmp(&a.right, &b.right, 3 * sizeof(float)) == 0;
}

CameraView flightView(float time)
{
    vec3 eye, forward;
    gambitFlight(time, gambitLength(), &eye, &forward);
    return gambitView(eye, forward, 1920, 1080);
}

TEST(GambitSteering, WithoutInputTheViewFliesTheScriptedPath)
{
    GambitSteering s = gambitSteering();
    for (float t : {0.0f, 3.5f, 19.9f}) {
        CameraView v = steerGambit(&s, t, gambitLength(), STILL, 0, 1920, 1080);
        EXPECT_TRUE(sameView(v, flightView(t))) << t;
        EXPECT_FALSE(s.active);
        // A proper camera frame: unit vectors at right angles.
        EXPECT_NEAR(vec_length(v.cam.lookat), 1, 1e-6f);
        EXPECT_NEAR(vec_length(v.right), 1, 1e-6f);
        EXPECT_NEAR(vec_dot(v.right, v.cam.lookat), 0, 1e-6f);
        EXPECT_NEAR(vec_dot(v.cam.up, v.cam.lookat), 0, 1e-6f);
        EXPECT_GT(v.cam.up.y, 0); // the board is seen upright
    }
    // The eye circles the board and comes down.
    vec3 e0, e1, f;
    gambitFlight(0, gambitLength(), &e0, &f);
    gambitFlight(gambitLength(), gambitLength(), &e1, &f);
    EXPECT_GT(e0.y, e1.y);
    EXPECT_GT(e1.y, 0);
    EXPECT_GT(fabsf(atan2f(e0.x, e0.z) - atan2f(e1.x, e1.z)), 1.0f);
}

// The flight comes down over the effect's own length: however long the
// effect, its last frame sees the board from the same height, and halfway
// through from halfway down.
TEST(GambitSteering, TheFlightSpansTheLengthItIsGiven)
{
    for (float length : {gambitLength(), 10.0f, 40.0f}) {
        vec3 start, half, end, f;
        gambitFlight(0, length, &start, &f);
        gambitFlight(length / 2, length, &half, &f);
        gambitFlight(length, length, &end, &f);
        EXPECT_FLOAT_EQ(start.y, 22) << length;
        EXPECT_FLOAT_EQ(half.y, 17) << length;
        EXPECT_FLOAT_EQ(end.y, 12) << length;
    }
}

TEST(GambitSteering, TheFirstMovementHandsTheViewToTheChessControlsFromWhereTheFlightWas)
{
    struct {
        const char* what;
        PointerMove move;
        int keys;
        float yawTurn, pitchTurn; // expected, by the chess view's rule
        float forward;            // eye moved along the look direction
    } cases[] = {
        {"pointer 100 right", {1060, 540, 960, 540}, 0, 100 * GAMBIT_TURN_PER_PIXEL, 0, 0},
        {"pointer 40 up", {960, 500, 960, 540}, 0, 0, 40 * GAMBIT_TURN_PER_PIXEL, 0},
        // a tenth of a second held
        {"W held", STILL, KEY_BIT_W, 0, 0, 0.1f * GAMBIT_WALK_SPEED},
        {"S held", STILL, KEY_BIT_S, 0, 0, -0.1f * GAMBIT_WALK_SPEED},
        {"shift and W held", STILL, KEY_BIT_W | GAMBIT_KEY_FAST, 0, 0, 0.1f * GAMBIT_WALK_SPEED * GAMBIT_FAST_FACTOR},
    };
    const float t = 7.0f;
    vec3 eye, forward;
    gambitFlight(t, gambitLength(), &eye, &forward);
    float yaw = atan2f(forward.x, forward.z), pitch = asinf(forward.y);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GambitSteering s = gambitSteering();
        steerGambit(&s, t - 0.1f, gambitLength(), STILL, 0, 1920, 1080);
        CameraView v = steerGambit(&s, t, gambitLength(), c.move, c.keys, 1920, 1080);
        ASSERT_TRUE(s.active);
        EXPECT_NEAR(s.yaw, yaw + c.yawTurn, 1e-5f);
        EXPECT_NEAR(s.pitch, pitch + c.pitchTurn, 1e-5f);
        // Where the flight looked, turned by the pointer.
        float sv = sinf(s.pitch), cv = cosf(s.pitch);
        EXPECT_NEAR(v.cam.lookat.x, sinf(s.yaw) * cv, 1e-5f);
        EXPECT_NEAR(v.cam.lookat.y, sv, 1e-5f);
        EXPECT_NEAR(v.cam.lookat.z, cosf(s.yaw) * cv, 1e-5f);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v.cam.center.xyz[k], eye.xyz[k] + c.forward * v.cam.lookat.xyz[k], 1e-4f);
    }
}

// The eye walks as far in a second at any frame rate, and a 300-pixel sweep
// of the pointer turns it by 45 degrees.
TEST(GambitSteering, WalkingAndTurningGoByTimeAndTravelNotByFrames)
{
    vec3 moved[2];
    const int rates[] = {10, 60};
    for (int r = 0; r < 2; r++) {
        GambitSteering s = gambitSteering();
        steerGambit(&s, 5, gambitLength(), STILL, KEY_BIT_W, 1920, 1080);
        const vec3 start = s.eye;
        for (int k = 1; k <= rates[r]; k++)
            steerGambit(&s, 5 + (float)k / rates[r], gambitLength(), STILL, KEY_BIT_W, 1920, 1080);
        moved[r] = vec_sub(s.eye, start);
    }
    EXPECT_NEAR(vec_length(moved[0]), GAMBIT_WALK_SPEED, 1e-4f);
    EXPECT_NEAR(vec_length(moved[1]), GAMBIT_WALK_SPEED, 1e-4f);
    GambitSteering s = gambitSteering();
    steerGambit(&s, 5, gambitLength(), STILL, KEY_BIT_W, 1920, 1080);
    const float before = s.yaw;
    steerGambit(&s, 5.1f, gambitLength(), PointerMove{1260, 540, 960, 540}, 0, 1920, 1080);
    EXPECT_NEAR(s.yaw - before, 0.785398f, 1e-5f);
    // A stall of seconds moves the eye no farther than a short frame would.
    const vec3 at = s.eye;
    steerGambit(&s, 9, gambitLength(), STILL, KEY_BIT_W, 1920, 1080);
    EXPECT_NEAR(vec_length(vec_sub(s.eye, at)), GAMBIT_WALK_SPEED * GAMBIT_LONGEST_STEP, 1e-4f);
}

// Left alone, the user's view holds for a few seconds, a restart of the
// effect (a loop) included; then, or at once on R, it eases back onto the
// flight within a second and the flight goes on.
TEST(GambitSteering, TheUsersViewHoldsThenEasesBackOnIdleOrR)
{
    GambitSteering s = gambitSteering();
    steerGambit(&s, 2, gambitLength(), STILL, KEY_BIT_D, 1920, 1080);
    const CameraView held = steerGambit(&s, 3, gambitLength(), STILL, 0, 1920, 1080);
    EXPECT_TRUE(sameView(held, steerGambit(&s, 6.9f, gambitLength(), STILL, 0, 1920, 1080)));
    EXPECT_FALSE(sameView(held, flightView(6.9f)));
    // The effect starts again: the view stays the user's.
    EXPECT_TRUE(sameView(held, steerGambit(&s, 0.2f, gambitLength(), STILL, 0, 1920, 1080)));
    EXPECT_TRUE(s.active);
    // Five idle seconds after the last movement the easing starts from the
    // view as it was ...
    EXPECT_TRUE(sameView(held, steerGambit(&s, 3.0f, gambitLength(), STILL, 0, 1920, 1080)));
    const CameraView halfway = steerGambit(&s, 3.5f, gambitLength(), STILL, 0, 1920, 1080);
    EXPECT_FALSE(sameView(halfway, held));
    EXPECT_FALSE(sameView(halfway, flightView(3.5f)));
    // ... and a second later the flight has it again.
    EXPECT_TRUE(sameView(steerGambit(&s, 4.01f, gambitLength(), STILL, 0, 1920, 1080), flightView(4.01f)));
    EXPECT_FALSE(s.active);

    GambitSteering r = gambitSteering();
    steerGambit(&r, 10, gambitLength(), PointerMove{1500, 300, 960, 540}, KEY_BIT_A, 1920, 1080);
    steerGambit(&r, 10.1f, gambitLength(), STILL, GAMBIT_KEY_RETURN, 1920, 1080);
    steerGambit(&r, 10.6f, gambitLength(), STILL, 0, 1920, 1080);
    EXPECT_TRUE(sameView(steerGambit(&r, 11.2f, gambitLength(), STILL, 0, 1920, 1080), flightView(11.2f)));
}

} // namespace
