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

// A box grown by the segment test's margins, for rays whose origins lie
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

// What the segment test reads of a ray besides its current t, in one
// record: its origin, tmin and the reciprocals of its direction (made once,
// so that the many boxes a ray meets cost no division; a reciprocal is off
// by a rounding in doubles, far below the margins; an infinity for a zero
// component).
struct Segment {
    double inv[3];
    float o[3];
    float tmin;
};

// Whether ray i's segment from tmin to its current t meets the closed box
// b, or might: rounding never drops a ray whose segment does (b is grown
// for the ray's origin).
bool segmentMeets(const Segment& g, float t, const GrownBox& b)
{
    double enter = g.tmin, leave = t;
    enter -= std::fabs(enter) * SEGMENT_MARGIN;
    leave += std::fabs(leave) * SEGMENT_MARGIN;
    for (int k = 0; k < 3; k++) {
        if (std::isinf(g.inv[k])) { // along the slab
            if (g.o[k] < b.lo[k] || g.o[k] > b.hi[k])
                return false;
            continue;
        }
        const double t1 = (b.lo[k] - g.o[k]) * g.inv[k], t2 = (b.hi[k] - g.o[k]) * g.inv[k];
        enter = greater(enter, lesser(t1, t2));
        leave = lesser(leave, greater(t1, t2));
    }
    return enter <= leave;
}

// The listed rays' segment records, by ray.
void makeSegments(const RaySet* r, const int* list, int n, Segment* segments)
{
#pragma omp parallel for schedule(static)
    for (int k = 0; k < n; k++) {
        const int i = list[k];
        const float d[3] = {r->dx[i], r->dy[i], r->dz[i]};
        Segment& g = segments[i];
        for (int a = 0; a < 3; a++)
            g.inv[a] = d[a] == 0 ? INFINITY : 1 / (double)d[a];
        g.o[0] = r->ox[i];
        g.o[1] = r->oy[i];
        g.o[2] = r->oz[i];
        g.tmin = r->tmin[i];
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
// by how far its test can put a hit of a ray from any origin in `origins`;
// an empty box (lo above hi) for a triangle no ray can hit.
void primitiveBoxes(const PackedScene* s, const Box& origins, Box* boxes, float* slacks)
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
            boxes[i] = grownBox(p, 1, slacks[i]);
            continue;
        }
        const PackedTriangle& T = s->tris[i - ns];
        const double origin[3] = {T.pt0[0], T.pt0[1], T.pt0[2]};
        if (sceneTriangleReach(s, origin, T).never) {
            boxes[i] = Box{{1, 1, 1}, {-1, -1, -1}};
            slacks[i] = -1;
            continue;
        }
        for (int k = 0; k < 3; k++) {
            far += greater(std::fabs(origins.lo[k] - (double)T.pt0[k]), std::fabs(origins.hi[k] - (double)T.pt0[k]));
            p[0][k] = T.pt0[k];
            p[1][k] = (double)T.pt0[k] + T.u[k];
            p[2][k] = (double)T.pt0[k] + T.v[k];
        }
        slacks[i] = (float)sceneTriangleSlackWithin(s, far, T);
        boxes[i] = grownBox(p, 3, slacks[i]);
    }
}

// A primitive whose rounding reach is more than this share of the scene's
// size (a large triangle, which rays from anywhere may meet at a grazing
// angle) would sit in every box: it is tested on every ray once, outside
// the recursion, and the recursion's boxes are those of the others.
const double WIDE_SHARE = 0.05;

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
    const Segment* segments; // by ray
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

