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
#include "effects/gambit.h"
#include "effects/greets.h"
#include "effects/intro.h"
#include "effects/spotlight.h"
#include "effects/starfield.h"
#include "frameloop.h"
#include "globals.h"
#include "music/player.h"

// The effect library. A new effect is one record here, one row in the table
// below (its name on the command line) and its extern in main2.h.
Effect starter = {25.4f, starterf};
Effect greets = {10.0f, greetsf};
Effect credits = {6.5f, creditsf};
Effect starfield3d = {5.0f, starfield3df};
Effect inthespotlight = {20.0f, spotlightf};
Effect chessgame = {1000.0f, chessf};
Effect plasma = {5.0f, plasmaf};
Effect gambit = {20.0f, gambitf};

static const struct {
    const char* name;
    Effect* effect;
} library[] = {
    {"starter", &starter},
    {"greets", &greets},
    {"credits", &credits},
    {"starfield3d", &starfield3d},
    {"inthespotlight", &inthespotlight},
    {"chessgame", &chessgame},
    {"plasma", &plasma},
    {"gambit", &gambit},
};

Effect* findEffect(const char* name)
{
    for (const auto& entry : library)
        if (strcmp(entry.name, name) == 0)
            return entry.effect;
    return nullptr;
}

const char* effectName(int index)
{
    if (index < 0 || index >= (int)(sizeof library / sizeof library[0]))
        return nullptr;
    return library[index].name;
}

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
    return io;
}

const FrameLoopIO demoIO = makeDemoIO();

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
        snprintf(why, sizeof why, "cannot initialise GLFW (is there a display?): %s",
                 reason ? reason : "no reason given");
        return why;
    }
    GLFWmonitor* monitor = nullptr;
    if (mode == WINDOW_FULLSCREEN)
        monitor = glfwGetPrimaryMonitor();
    else if (mode == WINDOW_HIDDEN)
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    else
        // The image's scale and the overlay's size follow the size asked for.
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    win = glfwCreateWindow((int)xscr, (int)yscr, "hi", monitor, nullptr);
    if (!win) {
        static char why[96];
        snprintf(why, sizeof why, "cannot create the %zux%zu window and its OpenGL context", xscr, yscr);
        return why;
    }
    keepKeyTaps(win);
    glfwMakeContextCurrent(win);
    if (glewInit() != GLEW_OK)
        return "cannot initialise GLEW in the window's OpenGL context";
    glutInit(&argc, argv);

    authorSpotlightScene();

    // The ray-traced effects fill xres x yres pixels whatever the window's
    // size.
    *fb = (uint8_t*)malloc(std::max(xscr * yscr, xres * yres) * 3);
    if (!*fb)
        return "cannot allocate the framebuffer";

    glfwSetCursorPos(win, (double)(xres / 2), (double)(yres / 2));
    glfwSetInputMode(win, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);

    *time = io->clock(io->ctx);
    buildSpotlightScene();
    return nullptr;
}

const char* startWithMusic(int argc, char** argv, Effect* const* effects, int count, WindowMode mode,
                           const FrameLoopIO* io, vector* queue, uint8_t** fb, float* time)
{
    std::thread player(thread);
    const char* failure = startDemo(argc, argv, effects, count, mode, io, queue, fb, time);
    // Detached on every way out, so its std::thread object never ends joinable.
    player.detach();
    if (failure)
        return failure;
    std::lock_guard<std::mutex> hold(cuelock);
    fillDefaultCues();
    return nullptr;
}

int demoMain(int argc, char** argv)
{
    Effect* const timeline[] = {&starter, &greets, &credits};
    vector queue;
    uint8_t* fb = nullptr;
    float time = 0;
    const char* failure = startWithMusic(argc, argv, timeline, 3, WINDOW_FULLSCREEN, &demoIO, &queue, &fb, &time);
    if (failure) {
        fprintf(stderr, "glimmerfall: %s\n", failure);
        return 1;
    }
    return runFrameLoop(&queue, fb, time, &demoIO, stdout);
}
