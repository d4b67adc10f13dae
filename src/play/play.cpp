#include "play/play.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "effects/chess.h"
#include "effects/gambit.h"
#include "frame_target.h"
#include "frameloop.h"
#include "glimmerfall/raytrace.h"
#include "globals.h"
#include "main2.h"
#include "music/player.h"
#include "effect_library.h"
#include "effect_list.h"
#include "play/fullscreen.h"
#include "play/help.h"
#include "play/image_size.h"
#include "play/options.h"
#include "play/pace.h"
#include "play/restart.h"
#include "play/viewer.h"
#include "play/title.h"

static const char* const PROGRAM = "glimmerfall-play";

// How far past its length N puts the front effect's time, so that the frame
// loop's "more than its length" holds through float rounding.
static const float NEXT_MARGIN = 0.01f;

struct Player {
    const PlayOptions* options;
    vector* queue;
    TitleCounter title;
    int focusChanges;
    ViewerKeys viewer;
    bool escaped;     // Escape seen while paused, for the frame loop's check
    float frontStart; // the player's clock when the front effect began
    FramePace pace;
    bool showHelp;    // H: the keys' panel over every frame
    HelpPanel help;
    WindowPlace windowed; // where F puts the window back
    EffectHost* host;  // what the effects are given; sized frame by frame
    // The demo's effects draw into this as into the demo's window, and it
    // is scaled to the player's window (where the context has no
    // framebuffer objects, they draw on the window itself).
    FrameTarget demoWindow;
    bool intoTarget; // the front effect of this frame draws into demoWindow
};

// The name of the effect in front, for screenshots.
static const char* frontName(const Player* p)
{
    return vector_total(p->queue) ? nameOfEffect((const Effect*)vector_get(p->queue, 0)) : nullptr;
}

// GLFW's clock less the time spent paused: effects go on where they stood.
static float playClock(void* ctx)
{
    return (float)(glfwGetTime() - ((Player*)ctx)->viewer.pausedFor);
}

// N: the front effect's time runs out now, so the frame loop goes on to
// the next. P: the list's effect before the front one goes in front and
// starts from 0 (after it, the front effect again); before the first, the
// last of a looping list, or the first again.
static void stepThroughTheList(Player* p)
{
    const bool next = takePress(&p->viewer, VIEW_NEXT);
    const bool previous = !next && takePress(&p->viewer, VIEW_PREVIOUS);
    if (vector_total(p->queue) == 0 || (!next && !previous))
        return;
    const Effect* front = (const Effect*)vector_get(p->queue, 0);
    const float elapsed = playClock(p) - p->frontStart;
    if (next) {
        p->viewer.pausedFor -= front->length - elapsed + NEXT_MARGIN;
        return;
    }
    const std::vector<Effect*>& list = p->options->effects;
    int index = (int)list.size() - vector_total(p->queue) - 1;
    if (index < 0)
        index = p->options->loop ? (int)list.size() - 1 : -1;
    if (index >= 0) {
        vector_add(p->queue, nullptr);
        for (int k = vector_total(p->queue) - 1; k > 0; k--)
            vector_set(p->queue, k, vector_get(p->queue, k - 1));
        vector_set(p->queue, 0, list[index]);
    }
    p->viewer.pausedFor += elapsed;
    if (vector_get(p->queue, 0) == findEffect("inthespotlight"))
        restartSpotlight();
}

// Picks what the front effect draws into, sizes the host for it from the
// window's size now (which a resize or a change to fullscreen changes), and
// clears it.
static void prepareTarget(Player* p)
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(win, &width, &height);
    const Effect* front = vector_total(p->queue) ? (const Effect*)vector_get(p->queue, 0) : nullptr;
    p->intoTarget = p->demoWindow.framebuffer != 0 && front && !drawsAtAnySize(front);
    if (p->intoTarget) {
        drawIntoFrameTarget(&p->demoWindow);
        p->host->width = (size_t)p->demoWindow.width;
        p->host->height = (size_t)p->demoWindow.height;
    } else {
        drawIntoWindow(width, height);
        p->host->width = (size_t)std::max(width, 1);
        p->host->height = (size_t)std::max(height, 1);
        // No larger than the image start-up made room for.
        playerImageSize(width, height, p->options->scale, MAX_WINDOW_WIDTH, MAX_WINDOW_HEIGHT, &p->host->imageWidth,
                        &p->host->imageHeight);
    }
    demoIO.clear(nullptr);
}

static void playClear(void* ctx)
{
    prepareTarget((Player*)ctx);
}

static int playEscapePressed(void* ctx)
{
    return ((Player*)ctx)->escaped || demoIO.escapePressed(nullptr);
}

// Runs while GLFW handles the window's events, before it moves the cursor
// for the change, so only a count is kept here.
static void countFocusChange(GLFWwindow* window, int)
{
    int* changes = (int*)glfwGetWindowUserPointer(window);
    if (changes)
        ++*changes;
}

void steerWithPointer(GLFWwindow* window, int* focusChanges)
{
    glfwSetWindowUserPointer(window, focusChanges);
    glfwSetWindowFocusCallback(window, countFocusChange);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    int w, h;
    glfwGetWindowSize(window, &w, &h);
    glfwSetCursorPos(window, w / 2, h / 2);
    // Without focus the line above changes nothing.
    restCursorHere(window);
}

void steadyAfterFocusChange(GLFWwindow* window, int* focusChanges)
{
    if (*focusChanges)
        restCursorHere(window);
    *focusChanges = 0;
}

