// Must equal, lane for lane and bit for bit on every vector path: `rays`
// primaryRay's directions; `leaf` the sphere and triangle tests of
// raytrace/intersect.h in t (and in u, v for the primitive kept).
//
// The vector kernels behind DACRTCamera, one table per instruction set
// (simd_path.h). Internal to the ray tracer.
#pragma once

#include <cstdint>

#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/fast/simd_path.h"
#include "raytrace/intersect.h"
#include "raytrace/watertight.h"

// Pixels x0 .. x1 of rows y0 .. y1, bounds included; empty when x0 > x1 or
// y0 > y1.
struct PixelRect {
    int x0, y0, x1, y1;
};

// A packet in a list: its packet row in the high 16 bits, its packet column
// in the low 16.
inline uint32_t packetEntry(int row, int column)
{
    return (uint32_t)row << 16 | (uint32_t)column;
}

// The lanes of packet (column, row) whose pixels lie in r. Lane (y % 4) * 4
// + x % 4 holds pixel (x, y).
inline unsigned rectLanes(PixelRect r, int column, int row)
{
    int lo = r.x0 - 4 * column, hi = r.x1 - 4 * column;
    int top = r.y0 - 4 * row, bottom = r.y1 - 4 * row;
    lo = lo < 0 ? 0 : lo;
    hi = hi > 3 ? 3 : hi;
    top = top < 0 ? 0 : top;
    bottom = bottom > 3 ? 3 : bottom;
    if (lo > hi || top > bottom)
        return 0;
    unsigned columns = (0xfu >> (3 - hi)) & (0xfu << lo);
    unsigned rows = (0xffffu >> (4 * (3 - bottom))) & (0xffffu << (4 * top));
    return columns * 0x1111u & rows;
}

// A leaf's primitives, gathered, each with the pixels whose rays can hit it.
struct CameraLeaf {
    const PackedTriangle* tris;
    const PixelRect* triRects;
    int numtris;
    const PackedSphere* spheres;
    const PixelRect* sphereRects;
    int numspheres;
    const TriangleCorners* corners; // the scene's by key for the watertight test, or null
};

// In the kernels below a tile's packet (column, row) is
// packets[row * stride + column], and farthest[row * stride + column] the
// largest t of its lanes.
struct CameraKernels {
    // The rays of the tile of tw x th packets from packet (c0, r0) of the
    // view: each direction as primaryRay makes it, every t accepted (tmin
    // = -infinity), no hit yet (t = +infinity, u = v = 0, hit = -1).
    void (*rays)(const CameraView* view, int c0, int r0, int tw, int th, TileRays* out);
    // Of each listed packet, the lanes of masks[k] whose pixels lie in r and
    // whose t is not below `nearest`. The packets with any such lane go to
    // out, in order, with those lanes; returns how many, and the number of
    // lanes in *lanes.
    int (*filter)(const TileRays* packets, const float* farthest, int stride, const uint32_t* in,
                  const uint16_t* masks, int n, PixelRect r, float nearest, uint32_t* out, uint16_t* outMasks,
                  int* lanes);
    // The listed packets' rays against the leaf's spheres, then its
    // triangles, with the closest-hit rule of the intersection tests (a
    // hit below a lane's tmin not counted); a
    // primitive is tested on a block of lanes only where some lane of the
    // packet's mask lies in its rectangle, moved by (-x0, -y0) into the
    // tile's pixels. Updates the packets' farthest t. `grid` holds as many
    // ints as the rectangle of packets around the listed ones.
    void (*leaf)(TileRays* packets, float* farthest, int stride, const uint32_t* list, const uint16_t* masks, int n,
                 vec3 origin, const CameraLeaf* prims, int x0, int y0, int* grid);
};

const CameraKernels* cameraKernels(SimdPath p);

const CameraKernels* cameraKernelsSse2(void);
const CameraKernels* cameraKernelsAvx2(void);
const CameraKernels* cameraKernelsAvx512(void);
