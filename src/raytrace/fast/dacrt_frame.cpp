// DACRTFrame. Must equal brute force (raytrace/intersect.h's tests, every
// ray against every primitive) in each ray's t, bit for bit; see
// dacrt_frame.h for what may differ on a tie.
#include "raytrace/fast/dacrt_frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <omp.h>

#include "raytrace/fast/batch_kernels.h"
#include "raytrace/dacrt.h"
#include "raytrace/fast/frame_memory.h"
#include "raytrace/fast/frame_split.h"

namespace {

// ---------------------------------------------------------------------------
// What a partition holds.
// ---------------------------------------------------------------------------
struct RayList {
    int* packets;
    uint16_t* masks;
    int count; // packets
    int lanes; // rays
};

struct Tracer {
    RayPacket* packets;
    PacketBound* bounds;
    const PackedScene* s;
    const Extents* e;
    const BatchKernels* k;
    Arena arena;
};

// Every ray of the packets against every primitive of the list, the
// primitives gathered once into records of their own. Lanes outside the
// masks are traced too: whatever they hit is a true hit, kept only if it is
// nearer, so that only costs time.
void traceLeaf(Tracer& T, const RayList& rays, const PrimList& prims)
{
    Mark m = mark(&T.arena);
    PackedScene leaf;
    leaf.numtris = prims.numtris;
    leaf.numspheres = prims.numspheres;
    leaf.tris = takeArray<PackedTriangle>(&T.arena, prims.numtris);
    leaf.spheres = takeArray<PackedSphere>(&T.arena, prims.numspheres);
    for (int i = 0; i < prims.numtris; i++)
        leaf.tris[i] = T.s->tris[prims.tris[i]];
    for (int i = 0; i < prims.numspheres; i++)
        leaf.spheres[i] = T.s->spheres[prims.spheres[i]];
    T.k->packetLeaf(T.packets, T.bounds, rays.packets, rays.count, &leaf);
    release(&T.arena, m);
}

void recurse(Tracer& T, AABB box, const RayList& rays, const PrimList& prims, int depth, int idle)
{
    int primitives = prims.numtris + prims.numspheres;
    if (rays.lanes == 0 || primitives == 0)
        return;
    if (isLeaf(rays.lanes, primitives, depth, idle)) {
        traceLeaf(T, rays, prims);
        return;
    }
    Cut cut = cutBox(box);
    const int axis = cut.axis;
    Mark m = mark(&T.arena);
    PrimList half[2];
    bool spread = splitPrimitives(prims, *T.e, cut, DACRT_TRIANGLE_TOLERANCE, T.k, &T.arena, half);

    // The half holding the origin of the first ray first: rays that hit
    // something there are left out of the other half. Primary rays share
    // their origin, so for them it is the nearer half for all.
    const RayPacket& leader = T.packets[rays.packets[0]];
    const float* origins[3] = {leader.ox, leader.oy, leader.oz};
    int first = origins[axis][__builtin_ctz(rays.masks[0])] > cut.at ? 1 : 0;
    for (int n = 0; n < 2; n++) {
        int h = n == 0 ? first : 1 - first;
        const PrimList& hp = half[h];
        if (hp.numtris + hp.numspheres == 0)
            continue;
        Mark rm = mark(&T.arena);
        RayList hr;
        hr.packets = takeArray<int>(&T.arena, rays.count);
        hr.masks = takeArray<uint16_t>(&T.arena, rays.count);
        AABB hb = cut.half[h];
        hr.count = T.k->packetsMeeting(T.packets, T.bounds, rays.packets, rays.masks, rays.count, &hb, hr.packets,
                                       hr.masks, &hr.lanes);
        bool separated = hr.lanes < rays.lanes || hp.numtris + hp.numspheres < primitives;
        recurse(T, hb, hr, hp, depth + 1, separated ? 0 : idle + (spread ? IDLE_STEP_BOTH : 1));
        release(&T.arena, rm);
    }
    release(&T.arena, m);
}

} // namespace

void DACRTFrame(RayPacket* packets, int count, const PackedScene* s, const AABB* box, int tiles)
{
    const BatchKernels* kernels = batchKernels(simdPath());
    Arena shared = makeArena(((size_t)s->numtris + s->numspheres) * 24 + (size_t)count * 56 + 4096);
    AABB bounds;
    Extents e = measureExtents(s, &shared, box ? nullptr : &bounds);
    if (box)
        bounds = *box;

    PacketBound* pb = takeArray<PacketBound>(&shared, count);
    const int chunk = 1024;
#pragma omp parallel for schedule(static)
    for (int first = 0; first < count; first += chunk)
        kernels->bound(packets, first, count - first < chunk ? count - first : chunk, pb);

    tiles = tiles < 1 ? 1 : tiles > count ? (count > 0 ? count : 1) : tiles;
#pragma omp parallel for schedule(dynamic, 1)
    for (int tile = 0; tile < tiles; tile++) {
        int begin = (int)((long)count * tile / tiles);
        int end = (int)((long)count * (tile + 1) / tiles);
        size_t prims = (size_t)s->numtris + s->numspheres;
        Tracer T = {packets, pb, s, &e, kernels, makeArena(prims * 16 + (size_t)(end - begin) * 24 + 65536)};
        RayList rays;
        rays.count = end - begin;
        rays.lanes = rays.count * FRAME_PACKET;
        rays.packets = takeArray<int>(&T.arena, rays.count);
        rays.masks = takeArray<uint16_t>(&T.arena, rays.count);
        for (int k = 0; k < rays.count; k++) {
            rays.packets[k] = begin + k;
            rays.masks[k] = 0xffff;
        }
        PrimList all;
        all.numtris = s->numtris;
        all.numspheres = s->numspheres;
        all.tris = takeArray<int>(&T.arena, s->numtris);
        all.spheres = takeArray<int>(&T.arena, s->numspheres);
        for (int i = 0; i < s->numtris; i++)
            all.tris[i] = i;
        for (int i = 0; i < s->numspheres; i++)
            all.spheres[i] = i;
        // Rays that miss the scene's box meet nothing.
        RayList inside;
        inside.packets = takeArray<int>(&T.arena, rays.count);
        inside.masks = takeArray<uint16_t>(&T.arena, rays.count);
        inside.count = kernels->packetsMeeting(packets, pb, rays.packets, rays.masks, rays.count, &bounds,
                                               inside.packets, inside.masks, &inside.lanes);
        if (inside.count > 0)
            recurse(T, bounds, inside, all, 0, 0);
        freeArena(&T.arena);
    }
    freeArena(&shared);
}
