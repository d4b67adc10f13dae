#include "main2.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "effects/chess.h"
#include "effects/greets.h"
#include "effects/intro.h"
#include "effects/spotlight.h"
#include "effects/starfield.h"
#include "frameloop.h"
#include "music/player.h"

size_t xscr = 1920;
size_t yscr = 1080;
size_t xres = 1920;
size_t yres = 1080;
float fall = 0;
float cmul = 1.0f;
std::mutex& cuelock = *new std::mutex;
GLFWwindow* win = nullptr;

Effect starter = {25.4f, starterf};
Effect greets = {10.0f, greetsf};
Effect credits = {6.5f, creditsf};
Effect starfield3d = {5.0f, starfield3df};
Effect inthespotlight = {20.0f, spotlightf};
Effect chessgame = {1000.0f, chessf};
Effect plasma = {5.0f, plasmaf};

Effect* findEffect(const char* name)
{
    static const struct {
        const char* name;
        Effect* effect;
    } library[] = {
        {"starter", &starter},       {"greets", &greets},
        {"credits", &credits},       {"starfield3d", &starfield3d},
        {"inthespotlight", &inthespotlight}, {"chessgame", &chessgame},
        {"plasma", &plasma},
    };
    for (const auto& entry : library)
        if (strcmp(entry.name, name) == 0)
            return entry.effect;
    return nullptr;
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

static const FrameLoopIO glfwIO = {
    nullptr, glfwShouldClose, glfwClock, glClearFrame, glfwEscapePressed, glReportError, glfwSwap, glfwPoll,
};

// The player is detached before any way out, so its std::thread object never
// ends joinable.
static int startupFailed(std::thread* player, const char* what)
{
    player->detach();
    fprintf(stderr, "glimmerfall: %s\n", what);
    return 1;
}

int demoMain(int argc, char** argv)
{
    std::thread player(thread);
    initChessCamera();

    vector queue;
    vector_init(&queue);
    vector_add(&queue, &starter);
    vector_add(&queue, &greets);
    vector_add(&queue, &credits);

    initStarField();
    initGridField();

    if (!glfwInit())
        return startupFailed(&player, "cannot initialise GLFW (is there a display?)");
    win = glfwCreateWindow((int)xscr, (int)yscr, "hi", glfwGetPrimaryMonitor(), nullptr);
    if (!win)
        return startupFailed(&player, "cannot create the 1920x1080 fullscreen window and its OpenGL context");
    glfwMakeContextCurrent(win);
    if (glewInit() != GLEW_OK)
        return startupFailed(&player, "cannot initialise GLEW in the window's OpenGL context");
    glutInit(&argc, argv);

    authorSpotlightScene();

    uint8_t* fb = (uint8_t*)malloc(xscr * yscr * 3);
    if (!fb)
        return startupFailed(&player, "cannot allocate the framebuffer");

    glfwSetCursorPos(win, (double)(xres / 2), (double)(yres / 2));
    glfwSetInputMode(win, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);

    float time = (float)glfwGetTime();
    buildSpotlightScene();
    player.detach();
    {
        std::lock_guard<std::mutex> hold(cuelock);
        fillDefaultCues();
    }

    return runFrameLoop(&queue, fb, time, &glfwIO, stdout);
}
