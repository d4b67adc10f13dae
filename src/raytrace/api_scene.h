// The library interface's scene record, shared by its source files.
#pragma once

#include <vector>

#include "glimmerfall/raytrace.h"
#include "raytrace/fast/dacrt_batch.h"

struct GfScene {
    PackedScene packed;
    std::vector<int> keys;                // the caller's key of traversal key k
    std::vector<TriangleCorners> corners; // by traversal key, for the watertight test
};

// The caller's answer for a traversal's hit (key -1 for none). A sphere hit
// gets u = v = 0: the traversals leave there whatever a triangle left.
inline GfHit callerHit(const GfScene* s, float t, int hit, float u, float v)
{
    if (hit < 0)
        return GfHit{INFINITY, -1, 0, 0};
    if (hit >= s->packed.numtris)
        return GfHit{t, s->keys[(size_t)hit], 0, 0};
    return GfHit{t, s->keys[(size_t)hit], u, v};
}
