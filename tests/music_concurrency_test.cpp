#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "frameloop.h"
#include "globals.h"
#include "music/player.h"
#include "support/music_support.h"

namespace {

std::atomic<int> playerDone;

void playSong(Recording* recording)
{
    AudioSink sink = recordingSink(recording);
    playModule(songPath().c_str(), &sink);
    playerDone = 1;
}

// The player on its own thread while this thread runs the frame loop's fade
// step and keeps writing to the cue table, as the demo does. Every impulse
// the player adds is seen by the fade loop exactly once.
TEST(MusicConcurrency, PlayerAndFadeStepShareTheImpulse)
{
    resetCues();
    {
        std::lock_guard<std::mutex> hold(cuelock);
        fillDefaultCues();
    }
    playerDone = 0;
    Recording recording;
    std::thread player(playSong, &recording);

    float cmul = 1;
    float seen = 0;
    float leftByFade = 0;
    int frames = 0;
    bool lastFrame = false;
    while (!lastFrame) {
        lastFrame = playerDone;
        std::lock_guard<std::mutex> hold(cuelock);
        seen += fall - leftByFade;
        fadeStep(&fall, &cmul);
        leftByFade = fall;
        // Positions the song never reaches, so they never fire.
        effectsforpattern[1000 + frames % 50][frames % 64] = 1;
        frames++;
    }
    player.join();

    EXPECT_EQ(seen, 10.0f);
    EXPECT_GT(recording.frames, 0u);
    EXPECT_GT(frames, 1);
    resetCues();
}

} // namespace
