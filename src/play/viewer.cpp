/*
 * Counts key presses as GLFW reports them and acts on those for pause, mute and screenshots.
 * countPress adds to the pending counts of the ViewerKeys given to listenForViewerKeys, and
 * takePress removes them one by one, so a press waits until the frame loop asks for it. During a
 * pause that loop stands still, so pauseOnSpace handles the window's events itself. The time it
 * takes goes into pausedFor, which the player's clock subtracts.
 */
#include "play/viewer.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "capture/pngfile.h"
#include "music/player.h"
#include "play/rgb_pixels.h"

namespace {

// How often a paused player looks at its keys and shows its picture again.
const double PAUSED_FRAME = 0.05;

std::vector<uint8_t> readWindow(GLFWwindow* window, GLenum buffer, int* width, int* height)
{
    glfwGetFramebufferSize(window, width, height);
    std::vector<uint8_t> rgb((size_t)*width * *height * 3);
    glReadBuffer(buffer);
    // With the default alignment of 4, a row of 1366 pixels would take 4100 bytes instead of 4098
    // and the read would run past the end of rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, *width, *height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Back to the default of a double-buffered window, for later reads that do not choose a
    // buffer.
    glReadBuffer(GL_BACK);
    return rgb;
}

// The held picture into the back buffer at 1:1, whatever the effect left
// set, and shown.
void showHeld(GLFWwindow* window, const std::vector<uint8_t>& rgb, int width, int height)
{
    drawRgbPixels(0, 0, width, height, rgb.data());
    glfwSwapBuffers(window);
}

} // namespace

namespace {

// Kept here because the callback receives only the window, whose user pointer already serves the
// focus count. The keys must live as long as events are handled.
ViewerKeys* listening = nullptr; // the one window's keys

void countPress(GLFWwindow*, int key, int, int action, int)
{
    // A held key's repeats are not presses, so holding M toggles once.
    if (action != GLFW_PRESS || listening == nullptr)
        return;
    // In the order of ViewerKey, whose values index pending.
    const int keys[VIEWER_KEYS] = {GLFW_KEY_SPACE, GLFW_KEY_M, GLFW_KEY_F12, GLFW_KEY_N,
                                   GLFW_KEY_P,     GLFW_KEY_H, GLFW_KEY_F};
    for (int k = 0; k < VIEWER_KEYS; k++)
        listening->pending[k] += key == keys[k];
}

} // namespace

void listenForViewerKeys(GLFWwindow* window, ViewerKeys* keys)
{
    listening = keys;
    glfwSetKeyCallback(window, countPress);
}

bool takePress(ViewerKeys* keys, ViewerKey key)
{
    if (keys->pending[key] == 0)
        return false;
    keys->pending[key]--;
    return true;
}

std::string screenshotName(const char* effect, double seconds)
{
    char base[160];
    snprintf(base, sizeof base, "glimmerfall-play-%s-%.2f", effect ? effect : "none", seconds);
    std::string name = std::string(base) + ".png";
    struct stat st;
    // Stops at the first name that lstat cannot find: with .png and -2.png present, it gives
    // -3.png. A link to a missing file still counts as taken, as lstat does not follow it.
    for (int n = 2; lstat(name.c_str(), &st) == 0; n++)
        name = std::string(base) + "-" + std::to_string(n) + ".png";
    return name;
}

void writeScreenshot(GLFWwindow* window, unsigned buffer, const std::string& path)
{
    int width, height;
    const std::vector<uint8_t> rgb = readWindow(window, buffer, &width, &height);
    std::string error;
    if (writeRgbPng(path.c_str(), rgb.data(), width, height, &error))
        printf("glimmerfall-play: wrote %s\n", path.c_str());
    else
        fprintf(stderr, "glimmerfall-play: cannot write %s: %s\n", path.c_str(), error.c_str());
    // Shows the line at once even when stdout is a pipe or a file.
    fflush(stdout);
}

void muteOnM(ViewerKeys* keys)
{
    // Takes one press a call, so two quick taps toggle on two successive calls.
    if (takePress(keys, VIEW_MUTE))
        musicMuted = !musicMuted;
}

void shootOnF12(GLFWwindow* window, ViewerKeys* keys, const char* effect, double seconds)
{
    if (takePress(keys, VIEW_SHOT))
        writeScreenshot(window, GL_BACK, screenshotName(effect, seconds));
}

PauseEnd pauseOnSpace(GLFWwindow* window, ViewerKeys* keys, const char* effect, double seconds)
{
    if (!takePress(keys, VIEW_PAUSE))
        return PAUSE_NONE;
    // Read before the picture is fetched, so that time counts as paused too.
    const double from = glfwGetTime();
    musicPaused = true;
    int width, height;
    // The last frame shown is in the front buffer.
    const std::vector<uint8_t> held = readWindow(window, GL_FRONT, &width, &height);
    PauseEnd end = PAUSE_RESUMED;
    for (;;) {
        // A swap leaves the back buffer undefined, so the picture is drawn again before each one.
        showHeld(window, held, width, height);
        // Returns early on an event; key presses are counted during this call.
        glfwWaitEventsTimeout(PAUSED_FRAME);
        if (glfwWindowShouldClose(window)) {
            end = PAUSE_CLOSED;
            break;
        }
        // Escape is not a counted key, so its state is read directly. The player remembers the
        // result, as the key may be up again by the frame loop's own check.
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            end = PAUSE_ESCAPED;
            break;
        }
        if (takePress(keys, VIEW_PAUSE))
            break;
        muteOnM(keys);
        if (takePress(keys, VIEW_SHOT))
            writeScreenshot(window, GL_FRONT, screenshotName(effect, seconds));
    }
    musicPaused = false;
    // Added, not set: it already holds earlier pauses and the shifts made by N and P.
    keys->pausedFor += glfwGetTime() - from;
    return end;
}
