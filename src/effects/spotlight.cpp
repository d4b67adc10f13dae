/*
 * Draws a bouncing ball traced over a floor, with texts added around it. At start-up
 * authorSpotlightScene fills the static arrays and buildSpotlightScene then makes sceneaos from
 * them; both must precede the first spotlightf, which writes to sphere 0. A call of spotlightf
 * moves the ball, draws the texts, traces the scene into the frame's image and puts image and
 * blackout on the window. Height, velocity and lastdiff carry over between calls, so the bounce
 * depends on how often it is called.
 */
#include "effects/spotlight.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>

#include "effects/raytraced.h"
#include "effects/rtdisplay.h"
#include "effects/shaders.h"
#include "globals.h"
#include "random.h"

SceneAOS sceneaos = {nullptr, nullptr, 0, 0};
float velocity = 0;
const float acceleration = -0.098f;
float lastdiff = 0;

// The authored scene, kept from start-up step to start-up step.
static StorageTriangle floorTriangles[2];
static StorageSphere ball[1];

void authorSpotlightScene(void)
{
    const Material floor = {0, 1, checker};
    // Both corner lists wind so that first edge cross second edge points up (+y). Reversing one
    // would turn that triangle's face down, and traceSpotlight shades one side only.
    floorTriangles[0] = {{vec_make(-4, 0, -4), vec_make(4, 0, 4), vec_make(4, 0, -4)}, floor};
    floorTriangles[1] = {{vec_make(4, 0, -4), vec_make(-4, 0, 4), vec_make(4, 0, 4)}, floor};
    ball[0] = {vec_make(0, 1, 0), 0.2f, Material{0, 1, red}};
}

void buildSpotlightScene(void)
{
    sceneaos = generateSceneGraphFromStorageAOS(floorTriangles, ball, 2, 1);
}

float ballStep(float time, float y, float* speed, float* lastTime)
{
    float diff = time - *lastTime;
    *lastTime = time;
    *speed = *speed + acceleration;
    // Uses the speed just updated: from rest at height 1, a first call at 0.5 s gives speed -0.098
    // and height 0.951.
    y = y + *speed * diff;
    // The next call climbs at 4 - 0.098 = 3.902; if that still ends below 0.2, the speed is set to
    // 4 again.
    if ((double)y < 0.2)
        *speed = 4;
    return y;
}

SpotlightWords spotlightWords(float time)
{
    SpotlightWords w;
    w.want = clip(time - 5, 0, 1);
    if (time > 5 && time < 10)
        w.makeitend = "right?";
    else if (time > 10)
        w.makeitend = "are you saying no?";
    else
        w.makeitend = "raytracing?";
    w.stop = time >= 10 ? "you hate me, don't you?" : "this is what you wanted, right?";
    return w;
}

int spotlightTexts(float time, SpotlightWords words, uint8_t* top, uint8_t* copy,
                   Texture t[SPOTLIGHT_TEXTS])
{
    // At 13 s the limit is 83, giving 83 entries with the top line; the clip stops it at 149,
    // inside t's 150.
    float limit = 50 + 33 * clip(time - 12, 0, 3);
    t[0] = placeText(top, words.stop, 1, 50, 98);
    int i = 1;
    for (; (float)i < limit; i++) {
        // Drawn in this order: the scale, then x, then y.
        int64_t k = (int64_t)(next() % 9);
        float scale = 1 + (float)(k - 4) * 0.125f;
        float xoff = (float)(next() % 100);
        float yoff = (float)(next() % 100);
        t[i] = placeText(copy, words.makeitend, scale, xoff, yoff);
    }
    return i;
}

void drawSpotlightTexts(float time, size_t width, size_t height)
{
    SpotlightWords words = spotlightWords(time);
    uint8_t* top = drawText(words.stop, vec_make(words.want, words.want, words.want));
    uint8_t* copy = drawText(words.makeitend, vec_make(1, 1, 1));
    Texture t[SPOTLIGHT_TEXTS];
    int n = spotlightTexts(time, words, top, copy, t);
    for (int i = 0; i < n; i++)
        drawTextQuad(t[i], GL_LINEAR, width, height);
    // Every entry after the first shares the one copy image, so each image is freed once, after
    // the last quad.
    free(top);
    free(copy);
}

Camera spotlightCamera(float time)
{
    Camera c;
    c.center = vec_make(-0.4f - time, 1, 0);
    c.lookat = vec_make(1, 0, 0);
    c.up = vec_make(0, 1, 0);
    return c;
}

vec3 spotlightRight(void)
{
    return vec_make(0, 0, -1);
}

void traceSpotlight(float time, uint8_t* fb)
{
    RowTracing job;
    job.scene = &sceneaos;
    job.camera = spotlightCamera(time);
    job.right = spotlightRight();
    // Taken after the ball moved, so the box always holds it.
    job.bounds = AABBFromSceneAOS(&sceneaos);
    job.shading = SHADE_ONE_SIDED;
    job.fb = fb;
    job.width = xres;
    job.height = yres;
    traceImage(&job);
}

void spotlightf(EffectFrame f)
{
    const float time = f.time;
    const size_t width = f.host->width, height = f.host->height;
    // Text images carry alpha 0, so overlapping letters add up and the
    // image, drawn last, adds onto them and leaves alpha 1 behind; the
    // blackout pixel then meets alpha 1 and turns everything black.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);

    // Serves the text quads and also displayImage, which needs (0, 0) at the lower-left corner.
    overlayProjection();

    Sphere* b = &sceneaos.spheres[0];
    b->origin.y = ballStep(time, b->origin.y, &velocity, &lastdiff);

    drawSpotlightTexts(time, width, height);
    traceSpotlight(time, f.fb);
    displayImage(f.fb, width, height);
    drawBlackout(time, width, height);
}
