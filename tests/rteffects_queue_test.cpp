#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "effects/chess.h"
#include "effects/spotlight.h"
#include "frameloop.h"
#include "globals.h"
#include "main2.h"
#include "random.h"
#include "support/gl_window.h"
#include "support/spotlight_scene.h"

namespace {

// The frame loop on the test window, with a clock that reads from a list and
// a record of what each frame left on the screen.
struct LoopScript {
    std::vector<float> clock;
    size_t next = 0;
    std::vector<int> errors;
    std::vector<bool> black; // per presented frame: nothing lit
};

int neverClose(void*) { return 0; }
float scriptedClock(void* ctx)
{
    LoopScript* run = (LoopScript*)ctx;
    return run->clock[run->next++];
}
void clearFrame(void*) { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
int noEscape(void*) { return 0; }
void recordError(void* ctx)
{
    GLenum e = glGetError();
    if (e != 0)
        ((LoopScript*)ctx)->errors.push_back((int)e);
}
void lookAtFrame(void* ctx)
{
    Picture p = readBackBuffer();
    bool black = true;
    for (size_t i = 0; i < p.pixels.size() && black; i += 4)
        black = (p.pixels[i] | p.pixels[i + 1] | p.pixels[i + 2]) == 0;
    ((LoopScript*)ctx)->black.push_back(black);
}
void poll(void*) { glfwPollEvents(); }

// Both ray-traced effects run from a queue: the spotlight for its 20 s with
// its blackout, a cleared frame at the switch, then the chess view until its
// 1000 s are up, then the closing texts. The chess overlay shows although the
// spotlight left its blending behind.
TEST(RayTracedQueue, SpotlightThenChessRunToTheEnd)
{
    if (!testWindow())
        GTEST_SKIP() << "no display for an OpenGL window";
    startFrame();
    holdBall(0.5f, 0);
    initChessCamera();
    frame = 0;
    fpstime = -1;

    vector queue;
    vector_init(&queue);
    vector_add(&queue, findEffect("inthespotlight"));
    vector_add(&queue, findEffect("chessgame"));

    LoopScript run;
    //             spotlight                     switch  chess           switch  end
    run.clock = {0.5f, 6.0f, 19.9f, 20.0f, 20.01f, 20.02f, 21.0f, 1020.0f, 1020.1f, 1020.2f};
    const bool black[] = {false, false, true, false, true, false, false, false, true};
    FrameLoopIO io = {};
    io.ctx = &run;
    io.shouldClose = neverClose;
    io.clock = scriptedClock;
    io.clear = clearFrame;
    io.escapePressed = noEscape;
    io.reportError = recordError;
    io.swap = lookAtFrame;
    io.poll = poll;
    std::vector<uint8_t> fb(xscr * yscr * 3);
    FILE* out = tmpfile();
    int status = runFrameLoop(&queue, fb.data(), 0, &io, out);

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(run.errors.empty()) << "first OpenGL error " << run.errors[0];
    ASSERT_EQ(run.black.size(), sizeof black / sizeof black[0]);
    for (size_t i = 0; i < run.black.size(); i++)
        EXPECT_EQ(run.black[i], black[i]) << "frame at " << run.clock[i];
    EXPECT_EQ(lastdiff, 20.0f) << "the spotlight's last call";
    EXPECT_EQ(camera.lookat.z, 1.0f) << "the chess view ran";

    rewind(out);
    char text[128] = {};
    fread(text, 1, sizeof text - 1, out);
    fclose(out);
    EXPECT_EQ(std::string(text), "greetings to brannoc and HALVORIA :^)\nbye! :> \n ");
    vector_free(&queue);
    random_set_state(12, 424);
}

} // namespace
