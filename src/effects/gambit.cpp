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
    LitFrame lit; // made at the host's image size, again when that changes
    GambitSteering steering;
    int frames, fps;
    float since;
    bool lighting; // shadows and the mirror board, or the flat head-light
    bool toggleHeld;
};
GambitState state = {false, GAMBIT_SEGMENTS, {}, {}, {}, 0, 0, -1, true, false};

const vec3 OVERLAY_COLOUR = vec_make(0.99f, 0.99f, 0.99f);

// The image is the window's own size: it goes on the window pixel for pixel.
bool imageFillsWindow(const EffectHost* host)
{
    return host->imageWidth == host->width && host->imageHeight == host->height;
}

// One overlay line, its lower-left pixel at (8, y) of the picture. In an
// image of the window's size it is blended into the image; on an image
// scaled to the window it is drawn on the window afterwards, so the text
// keeps the font's own pixels. The glyphs' boxes are opaque either way
// (their texels' alpha is 0: drawtexture takes the texel whole).
void drawLine(const EffectFrame& f, const char* text, int y)
{
    const EffectHost* host = f.host;
    if (imageFillsWindow(host)) {
        blendTextLine(f.fb, (int)host->imageWidth, (int)host->imageHeight, text, OVERLAY_COLOUR, 8, y);
        return;
    }
    Texture t = textLine(text, OVERLAY_COLOUR, 1, 0, 0);
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glPixelZoom(1, 1);
    glWindowPos2i(8, y);
    glDrawPixels(t.x, GLYPH_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, t.data);
    glPopAttrib();
    free(t.data);
}

// The lighting, the triangle count and the frame rate, bottom left.
void drawOverlay(const EffectFrame& f)
{
    char first[64], second[64];
    gambitOverlayLines((size_t)state.scene.packed.numtris, state.fps, first, second, sizeof first);
    drawLine(f, gambitLightingLine(state.lighting), 48);
    drawLine(f, first, 28);
    drawLine(f, second, 8);
}

// The scene on the first call; the lit frame's buffers again whenever the
// host's image changes size (the player's window was resized).
void makeState(const EffectHost* host)
{
    const int width = (int)host->imageWidth, height = (int)host->imageHeight;
    if (!state.made) {
        state.scene = makeGambitScene(state.segments);
        state.steering = gambitSteering();
        state.lit = makeLitFrame(width, height);
        state.made = true;
    } else if (state.lit.eye.width != width || state.lit.eye.height != height) {
        freeLitFrame(&state.lit);
        state.lit = makeLitFrame(width, height);
    }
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
    makeState(f.host);
    const int width = (int)f.host->imageWidth, height = (int)f.host->imageHeight;
    glDisable(GL_BLEND);
    overlayProjection();

    GLFWwindow* input = f.host->input;
    PointerMove still = {0, 0, 0, 0};
    PointerMove move = input ? pointerMove(input) : still;
    int keys = input ? steeringKeys(input) : 0;
    if (input)
        state.lighting =
            toggledByPress(glfwGetKey(input, GLFW_KEY_L) == GLFW_PRESS, &state.toggleHeld, state.lighting);
    CameraView view = steerGambit(&state.steering, f.time, f.length, move, keys, width, height);

    uint8_t* fb = f.fb;
    placeGambit(&state.scene, f.time);
    if (state.lighting)
        renderGambitLit(&state.scene, &view, pixelKernels(simdPath()), &state.lit, fb);
    else
        renderGambit(&state.scene, &view, pixelKernels(simdPath()), fb);

    countFrame((float)f.host->clock(), &state.frames, &state.fps, &state.since);
    // Into the image before it is shown, or over it on the window after.
    const bool inImage = imageFillsWindow(f.host);
    if (f.host->hud && inImage)
        drawOverlay(f);
    displayImageSized(fb, (size_t)width, (size_t)height, f.host->width, f.host->height);
    if (f.host->hud && !inImage)
        drawOverlay(f);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}
