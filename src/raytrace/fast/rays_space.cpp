// The ray-set traversal for rays with origins of their own: space split at
// box midpoints (see dacrt_rays.h). Must equal traceRaySetBrute, as
// DACRTRays must.
#include <omp.h>

#include <cmath>
#include <cstdlib>

#include "raytrace/fast/rays_internal.h"
#include "raytrace/fast/rounding_reach.h"

namespace {

struct Box {
    float lo[3], hi[3];
};

// Margins of the segment test, relative to the sizes involved: far above
// the rounding of its double arithmetic on float inputs.
const double SEGMENT_MARGIN = 1e-9;

// A box grown by the segment tests' margins, for rays whose origins lie
// within farthest[k] of zero along each axis k.
struct GrownBox {
    double lo[3], hi[3];
};

GrownBox grownForSegments(const Box& b, const double farthest[3])
{
    GrownBox g;
    for (int k = 0; k < 3; k++) {
        const double m = (std::fabs((double)b.lo[k]) + std::fabs((double)b.hi[k]) + farthest[k]) * SEGMENT_MARGIN;
        g.lo[k] = b.lo[k] - m;
        g.hi[k] = b.hi[k] + m;
    }
    return g;
}

// x in floats, rounded down and up.
float below(double x)
{
    const float f = (float)x;
    return f > x ? std::nextafter(f, -INFINITY) : f;
}

float above(double x)
{
    const float f = (float)x;
    return f < x ? std::nextafter(f, INFINITY) : f;
}

// The grown box in floats, rounded outwards, for the vector filter.
SegmentBox inFloats(const GrownBox& g)
{
    SegmentBox f;
    for (int k = 0; k < 3; k++) {
        f.lo[k] = below(g.lo[k]);
        f.hi[k] = above(g.hi[k]);
    }
    return f;
}

// Whether ray i's segment (seg, from its start to its current t and
// beyond) meets the closed box b, in doubles with divisions: for the rays
// whose direction has a component too small for the vector filter's
// reciprocals.
bool segmentMeetsExactly(const RaySet* r, const SegmentRay& seg, int i, const GrownBox& b)
{
    const double o[3] = {r->ox[i], r->oy[i], r->oz[i]}, d[3] = {r->dx[i], r->dy[i], r->dz[i]};
    double enter = seg.start, leave = (double)r->t[i] + seg.beyond;
    enter -= std::fabs(enter) * SEGMENT_MARGIN;
    leave += std::fabs(leave) * SEGMENT_MARGIN;
    for (int k = 0; k < 3; k++) {
        if (d[k] == 0) {
            if (o[k] < b.lo[k] || o[k] > b.hi[k])
                return false;
            continue;
        }
        const double t1 = (b.lo[k] - o[k]) / d[k], t2 = (b.hi[k] - o[k]) / d[k];
        enter = greater(enter, lesser(t1, t2));
        leave = lesser(leave, greater(t1, t2));
    }
    return enter <= leave;
}

// Below this, a direction component's reciprocal (and its products with
// coordinates) could leave the range of floats: the ray takes the exact
// test.
const float SMALLEST_COMPONENT = 1e-15f;

// The listed rays' records for the segment filter, by ray, for hits that
// can stray `stray` along their rays.
void makeSegmentRays(const RaySet* r, const int* list, int n, float stray, SegmentRay* seg)
{
    const float* const d[3] = {r->dx, r->dy, r->dz};
#pragma omp parallel for schedule(static)
    for (int k = 0; k < n; k++) {
        const int i = list[k];
        SegmentRay& s = seg[i];
        s.o[0] = r->ox[i];
        s.o[1] = r->oy[i];
        s.o[2] = r->oz[i];
        for (int a = 0; a < 3; a++)
            s.inv[a] = std::fabs(d[a][i]) < SMALLEST_COMPONENT ? NAN : 1 / d[a][i];
        s.start = stray > 0 ? below((double)r->tmin[i] - stray) : r->tmin[i];
        s.beyond = stray;
    }
}

// The box of points within `slack` of the n points' box, rounded outwards.
Box grownBox(const double (*p)[3], int n, double slack)
{
    Box b;
    for (int k = 0; k < 3; k++) {
        double lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < n; i++) {
            lo = lesser(lo, p[i][k]);
            hi = greater(hi, p[i][k]);
        }
        b.lo[k] = (float)(lo - slack - std::fabs(lo) * 1e-6);
        b.hi[k] = (float)(hi + slack + std::fabs(hi) * 1e-6);
    }
    return b;
}

