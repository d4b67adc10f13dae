// Where a primitive's hits can fall among the directions from an origin:
// its rectangle of positions on a face of the cube of directions (see
// rays_internal.h), grown by how far the tests' rounding can put a hit off
// it. Must hold every ray whose test the primitive can pass, or DACRTRays
// would lose hits brute force finds.
#include <omp.h>

#include <cmath>
#include <cstring>

#include "raytrace/fast/rays_internal.h"
#include "raytrace/fast/rounding_reach.h"

namespace {

// The rectangles are made once per primitive and face: called, these two
// hand their result back through the stack, which took a third of the
// time.
#define ALWAYS_INLINE inline __attribute__((always_inline))

// Positions are worked out in double from float directions, so they are
// within a few roundoffs of exact, and then rounded to float: rectangles
// are grown by POSITION_MARGIN besides their own margins, and their growth
// rounded up by GROWTH_ROUNDING, far above double rounding.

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
    const double inv = 1 / s.w; // a rounding more than two quotients, far below the margins
    s.x = q[b] * inv;
    s.y = q[c] * inv;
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
ALWAYS_INLINE FaceRect rectInFront(const double (*q)[3], int n, double slack, double near, int f, FaceRect all)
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
    const double grow = slack * (1 + far) / near * (1 + GROWTH_ROUNDING) + POSITION_MARGIN;
    FaceRect r = {(float)(x0 - grow), (float)(y0 - grow), (float)(x1 + grow), (float)(y1 + grow)};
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
ALWAYS_INLINE FaceRect rectSeeing(const double (*q)[3], int n, double slack, int f, FaceRect all)
{
    double wlo = INFINITY, whi = -INFINITY;
    for (int i = 0; i < n; i++) {
        wlo = lesser(wlo, depthOnFace(q[i], f));
        whi = greater(whi, depthOnFace(q[i], f));
    }
    if (!(whi + slack > 0))
        return NOWHERE;
    if (wlo - slack > IN_FRONT_SHARE * (std::fabs(wlo) + slack))
        return rectInFront(q, n, slack, wlo - slack, f, all);
    const double d = boxGap(q, n);
    if (n != 3 || !(d > 0 && slack <= CLEAR_OF_ORIGIN * d))
        return all;
    double part[4][3];
    const int m = clipTriangle(q, f, d / 2, part);
    return m == 0 ? NOWHERE : rectInFront(part, m, slack, d / 2 - slack, f, all);
}

// Whether every hit on the hull of the points, or within slack of it, is
// farther from the origin than `tmax` allows (no hit nearer than `nearest`)
// or nearer than `tmin` allows (directions being unit vectors to within
// float rounding).
bool outOfReach(const double (*q)[3], int n, double slack, double nearest, double tmin, double tmax)
{
    if (nearest > tmax * (1 + DISTANCE_ROUNDING))
        return true;
    if (!(tmin > 0))
        return false;
    double farthest2 = 0;
    for (int i = 0; i < n; i++)
        farthest2 = greater(farthest2, q[i][0] * q[i][0] + q[i][1] * q[i][1] + q[i][2] * q[i][2]);
    return (std::sqrt(farthest2) + slack) * (1 + DISTANCE_ROUNDING) < tmin;
}

// A run's box is gathered in float, as the triangles hold their corners,
// and turned into offsets from the origin grown by this share of the
// coordinates' size: far above float rounding, which puts a corner at most
// 2^-24 of its size off its exact place, and the rules' double rounding.
const double RUN_ROUNDING = 1e-6;

// The box of a run's corners, in float, and its largest reach. A corner or
// a reach that is not a number is passed by, each comparison below letting
// the number win: a triangle with such a corner fails every test (its sums
// are not numbers), and one with such a reach gets NOWHERE from the plain
// rule.
struct RunCorners {
    float lo[3], hi[3], slack;
};

// Four floats at once, of which the box keeps three: a triangle's corner
// and edges are each three floats followed by more of the triangle, whose
// fourth is cleared (the last, the key, would read as a denormal).
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

inline Float4 load3(const float* p)
{
    const Int4 three = {-1, -1, -1, 0};
    Int4 v;
    memcpy(&v, p, sizeof v);
    return (Float4)(v & three);
}

RunCorners runCorners(const PackedTriangle* tris, const float* reach, int n)
{
    static_assert(sizeof(PackedTriangle) >= 10 * sizeof(float), "the edges' fourth float lies within the triangle");
    Float4 lo = {INFINITY, INFINITY, INFINITY, INFINITY}, hi = -lo;
    float slack = -1;
    for (int i = 0; i < n; i++) {
        const Float4 a = load3(tris[i].pt0), b = a + load3(tris[i].u), d = a + load3(tris[i].v);
        const Float4 least = b < a ? b : a, most = b > a ? b : a;
        lo = least < lo ? least : lo;
        lo = d < lo ? d : lo;
        hi = most > hi ? most : hi;
        hi = d > hi ? d : hi;
    }
    for (int i = 0; i < n; i++)
        slack = reach[i] > slack ? reach[i] : slack;
    return RunCorners{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, slack};
}

RunBox runBoxFrom(const RunCorners& c, const double origin[3])
{
    RunBox box;
    for (int k = 0; k < 3; k++) {
        const double size = greater(std::fabs((double)c.lo[k]), std::fabs((double)c.hi[k])) + std::fabs(origin[k]);
        const double grow = c.slack + size * RUN_ROUNDING;
        box.lo[k] = c.lo[k] - origin[k] - grow;
        box.hi[k] = c.hi[k] - origin[k] + grow;
    }
    if (c.slack < 0) {
        box.lo[0] = INFINITY;
        box.hi[0] = -INFINITY;
    }
    return box;
}

// A triangle's corners as offsets from the origin, in double as the rules
// take them.
void cornersFrom(const PackedTriangle& T, const double origin[3], double q[3][3])
{
    for (int k = 0; k < 3; k++) {
        q[0][k] = (double)T.pt0[k] - origin[k];
        q[1][k] = q[0][k] + T.u[k];
        q[2][k] = q[0][k] + T.v[k];
    }
}

// The eight corners of a box.
void boxCorners(const double lo[3], const double hi[3], double q[8][3])
{
    for (int c = 0; c < 8; c++)
        for (int k = 0; k < 3; k++)
            q[c][k] = c >> k & 1 ? hi[k] : lo[k];
}

// The rule for a box holding every hit of its primitives: as for a
// sphere's box, nothing more is grown and its near side bounds its hits.
FaceRect boxOnFace(const double (*q)[3], const FaceOfRays& face)
{
    return outOfReach(q, 8, 0, boxGap(q, 8), face.tmin, face.tmax) ? NOWHERE : rectSeeing(q, 8, 0, face.face, face.all);
}

} // namespace

