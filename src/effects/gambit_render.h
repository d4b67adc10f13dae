// Tracing and shading one frame of the gambit scene: every primary ray of
// the image by the camera frame traversal, nothing kept from the previous
// frame, then shaded as the row tracing shades (two-sided, the same shaders,
// facing factor and gamma step), so a pixel has the bytes the row tracing
// would give the same ray and hit.
#pragma once

#include <cstdint>

#include "effects/gambit_scene.h"
#include "effects/pixel_kernels.h"
#include "raytrace/fast/dacrt_camera.h"

// Image tiles of the camera traversal, in pixels. Against 16, tiles of 64
// trace and shade the set's 116 k triangles in about three quarters of the
// time on two threads (fewer triangles cut by tile edges and gathered
// twice); 48 and 128 do no better.
constexpr int GAMBIT_TILE = 64;

// The view of an eye at `eye` looking along the unit vector `forward`, the
// image's up as near the scene's +y as the direction allows.
CameraView gambitView(vec3 eye, vec3 forward, int width, int height);

// The scripted flight: the eye circles the board, coming down and closer
// over the effect's length (seconds), looking at a point above the board's
// centre.
void gambitFlight(float time, float length, vec3* eye, vec3* forward);

// Memory for frames of width x height pixels, kept from frame to frame.
struct GambitFrame {
    CameraPacket* packets;
    int width, height;
};
GambitFrame makeGambitFrame(int width, int height);
void freeGambitFrame(GambitFrame* f);

// The nearest hit of every pixel's ray into f->packets.
void traceGambit(const GambitScene* g, const CameraView* view, GambitFrame* f);

// The traced hits as RGB rows (bottom first) into fb, with the given
// vector kernels.
void shadeGambit(const GambitScene* g, const CameraView* view, const GambitFrame* f,
                 const PixelKernels* kernels, uint8_t* fb);

// traceGambit and shadeGambit at once, as the effect runs them: each tile of
// the image is shaded as soon as it is traced, from the traversal's own
// rays while they are in cache, so the frame's hits never go to memory.
// The same bytes as the two steps.
void renderGambit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, uint8_t* fb);
