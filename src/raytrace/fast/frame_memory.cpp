// The frame traversals' list stack, block pool and primitive extents. The
// extents must equal the row traversal's spans bit for bit; the memory must
// leave the traversals' bits the same on fresh and on reused blocks.
#include "raytrace/fast/frame_memory.h"

#include <cmath>
#include <cstdlib>

#include <omp.h>

namespace {

const int POOL = 64;
Block pool[POOL];
int pooled = 0;

// Picks the smallest pooled block that is large enough: for 100 bytes out of 50, 400 and 200 it
// takes the 200. The last entry then fills the hole, so the pool stays dense but in no order.
Block getBlock(size_t bytes)
{
    Block b = {nullptr, 0};
#pragma omp critical(dacrt_frame_pool)
    {
        int best = -1;
        for (int i = 0; i < pooled; i++)
            if (pool[i].size >= bytes && (best < 0 || pool[i].size < pool[best].size))
                best = i;
        if (best >= 0) {
            b = pool[best];
            pool[best] = pool[--pooled];
        }
    }
    // Allocation stays outside the critical section, so a slow malloc holds up no other thread.
    if (b.base == nullptr) {
        b.base = (char*)malloc(bytes);
        b.size = bytes;
        if (b.base == nullptr)
            abort();
    }
    return b;
}

void putBlock(Block b)
{
    bool kept = false;
#pragma omp critical(dacrt_frame_pool)
    if (pooled < POOL) {
        pool[pooled++] = b;
        kept = true;
    }
    // A full pool takes no more, so at most POOL idle blocks are held.
    if (!kept)
        free(b.base);
}

} // namespace

Arena makeArena(size_t bytes)
{
    Arena a;
    a.blocks[0] = getBlock(bytes);
    a.count = 1;
    a.current = 0;
    a.used = 0;
    return a;
}

void freeArena(Arena* a)
{
    for (int i = 0; i < a->count; i++)
        putBlock(a->blocks[i]);
}

// What is left at the end of the current block stays unused until a release goes back to it.
// Blocks kept from before a release are used again first, whatever their size, which is why take
// loops. Only past the last one is a block added, at least twice as large as that one.
void nextBlock(Arena* a, size_t bytes)
{
    if (a->current + 1 == a->count) {
        if (a->count == 48)
            abort();
        size_t size = a->blocks[a->current].size * 2;
        a->blocks[a->count++] = getBlock(size > bytes ? size : bytes);
    }
    a->current++;
    a->used = 0;
}

// The arrays are taken before the threads start, since taking from an arena is not synchronised.
// Each thread writes its own indices and widens a box of its own; the boxes are merged at the end,
// where the order of merging does not matter.
Extents measureExtents(const PackedScene* s, Arena* a, AABB* box)
{
    Extents e;
    for (int k = 0; k < 3; k++) {
        e.triLo[k] = takeArray<float>(a, s->numtris);
        e.triHi[k] = takeArray<float>(a, s->numtris);
        e.sphereLo[k] = takeArray<float>(a, s->numspheres);
        e.sphereHi[k] = takeArray<float>(a, s->numspheres);
    }
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
#pragma omp parallel
    {
        float tlo[3] = {INFINITY, INFINITY, INFINITY}, thi[3] = {-INFINITY, -INFINITY, -INFINITY};
#pragma omp for schedule(static) nowait
        for (int i = 0; i < s->numtris; i++) {
            const PackedTriangle& T = s->tris[i];
            for (int k = 0; k < 3; k++) {
                float p1 = T.pt0[k], p2 = p1 + T.u[k], p3 = p1 + T.v[k];
                float l = p1 < p2 ? p1 : p2;
                float h = p1 > p2 ? p1 : p2;
                l = l < p3 ? l : p3;
                h = h > p3 ? h : p3;
                e.triLo[k][i] = l;
                e.triHi[k][i] = h;
                tlo[k] = l < tlo[k] ? l : tlo[k];
                thi[k] = h > thi[k] ? h : thi[k];
            }
        }
#pragma omp for schedule(static) nowait
        for (int i = 0; i < s->numspheres; i++) {
            const PackedSphere& S = s->spheres[i];
            for (int k = 0; k < 3; k++) {
                float up = S.centre[k] + S.radius, down = S.centre[k] - S.radius;
                // Comparing both ends keeps l <= h for a negative radius too: centre 2 and radius
                // -1 span 1 to 3.
                float l = up < down ? up : down;
                float h = up > down ? up : down;
                e.sphereLo[k][i] = l;
                e.sphereHi[k][i] = h;
                tlo[k] = l < tlo[k] ? l : tlo[k];
                thi[k] = h > thi[k] ? h : thi[k];
            }
        }
#pragma omp critical
        for (int k = 0; k < 3; k++) {
            lo[k] = tlo[k] < lo[k] ? tlo[k] : lo[k];
            hi[k] = thi[k] > hi[k] ? thi[k] : hi[k];
        }
    }
    if (box) {
        const float margin = 0.001f;
        for (int k = 0; k < 3; k++) {
            // With no primitives lo is still INFINITY and hi -INFINITY, so the box comes out
            // inverted.
            box->min.xyz[k] = lo[k] - margin;
            box->max.xyz[k] = hi[k] + margin;
        }
    }
    return e;
}
