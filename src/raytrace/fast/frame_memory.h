// Must equal: measureExtents, the corner and sphere spans of the row
// traversal's filters (raytrace/dacrt_recursion.h) and the box of
// AABBFromSceneAOS, bit for bit. The rest holds only memory: DACRTFrame and
// DACRTCamera must give the same bits on fresh and on reused blocks.
//
// Memory for the frame traversals' recursions: a stack of lists. A
// partition takes its children's lists from the top and gives them back
// when it returns, so the memory in use is that of the current path. Blocks
// are added when the first one fills up and kept until the recursion ends.
//
// The blocks themselves go back to a pool when a frame is done and serve the
// next frame: only memory is kept, never anything derived from a scene, but
// it spares every frame from faulting in fresh pages. Internal to the ray
// tracer.
#pragma once

#include <cstddef>

#include "raytrace/fast/dacrt_batch.h"

struct Block {
    char* base;
    size_t size;
};

struct Arena {
    Block blocks[48];
    int count;   // blocks taken
    int current; // the block being filled
    size_t used; // bytes used in it
};

struct Mark {
    int current;
    size_t used;
};

// An arena whose first block holds at least `bytes`.
Arena makeArena(size_t bytes);
// Gives the arena's blocks back to the pool.
void freeArena(Arena* a);

inline Mark mark(const Arena* a)
{
    return Mark{a->current, a->used};
}

// Everything taken since m is free again.
inline void release(Arena* a, Mark m)
{
    a->current = m.current;
    a->used = m.used;
}

// Moves to the next block, adding one of at least `bytes` when none is left.
void nextBlock(Arena* a, size_t bytes);

// `bytes` aligned to 64; aborts when memory runs out.
inline void* take(Arena* a, size_t bytes)
{
    bytes = (bytes + 63) / 64 * 64;
    while (a->used + bytes > a->blocks[a->current].size)
        nextBlock(a, bytes);
    void* p = a->blocks[a->current].base + a->used;
    a->used += bytes;
    return p;
}

// n elements and a spare cache line, so vector code may read a little past
// the end.
template <class T>
T* takeArray(Arena* a, size_t n)
{
    return (T*)take(a, n * sizeof(T) + 64);
}

// Each primitive's smallest and largest coordinate per axis, worked out as
// the row traversal's filters work them out, so that a primitive goes to the
// same halves in every traversal.
struct Extents {
    float* triLo[3];
    float* triHi[3];
    float* sphereLo[3];
    float* sphereHi[3];
};

// The extents of s's primitives, in memory from `a`, over the OpenMP
// threads; when box is given, also the box around them all with the margin
// AABBFromSceneAOS gives it.
Extents measureExtents(const PackedScene* s, Arena* a, AABB* box);
