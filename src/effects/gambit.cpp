#include "effects/gambit.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "effects/gambit_light.h"
#include "effects/gambit_render.h"
#include "effects/rtdisplay.h"
#include "libfont.h"
#include "globals.h"
#include "raytrace/fast/simd_path.h"

namespace {

// Made on the first call and kept for the life of the process: the set's
// meshes and the buffers every frame rewrites.
struct GambitState {
    bool made;
    int segments;
    GambitScene scene;
    LitFrame lit; // made at the image's size with the scene
    GambitSteering steering;
    int frames, fps;
    float since;
    bool lighting; // shadows and the mirror board, or the flat head-light
    bool toggleHeld;
};
GambitState state = {false, GAMBIT_SEGMENTS, {}, {}, {}, 0, 0, -1, true, false};

// One overlay line, its lower-left pixel at (8, y) of the image.
void drawLine(uint8_t* fb, const char* text, int y)
{
    blendTextLine(fb, (int)xres, (int)yres, text, vec_make(0.99f, 0.99f, 0.99f), 8, y);
}

// The chess view's movement keys, shift and R.
int steeringKeys(GLFWwindow* input)
{
    int keys = heldKeys(input);
    if (glfwGetKey(input, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS || glfwGetKey(input, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS)
        keys |= GAMBIT_KEY_FAST;
    if (glfwGetKey(input, GLFW_KEY_R) == GLFW_PRESS)
        keys |= GAMBIT_KEY_RETURN;
    return keys;
}

} // namespace

void setGambitDetail(int segments)
{
    if (state.made) {
        freeGambitScene(&state.scene);
        freeLitFrame(&state.lit);
        state.made = false;
    }
    state.segments = segments;
}

GambitSteering gambitSteeringNow(void)
{
    return state.made ? state.steering : gambitSteering();
}

void gambitOverlayLines(size_t triangles, int rate, char* first, char* second, size_t size)
{
    snprintf(first, size, "triangles: %zu", triangles);
    snprintf(second, size, "fps: %d", rate);
}

const char* gambitLightingLine(bool lighting)
{
    return lighting ? "lighting: traced" : "lighting: flat";
}

void setGambitLighting(bool on)
{
    state.lighting = on;
}

bool gambitLighting(void)
{
    return state.lighting;
}

bool toggledByPress(bool down, bool* held, bool value)
{
    const bool pressed = down && !*held;
    *held = down;
    return pressed ? !value : value;
}

void gambitf(EffectFrame f)
{
    if (!state.made) {
        state.scene = makeGambitScene(state.segments);
        state.lit = makeLitFrame((int)xres, (int)yres);
        state.steering = gambitSteering();
        state.made = true;
    }
    glDisable(GL_BLEND);
    overlayProjection();

    GLFWwindow* input = f.host->input;
    PointerMove still = {0, 0, 0, 0};
    PointerMove move = input ? pointerMove(input) : still;
    int keys = input ? steeringKeys(input) : 0;
    if (input)
        state.lighting =
            toggledByPress(glfwGetKey(input, GLFW_KEY_L) == GLFW_PRESS, &state.toggleHeld, state.lighting);
    CameraView view = steerGambit(&state.steering, f.time, f.length, move, keys, (int)xres, (int)yres);

    uint8_t* fb = f.fb;
    placeGambit(&state.scene, f.time);
    if (state.lighting)
        renderGambitLit(&state.scene, &view, pixelKernels(simdPath()), &state.lit, fb);
    else
        renderGambit(&state.scene, &view, pixelKernels(simdPath()), fb);

    countFrame((float)f.host->clock(), &state.frames, &state.fps, &state.since);
    char first[64], second[64];
    gambitOverlayLines((size_t)state.scene.packed.numtris, state.fps, first, second, sizeof first);
    drawLine(fb, gambitLightingLine(state.lighting), 48);
    drawLine(fb, first, 28);
    drawLine(fb, second, 8);
    displayImageCopied(fb, f.host->width, f.host->height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}
