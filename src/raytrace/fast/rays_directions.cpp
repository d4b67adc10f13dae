// The ray-set traversal for rays that share one origin: directions split on
// the faces of the cube around it (see dacrt_rays.h). Must equal
// traceRaySetBrute, as DACRTRays must.
//
// [SECTION] where rays and primitives fall on a face
// [SECTION] tiles of a face
// [SECTION] the recursion
// [SECTION] the driver
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "raytrace/fast/rays_internal.h"
#include "raytrace/fast/rounding_reach.h"

namespace {

// Of two numbers (never NaN here), without the library call.
template <class T>
inline T lesser(T a, T b)
{
    return a < b ? a : b;
}

template <class T>
inline T greater(T a, T b)
{
    return a > b ? a : b;
}

// ---------------------------------------------------------------------------
// [SECTION] where rays and primitives fall on a face
// ---------------------------------------------------------------------------

// Face 2 a + 0 holds the directions whose largest component is +axis a,
// face 2 a + 1 those whose largest is -axis a. A direction d on face (a, s)
// falls at (d_b, d_c) / (s d_a), b and c the next axes after a, both
// coordinates in [-1, 1].
const int FACES = 6;

int faceOf(float d[3])
{
    const float m[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    const int a = m[0] >= m[1] && m[0] >= m[2] ? 0 : m[1] >= m[2] ? 1 : 2;
    return 2 * a + (d[a] < 0);
}

// A rectangle of a face, empty where x0 > x1.
struct Rect {
    float x0, y0, x1, y1;
};

const Rect NOWHERE = {1, 1, -1, -1};

// Positions are worked out in double from float directions, so they are
// within a few roundoffs of exact, and then rounded to float. Rectangles
// are grown by this much besides their own margins.
const double POSITION_MARGIN = 1e-6;

// Where a point at offset q from the origin falls on face f, when in front
// of it: its depth w (distance along the face's axis) and position.
struct Seen {
    double w, x, y;
};

Seen seenOnFace(const double q[3], int f)
{
    const int a = f / 2, b = (a + 1) % 3, c = (a + 2) % 3;
    Seen s;
    s.w = f % 2 ? -q[a] : q[a];
    s.x = q[b] / s.w;
    s.y = q[c] / s.w;
    return s;
}

double depthOnFace(const double q[3], int f)
{
    return f % 2 ? -q[f / 2] : q[f / 2];
}

// How near to the origin the hull of the points can come: no nearer than
// the box around them.
double boxGap(const double (*q)[3], int n)
{
    double gap2 = 0;
    for (int k = 0; k < 3; k++) {
        double lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < n; i++) {
            lo = lesser(lo, q[i][k]);
            hi = greater(hi, q[i][k]);
        }
        const double out = lo > 0 ? lo : hi < 0 ? -hi : 0;
        gap2 += out * out;
    }
    return std::sqrt(gap2);
}

// The rectangle of face f holding the positions of the points' hull, every
// point at depth `near` or more, grown for hits up to `slack` off it: such
// a hit moves its position by at most slack (1 + |position|) over its
// depth.
Rect rectInFront(const double (*q)[3], int n, double slack, double near, int f, Rect all)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, far = 0;
    for (int i = 0; i < n; i++) {
        const Seen s = seenOnFace(q[i], f);
        x0 = lesser(x0, s.x);
        x1 = greater(x1, s.x);
        y0 = lesser(y0, s.y);
        y1 = greater(y1, s.y);
        far = greater(far, greater(std::fabs(s.x), std::fabs(s.y)));
    }
    const double grow = slack * (1 + far) / near * (1 + 1e-9) + POSITION_MARGIN;
    Rect r = {(float)(x0 - grow), (float)(y0 - grow), (float)(x1 + grow), (float)(y1 + grow)};
    if (!(r.x0 <= all.x1 && r.x1 >= all.x0 && r.y0 <= all.y1 && r.y1 >= all.y0))
        return NOWHERE;
    return r;
}

