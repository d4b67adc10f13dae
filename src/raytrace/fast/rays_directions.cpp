// The ray-set traversal for rays that share one origin: directions split on
// the faces of the cube around it (see dacrt_rays.h and rays_internal.h).
// Must equal traceRaySetBrute, as DACRTRays must.
//
// [SECTION] tiles of a face
// [SECTION] the recursion
// [SECTION] the driver
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "raytrace/fast/rays_internal.h"
#include "raytrace/fast/tile_lists.h"


namespace {

// ---------------------------------------------------------------------------
// [SECTION] tiles of a face
// ---------------------------------------------------------------------------

FaceRect tileRect(int side, int tx, int ty)
{
    const float w = 2.0f / side;
    return FaceRect{-1 + tx * w, -1 + ty * w, -1 + (tx + 1) * w, -1 + (ty + 1) * w};
}

// Calls visit(p, tile) for each tile primitive p goes to: those its
// rectangle reaches, unless it is a triangle wholly beyond every ray of the
// tile (tileFar: the face's cells' largest t; nearest by triangle).
template <class Visit>
void primTiles(int side, const FaceRect& r, float near, const float* tileFar, Visit visit)
{
    if (!(r.x0 <= r.x1))
        return;
    const int x0 = tileOf(r.x0, side), x1 = tileOf(r.x1, side);
    const int y0 = tileOf(r.y0, side), y1 = tileOf(r.y1, side);
    for (int ty = y0; ty <= y1; ty++)
        for (int tx = x0; tx <= x1; tx++)
            if (!(tileFar[ty * side + tx] < near))
                visit(ty * side + tx);
}

// Each tile's primitives (unified positions), in ascending order.
TileLists binPrims(int side, const FaceRect* rects, int numprims, int numspheres, const float* tileFar,
                   const float* nearest, Arena* a)
{
    return listByTile(numprims, side * side, a, [&](int p, auto add) {
        primTiles(side, rects[p], p < numspheres ? 0.0f : nearest[p - numspheres], tileFar, add);
    });
}

// ---------------------------------------------------------------------------
// [SECTION] the recursion
// ---------------------------------------------------------------------------

struct DirTracer {
    const PackedScene* s;
    const double* origin;
    const float* reach; // by unified position, as reachFromOrigin gives it
    RaySet* r;
    const float* px; // each ray's position on its face, by ray position
    const float* py;
    const FaceRect* rects; // each primitive's on the face, by unified position
    const SharedTriangle* tris;
    const CornerOffsets* corners; // instead of tris, for the watertight test
    const float* nearest; // by triangle, as nearestFromOrigin gives it
    const SharedSphere* spheres;
    int numspheres;
    const RaySetKernels* k;
    int any;
    Arena* arena;
};

// The listed primitives, and those carried down from above, on the rays.
struct PrimList {
    const int* list;
    int count;
};

void leafTest(DirTracer& T, const int* rays, int n, PrimList own, PrimList carried)
{
    const LeafPrims groups[2] = {leafPrims(carried.list, carried.count, T.numspheres),
                                 leafPrims(own.list, own.count, T.numspheres)};
    if (T.corners != nullptr)
        T.k->sharedLeafWatertight(T.r, rays, n, T.corners, T.nearest, T.spheres, groups, 2, T.any);
    else
        T.k->sharedLeaf(T.r, rays, n, T.tris, T.nearest, T.spheres, groups, 2, T.any);
}

// The sorted union of two sorted lists of distinct positions, from the
// arena.
PrimList merged(Arena* a, PrimList x, PrimList y)
{
    int* out = takeArray<int>(a, x.count + y.count);
    int i = 0, j = 0, n = 0;
    while (i < x.count || j < y.count)
        out[n++] = j == y.count || (i < x.count && x.list[i] < y.list[j]) ? x.list[i++] : y.list[j++];
    return PrimList{out, n};
}

// Whether rectangle p holds all of the node's.
bool covers(const FaceRect& p, const FaceRect& node)
{
    return (p.x0 <= node.x0) & (p.x1 >= node.x1) & (p.y0 <= node.y0) & (p.y1 >= node.y1);
}

// The plane of triangle `tri` as the questions below ask it: its normal N
// (not unit: length is its length), the origin's offset from it along N,
// the side the origin is on, and how far from the plane the triangle's
// tests can put a hit, along N.
struct PlaneSeen {
    double N[3], length, atOrigin, side, reach;
};

PlaneSeen planeSeen(const DirTracer& T, int tri)
{
    const PackedTriangle& P = T.s->tris[tri];
    PlaneSeen p;
    p.N[0] = (double)P.u[1] * P.v[2] - (double)P.u[2] * P.v[1];
    p.N[1] = (double)P.u[2] * P.v[0] - (double)P.u[0] * P.v[2];
    p.N[2] = (double)P.u[0] * P.v[1] - (double)P.u[1] * P.v[0];
    p.length = std::sqrt(p.N[0] * p.N[0] + p.N[1] * p.N[1] + p.N[2] * p.N[2]);
    p.atOrigin = 0;
    for (int k = 0; k < 3; k++)
        p.atOrigin += p.N[k] * (T.origin[k] - P.pt0[k]);
    // Either side will do, the same for every ray.
    p.side = p.atOrigin > 0 ? 1 : -1;
    p.reach = T.reach[T.numspheres + tri] * p.length * (1 + 1e-6);
    return p;
}

// Whether every listed ray's segment, from tmin to its current t, keeps to
// one side of the plane of the triangle, farther from it than the
// triangle's reach: the tests then accept none of them (they put a hit
// within reach of the triangle). A shadow ray that stops short of the
// board, or a mirror ray that leaves it, never needs the board's
// triangles, though they cover every part of the face.
bool planeClear(const PlaneSeen& P, const RaySet* r, const int* rays, int n)
{
    // The distances along a ray are exact products of floats; their sums
    // are allowed a relative error far above double rounding (an infinite
    // t stays infinite).
    const double side = P.side, far = 1 - 1e-12;
    const double margin = P.reach + 1e-12 * std::fabs(P.atOrigin);
    const int block = 64;
    for (int first = 0; first < n; first += block) {
        bool clear = true;
        const int last = first + block < n ? first + block : n;
        for (int k = first; k < last; k++) {
            const int i = rays[k];
            const double along = side * (P.N[0] * r->dx[i] + P.N[1] * r->dy[i] + P.N[2] * r->dz[i]);
            const double from = side * P.atOrigin + r->tmin[i] * along;
            const double to = side * P.atOrigin + r->t[i] * along;
            clear &= from * far > margin + 1e-12 * std::fabs(r->tmin[i] * along);
            clear &= to * far > margin; // not a number (an infinite t along the plane) fails
        }
        if (!clear)
            return false;
    }
    return true;
}

// How much farther from a plane than planeClear asks the span of
// segments must keep, as a share of the sizes involved: far above the
// rounding of both tests' double arithmetic on float inputs (about 1e-15).
const double SPAN_SLACK = 1e-9;

// The box around the listed rays' segments (their points at tmin and at
// their current t), for asking planeClear's question of each covering
// triangle once instead of once a ray. Not usable when some end is not a
// finite point (a ray without an end).
struct SegmentSpan {
    double lo[3], hi[3];
    bool usable;
};

SegmentSpan segmentSpan(const double origin[3], const RaySet* r, const int* rays, int n)
{
    SegmentSpan b = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}, true};
    const float* const d[3] = {r->dx, r->dy, r->dz};
    for (int k = 0; k < n; k++) {
        const int i = rays[k];
        const double ends[2] = {r->tmin[i], r->t[i]};
        for (const double t : ends)
            for (int a = 0; a < 3; a++) {
                const double p = origin[a] + t * d[a][i];
                b.usable = b.usable && std::isfinite(p);
                b.lo[a] = lesser(b.lo[a], p);
                b.hi[a] = greater(b.hi[a], p);
            }
    }
    return b;
}

