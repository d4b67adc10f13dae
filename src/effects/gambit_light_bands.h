// What the lit frame's steps share (gambit_light.cpp, gambit_light_plain.cpp):
// the eye's hits band by band in the order the rays go, which pixels send
// which rays, and the bands' primary directions.
#pragma once

#include <cstdint>

#include "effects/gambit_light.h"

struct PrimaryHit {
    float t, u, v;
    int key;
};

// The packets come from memory one at a time without a hint (about a
// quarter of making the rays went to waiting on them): each is asked for
// this many packets ahead (4 to 16 do alike).
const int PREFETCH_PACKETS = 8;

// Calls visit(packet, lane, x, row) for each pixel of the band, in the
// order its rays go: packet by packet, lane by lane; x is the pixel's
// column and row its row within the band. The packets are read in memory
// order, each once.
template <class Visit>
inline void forBandPixels(const LitFrame* f, int band, Visit visit)
{
    const int across = f->eye.width / 4;
    const CameraPacket* packets = f->eye.packets + (size_t)band * across;
    for (int c = 0; c < across; c++) {
        if (c + PREFETCH_PACKETS < across) {
            __builtin_prefetch(packets[c + PREFETCH_PACKETS].hit);
            __builtin_prefetch(packets[c + PREFETCH_PACKETS].t);
        }
        for (int lane = 0; lane < 16; lane++)
            visit(packets[c], lane, 4 * c + lane % 4, lane / 4);
    }
}

// Where pixel x, lane `lane` of its packet, of the band sits in arrays by
// pixel in the eye's packet order (LitFrame's mirrorFrom, mirrorRay and
// need).
inline size_t pixelIndex(const LitFrame* f, int band, int x, int lane)
{
    return ((size_t)band * (f->eye.width / 4) + x / 4) * 16 + lane;
}

inline PrimaryHit primaryHit(const CameraPacket& p, int lane)
{
    return PrimaryHit{p.t[lane], p.u[lane], p.v[lane], p.hit[lane]};
}

inline bool onBoardTop(const GambitScene* g, int key)
{
    return key >= 0 && (size_t)key < g->set.boardTop;
}

// What a pixel's hit needs to know whether the light reaches it: nothing
// when it cannot (the sky, or a face turned away), a shadow ray, or
// nothing when nothing can be in the way (see gambit_shadow_reach.h).
enum LightNeed { NO_LIGHT, SHADOW_RAY, IN_LIGHT };

inline LightNeed lightNeed(const GambitScene* g, const LitFrame* f, const CameraPacket& p, int lane)
{
    const int key = p.hit[lane];
    if (key < 0 || !f->sends[key])
        return NO_LIGHT;
    if (!onBoardTop(g, key))
        return SHADOW_RAY;
    const PackedTriangle& T = g->packed.tris[key];
    const float x = T.pt0[0] + p.u[lane] * T.u[0] + p.v[lane] * T.v[0];
    const float z = T.pt0[2] + p.u[lane] * T.u[2] + p.v[lane] * T.v[2];
    return inShadowReach(&f->reach, x, z) ? SHADOW_RAY : IN_LIGHT;
}

// The primary rays of a band's four rows, as the camera traversal made
// them.
struct BandRays {
    RayBatch rows[4];
};

inline BandRays allocBandRays(int width)
{
    BandRays b;
    for (RayBatch& r : b.rows)
        r = allocRayBatch((size_t)(width + 15) / 16 * 16);
    return b;
}

inline void freeBandRays(BandRays* b)
{
    for (RayBatch& r : b->rows)
        freeRayBatch(&r);
}

inline void bandDirections(const CameraView* view, const PixelKernels* kernels, int band, BandRays* b)
{
    for (int row = 0; row < 4; row++) {
        const float yf = imageRowOffset(4 * band + row, view->height);
        kernels->generate(&view->cam, view->right, view->width, 0, view->width, yf, &b->rows[row]);
    }
}

inline vec3 directionAt(const BandRays& b, int x, int row)
{
    const RayBatch& r = b.rows[row];
    return vec_make(r.dx[x], r.dy[x], r.dz[x]);
}

// The display's gamma: GAMMA_STEPS + 1 bytes from linear light, made once
// when the program starts.
const uint8_t* litGamma();