// The part of the triangle at depth c or more on face f: up to four corners
// into out; returns how many.
int clipTriangle(const double (*q)[3], int f, double c, double out[4][3])
{
    int m = 0;
    for (int i = 0; i < 3; i++) {
        const double* a = q[i];
        const double* b = q[(i + 1) % 3];
        const double wa = depthOnFace(a, f), wb = depthOnFace(b, f);
        if (wa >= c) {
            for (int k = 0; k < 3; k++)
                out[m][k] = a[k];
            m++;
        }
        if ((wa >= c) != (wb >= c)) {
            const double w = (c - wa) / (wb - wa);
            for (int k = 0; k < 3; k++)
                out[m][k] = a[k] + w * (b[k] - a[k]);
            m++;
        }
    }
    return m;
}

// A triangle that reaches to the origin's side of a face (or near it) can
// still be placed on it when it passes well clear of the origin: a hit on
// a ray of the face lies in the pyramid of positions within [-1, 1], whose
// points are at most sqrt(3) times their depth from the origin, so a hit
// within slack of a triangle no nearer than d lies within slack of a part
// of it at depth d / 2 or more, as long as slack is below this share of d.
const double CLEAR_OF_ORIGIN = 0.04;

// The rectangle of face f where a ray's hit on the hull of the n points (or
// within `slack` of it) can fall, given the rectangle `all` the face's rays
// lie in: NOWHERE for a hull wholly behind the face's origin, `all` where
// nothing better is known.
Rect rectSeeing(const double (*q)[3], int n, double slack, int f, Rect all)
{
    double wlo = INFINITY, whi = -INFINITY;
    for (int i = 0; i < n; i++) {
        wlo = lesser(wlo, depthOnFace(q[i], f));
        whi = greater(whi, depthOnFace(q[i], f));
    }
    if (!(whi + slack > 0))
        return NOWHERE;
    if (wlo - slack > 1e-9 * (std::fabs(wlo) + slack))
        return rectInFront(q, n, slack, wlo - slack, f, all);
    const double d = boxGap(q, n);
    if (n != 3 || !(d > 0 && slack <= CLEAR_OF_ORIGIN * d))
        return all;
    double part[4][3];
    const int m = clipTriangle(q, f, d / 2, part);
    return m == 0 ? NOWHERE : rectInFront(part, m, slack, d / 2 - slack, f, all);
}

// Whether every hit on the hull of the points, or within slack of it, is
// farther from the origin than `tmax` allows or nearer than `tmin` allows
// (directions being unit vectors to within float rounding).
bool outOfReach(const double (*q)[3], int n, double slack, double tmin, double tmax)
{
    double farthest = 0;
    for (int i = 0; i < n; i++)
        farthest = greater(farthest, std::sqrt(q[i][0] * q[i][0] + q[i][1] * q[i][1] + q[i][2] * q[i][2]));
    const double nearest = boxGap(q, n) - slack;
    return nearest > tmax * 1.0001 || (farthest + slack) * 1.0001 < tmin;
}

// What a face's rays span: their rectangle and range of distances.
struct FaceRays {
    int* list;
    int n;
    Rect all;
    double tmin, tmax;
};

// Rectangles of the primitives on face f (unified positions: spheres, then
// triangles), NOWHERE for those no ray of the face can hit.
// How far from each primitive (unified positions) a hit of a ray from
// the origin can lie, rounded up; negative for a triangle no ray can hit.
void reachFromOrigin(const PackedScene* s, const double origin[3], float* reach)
{
    const int ns = s->numspheres;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < ns + s->numtris; i++) {
        if (i < ns) {
            reach[i] = (float)(sphereReach(origin, s->spheres[i]) * (1 + 1e-6));
            continue;
        }
        const TriangleReach r = triangleReach(origin, s->tris[i - ns]);
        reach[i] = r.never ? -1.0f : (float)(r.slack * (1 + 1e-6));
    }
}