// Whether the whole span keeps to the origin's side of the triangle's
// plane (pt0 a point of it), farther from it than planeClear asks of each
// ray, by a margin far above the rounding of either test: then planeClear
// holds.
bool spanClear(const PlaneSeen& P, const float pt0[3], const double origin[3], const SegmentSpan& b)
{
    if (!b.usable)
        return false;
    double nearest = 0, size = 0;
    for (int k = 0; k < 3; k++) {
        // The box's corner nearest the plane on the origin's side.
        const double corner = P.side * P.N[k] > 0 ? b.lo[k] : b.hi[k];
        nearest += P.side * P.N[k] * (corner - pt0[k]);
        size += std::fabs(P.N[k]) * greater(std::fabs(b.lo[k] - origin[k]), std::fabs(b.hi[k] - origin[k]));
    }
    return nearest > P.reach + SPAN_SLACK * (std::fabs(P.atOrigin) + size);
}

// Of the listed primitives, those that still matter to a tile's rays: a
// triangle covering the tile whose plane they all keep clear of is left
// out. Only a tile whose primitives all cover it is worth the rays'
// fetching: it may need none. Returns how many go to `kept`.
int primsThatMatter(const DirTracer& T, FaceRect node, const RaySet* r, const int* rays, int n, const int* prims,
                    int np, int* kept)
{
    for (int i = 0; i < np; i++)
        if (!covers(T.rects[prims[i]], node)) {
            memcpy(kept, prims, (size_t)np * sizeof(int));
            return np;
        }
    const SegmentSpan span = segmentSpan(T.origin, r, rays, n);
    int nkept = 0;
    for (int i = 0; i < np; i++) {
        const int p = prims[i];
        if (p >= T.numspheres) {
            const int tri = p - T.numspheres;
            const PlaneSeen plane = planeSeen(T, tri);
            if (spanClear(plane, T.s->tris[tri].pt0, T.origin, span) || planeClear(plane, r, rays, n))
                continue;
        }
        kept[nkept++] = p;
    }
    return nkept;
}

