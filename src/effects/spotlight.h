// The ray-traced spotlight scene: a red ball bouncing on a checker floor, seen
// by a camera that backs away at one unit a second, under a top line of text
// and a growing swarm of randomly placed copies of a second text.
#pragma once

#include <cstdint>

#include "effect.h"
#include "libfont.h"
#include "raytrace/geometry.h"
#include "raytrace/scene.h"

// ---------------------------------------------------------------------------
// State kept across calls (main thread only; the worker threads of a frame
// only read sceneaos, and only while the ball stands still):
//  sceneaos      two floor triangles and the ball (sphere 0), built at
//                start-up; the ball's height changes every call
//  velocity      the ball's vertical speed, units per second, up positive
//  acceleration  added to velocity once per call, whatever the frame time
//  lastdiff      the time argument of the previous call
// ---------------------------------------------------------------------------
extern SceneAOS sceneaos;
extern float velocity;
extern const float acceleration;
extern float lastdiff;

// Start-up: author the floor triangles and the ball, then build sceneaos from
// them.
void authorSpotlightScene(void);
void buildSpotlightScene(void);

void spotlightf(EffectFrame f);

// ---------------------------------------------------------------------------
// The pieces of a call.
// ---------------------------------------------------------------------------

// One step of the ball for a call at `time`: returns the new height of its
// centre from `y`, updating *speed and *lastTime. A centre below the
// radius (0.2, compared in double) bounces: the speed becomes 4 and the
// position is left as it is.
float ballStep(float time, float y, float* speed, float* lastTime);

// The two texts of the moment: `stop` for the top line and `makeitend` for
// the swarm, and the top line's grey level `want`.
struct SpotlightWords {
    const char* stop;
    const char* makeitend;
    float want;
};
SpotlightWords spotlightWords(float time);

// The most entries the text list can have.
const int SPOTLIGHT_TEXTS = 150;

// Fills t with the text list for `time` and returns its length: entry 0 the
// top line (image `top`), then copies of `copy` with a random scale from 0.5
// to 1.5 in steps of 0.125 and random whole positions 0 to 99, three draws
// of next() per copy. 50 entries up to 12 s, growing to 149 at 15 s.
int spotlightTexts(float time, SpotlightWords words, uint8_t* top, uint8_t* copy,
                   Texture t[SPOTLIGHT_TEXTS]);

// Rasterises the words of `time`, draws the text list as quads and releases
// the images. Needs the 0-100 overlay projection.
void drawSpotlightTexts(float time, size_t width, size_t height);

// The camera of `time`: at (-0.4 - time, 1, 0) looking along +x, y up.
Camera spotlightCamera(float time);
// The image plane's horizontal direction, (0, 0, -1).
vec3 spotlightRight(void);

// Traces sceneaos as seen at `time` into the xres x yres image fb, in
// parallel, lighting only the front faces.
void traceSpotlight(float time, uint8_t* fb);
