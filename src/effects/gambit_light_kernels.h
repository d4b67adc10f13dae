// The lit gambit frame's shading, W pixels at a time, one table per
// instruction set (raytrace/fast/simd_path.h). Each lane repeats the plain
// shading's operations (gambit_light.cpp) in their order, so every path
// gives the plain shading's bytes.
#pragma once

#include <cstdint>

#include "effects/pixel_kernels.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/ray_set.h"

// A pixel's shadow ray where it needed none: the light reaches it.
const int LIGHT_CLEAR = -2;

// What the shading reads of the frame as a whole.
struct LitShading {
    const ShadeEntry* shades; // by key
    int boardTop;             // keys below this are the board's checkered top
    int board;                // keys below this are the board
    vec3 eye;
    const RaySet* shadow; // traced
    const RaySet* mirror;
    const uint8_t* gamma; // GAMMA_STEPS + 1 bytes, linear light to the display's
};

// One band of the image: a row of the eye's packets (four rows of pixels).
// Pixel i of the band is lane i % 16 of packet i / 16; the arrays below
// hold one element per pixel in that order.
struct LitBand {
    const CameraPacket* packets;
    int across; // packets
    const float* dx; // the eye's ray
    const float* dy;
    const float* dz;
    const int* shadowRay; // the pixel's shadow ray, -1 where it sent none, LIGHT_CLEAR where it needs none
    const int* mirrorRay; // likewise its mirror ray
    uint8_t* rgb;         // the band's first row of the frame, 3 bytes a pixel
};

struct LitKernels {
    void (*shadeBand)(const LitShading* s, const LitBand* b);
};

const LitKernels* litKernels(SimdPath p);

const LitKernels* litKernelsSse2(void);
const LitKernels* litKernelsAvx2(void);
const LitKernels* litKernelsAvx512(void);