// Each primitive's box (unified positions: spheres, then triangles), grown
// by how far its test can put a hit of a ray from any origin in `origins`
// (slacks); an empty box (lo above hi) for a triangle no ray can hit. With
// the watertight test a hit is on the ray within strays[i] of where the
// ray meets the box instead (see watertightWithin); elsewhere strays[i] is
// 0.
void primitiveBoxes(const PackedScene* s, const Box& origins, Box* boxes, float* slacks, float* strays)
{
    const int ns = s->numspheres;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < ns + s->numtris; i++) {
        double p[3][3], far = 0;
        if (i < ns) {
            const PackedSphere& S = s->spheres[i];
            for (int k = 0; k < 3; k++) {
                const double gap = greater(std::fabs(origins.lo[k] - (double)S.centre[k]),
                                             std::fabs(origins.hi[k] - (double)S.centre[k]));
                far += gap * gap;
                p[0][k] = S.centre[k];
            }
            slacks[i] = (float)sphereSlackWithin(std::sqrt(far), S);
            strays[i] = 0;
            boxes[i] = grownBox(p, 1, slacks[i]);
            continue;
        }
        const PackedTriangle& T = s->tris[i - ns];
        if (sceneTriangleNeverHit(s, T)) {
            boxes[i] = Box{{1, 1, 1}, {-1, -1, -1}};
            slacks[i] = -1;
            strays[i] = 0;
            continue;
        }
        for (int k = 0; k < 3; k++) {
            far += greater(std::fabs(origins.lo[k] - (double)T.pt0[k]), std::fabs(origins.hi[k] - (double)T.pt0[k]));
            p[0][k] = T.pt0[k];
            p[1][k] = (double)T.pt0[k] + T.u[k];
            p[2][k] = (double)T.pt0[k] + T.v[k];
        }
        if (s->corners != nullptr) {
            const WatertightWithin w = watertightWithin(far, T);
            slacks[i] = (float)w.near;
            strays[i] = above(w.stray);
        } else {
            slacks[i] = (float)triangleSlackWithin(far, T);
            strays[i] = 0;
        }
        boxes[i] = grownBox(p, 3, slacks[i]);
    }
}

// A primitive whose rounding reach is more than this share of the scene's
// size (a large triangle, which rays from anywhere may meet at a grazing
// angle) would sit in every box: it is tested on every ray once, outside
// the recursion, and the recursion's boxes are those of the others.
const double WIDE_SHARE = 0.05;
// Rays to each thread's turn at the wide primitives.
const int WIDE_RUN = 1024;

// The size of the scene, as spread measures it: its box's diagonal.
double sceneSize(const Box* boxes, const float* slacks, int n)
{
    Box b = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3 && slacks[i] >= 0; k++) {
            b.lo[k] = lesser(b.lo[k], boxes[i].lo[k] + slacks[i]);
            b.hi[k] = greater(b.hi[k], boxes[i].hi[k] - slacks[i]);
        }
    double size = 0;
    for (int k = 0; k < 3; k++)
        size += b.hi[k] > b.lo[k] ? (double)b.hi[k] - b.lo[k] : 0;
    return size;
}

// Fewer primitives than this make a leaf. Boxes cost each ray a segment
// test, leaves a test per primitive W rays at a time: on the reflections
// off the 328 k-triangle sphere 64 takes 16 % fewer instructions than 16,
// and 128 or 256 more than 64.
const int SPACE_LEAF_PRIMITIVES = 64;

struct SpaceTracer {
    RaySet* r;
    const PackedScene* s;
    const Box* boxes;
    const SegmentRay* seg; // by ray, as makeSegmentRays makes them
    double farthest[3];    // from zero, of the rays' origins along each axis
    const RaySetKernels* k;
    int any;
    Arena* arena;
};

void traceBox(SpaceTracer& T, const Box& box, int* rays, int n, const int* prims, int np, int depth);