void traceNode(DirTracer& T, FaceRect node, int* rays, int n, const int* prims, int np, PrimList carried, int depth);

// A node is a leaf when testing all its pairs costs less than splitting
// it would: few primitives, a single ray, or few pairs in all.
bool isLeaf(int n, int np)
{
    return np < RAYS_LEAF_PRIMITIVES || n < 2 || (long long)n * np <= RAYS_LEAF_PAIRS;
}

// Splits the node at the middle of its longer side: rays below the middle go
// down, the others up; a primitive goes wherever its rectangle reaches.
void splitNode(DirTracer& T, FaceRect node, int* rays, int n, const int* prims, int np, PrimList carried, int depth)
{
    const bool alongX = node.x1 - node.x0 >= node.y1 - node.y0;
    const float mid = alongX ? 0.5f * (node.x0 + node.x1) : 0.5f * (node.y0 + node.y1);
    const float* pos = alongX ? T.px : T.py;
    // Which side a ray or primitive goes to follows no pattern a branch
    // could guess: the kernels sort them W at a time. The rays below stay
    // in place, those above wait beside them.
    int* above = takeArray<int>(T.arena, n);
    int nabove = 0;
    const int below = T.k->raysBelow(rays, n, pos, mid, above, &nabove);
    memcpy(rays + below, above, (size_t)nabove * sizeof(int));
    int* lower = takeArray<int>(T.arena, np);
    int* upper = takeArray<int>(T.arena, np);
    int nlower = 0, nupper = 0;
    T.k->primsAround(prims, np, T.rects, alongX ? 0 : 1, mid, lower, &nlower, upper, &nupper);
    FaceRect lowerNode = node, upperNode = node;
    (alongX ? lowerNode.x1 : lowerNode.y1) = mid;
    (alongX ? upperNode.x0 : upperNode.y0) = mid;
    traceNode(T, lowerNode, rays, below, lower, nlower, carried, depth + 1);
    traceNode(T, upperNode, rays + below, n - below, upper, nupper, carried, depth + 1);
}

