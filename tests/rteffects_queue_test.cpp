#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "effect_library.h"
#include "effects/chess.h"
#include "effects/spotlight.h"
#include "frameloop.h"
#include "globals.h"
#include "main2.h"
#include "random.h"
#include "support/display.h"
#include "support/gl_window.h"
#include "support/guards.h"
#include "support/scripted_loop.h"
#include "support/spotlight_scene.h"

namespace {

// Each presented frame: whether nothing on the screen is lit.
void lookAtFrame(ScriptedLoop* loop)
{
    Picture p = readBackBuffer();
    bool black = true;
    for (size_t i = 0; i < p.pixels.size() && black; i += 4)
        black = (p.pixels[i] | p.pixels[i + 1] | p.pixels[i + 2]) == 0;
    ((std::vector<bool>*)loop->user)->push_back(black);
}

// Both ray-traced effects run from a queue: the spotlight for its 20 s with
// its blackout, a cleared frame at the switch, then the chess view until its
// 1000 s are up, then the closing texts. The chess overlay shows although the
// spotlight left its blending behind.
TEST(RayTracedQueue, SpotlightThenChessRunToTheEnd)
{
    NEED_GL_WINDOW();
    RandomStateGuard restoreRandom; // the spotlight draws from the generator
    startFrame();
    holdBall(0.5f, 0);
    initChessCamera();
    Restore<float> keepYaw(&horizontal), keepPitch(&vertical);
    horizontal = vertical = 0;
    frame = 0;
    fpstime = -1;
    // The chess view reads the pointer: still at the centre, it stays put.
    Restore<bool> keepRested(&rested);
    rested = false;
    ASSERT_TRUE(centreCursorInTestWindow());

    vector queue;
    vector_init(&queue);
    vector_add(&queue, findEffect("inthespotlight"));
    vector_add(&queue, findEffect("chessgame"));

    ScriptedLoop run;
    std::vector<bool> shown; // per presented frame: nothing lit
    run.presented = lookAtFrame;
    run.user = &shown;
    //               spotlight                     switch  chess           switch  end
    run.readings = {0.5f, 6.0f, 19.9f, 20.0f, 20.01f, 20.02f, 21.0f, 1020.0f, 1020.1f, 1020.2f};
    const bool black[] = {false, false, true, false, true, false, false, false, true};
    FrameLoopIO io = scriptedWindowIO(&run, &demoHost);
    std::vector<uint8_t> fb(xscr * yscr * 3);
    FILE* out = tmpfile();
    int status = runFrameLoop(&queue, fb.data(), 0, &io, out);

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(run.errors.empty()) << "first OpenGL error " << run.errors[0];
    ASSERT_EQ(shown.size(), sizeof black / sizeof black[0]);
    for (size_t i = 0; i < shown.size(); i++)
        EXPECT_EQ(shown[i], black[i]) << "frame at " << run.readings[i];
    EXPECT_EQ(lastdiff, 20.0f) << "the spotlight's last call";
    EXPECT_EQ(camera.lookat.z, 1.0f) << "the chess view ran";

    rewind(out);
    char text[128] = {};
    fread(text, 1, sizeof text - 1, out);
    fclose(out);
    EXPECT_EQ(std::string(text), "greetings to brannoc and HALVORIA :^)\nbye! :> \n ");
    vector_free(&queue);
}

} // namespace