// The primitives whose boxes reach the half along `axis`, from the arena;
// the half shrinks to the box around theirs. Every hit on one of them lies
// in its box, so a hit in the half lies in what is left of it, and rays
// that pass through the half's empty parts are dropped.
int primsInHalf(SpaceTracer& T, Box* half, const int* prims, int np, int axis, int** out)
{
    *out = takeArray<int>(T.arena, np);
    Box around = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    int n = 0;
    for (int i = 0; i < np; i++) {
        const Box& b = T.boxes[prims[i]];
        if (b.lo[axis] > half->hi[axis] || b.hi[axis] < half->lo[axis])
            continue;
        (*out)[n++] = prims[i];
        for (int k = 0; k < 3; k++) {
            around.lo[k] = lesser(around.lo[k], b.lo[k]);
            around.hi[k] = greater(around.hi[k], b.hi[k]);
        }
    }
    for (int k = 0; k < 3; k++) {
        half->lo[k] = greater(half->lo[k], around.lo[k]);
        half->hi[k] = lesser(half->hi[k], around.hi[k]);
    }
    return n;
}

// A box cut in two at the middle of `axis`: each half's primitives and
// box, lower first.
struct Halves {
    float cut;
    Box box[2];
    int* prims[2];
    int count[2];
};

Halves primsInHalves(SpaceTracer& T, const Box& box, const int* prims, int np, int axis)
{
    Halves h;
    h.box[0] = h.box[1] = box;
    h.cut = h.box[0].hi[axis] = h.box[1].lo[axis] = 0.5f * (box.lo[axis] + box.hi[axis]);
    for (int side = 0; side < 2; side++)
        h.count[side] = primsInHalf(T, &h.box[side], prims, np, axis, &h.prims[side]);
    return h;
}

// The listed rays whose segments (to their current t) meet the box, or
// might, into `out` (room for n + the kernels' lanes); returns how many.
int raysMeeting(SpaceTracer& T, const Box& box, const int* rays, int n, int* out)
{
    const GrownBox grown = grownForSegments(box, T.farthest);
    int* odd = takeArray<int>(T.arena, n);
    int nodd = 0;
    int m = T.k->segmentsMeeting(T.r, T.seg, rays, n, inFloats(grown), T.any, out, odd, &nodd);
    for (int k = 0; k < nodd; k++)
        if (segmentMeetsExactly(T.r, T.seg[odd[k]], odd[k], grown))
            out[m++] = odd[k];
    return m;
}

// The rays whose segments (to their current t, so that a ray hit in the
// nearer half may skip the farther) meet the half, traced against its
// primitives.
void traceHalf(SpaceTracer& T, const Box& half, const int* rays, int n, const int* prims, int np, int depth)
{
    if (np == 0)
        return;
    Mark m = mark(T.arena);
    int* meeting = takeArray<int>(T.arena, n + T.k->lanes);
    const int nmeeting = raysMeeting(T, half, rays, n, meeting);
    traceBox(T, half, meeting, nmeeting, prims, np, depth + 1);
    release(T.arena, m);
}

// Rays to a node above which its rays from above the cut go to another
// thread, while these from below go on on this one: the two groups meet
// the same primitives, in the other order, and never share a ray.
const int TASK_RAYS = 4096;

void traceGroups(SpaceTracer& T, const Halves& h, int* rays, int below, int n, int depth)
{
    const auto lowerFirst = [&](SpaceTracer& U) {
        traceHalf(U, h.box[0], rays, below, h.prims[0], h.count[0], depth);
        traceHalf(U, h.box[1], rays, below, h.prims[1], h.count[1], depth);
    };
    const auto upperFirst = [&](SpaceTracer& U) {
        traceHalf(U, h.box[1], rays + below, n - below, h.prims[1], h.count[1], depth);
        traceHalf(U, h.box[0], rays + below, n - below, h.prims[0], h.count[0], depth);
    };
    if (n - below < TASK_RAYS || below == 0) {
        lowerFirst(T);
        upperFirst(T);
        return;
    }
#pragma omp task default(shared)
    {
        Arena own = makeArena(1 << 20);
        SpaceTracer U = T;
        U.arena = &own;
        upperFirst(U);
        freeArena(&own);
    }
    lowerFirst(T);
#pragma omp taskwait
}