// The rays whose segments (to their current t, so that a ray hit in the
// nearer half may skip the farther) meet the half, traced against its
// primitives.
void traceHalf(SpaceTracer& T, const Box& half, const int* rays, int n, const int* prims, int np, int depth)
{
    if (np == 0)
        return;
    Mark m = mark(T.arena);
    int* meeting = takeArray<int>(T.arena, n);
    int nmeeting = 0;
    const GrownBox grown = grownForSegments(half, T.farthest);
    for (int k = 0; k < n; k++)
        if ((!T.any || T.r->hit[rays[k]] < 0) && segmentMeets(T.segments[rays[k]], T.r->t[rays[k]], grown))
            meeting[nmeeting++] = rays[k];
    traceBox(T, half, meeting, nmeeting, prims, np, depth + 1);
    release(T.arena, m);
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
    const float mid = 0.5f * (box.lo[axis] + box.hi[axis]);
    Box lower = box, upper = box;
    lower.hi[axis] = mid;
    upper.lo[axis] = mid;
    Mark m = mark(T.arena);
    int *lowerPrims, *upperPrims;
    const int nlower = primsInHalf(T, &lower, prims, np, axis, &lowerPrims);
    const int nupper = primsInHalf(T, &upper, prims, np, axis, &upperPrims);
    // Each ray meets the half its origin lies on first: rays from below the
    // cut go through the lower half, then the upper; the others the other
    // way round.
    const float* origin = axis == 0 ? T.r->ox : axis == 1 ? T.r->oy : T.r->oz;
    int below = 0;
    for (int k = 0; k < n; k++)
        if (origin[rays[k]] < mid) {
            const int swap = rays[below];
            rays[below++] = rays[k];
            rays[k] = swap;
        }
    traceHalf(T, lower, rays, below, lowerPrims, nlower, depth);
    traceHalf(T, upper, rays, below, upperPrims, nupper, depth);
    traceHalf(T, upper, rays + below, n - below, upperPrims, nupper, depth);
    traceHalf(T, lower, rays + below, n - below, lowerPrims, nlower, depth);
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

// Rays to a run traced by one recursion: each run filters every primitive
// at its root, so runs are few and long.
const int RUN_RAYS = 2048;

} // namespace

void traceAnyOrigin(RaySet* r, int* list, int n, const PackedScene* s, RayQuery query)
{
    const int numprims = s->numspheres + s->numtris;
    Arena arena = makeArena((size_t)numprims * (sizeof(Box) + sizeof(int)) + (size_t)r->count * sizeof(Segment) +
                            (1 << 16));
    Segment* segments = takeArray<Segment>(&arena, r->count);
    makeSegments(r, list, n, segments);
    Box* boxes = takeArray<Box>(&arena, numprims);
    float* slacks = takeArray<float>(&arena, numprims);
    const Box origins = originsBox(r, list, n);
    primitiveBoxes(s, origins, boxes, slacks);
    const double wide = WIDE_SHARE * sceneSize(boxes, slacks, numprims);
    int* all = takeArray<int>(&arena, numprims);
    int* wides = takeArray<int>(&arena, numprims);
    int np = 0, nwide = 0;
    for (int i = 0; i < numprims; i++) {
        if (slacks[i] > wide)
            wides[nwide++] = i;
        else if (slacks[i] >= 0)
            all[np++] = i;
    }
    Box root = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int i = 0; i < np; i++)
        for (int k = 0; k < 3; k++) {
            root.lo[k] = lesser(root.lo[k], boxes[all[i]].lo[k]);
            root.hi[k] = greater(root.hi[k], boxes[all[i]].hi[k]);
        }
    int runs = n / RUN_RAYS;
    const int most = 4 * omp_get_max_threads();
    runs = runs < 1 ? 1 : runs > most ? most : runs;
    SpaceTracer base = {r, s, boxes, segments, {}, raySetKernels(simdPath()), query == RAYS_ANY, nullptr};
    for (int k = 0; k < 3; k++)
        base.farthest[k] = greater(std::fabs((double)origins.lo[k]), std::fabs((double)origins.hi[k]));
    const GrownBox grownRoot = grownForSegments(root, base.farthest);
#pragma omp parallel
    {
        Arena mine = makeArena(1 << 20);
        SpaceTracer T = base;
        T.arena = &mine;
#pragma omp for schedule(dynamic, 1)
        for (int k = 0; k < runs; k++) {
            const int first = (int)((long long)n * k / runs), last = (int)((long long)n * (k + 1) / runs);
            if (nwide > 0) {
                const LeafPrims group = leafPrims(wides, nwide, s->numspheres);
                testLeaf(T.k, r, list + first, last - first, s, &group, 1, T.any);
            }
            Mark m = mark(&mine);
            int* rays = takeArray<int>(&mine, last - first);
            int count = 0;
            for (int i = first; i < last; i++)
                if ((!T.any || r->hit[list[i]] < 0) && segmentMeets(segments[list[i]], r->t[list[i]], grownRoot))
                    rays[count++] = list[i];
            if (np > 0)
                traceBox(T, root, rays, count, all, np, 0);
            release(&mine, m);
        }
        freeArena(&mine);
    }
    freeArena(&arena);
}