// A looping list that has run out is queued again, and the song starts
// again with it, as on the first pass.
static void queueTheListAgain(Player* p)
{
    if (!p->options->loop || vector_total(p->queue) != 0)
        return;
    for (Effect* effect : p->options->effects)
        vector_add(p->queue, effect);
    restartMusic();
}

// H shows or hides the help, F toggles fullscreen.
static void takeWindowKeys(Player* p)
{
    while (takePress(&p->viewer, VIEW_HELP))
        p->showHelp = !p->showHelp;
    while (takePress(&p->viewer, VIEW_FULLSCREEN))
        toggleFullscreen(win, &p->windowed);
}

// Runs first in every iteration of the frame loop, so a list that has run
// out is queued again before the loop would end on the empty queue.
static int playShouldClose(void* ctx)
{
    Player* p = (Player*)ctx;
    if (glfwWindowShouldClose(win))
        return 1;
    steadyAfterFocusChange(win, &p->focusChanges);
    queueTheListAgain(p);
    muteOnM(&p->viewer);
    takeWindowKeys(p);
    stepThroughTheList(p);
    const PauseEnd pause = pauseOnSpace(win, &p->viewer, frontName(p), playClock(p));
    p->escaped = p->escaped || pause == PAUSE_ESCAPED;
    return pause == PAUSE_CLOSED;
}

// The frame that retires an effect: a looping list is queued again at once,
// an effect that starts again starts as on its first pass, and the new
// front is drawn in the same frame, so a loop shows no empty frame.
static int playRetired(void* ctx)
{
    Player* p = (Player*)ctx;
    queueTheListAgain(p);
    if (vector_total(p->queue) && vector_get(p->queue, 0) == findEffect("inthespotlight"))
        restartSpotlight();
    p->frontStart = playClock(p);
    // Nothing is drawn yet in this frame; the new front may draw elsewhere.
    prepareTarget(p);
    return 1;
}

static void playSwap(void* ctx)
{
    Player* p = (Player*)ctx;
    const Effect* front = vector_total(p->queue) ? (const Effect*)vector_get(p->queue, 0) : nullptr;
    if (p->intoTarget) {
        int width = 0, height = 0;
        glfwGetFramebufferSize(win, &width, &height);
        showFrameTarget(&p->demoWindow, width, height);
    }
    std::string title;
    if (titleTick(&p->title, front, glfwGetTime(), &title))
        glfwSetWindowTitle(win, title.c_str());
    if (p->showHelp) {
        int width, height;
        glfwGetFramebufferSize(win, &width, &height);
        drawHelpPanel(p->help, height);
    }
    shootOnF12(win, &p->viewer, frontName(p), playClock(p));
    holdFrameCap(&p->pace);
    demoIO.swap(nullptr);
}

int playMain(int argc, char** argv)
{
    PlayOptions options;
    std::string why;
    if (parsePlayOptions(argc - 1, argv + 1, &options, &why) != 0) {
        fprintf(stderr, "%s: %s (%s --help lists the options)\n", PROGRAM, why.c_str(), PROGRAM);
        return 2;
    }
    if (options.help) {
        fputs(playUsage().c_str(), stdout);
        return 0;
    }
    if (options.list) {
        fputs(effectListing().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        printf("%s %s\n", PROGRAM, gfVersion());
        return 0;
    }

    WindowMode mode = WINDOW_FULLSCREEN;
    // Steered by the pointer and keys once the window is there.
    EffectHost host = demoHost;
    if (options.width) {
        host.width = (size_t)options.width;
        host.height = (size_t)options.height;
        mode = WINDOW_WINDOWED;
    }
    vector queue;
    // Start-up makes fb large enough for the largest image the player
    // traces; each frame then sizes the image to the window.
    host.imageWidth = MAX_WINDOW_WIDTH;
    host.imageHeight = MAX_WINDOW_HEIGHT;
    Player player = {&options,    &queue,        TitleCounter(), 0, ViewerKeys(), false, 0, FramePace(), false,
                     helpPanel(), WindowPlace(), &host,          {}, false};
    player.pace.cap = options.fpsCap;
    FrameLoopIO io = demoIO;
    io.ctx = &player;
    io.shouldClose = playShouldClose;
    io.swap = playSwap;
    io.retired = playRetired;
    io.clock = playClock;
    io.escapePressed = playEscapePressed;
    io.clear = playClear;
    io.host = &host;

    // The player's own window class, not the demo's: window managers and
    // tools tell the two apart by it. Hints set now hold for the window
    // start-up makes (its own glfwInit keeps them).
    if (glfwInit()) {
        glfwWindowHintString(GLFW_X11_CLASS_NAME, PROGRAM);
        glfwWindowHintString(GLFW_X11_INSTANCE_NAME, PROGRAM);
    }
    // The song waits, silent, for the list to start it again.
    musicHoldsAtEnd = options.loop;
    uint8_t* fb = nullptr;
    float time = 0;
    // freeglut would take options such as -display from the player's own
    // arguments.
    static char name[] = "glimmerfall-play";
    static char* glutArgv[] = {name, nullptr};
    const char* failure =
        startWithMusic(1, glutArgv, options.effects.data(), (int)options.effects.size(), mode, &io, &queue, &fb, &time);
    if (failure) {
        fprintf(stderr, "%s: %s\n", PROGRAM, failure);
        return 1;
    }
    // With the refresh, still text costs a frame per refresh, not a core.
    glfwSwapInterval(options.vsync ? 1 : 0);
    steerWithPointer(win, &player.focusChanges);
    listenForViewerKeys(win, &player.viewer);
    host.input = win;
    makeFrameTarget(&player.demoWindow, (int)xscr, (int)yscr);
    player.frontStart = time;
    return runFrameLoop(&queue, fb, time, &io, stdout);
}