// The node's rays against its primitives. Those that cover the whole node
// would go to every part of it: they are carried down beside the split
// ones, to be tested with them in the leaves, so that each ray is fetched
// once. The others are split further or, in a small node, tested on every
// ray.
void traceNode(DirTracer& T, FaceRect node, int* rays, int n, const int* prims, int np, PrimList carried, int depth)
{
    if (n == 0 || np + carried.count == 0)
        return;
    if (isLeaf(n, np) || depth >= RAYS_MAX_DEPTH) {
        leafTest(T, rays, n, PrimList{prims, np}, carried);
        return;
    }
    Mark m = mark(T.arena);
    int* rest = takeArray<int>(T.arena, np);
    int* cover = takeArray<int>(T.arena, np);
    int ncover = 0;
    const int nrest = T.k->primsCovering(prims, np, T.rects, node, rest, cover, &ncover);
    if (ncover > 0)
        carried = merged(T.arena, carried, PrimList{cover, ncover});
    if (isLeaf(n, nrest))
        leafTest(T, rays, n, PrimList{rest, nrest}, carried);
    else
        splitNode(T, node, rays, n, rest, nrest, carried, depth);
    release(T.arena, m);
}

// ---------------------------------------------------------------------------
// [SECTION] the driver
// ---------------------------------------------------------------------------

void readyTriangles(const PackedScene* s, const float o[3], SharedTriangle* tris)
{
#pragma omp parallel for schedule(static)
    for (int i = 0; i < s->numtris; i++) {
        const PackedTriangle& T = s->tris[i];
        SharedTriangle& R = tris[i];
        for (int k = 0; k < 3; k++) {
            R.u[k] = T.u[k];
            R.v[k] = T.v[k];
            R.s[k] = o[k] - T.pt0[k];
        }
        R.q[0] = R.s[1] * T.u[2] - R.s[2] * T.u[1];
        R.q[1] = R.s[2] * T.u[0] - R.s[0] * T.u[2];
        R.q[2] = R.s[0] * T.u[1] - R.s[1] * T.u[0];
        R.vq = T.v[0] * R.q[0] + T.v[1] * R.q[1] + T.v[2] * R.q[2];
        R.key = T.key;
    }
}

// The parts of the tests that depend on the origin alone, with the tests'
// own float operations in their order: into tris, or for a scene with
// corners into corners.
void readyShared(const PackedScene* s, const float o[3], SharedTriangle* tris, CornerOffsets* corners,
                 SharedSphere* spheres)
{
    if (s->corners != nullptr) {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < s->numtris; i++)
            corners[i] = cornerOffsets(s->corners[s->tris[i].key], o, s->tris[i].key);
    } else {
        readyTriangles(s, o, tris);
    }
    for (int i = 0; i < s->numspheres; i++) {
        const PackedSphere& S = s->spheres[i];
        SharedSphere& R = spheres[i];
        for (int k = 0; k < 3; k++)
            R.o[k] = S.centre[k] - o[k];
        R.oo = R.o[0] * R.o[0] + R.o[1] * R.o[1] + R.o[2] * R.o[2];
        R.r2 = S.radius * S.radius;
        R.key = S.key;
    }
}

// A tile's rays copied next to each other, so that its recursion finds
// them in cache; list holds their places in the copy. Their origins, which
// the shared leaf never reads, are left out, and u, v, which no ray has
// before its first hit, start at 0; only the rays that hit go back.
struct TileCopy {
    RaySet rays;
    float* px;
    float* py;
    int* list;
};

TileCopy copyTile(const DirTracer& base, const int* rays, int n, Arena* a)
{
    TileCopy c;
    c.rays = RaySet{};
    float** const fields[7] = {&c.rays.dx, &c.rays.dy, &c.rays.dz, &c.rays.tmin, &c.rays.t, &c.rays.u, &c.rays.v};
    for (float** f : fields)
        *f = takeArray<float>(a, n);
    c.rays.hit = takeArray<int>(a, n);
    c.rays.count = n;
    c.px = takeArray<float>(a, n);
    c.py = takeArray<float>(a, n);
    c.list = takeArray<int>(a, n);
    const RaySet* r = base.r;
    for (int k = 0; k < n; k++) {
        const int i = rays[k];
        c.rays.dx[k] = r->dx[i];
        c.rays.dy[k] = r->dy[i];
        c.rays.dz[k] = r->dz[i];
        c.rays.tmin[k] = r->tmin[i];
        c.rays.t[k] = r->t[i];
        c.rays.u[k] = 0;
        c.rays.v[k] = 0;
        c.rays.hit[k] = r->hit[i];
        c.px[k] = base.px[i];
        c.py[k] = base.py[i];
        c.list[k] = k;
    }
    return c;
}

