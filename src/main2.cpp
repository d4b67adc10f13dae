/*
 * Brings the demo up and passes the results to the frame loop. demoMain owns the queue, the
 * framebuffer pointer and the start time; startWithMusic launches the player thread and runs
 * startDemo, which fills all three and stores the window in the global win. The window callbacks
 * gathered in demoIO read that same win, so start-up has to create it first. Failure travels up as
 * a message, null meaning success, and demoMain prints it and returns 1.
 */
#include "main2.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "effects/chess.h"
#include "effects/spotlight.h"
#include "effects/starfield.h"
#include "effect_library.h"
#include "frameloop.h"
#include "globals.h"
#include "music/player.h"

// ---------------------------------------------------------------------------
// The frame loop's platform calls on the real window and the GLFW clock.
// ---------------------------------------------------------------------------
static int glfwShouldClose(void*)
{
    return glfwWindowShouldClose(win);
}

static float glfwClock(void*)
{
    return (float)glfwGetTime();
}

static void glClearFrame(void*)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static int glfwEscapePressed(void*)
{
    return glfwGetKey(win, GLFW_KEY_ESCAPE) == GLFW_PRESS;
}

static void glReportError(void*)
{
    // glGetError hands back one recorded error and clears it, so one line at most is printed per
    // call even when several are pending.
    GLenum error = glGetError();
    if (error != 0)
        printf("%d\n", error);
}

static void glfwSwap(void*)
{
    glfwSwapBuffers(win);
}

static void glfwPoll(void*)
{
    glfwPollEvents();
}

const EffectHost demoHost = {xscr, yscr, glfwGetTime, nullptr, xscr, yscr, true};

static constexpr FrameLoopIO makeDemoIO()
{
    FrameLoopIO io = {};
    io.ctx = nullptr;
    io.shouldClose = glfwShouldClose;
    io.clock = glfwClock;
    io.clear = glClearFrame;
    io.escapePressed = glfwEscapePressed;
    io.reportError = glReportError;
    io.swap = glfwSwap;
    io.poll = glfwPoll;
    io.host = &demoHost;
    return io;
}

// A constant expression, since only demoHost's address is taken, so the table is ready before any
// run-time initialiser could read it.
const FrameLoopIO demoIO = makeDemoIO();

EffectFrame demoFrame(const char* name, float time, uint8_t* fb)
{
    return EffectFrame{time, findEffect(name)->length, fb, &demoHost};
}

void keepKeyTaps(GLFWwindow* window)
{
    glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_TRUE);
}

const char* startDemo(int argc, char** argv, Effect* const* effects, int count, WindowMode mode,
                      const FrameLoopIO* io, vector* queue, uint8_t** fb, float* time)
{
    initChessCamera();

    vector_init(queue);
    for (int i = 0; i < count; i++)
        vector_add(queue, effects[i]);

    initStarField();
    initGridField();

    if (!glfwInit()) {
        // GLFW's own reason tells a missing display from a refused or
        // overloaded one.
        static char why[160];
        const char* reason = nullptr;
        glfwGetError(&reason);
        // GLFW's text is valid only until its next error or its termination, so it is copied into
        // a static buffer that outlives this call.
        snprintf(why, sizeof why, "cannot initialise GLFW (is there a display?): %s",
                 reason ? reason : "no reason given");
        return why;
    }
    // A null monitor makes an ordinary window, which is what the other two modes get. The
    // visibility hint affects only windows created after it.
    GLFWmonitor* monitor = nullptr;
    if (mode == WINDOW_FULLSCREEN)
        monitor = glfwGetPrimaryMonitor();
    else if (mode == WINDOW_HIDDEN)
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    const size_t width = io->host->width, height = io->host->height;
    win = glfwCreateWindow((int)width, (int)height, "hi", monitor, nullptr);
    if (!win) {
        static char why[96];
        snprintf(why, sizeof why, "cannot create the %zux%zu window and its OpenGL context", width, height);
        return why;
    }
    keepKeyTaps(win);
    // GLEW looks up its functions through the current context, so this has to come before
    // glewInit.
    glfwMakeContextCurrent(win);
    if (glewInit() != GLEW_OK)
        return "cannot initialise GLEW in the window's OpenGL context";
    glutInit(&argc, argv);

    authorSpotlightScene();

    // The demo's ray-traced effects fill xres x yres pixels whatever the
    // window's size; ours the host's image.
    const size_t image = io->host->imageWidth * io->host->imageHeight;
    *fb = (uint8_t*)malloc(std::max({width * height, xres * yres, image}) * 3);
    if (!*fb)
        return "cannot allocate the framebuffer";

    glfwSetCursorPos(win, (double)(xres / 2), (double)(yres / 2));
    glfwSetInputMode(win, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);

    *time = io->clock(io->ctx);
    // Built after the clock reading, so the time this takes already counts as elapsed since *time.
    buildSpotlightScene();
    return nullptr;
}

const char* startWithMusic(int argc, char** argv, Effect* const* effects, int count, WindowMode mode,
                           const FrameLoopIO* io, vector* queue, uint8_t** fb, float* time)
{
    // Here thread is the player's function from music/player.h; it opens the sound device and the
    // song while start-up goes on.
    std::thread player(thread);
    const char* failure = startDemo(argc, argv, effects, count, mode, io, queue, fb, time);
    // Detached on every way out, so its std::thread object never ends joinable.
    player.detach();
    if (failure)
        return failure;
    // The player is already running and cueAt looks in the same table, hence the lock. Rows played
    // before this point found no mark, so their cues do not fire on that pass.
    std::lock_guard<std::mutex> hold(cuelock);
    fillDefaultCues();
    return nullptr;
}

int demoMain(int argc, char** argv)
{
    const std::vector<Effect*> timeline = defaultTimeline();
    vector queue;
    uint8_t* fb = nullptr;
    float time = 0;
    const char* failure = startWithMusic(argc, argv, timeline.data(), (int)timeline.size(), WINDOW_FULLSCREEN,
                                         &demoIO, &queue, &fb, &time);
    if (failure) {
        fprintf(stderr, "glimmerfall: %s\n", failure);
        return 1;
    }
    return runFrameLoop(&queue, fb, time, &demoIO, stdout);
}
