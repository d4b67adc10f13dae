// gambit lit by ray tracing: a point light above the board whose shadow
// rays every primary hit sends (but for board points no piece can stand
// between and the light: gambit_shadow_reach.h), a polished board that
// mirrors the set (one bounce, blended with the squares' own colour by a
// Fresnel-like factor), a highlight on the pieces and a sky where rays
// leave the set. Every ray is traced by DACRT, nothing kept between frames:
// the eye's rays by the camera traversal, the shadow rays (all from the
// light) by the ray-set traversal against the faces turned towards the
// light, and the mirror rays (all through the eye's mirror image) by the
// camera traversal again, through the pieces' mirror image
// (gambit_mirror.h).
#pragma once

#include <cstdint>

#include "effects/gambit_mirror.h"
#include "effects/gambit_palette.h"
#include "effects/gambit_render.h"
#include "effects/gambit_scene.h"
#include "effects/gambit_shadow_reach.h"
#include "effects/pixel_kernels.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/fast/facing.h"
#include "raytrace/ray_set.h"

// Where a shadow ray stops short of its surface point, so the surface does
// not shadow itself through rounding: a thousandth of the way, and a
// thousandth of a unit. A point's own flat face cannot block a ray from a
// light it faces; a face nearer the light within that margin (a crease
// under a hair's breadth deep) lights the point it would have shaded.
const float SHADOW_SHORTFALL = 1e-3f;

// Whether a point of a triangle's plane (a corner pt0 and its unit normal)
// sends a shadow ray: the eye and the light on the same side of the plane,
// so the triangle's own face cannot block the light. Decided by the
// triangle, not the point, so every step decides alike.
bool sendsShadowRay(vec3 eye, const float pt0[3], const float normal[3]);

// The shadow ray of a surface point: from the light towards it, its unit
// direction and where it stops (SHADOW_SHORTFALL short of the point).
// Inline: made for every lit pixel.
inline void shadowRayTo(vec3 point, vec3* direction, float* length)
{
    const vec3 toPoint = vec_sub(point, GAMBIT_LIGHT);
    const float far = vec_length(toPoint);
    *direction = vec_norm(toPoint);
    *length = far - SHADOW_SHORTFALL * far - SHADOW_SHORTFALL;
}

// Mirror rays count from a little beyond the board, so the board they leave
// is not hit again through rounding: a ten-thousandth of the way and a
// thousandth of a unit.
const float MIRROR_LEAD = 1e-3f;

// Where the mirror ray of a board point the eye's ray meets at t starts.
inline float mirrorStart(float t)
{
    return t + 1e-4f * t + MIRROR_LEAD;
}

// Memory for lit frames of width x height pixels, kept from frame to
// frame: the eye's hits, then the shadow and mirror rays of the pixels that
// send them (a board point outside the pieces' shadows' reach sends no
// shadow ray: it is lit). The rays go in the order of the eye's packets:
// band b (image rows 4b to 4b + 3, one row of packets) has its rays from
// bandShadow[b] on, a packet's after the packet before it, lane by lane.
// The mirror rays themselves (origins, directions and starts) are written
// only by fillMirrorRays: tracing and shading derive them from the eye's
// rays, and `mirror` holds their hits (t, u and v where hit is not -1).
struct LitFrame {
    GambitFrame eye; // the eye's hits, as the unlit frame holds them
    RaySet shadow, mirror;
    int shadowFixed; // shadow rays whose origin and start are written (they never change)
    int* bandShadow; // height / 4 + 1 starts
    int* bandMirror;
    // By key, whether a hit on the triangle sends a shadow ray in this
    // frame (sendsShadowRay from the eye), for `capacity` keys.
    unsigned char* sends;
    size_t capacity;
    // Each pixel's mirror ray as the camera traversal takes it, in the
    // eye's packet order (lane l of packet k at 16 k + l): where it starts
    // counting hits (not a number for a pixel that sends none) and its
    // place in `mirror` (-1 for none).
    float* mirrorFrom;
    int* mirrorRay;
    // Each pixel's LightNeed (gambit_light_bands.h), in the same order,
    // decided once a frame when the rays are counted.
    unsigned char* need;
    MirrorImage mirrored;
    FacingScene lightSide; // what the shadow rays can meet first (raytrace/fast/facing.h)
    ShadowReach reach;     // where on the board's top they can meet anything
};
LitFrame makeLitFrame(int width, int height);
void freeLitFrame(LitFrame* f);

// The steps of a lit frame, in order. The rays a pixel sends depend only on
// its own primary hit, so a band's rays can be traced on their own.
void traceLitPrimary(const GambitScene* g, const CameraView* view, LitFrame* f);
void makeLitRays(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f);
void traceLitRays(const GambitScene* g, const CameraView* view, LitFrame* f);
// Writes every mirror ray of the frame into `mirror` as a ray of its own,
// no hit yet (for tracing them some other way, to compare).
void fillMirrorRays(const CameraView* view, const PixelKernels* kernels, LitFrame* f);
// traceLitRays' two parts: the shadow rays, and the mirror rays.
void traceLitShadows(const GambitScene* g, LitFrame* f);
void traceLitMirror(const GambitScene* g, const CameraView* view, LitFrame* f);
// Shades the traced frame into fb (RGB rows, 3 bytes a pixel), W pixels at
// a time on the current vector path (raytrace/fast/simd_path.h).
void shadeLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, const LitFrame* f,
              uint8_t* fb);
// The same bytes a pixel at a time in plain code: the reference the vector
// shading is held to.
void shadeLitPlain(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, const LitFrame* f,
                   uint8_t* fb);

// All four steps.
void renderGambitLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f,
                     uint8_t* fb);
