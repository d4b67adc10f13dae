#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "effects/chess.h"

namespace {

// ---------------------------------------------------------------------------
// Mouse look: the offset of the cursor from the centre (960, 540) turns the
// view by 0.005 radians per screen unit; the pitch stops at +-1.5.
// ---------------------------------------------------------------------------
struct LookCase {
    const char* what;
    float h0, v0;
    double xpos, ypos;
    float h, v;
};

const LookCase lookCases[] = {
    {"still", 0, 0, 960, 540, 0, 0},
    {"100 right turns half a radian", 0, 0, 1060, 540, 0.5f, 0},
    {"100 left", 0, 0, 860, 540, -0.5f, 0},
    {"yaw is never wrapped", 100, 0, 1060, 540, 100.5f, 0},
    {"up raises the pitch", 0, 0, 960, 440, 0, 0.5f},
    {"400 up stops at 1.5", 0, 0, 960, 140, 0, 1.5f},
    {"400 down stops at -1.5", 0, 0, 960, 940, 0, -1.5f},
    {"at the limit and still", 0, 1.5f, 960, 540, 0, 1.5f},
    {"back down from the limit", 0, 1.5f, 960, 640, 0, 1.0f},
    {"sub-pixel offsets count", 0, 0, 960.5, 539.5, 0.0025f, 0.0025f},
};

TEST(ChessLook, TurnsAndClampsThePitch)
{
    for (const LookCase& c : lookCases) {
        SCOPED_TRACE(c.what);
        float h = c.h0, v = c.v0, sv, cv;
        mouseLook(c.xpos, c.ypos, 960, 540, &h, &v, &sv, &cv);
        EXPECT_FLOAT_EQ(h, c.h);
        EXPECT_FLOAT_EQ(v, c.v);
        EXPECT_FLOAT_EQ(sv, sinf(c.v));
        EXPECT_FLOAT_EQ(cv, cosf(c.v));
    }
}

TEST(ChessLook, ClampedPitchUsesTheLimitsSineAndCosine)
{
    float h = 0, v = 0, sv, cv;
    mouseLook(960, 140, 960, 540, &h, &v, &sv, &cv);
    EXPECT_NEAR(sv, 0.997495, 1e-6);
    EXPECT_NEAR(cv, 0.0707372, 1e-6);
    mouseLook(960, 2000, 960, 540, &h, &v, &sv, &cv);
    EXPECT_NEAR(sv, -0.997495, 1e-6);
    EXPECT_NEAR(cv, 0.0707372, 1e-6);
}

// ---------------------------------------------------------------------------
// The camera frame, against the same construction done in double: forward
// from yaw and pitch, a side vector a quarter turn of 1.57 away, up as
// side x forward, and the side vector flipped to point right.
// ---------------------------------------------------------------------------
TEST(ChessFrame, FollowsYawAndPitch)
{
    const float yaws[] = {0, 0.5f, -2, 7};
    const float pitches[] = {0, 0.3f, -1.5f, 1.5f};
    for (float h : yaws)
        for (float p : pitches) {
            SCOPED_TRACE(testing::Message() << "yaw " << h << " pitch " << p);
            ViewFrame f = viewFrame(h, sinf(p), cosf(p));
            double look[3] = {sin(h) * cos(p), sin(p), cos(h) * cos(p)};
            double side[3] = {sin(h - 1.57), 0, cos(h - 1.57)};
            double up[3] = {side[1] * look[2] - side[2] * look[1], side[2] * look[0] - side[0] * look[2],
                            side[0] * look[1] - side[1] * look[0]};
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(f.lookat.xyz[k], look[k], 2e-6);
                EXPECT_NEAR(f.right.xyz[k], -side[k], 2e-6);
                EXPECT_NEAR(f.up.xyz[k], up[k], 2e-6);
            }
        }
}

// The vector's line, with zeros that carry a sign (the products of the
// frame leave some) printed without it.
std::string sprinted(vec3 v)
{
    char* text = vec_sprint(v);
    std::string s = text;
    free(text);
    for (size_t at; (at = s.find("-0.000000")) != std::string::npos;)
        s.erase(at, 1);
    return s;
}