void traceBox(SpaceTracer& T, const Box& box, int* rays, int n, const int* prims, int np, int depth)
{
    if (n == 0 || np == 0)
        return;
    if (n < RAYS_LEAF_RAYS || np < SPACE_LEAF_PRIMITIVES || depth >= RAYS_MAX_DEPTH) {
        const LeafPrims group = leafPrims(prims, np, T.s->numspheres);
        testLeaf(T.k, T.r, rays, n, T.s, &group, 1, T.any);
        return;
    }
    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis])
            axis = k;
    Mark m = mark(T.arena);
    const Halves h = primsInHalves(T, box, prims, np, axis);
    // Each ray meets the half its origin lies on first: rays from below the
    // cut go through the lower half, then the upper; the others the other
    // way round.
    const float* origin = axis == 0 ? T.r->ox : axis == 1 ? T.r->oy : T.r->oz;
    int below = 0;
    for (int k = 0; k < n; k++)
        if (origin[rays[k]] < h.cut) {
            const int swap = rays[below];
            rays[below++] = rays[k];
            rays[k] = swap;
        }
    traceGroups(T, h, rays, below, n, depth);
    release(T.arena, m);
}

Box originsBox(const RaySet* r, const int* list, int n)
{
    Box b = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int k = 0; k < n; k++) {
        const float o[3] = {r->ox[list[k]], r->oy[list[k]], r->oz[list[k]]};
        for (int a = 0; a < 3; a++) {
            b.lo[a] = lesser(b.lo[a], o[a]);
            b.hi[a] = greater(b.hi[a], o[a]);
        }
    }
    return b;
}

} // namespace

void traceAnyOrigin(RaySet* given, int* givenList, int n, const PackedScene* s, RayQuery query)
{
    const int numprims = s->numspheres + s->numtris;
    Arena arena = makeArena((size_t)numprims * (sizeof(Box) + sizeof(int)) + (size_t)n * 24 * sizeof(float) +
                            (1 << 16));
    const Box origins = originsBox(given, givenList, n);
    NearbyRays nearby = nearbyRays(given, givenList, n, origins.lo, origins.hi, &arena);
    RaySet* r = &nearby.rays;
    int* list = takeArray<int>(&arena, n);
    for (int k = 0; k < n; k++)
        list[k] = k;
    Box* boxes = takeArray<Box>(&arena, numprims);
    float* slacks = takeArray<float>(&arena, numprims);
    float* strays = takeArray<float>(&arena, numprims);
    primitiveBoxes(s, origins, boxes, slacks, strays);
    const double wide = WIDE_SHARE * sceneSize(boxes, slacks, numprims);
    int* all = takeArray<int>(&arena, numprims);
    int* wides = takeArray<int>(&arena, numprims);
    int np = 0, nwide = 0;
    float stray = 0;
    for (int i = 0; i < numprims; i++) {
        if (slacks[i] > wide || strays[i] > wide) {
            wides[nwide++] = i;
        } else if (slacks[i] >= 0) {
            all[np++] = i;
            stray = greater(stray, strays[i]);
        }
    }
    SegmentRay* seg = takeArray<SegmentRay>(&arena, r->count);
    makeSegmentRays(r, list, n, stray, seg);
    Box root = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int i = 0; i < np; i++)
        for (int k = 0; k < 3; k++) {
            root.lo[k] = lesser(root.lo[k], boxes[all[i]].lo[k]);
            root.hi[k] = greater(root.hi[k], boxes[all[i]].hi[k]);
        }
    SpaceTracer T = {r, s, boxes, seg, {}, raySetKernels(simdPath()), query == RAYS_ANY, &arena};
    for (int k = 0; k < 3; k++)
        T.farthest[k] = greater(std::fabs((double)origins.lo[k]), std::fabs((double)origins.hi[k]));
    if (nwide > 0) {
        const LeafPrims group = leafPrims(wides, nwide, s->numspheres);
#pragma omp parallel for schedule(dynamic, 1)
        for (int first = 0; first < n; first += WIDE_RUN)
            testLeaf(T.k, r, list + first, lesser(WIDE_RUN, n - first), s, &group, 1, T.any);
    }
    // No filter at the root: each half's filter drops the rays that miss
    // it, and rays that start on surfaces, the usual kind, all meet the
    // root. The recursion hands its halves' rays to the threads as it goes.
#pragma omp parallel
#pragma omp single
    if (np > 0)
        traceBox(T, root, list, n, all, np, 0);
    returnNearby(given, nearby);
    freeArena(&arena);
}