void rectsOnFace(const PackedScene* s, const double origin[3], const float* reach, int f, const FaceRays& face,
                 Rect* rects)
{
    const int ns = s->numspheres;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < ns + s->numtris; i++) {
        double q[8][3], slack = reach[i];
        int n;
        if (slack < 0) {
            rects[i] = NOWHERE;
            continue;
        }
        if (i < ns) {
            const PackedSphere& S = s->spheres[i];
            for (int c = 0; c < 8; c++)
                for (int k = 0; k < 3; k++)
                    q[c][k] = S.centre[k] + (c >> k & 1 ? slack : -slack) - origin[k];
            n = 8;
            slack = 0;
        } else {
            const PackedTriangle& T = s->tris[i - ns];
            for (int k = 0; k < 3; k++) {
                q[0][k] = (double)T.pt0[k] - origin[k];
                q[1][k] = q[0][k] + T.u[k];
                q[2][k] = q[0][k] + T.v[k];
            }
            n = 3;
        }
        rects[i] = outOfReach(q, n, slack, face.tmin, face.tmax) ? NOWHERE : rectSeeing(q, n, slack, f, face.all);
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// [SECTION] tiles of a face
// ---------------------------------------------------------------------------

// Rays to a tile on average, and the most tiles to a side: enough tiles to
// keep every thread busy, few enough that a primitive seldom reaches many.
const int TILE_RAYS = 4096;
const int MOST_TILES = 64;

// The face's rectangle cut into side x side tiles. A position's tile is
// worked out by one monotonic formula, so a primitive's tiles, from its
// rectangle's corners, hold every ray inside that rectangle.
struct Tiling {
    Rect all;
    int side;
    double sx, sy; // tiles per unit of position
};

Tiling makeTiling(Rect all, int rays)
{
    Tiling t;
    t.all = all;
    t.side = (int)std::sqrt((double)rays / TILE_RAYS);
    t.side = t.side < 1 ? 1 : t.side > MOST_TILES ? MOST_TILES : t.side;
    const double w = (double)all.x1 - all.x0, h = (double)all.y1 - all.y0;
    t.sx = w > 0 ? t.side / w : 0;
    t.sy = h > 0 ? t.side / h : 0;
    return t;
}

int tileOf(double position, double start, double scale, int side)
{
    const double k = (position - start) * scale;
    return k < 0 ? 0 : k >= side ? side - 1 : (int)k;
}

Rect tileRect(const Tiling& t, int tx, int ty)
{
    const double w = ((double)t.all.x1 - t.all.x0) / t.side, h = ((double)t.all.y1 - t.all.y0) / t.side;
    return Rect{(float)(t.all.x0 + tx * w), (float)(t.all.y0 + ty * h), (float)(t.all.x0 + (tx + 1) * w),
                (float)(t.all.y0 + (ty + 1) * h)};
}

// Each tile's rays and primitives, as runs of two arrays: tile i's rays are
// rays[rayStart[i] .. rayStart[i + 1]), its primitives likewise, in
// ascending order.
struct TileLists {
    int* rayStart;
    int* rays;
    int* primStart;
    int* prims;
};

TileLists binTiles(const Tiling& t, const FaceRays& face, const float* px, const float* py, const Rect* rects,
                   int numprims, Arena* a)
{
    const int tiles = t.side * t.side;
    TileLists l;
    l.rayStart = takeArray<int>(a, tiles + 1);
    l.primStart = takeArray<int>(a, tiles + 1);
    int* rayTile = takeArray<int>(a, face.n);
    memset(l.rayStart, 0, (tiles + 1) * sizeof(int));
    memset(l.primStart, 0, (tiles + 1) * sizeof(int));
    for (int k = 0; k < face.n; k++) {
        const int i = face.list[k];
        rayTile[k] = tileOf(py[i], t.all.y0, t.sy, t.side) * t.side + tileOf(px[i], t.all.x0, t.sx, t.side);
        l.rayStart[rayTile[k] + 1]++;
    }
    // Two passes over the primitives' tiles: count, then place.
    for (int pass = 0; pass < 2; pass++) {
        for (int p = 0; p < numprims; p++) {
            const Rect& r = rects[p];
            if (!(r.x0 <= r.x1))
                continue;
            const int x0 = tileOf(r.x0, t.all.x0, t.sx, t.side), x1 = tileOf(r.x1, t.all.x0, t.sx, t.side);
            const int y0 = tileOf(r.y0, t.all.y0, t.sy, t.side), y1 = tileOf(r.y1, t.all.y0, t.sy, t.side);
            for (int ty = y0; ty <= y1; ty++)
                for (int tx = x0; tx <= x1; tx++) {
                    if (pass == 0)
                        l.primStart[ty * t.side + tx + 1]++;
                    else
                        l.prims[l.primStart[ty * t.side + tx]++] = p;
                }
        }
        if (pass == 0) {
            for (int i = 0; i < tiles; i++)
                l.primStart[i + 1] += l.primStart[i];
            l.prims = takeArray<int>(a, l.primStart[tiles]);
        } else {
            // Placing moved each start to the next tile's; move them back.
            for (int i = tiles; i > 0; i--)
                l.primStart[i] = l.primStart[i - 1];
            l.primStart[0] = 0;
        }
    }
    for (int i = 0; i < tiles; i++)
        l.rayStart[i + 1] += l.rayStart[i];
    l.rays = takeArray<int>(a, face.n);
    int* next = takeArray<int>(a, tiles);
    memcpy(next, l.rayStart, tiles * sizeof(int));
    for (int k = 0; k < face.n; k++)
        l.rays[next[rayTile[k]]++] = face.list[k];
    return l;
}

// ---------------------------------------------------------------------------
// [SECTION] the recursion
// ---------------------------------------------------------------------------

struct DirTracer {
    RaySet* r;
    const float* px; // each ray's position on its face, by ray position
    const float* py;
    const Rect* rects; // each primitive's on the face, by unified position
    const SharedTriangle* tris;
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
    T.k->sharedLeaf(T.r, rays, n, T.tris, T.spheres, groups, 2, T.any);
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

bool covers(const Rect& p, const Rect& node)
{
    return p.x0 <= node.x0 && p.x1 >= node.x1 && p.y0 <= node.y0 && p.y1 >= node.y1;
}

void traceNode(DirTracer& T, Rect node, int* rays, int n, const int* prims, int np, PrimList carried, int depth);

// A node is a leaf when testing all its pairs costs less than splitting
// it would: few primitives, a single ray, or few pairs in all.
bool isLeaf(int n, int np)
{
    return np < RAYS_LEAF_PRIMITIVES || n < 2 || (long long)n * np <= RAYS_LEAF_PAIRS;
}

// Splits the node at the middle of its longer side: rays below the middle go
// down, the others up; a primitive goes wherever its rectangle reaches.
void splitNode(DirTracer& T, Rect node, int* rays, int n, const int* prims, int np, PrimList carried, int depth)
{
    const bool alongX = node.x1 - node.x0 >= node.y1 - node.y0;
    const float mid = alongX ? 0.5f * (node.x0 + node.x1) : 0.5f * (node.y0 + node.y1);
    const float* pos = alongX ? T.px : T.py;
    int below = 0;
    for (int k = 0; k < n; k++)
        if (pos[rays[k]] < mid) {
            const int swap = rays[below];
            rays[below++] = rays[k];
            rays[k] = swap;
        }
    int* lower = takeArray<int>(T.arena, np);
    int* upper = takeArray<int>(T.arena, np);
    int nlower = 0, nupper = 0;
    for (int i = 0; i < np; i++) {
        const Rect& r = T.rects[prims[i]];
        if ((alongX ? r.x0 : r.y0) < mid)
            lower[nlower++] = prims[i];
        if ((alongX ? r.x1 : r.y1) >= mid)
            upper[nupper++] = prims[i];
    }
    Rect lowerNode = node, upperNode = node;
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
void traceNode(DirTracer& T, Rect node, int* rays, int n, const int* prims, int np, PrimList carried, int depth)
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
    int nrest = 0, ncover = 0;
    for (int i = 0; i < np; i++) {
        if (covers(T.rects[prims[i]], node))
            cover[ncover++] = prims[i];
        else
            rest[nrest++] = prims[i];
    }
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

// The parts of the tests that depend on the origin alone, with the tests'
// own float operations in their order.
void readyShared(const PackedScene* s, const float o[3], SharedTriangle* tris, SharedSphere* spheres)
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

// Each ray's face and position on it; the list is left grouped by face,
// faceStart[f] .. faceStart[f + 1] the rays of face f.
void placeRays(const RaySet* r, int* list, int n, float* px, float* py, int faceStart[FACES + 1], Arena* a)
{
    unsigned char* face = takeArray<unsigned char>(a, n);
#pragma omp parallel for schedule(static)
    for (int k = 0; k < n; k++) {
        const int i = list[k];
        float d[3] = {r->dx[i], r->dy[i], r->dz[i]};
        const int f = faceOf(d);
        const int axis = f / 2;
        const double w = std::fabs((double)d[axis]);
        px[i] = (float)(d[(axis + 1) % 3] / w);
        py[i] = (float)(d[(axis + 2) % 3] / w);
        face[k] = (unsigned char)f;
    }
    int* copy = takeArray<int>(a, n);
    memcpy(copy, list, n * sizeof(int));
    for (int f = 0; f <= FACES; f++)
        faceStart[f] = 0;
    for (int k = 0; k < n; k++)
        faceStart[face[k] + 1]++;
    for (int f = 0; f < FACES; f++)
        faceStart[f + 1] += faceStart[f];
    int next[FACES];
    memcpy(next, faceStart, sizeof next);
    for (int k = 0; k < n; k++)
        list[next[face[k]]++] = copy[k];
}

FaceRays faceRays(const RaySet* r, int* list, int n, const float* px, const float* py)
{
    FaceRays f = {list, n, {INFINITY, INFINITY, -INFINITY, -INFINITY}, INFINITY, 0};
    for (int k = 0; k < n; k++) {
        const int i = list[k];
        f.all.x0 = lesser(f.all.x0, px[i]);
        f.all.x1 = greater(f.all.x1, px[i]);
        f.all.y0 = lesser(f.all.y0, py[i]);
        f.all.y1 = greater(f.all.y1, py[i]);
        f.tmin = lesser(f.tmin, (double)r->tmin[i]);
        f.tmax = greater(f.tmax, (double)r->t[i]);
    }
    return f;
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

void traceTiles(DirTracer base, const Tiling& t, const TileLists& l)
{
    const int tiles = t.side * t.side;
#pragma omp parallel
    {
        Arena arena = makeArena(1 << 20);
        DirTracer T = base;
        T.arena = &arena;
#pragma omp for schedule(dynamic, 1)
        for (int i = 0; i < tiles; i++) {
            const int r0 = l.rayStart[i], n = l.rayStart[i + 1] - r0, p0 = l.primStart[i];
            if (n == 0 || l.primStart[i + 1] == p0)
                continue;
            Mark m = mark(&arena);
            TileCopy c = copyTile(base, l.rays + r0, n, &arena);
            T.r = &c.rays;
            T.px = c.px;
            T.py = c.py;
            traceNode(T, tileRect(t, i % t.side, i / t.side), c.list, n, l.prims + p0, l.primStart[i + 1] - p0,
                      PrimList{nullptr, 0}, 0);
            returnTile(base.r, l.rays + r0, c);
            release(&arena, m);
        }
        freeArena(&arena);
    }
}

} // namespace

void traceSharedOrigin(RaySet* r, int* list, int n, const PackedScene* s, RayQuery query, const double origin[3])
{
    Arena arena = makeArena(((size_t)r->count * 8 + (size_t)(s->numtris + s->numspheres) * 64) + (1 << 20));
    float* px = takeArray<float>(&arena, r->count);
    float* py = takeArray<float>(&arena, r->count);
    int faceStart[FACES + 1];
    placeRays(r, list, n, px, py, faceStart, &arena);
    const float o[3] = {(float)origin[0], (float)origin[1], (float)origin[2]};
    SharedTriangle* tris = takeArray<SharedTriangle>(&arena, s->numtris);
    SharedSphere* spheres = takeArray<SharedSphere>(&arena, s->numspheres);
    readyShared(s, o, tris, spheres);
    const int numprims = s->numspheres + s->numtris;
    Rect* rects = takeArray<Rect>(&arena, numprims);
    float* reach = takeArray<float>(&arena, numprims);
    reachFromOrigin(s, origin, reach);
    DirTracer base = {r, px, py, rects, tris, spheres, s->numspheres, raySetKernels(simdPath()),
                      query == RAYS_ANY, nullptr};
    for (int f = 0; f < FACES; f++) {
        const int count = faceStart[f + 1] - faceStart[f];
        if (count == 0)
            continue;
        Mark m = mark(&arena);
        const FaceRays face = faceRays(r, list + faceStart[f], count, px, py);
        rectsOnFace(s, origin, reach, f, face, rects);
        const Tiling t = makeTiling(face.all, count);
        traceTiles(base, t, binTiles(t, face, px, py, rects, numprims, &arena));
        release(&arena, m);
    }
    freeArena(&arena);
}