// The first frame's three lines, at zero yaw and pitch.
TEST(ChessFrame, FirstFrameLines)
{
    ViewFrame f = viewFrame(0, 0, 1);
    EXPECT_EQ(sprinted(f.lookat), "Values of vec3 \"a\": (0.000000, 0.000000, 1.000000)\n");
    EXPECT_EQ(sprinted(f.up), "Values of vec3 \"a\": (0.000000, 1.000000, 0.000000)\n");
    EXPECT_EQ(sprinted(f.right), "Values of vec3 \"a\": (1.000000, 0.000000, -0.000796)\n");
    EXPECT_NEAR(f.right.x, 0.9999997, 1e-7);
    EXPECT_NEAR(f.up.y, 0.9999997, 1e-7);
}

// ---------------------------------------------------------------------------
// Movement: one unit per held key per call.
// ---------------------------------------------------------------------------
struct MoveCase {
    const char* what;
    int keys;
    int calls;
    float x, y, z;
};

const MoveCase moveCases[] = {
    {"W ten times", KEY_BIT_W, 10, 0.4f, 1, 10},
    {"S once", KEY_BIT_S, 1, 0.4f, 1, -1},
    {"A once", KEY_BIT_A, 1, 0.4f - 0.9999997f, 1, 0.000796f},
    {"D once", KEY_BIT_D, 1, 0.4f + 0.9999997f, 1, -0.000796f},
    {"W and S cancel", KEY_BIT_W | KEY_BIT_S, 3, 0.4f, 1, 0},
    {"A and D cancel", KEY_BIT_A | KEY_BIT_D, 3, 0.4f, 1, 0},
    {"W and D together", KEY_BIT_W | KEY_BIT_D, 2, 0.4f + 2 * 0.9999997f, 1, 2 - 2 * 0.000796f},
    {"no keys", 0, 5, 0.4f, 1, 0},
};

TEST(ChessMove, OneUnitPerKeyPerCall)
{
    ViewFrame f = viewFrame(0, 0, 1);
    for (const MoveCase& c : moveCases) {
        SCOPED_TRACE(c.what);
        vec3 eye = vec_make(0.4f, 1, 0);
        for (int i = 0; i < c.calls; i++)
            eye = moveEye(eye, f, c.keys);
        EXPECT_NEAR(eye.x, c.x, 1e-5);
        EXPECT_EQ(eye.y, c.y);
        EXPECT_NEAR(eye.z, c.z, 1e-5);
    }
}

TEST(ChessMove, WalksWhereTheCameraLooks)
{
    float h = 0, v = 0, sv, cv;
    mouseLook(1060, 440, 960, 540, &h, &v, &sv, &cv);
    ViewFrame f = viewFrame(h, sv, cv);
    vec3 eye = moveEye(vec_make(0, 0, 0), f, KEY_BIT_W);
    EXPECT_NEAR(eye.x, sin(0.5) * cos(0.5), 1e-6);
    EXPECT_NEAR(eye.y, sin(0.5), 1e-6);
    EXPECT_NEAR(eye.z, cos(0.5) * cos(0.5), 1e-6);
}

// ---------------------------------------------------------------------------
// Frame rate: a figure once more than a second has passed since the last.
// ---------------------------------------------------------------------------
TEST(ChessFps, TakesAFigureAfterMoreThanASecond)
{
    struct Step {
        float ctime;
        int frame, fps;
    };
    // The first call only starts the clock; then ten calls a second.
    const Step steps[] = {
        {5.0f, 0, 0},  {5.1f, 1, 0},  {5.5f, 2, 0},  {6.0f, 3, 0}, // exactly 1 s: no figure yet
        {6.25f, 0, 3}, // 4 frames in 1.25 s
        {6.5f, 1, 3},  {7.25f, 2, 3}, {7.26f, 0, 2}, // 3 frames in 1.01 s
    };
    int frame = 0, fps = 0;
    float since = -1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ctime);
        countFrame(s.ctime, &frame, &fps, &since);
        EXPECT_EQ(frame, s.frame);
        EXPECT_EQ(fps, s.fps);
    }
}

} // namespace
