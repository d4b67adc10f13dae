// gambit lit by ray tracing: a point light above the board whose shadow
// rays every primary hit sends, a polished board that mirrors the set (one
// bounce, blended with the squares' own colour by a Fresnel-like factor),
// a highlight on the pieces and a sky where rays leave the set. Every ray
// is traced by DACRT, nothing kept between frames: the eye's rays by the
// camera traversal, the shadow rays (all from the light) and the mirror
// rays (all through the eye's mirror image) by the ray-set traversal.
#pragma once

#include <cstdint>

#include "effects/gambit_scene.h"
#include "effects/pixel_kernels.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/ray_set.h"

// The light, high enough above the board that every visible point lies
// below it by more than it lies to any side: all shadow rays then leave it
// through one face of the cube of directions.
const vec3 GAMBIT_LIGHT = {{6.0f, 30.0f, -8.0f, 0.0f}};

// Where a shadow ray stops short of its surface point, so the surface does
// not shadow itself through rounding: a thousandth of the way, and a
// thousandth of a unit. A point's own flat face cannot block a ray from a
// light it faces; a face nearer the light within that margin (a crease
// under a hair's breadth deep) lights the point it would have shaded.
const float SHADOW_SHORTFALL = 1e-3f;

// Memory for lit frames of width x height pixels, kept from frame to
// frame: the eye's hits, then the shadow and mirror rays of the pixels that
// send them, packed row by row (row y's rays from rowShadow[y] on).
struct LitFrame {
    CameraPacket* packets;
    int width, height;
    RaySet shadow, mirror;
    int* rowShadow; // height + 1 starts
    int* rowMirror;
};
LitFrame makeLitFrame(int width, int height);
void freeLitFrame(LitFrame* f);

// The steps of a lit frame, in order. The rays a pixel sends depend only on
// its own primary hit, so a row's rays can be traced on their own.
void traceLitPrimary(const GambitScene* g, const CameraView* view, LitFrame* f);
void makeLitRays(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f);
void traceLitRays(const GambitScene* g, LitFrame* f);
void shadeLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, const LitFrame* f,
              uint8_t* fb);

// All four steps.
void renderGambitLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f,
                     uint8_t* fb);