// How far from each primitive (unified positions) a hit of a ray from
// the origin can lie, rounded up; negative for a triangle no ray can hit.
void reachFromOrigin(const PackedScene* s, const double origin[3], float* reach, RunBox* runs)
{
    const int ns = s->numspheres;
    for (int i = 0; i < ns; i++)
        reach[i] = (float)(sphereReach(origin, s->spheres[i]) * (1 + 1e-6));
#pragma omp parallel for schedule(static)
    for (int run = 0; run < trianglesRuns(s->numtris); run++) {
        const int from = run * TRIANGLE_RUN, to = lesser(from + TRIANGLE_RUN, s->numtris);
        for (int i = from; i < to; i++) {
            const TriangleReach r = sceneTriangleReach(s, origin, s->tris[i]);
            reach[ns + i] = r.never ? -1.0f : (float)(r.slack * (1 + 1e-6));
        }
        runs[run] = runBoxFrom(runCorners(s->tris + from, reach + ns + from, to - from), origin);
    }
}

bool runOutOfSight(const RunBox& run, const FaceOfRays& face)
{
    if (run.lo[0] > run.hi[0])
        return true;
    // Corners without bounds (or a reach without one) say nothing.
    for (int k = 0; k < 3; k++)
        if (!(std::isfinite(run.lo[k]) && std::isfinite(run.hi[k])))
            return false;
    double q[8][3];
    boxCorners(run.lo, run.hi, q);
    const FaceRect r = boxOnFace(q, face);
    return !(r.x0 <= r.x1);
}

FaceRect rectOnFace(const PackedScene* s, const float* reach, const float* nearest, const FaceOfRays& face, int i)
{
    const int ns = s->numspheres;
    const double slack = reach[i];
    if (slack < 0)
        return NOWHERE;
    double q[8][3];
    if (i < ns) {
        const PackedSphere& S = s->spheres[i];
        for (int c = 0; c < 8; c++)
            for (int k = 0; k < 3; k++)
                q[c][k] = S.centre[k] + (c >> k & 1 ? slack : -slack) - face.origin[k];
        return boxOnFace(q, face);
    }
    cornersFrom(s->tris[i - ns], face.origin, q);
    return outOfReach(q, 3, slack, nearest[i - ns], face.tmin, face.tmax)
               ? NOWHERE
               : rectSeeing(q, 3, slack, face.face, face.all);
}

void rectsOnFace(const PackedScene* s, const double origin[3], const float* reach, const RunBox* runs,
                 const float* nearest, int f, const FaceBounds& b, FaceRect* rects)
{
    const int ns = s->numspheres;
    const FaceOfRays face = {{origin[0], origin[1], origin[2]}, f, {b.x0, b.y0, b.x1, b.y1}, b.tmin, b.tmax};
    const RaySetKernels* k = raySetKernels(simdPath());
    for (int i = 0; i < ns; i++)
        rects[i] = rectOnFace(s, reach, nearest, face, i);
#pragma omp parallel for schedule(static)
    for (int run = 0; run < trianglesRuns(s->numtris); run++) {
        const int from = run * TRIANGLE_RUN, to = lesser(from + TRIANGLE_RUN, s->numtris);
        if (runOutOfSight(runs[run], face)) {
            for (int i = from; i < to; i++)
                rects[ns + i] = NOWHERE;
            continue;
        }
        int left[TRIANGLE_RUN];
        const int nleft = k->rectsInFront(s->tris, reach + ns, nearest, from, to, face, rects + ns, left);
        for (int j = 0; j < nleft; j++)
            rects[ns + left[j]] = rectOnFace(s, reach, nearest, face, ns + left[j]);
    }
}

#undef ALWAYS_INLINE