void returnTile(RaySet* r, const int* rays, const TileCopy& c)
{
    for (int k = 0; k < c.rays.count; k++) {
        if (c.rays.hit[k] < 0)
            continue;
        const int i = rays[k];
        r->t[i] = c.rays.t[k];
        r->u[i] = c.rays.u[k];
        r->v[i] = c.rays.v[k];
        r->hit[i] = c.rays.hit[k];
    }
}

// The face's tiles over the OpenMP threads: each tile's rays (cell
// `firstCell` + tile of the placing) against the primitives binned to it.
void traceTiles(DirTracer base, const RayPlacing& p, int firstCell, const TileLists& l)
{
    const int tiles = p.side * p.side;
#pragma omp parallel
    {
        Arena arena = makeArena(1 << 20);
        DirTracer T = base;
        T.arena = &arena;
#pragma omp for schedule(dynamic, 1)
        for (int i = 0; i < tiles; i++) {
            const int r0 = p.cellStart[firstCell + i], n = p.cellStart[firstCell + i + 1] - r0;
            const int p0 = l.start[i], np = l.start[i + 1] - p0;
            if (n == 0 || np == 0)
                continue;
            // The tile's rays are fetched only when some primitive matters.
            Mark m = mark(&arena);
            const FaceRect rect = tileRect(p.side, i % p.side, i / p.side);
            int* prims = takeArray<int>(&arena, np);
            const int kept = primsThatMatter(base, rect, base.r, p.order + r0, n, l.items + p0, np, prims);
            if (kept > 0) {
                TileCopy c = copyTile(base, p.order + r0, n, &arena);
                T.r = &c.rays;
                T.px = c.px;
                T.py = c.py;
                traceNode(T, rect, c.list, n, prims, kept, PrimList{nullptr, 0}, 0);
                returnTile(base.r, p.order + r0, c);
            }
            release(&arena, m);
        }
        freeArena(&arena);
    }
}

// The longest of the placed rays' directions, rounded up.
double longestDirection(const RayPlacing& p)
{
    float longest2 = 0;
    for (const FaceBounds& b : p.faces)
        longest2 = greater(longest2, b.longest2);
    return std::sqrt((double)longest2) * (1 + 1e-6);
}

} // namespace

void traceSharedOrigin(RaySet* r, const RayPlacing& p, const PackedScene* s, RayQuery query)
{
    const int numprims = s->numspheres + s->numtris;
    Arena arena = makeArena((size_t)numprims * 128 + (1 << 20));
    const float o[3] = {(float)p.origin[0], (float)p.origin[1], (float)p.origin[2]};
    const bool watertight = s->corners != nullptr;
    SharedTriangle* tris = watertight ? nullptr : takeArray<SharedTriangle>(&arena, s->numtris);
    CornerOffsets* corners = watertight ? takeArray<CornerOffsets>(&arena, s->numtris) : nullptr;
    SharedSphere* spheres = takeArray<SharedSphere>(&arena, s->numspheres);
    readyShared(s, o, tris, corners, spheres);
    FaceRect* rects = takeArray<FaceRect>(&arena, numprims);
    float* reach = takeArray<float>(&arena, numprims);
    RunBox* runs = takeArray<RunBox>(&arena, trianglesRuns(s->numtris));
    reachFromOrigin(s, p.origin, reach, runs);
    float* nearest = takeArray<float>(&arena, s->numtris);
    nearestFromOrigin(s, p.origin, reach, longestDirection(p), nearest);
    DirTracer base = {s, p.origin, reach, r, p.px, p.py, rects, tris, corners, nearest, spheres, s->numspheres,
                      raySetKernels(simdPath()), query == RAYS_ANY, nullptr};
    for (int f = 0; f < RAY_FACES; f++) {
        if (p.faces[f].count == 0)
            continue;
        Mark m = mark(&arena);
        rectsOnFace(s, p.origin, reach, runs, nearest, f, p.faces[f], rects);
        const int firstCell = f * p.side * p.side;
        traceTiles(base, p, firstCell,
                   binPrims(p.side, rects, numprims, s->numspheres, p.cellFar + firstCell, nearest, &arena));
        release(&arena, m);
    }
    freeArena(&arena);
}
