/*
 * Tests the parts of the spotlight effect that work without a window: the words chosen by time,
 * the list of texts built from them, and the motion of the ball. The text list draws from the
 * global random generator, so its tests save, set or replay that state around each call. The
 * ball's velocity and last call time live with the caller and pass from step to step through
 * pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "effects/spotlight.h"
#include "random.h"

namespace {

// ---------------------------------------------------------------------------
// The words of the moment
// ---------------------------------------------------------------------------
struct WordsCase {
    float time;
    const char* stop;
    const char* makeitend;
    // Stays 0 up to 5 s, then climbs to 1 at 6 s and holds: 5.5 s gives 0.5.
    float want;
};

const char* const early = "this is what you wanted, right?";
const char* const late = "you hate me, don't you?";

// The boundaries are the delicate rows. At exactly 5 the first words still stand, and at exactly
// 10 the top line has switched while the other text is neither "right?" nor "are you saying no?"
// but "raytracing?".
const WordsCase wordsCases[] = {
    {0, early, "raytracing?", 0},
    {3, early, "raytracing?", 0},
    {5, early, "raytracing?", 0},
    {5.5f, early, "right?", 0.5f},
    {6, early, "right?", 1},
    {9.99f, early, "right?", 1},
    {10, late, "raytracing?", 1},
    {10.01f, late, "are you saying no?", 1},
    {19, late, "are you saying no?", 1},
};

TEST(SpotlightWords, ChangeWithTime)
{
    for (const WordsCase& c : wordsCases) {
        SCOPED_TRACE(c.time);
        SpotlightWords w = spotlightWords(c.time);
        EXPECT_STREQ(w.stop, c.stop);
        EXPECT_STREQ(w.makeitend, c.makeitend);
        EXPECT_FLOAT_EQ(w.want, c.want);
    }
}

// ---------------------------------------------------------------------------
// The text list
// ---------------------------------------------------------------------------
struct SwarmCase {
    float time;
    int copies;
};

// The swarm grows between 12 s and 15 s. Halfway, at 13.5 s, 49 + 99 / 2 = 98.5 is expected as 99
// copies.
const SwarmCase swarmCases[] = {
    {0, 49}, {3, 49}, {12, 49}, {13.5f, 99}, {15, 148}, {20, 148},
};

class SpotlightSwarm : public testing::Test {
protected:
    // Building the list advances the shared generator, so a fixed state is put back for whatever
    // test runs next.
    void TearDown() override { random_set_state(12, 424); }
};

TEST_F(SpotlightSwarm, GrowsAndDrawsThreeValuesPerCopy)
{
    // Only the addresses matter here: two separate arrays tell the top line's image from the
    // copies' image.
    uint8_t top[1], copy[1];
    for (const SwarmCase& c : swarmCases) {
        SCOPED_TRACE(c.time);
        SpotlightWords words = spotlightWords(c.time);
        uint64_t s0, s1;
        random_get_state(&s0, &s1);
        Texture t[SPOTLIGHT_TEXTS];
        int n = spotlightTexts(c.time, words, top, copy, t);
        // The extra entry is the top line at index 0. The assertion stops the test before a wrong
        // count is used to index t.
        ASSERT_EQ(n, c.copies + 1);

        uint64_t after0, after1;
        random_get_state(&after0, &after1);
        // Rewinds to the state before the call and makes the expected draws by hand, 147 for 49
        // copies. Equal end states mean the call drew just as many.
        random_set_state(s0, s1);
        for (int i = 0; i < 3 * c.copies; i++)
            next();
        uint64_t want0, want1;
        random_get_state(&want0, &want1);
        EXPECT_EQ(after0, want0);
        EXPECT_EQ(after1, want1);

        EXPECT_EQ(t[0].data, top);
        // Text images are 9 pixels wide per character, so "raytracing?" takes 99.
        EXPECT_EQ(t[0].x, 9 * strlen(words.stop));
        EXPECT_EQ(t[0].scale, 1.0f);
        EXPECT_EQ(t[0].xoff, 50.0f);
        EXPECT_EQ(t[0].yoff, 98.0f);
        for (int i = 1; i < n; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t[i].data, copy);
            EXPECT_EQ(t[i].x, 9 * strlen(words.makeitend));
            // Scales are 0.5 plus a whole number of eighths. These values are exact in float, so
            // the comparison needs no tolerance.
            float steps = (t[i].scale - 0.5f) / 0.125f;
            EXPECT_EQ(steps, floorf(steps));
            EXPECT_GE(t[i].scale, 0.5f);
            EXPECT_LE(t[i].scale, 1.5f);
            for (float at : {t[i].xoff, t[i].yoff}) {
                EXPECT_EQ(at, floorf(at));
                EXPECT_GE(at, 0.0f);
                EXPECT_LE(at, 99.0f);
            }
        }
    }
}

// Each copy takes its scale, then its x, then its y from the generator.
TEST_F(SpotlightSwarm, DrawsScaleThenPlace)
{
    random_set_state(0x9e3779b97f4a7c15u, 0xbf58476d1ce4e5b9u);
    uint8_t image[1];
    Texture t[SPOTLIGHT_TEXTS];
    int n = spotlightTexts(3, spotlightWords(3), image, image, t);
    // The same state again, so the draws below replay those made by the call.
    random_set_state(0x9e3779b97f4a7c15u, 0xbf58476d1ce4e5b9u);
    for (int i = 1; i < n; i++) {
        uint64_t k = next() % 9;
        uint64_t x = next() % 100;
        uint64_t y = next() % 100;
        EXPECT_EQ(t[i].scale, 0.5f + 0.125f * k) << i;
        EXPECT_EQ(t[i].xoff, (float)x) << i;
        EXPECT_EQ(t[i].yoff, (float)y) << i;
    }
}

// Every scale step turns up over a few frames: the signed offset from 4
// reaches below 1 as well as above it.
TEST_F(SpotlightSwarm, ScalesSpanTheirRange)
{
    bool seen[9] = {};
    uint8_t image[1];
    Texture t[SPOTLIGHT_TEXTS];
    // At 20 s each call makes 148 copies, giving 740 scales for the nine steps. The generator runs
    // on between calls, so the frames differ.
    for (int frame = 0; frame < 5; frame++) {
        int n = spotlightTexts(20, spotlightWords(20), image, image, t);
        for (int i = 1; i < n; i++)
            seen[(int)lroundf((t[i].scale - 0.5f) / 0.125f)] = true;
    }
    for (int k = 0; k < 9; k++)
        EXPECT_TRUE(seen[k]) << "scale " << 0.5f + 0.125f * k;
}

// ---------------------------------------------------------------------------
// The ball
// ---------------------------------------------------------------------------
struct BallCase {
    const char* what;
    float time, y, velocity, lastdiff;
    float newY, newVelocity;
};

// Each call first takes 0.098 off the velocity, then moves the ball by velocity times the time
// since lastdiff. In the third row -1 becomes -1.098, and 0.1 s takes the ball from 0.25 to
// 0.1402; that is below 0.2, so the velocity becomes 4 while the height stays.
const BallCase ballCases[] = {
    {"first call falls for the whole time so far", 0.5f, 1, 0, 0, 1 - 0.098f * 0.5f, -0.098f},
    {"speed grows per call, not per second", 1.0f, 1, -0.098f, 0.99f, 1 - 0.196f * 0.01f, -0.196f},
    {"below the radius bounces without correcting", 2.0f, 0.25f, -1, 1.9f, 0.25f - 1.098f * 0.1f, 4},
    {"exactly 0.2 in float is above 0.2", 3.0f, 0.2f, 0.098f, 3.0f, 0.2f, 0},
    {"rising ball keeps rising", 4.0f, 0.5f, 4, 3.5f, 0.5f + 3.902f * 0.5f, 3.902f},
};

TEST(SpotlightBall, Steps)
{
    for (const BallCase& c : ballCases) {
        SCOPED_TRACE(c.what);
        // Copies, because ballStep updates both through the pointers and the table is const.
        float v = c.velocity, last = c.lastdiff;
        float y = ballStep(c.time, c.y, &v, &last);
        EXPECT_FLOAT_EQ(y, c.newY);
        EXPECT_FLOAT_EQ(v, c.newVelocity);
        EXPECT_EQ(last, c.time);
    }
}

// Dropped from a height of 1 at 60 frames a second, the ball falls, turns
// round in the frame its centre first dips below 0.2, and climbs again.
TEST(SpotlightBall, BouncesOffTheFloor)
{
    float y = 1, v = 0, last = 0;
    float lowest = 1;
    int bounceFrame = -1;
    // Ends at the first bounce, or after ten seconds of frames if none comes.
    for (int f = 1; f <= 600 && bounceFrame < 0; f++) {
        float before = y;
        y = ballStep(f / 60.0f, y, &v, &last);
        lowest = fminf(lowest, y);
        if (y < 0.2f) {
            EXPECT_EQ(v, 4.0f);
            EXPECT_GE(before, 0.2f) << "turns round the first time it dips";
            bounceFrame = f;
        } else {
            EXPECT_LT(y, before) << "still falling in frame " << f;
        }
    }
    ASSERT_GT(bounceFrame, 0);
    float bottom = y;
    y = ballStep((bounceFrame + 1) / 60.0f, y, &v, &last);
    EXPECT_GT(y, bottom);
    // With 0.098 added per frame, the fall of 0.8 takes 31 frames and ends at a speed of about
    // 3.04, under the 4 used for this bound.
    EXPECT_GT(lowest, 0.2f - 4.0f / 60) << "sinks at most one frame's movement";
}

} // namespace
