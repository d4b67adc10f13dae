// DACRTCamera. Must equal brute force on the view's primary rays, each
// pixel's t bit for bit (see dacrt_camera.h for what may differ on a tie).
#include "raytrace/fast/dacrt_camera.h"

#include <cmath>
#include <cstring>

#include <omp.h>

#include "raytrace/fast/batch_kernels.h"
#include "raytrace/fast/camera_kernels.h"
#include "raytrace/dacrt.h"
#include "raytrace/fast/frame_memory.h"
#include "raytrace/fast/frame_split.h"

namespace {

// Where a point lands on the image: with q = point - eye written as
// alpha lookat + beta right + gamma 0.625 up, the ray of
// (beta / alpha, gamma / alpha) passes through it, that is pixel
// ((beta / alpha + 0.5) width, (gamma / alpha + 0.5) height).
struct Projection {
    double eye[3];
    double rows[3][3]; // alpha, beta, gamma as dot products with q
    bool usable;       // false for a degenerate view: nothing is left out
    int width, height;
    // The largest |q| / alpha of a point on a ray (a little beyond the
    // image's corners): a point a ray reaches at distance t from the eye has
    // alpha of at least t / stretch.
    double stretch;
    double norm[3]; // of each row: how far alpha, beta, gamma move when a point moves by 1
    // Pixels to spare around a projected rectangle for the rounding of the
    // rays' directions (see rayRounding).
    double spare;
};

// The unit roundoff of float arithmetic.
const double ROUNDOFF = 0x1p-24;

Projection makeProjection(const CameraView* v)
{
    Projection p;
    p.width = v->width;
    p.height = v->height;
    double c[3][3]; // the columns lookat, right, 0.625 up
    for (int k = 0; k < 3; k++) {
        p.eye[k] = v->cam.center.xyz[k];
        c[0][k] = v->cam.lookat.xyz[k];
        c[1][k] = v->right.xyz[k];
        c[2][k] = 0.625 * v->cam.up.xyz[k];
    }
    // The inverse's rows are the cross products of the other two columns
    // over the determinant.
    double det = 0, scale = 1;
    for (int r = 0; r < 3; r++) {
        const double* a = c[(r + 1) % 3];
        const double* b = c[(r + 2) % 3];
        p.rows[r][0] = a[1] * b[2] - a[2] * b[1];
        p.rows[r][1] = a[2] * b[0] - a[0] * b[2];
        p.rows[r][2] = a[0] * b[1] - a[1] * b[0];
        scale *= std::sqrt(c[r][0] * c[r][0] + c[r][1] * c[r][1] + c[r][2] * c[r][2]);
    }
    det = c[0][0] * p.rows[0][0] + c[0][1] * p.rows[0][1] + c[0][2] * p.rows[0][2];
    p.usable = std::isfinite(det) && std::fabs(det) > 1e-6 * scale;
    for (int r = 0; r < 3 && p.usable; r++)
        for (int k = 0; k < 3; k++)
            p.rows[r][k] /= det;
    p.stretch = 0;
    for (int corner = 0; corner < 4; corner++) {
        double xf = corner & 1 ? 0.6 : -0.6, yf = corner & 2 ? 0.6 : -0.6;
        double q2 = 0;
        for (int k = 0; k < 3; k++) {
            double q = c[0][k] + xf * c[1][k] + yf * c[2][k];
            q2 += q * q;
        }
        p.stretch = std::sqrt(q2) > p.stretch ? std::sqrt(q2) : p.stretch;
    }
    for (int r = 0; r < 3; r++)
        p.norm[r] = std::sqrt(p.rows[r][0] * p.rows[r][0] + p.rows[r][1] * p.rows[r][1] + p.rows[r][2] * p.rows[r][2]);
    // A ray's direction is lookat + xf right + yf 0.625 up worked out in
    // floats and divided by its length: each step rounds by a unit roundoff
    // of the terms at most, about six of them in all (the length's own
    // rounding scales every component alike and moves no pixel). The pixel
    // position of a direction moves by its error through beta / alpha
    // (alpha is 1, |beta| at most a half on the image), and likewise for
    // gamma; twice that, plus a little for the projection's own doubles.
    double terms = 0;
    for (int k = 0; k < 3; k++)
        terms += std::fabs(c[0][k]) + std::fabs(c[1][k]) + std::fabs(c[2][k]);
    const double error = 8 * ROUNDOFF * terms;
    p.spare = 2 * error * (p.width * (p.norm[1] + 0.5 * p.norm[0]) + p.height * (p.norm[2] + 0.5 * p.norm[0])) +
              1.0 / 256;
    return p;
}

const PixelRect NO_PIXELS = {0, 0, -1, -1};

PixelRect everyPixel(const Projection& p)
{
    return PixelRect{0, 0, p.width - 1, p.height - 1};
}

// The pixels whose rays can meet what projects to [x0, x1] x [y0, y1], with
// the projection's spare for the rounding of ray directions.
PixelRect pixelsAround(const Projection& p, double x0, double y0, double x1, double y1)
{
    x0 -= p.spare;
    y0 -= p.spare;
    x1 += p.spare;
    y1 += p.spare;
    if (!(x1 >= 0 && y1 >= 0 && x0 <= p.width - 1 && y0 <= p.height - 1))
        return NO_PIXELS;
    // Clamped first, so the conversions to int below are defined; then
    // rounded up and down to whole pixels.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > p.width - 1 ? p.width - 1 : x1;
    y1 = y1 > p.height - 1 ? p.height - 1 : y1;
    PixelRect r = {(int)x0, (int)y0, (int)x1, (int)y1};
    r.x0 += r.x0 < x0;
    r.y0 += r.y0 < y0;
    return r;
}

// A point as the projection sees it: alpha, beta, gamma and the size of
// point - eye (the sum of its absolute components).
struct Seen {
    double a, b, c, size;
};

// The smallest distance from the eye to a point of the box lo .. hi.
double distanceToBox(const Projection& p, const float lo[3], const float hi[3])
{
    double d2 = 0;
    for (int k = 0; k < 3; k++) {
        double below = lo[k] - p.eye[k], above = p.eye[k] - hi[k];
        double out = below > 0 ? below : above > 0 ? above : 0;
        d2 += out * out;
    }
    return std::sqrt(d2);
}

// The pixels whose rays can meet the convex hull of the points (`edges`
// joining them) or a point within `slack` of it, no such point nearer to the
// eye than `nearest`. Where every point is clearly in front of the eye,
// their projections bound the hull. Otherwise the hull is cut at alpha =
// nearest / (2 stretch): no ray reaches the part below, and the cut face's
// corners, where the edges cross it, join the points above.
//
// A ray whose hit X lies within `slack` of a point Y of the hull has
// b / a at X within slack (|row b| + |b / a at X| |row a|) / (a at Y) of
// b / a at Y. On a pixel's ray |b / a| is at most about a half, and a at Y
// is at least the least a of the points taken (the hull's least) and at
// least a at X, less what the slack can change: X is at least `nearest`
// from the eye, so its a is at least nearest / stretch.
PixelRect pixelsSeeing(const Projection& p, const Seen* points, int n, const int (*edges)[2], int numedges,
                       double nearest, double slack)
{
    if (!p.usable)
        return everyPixel(p);
    bool front = true;
    for (int i = 0; i < n; i++)
        front = front && points[i].a > 1e-6 * points[i].size;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    double least = INFINITY;
    auto take = [&](double a, double b, double c) {
        double inv = 1 / a;
        double x = (b * inv + 0.5) * p.width, y = (c * inv + 0.5) * p.height;
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
        least = a < least ? a : least;
    };
    if (front) {
        for (int i = 0; i < n; i++)
            take(points[i].a, points[i].b, points[i].c);
    } else {
        double floor = 0.5 * nearest / p.stretch;
        if (!(floor > 0))
            return everyPixel(p);
        for (int i = 0; i < n; i++)
            if (points[i].a >= floor)
                take(points[i].a, points[i].b, points[i].c);
        for (int e = 0; e < numedges; e++) {
            const Seen& u = points[edges[e][0]];
            const Seen& v = points[edges[e][1]];
            if ((u.a < floor) == (v.a < floor))
                continue;
            double w = (floor - u.a) / (v.a - u.a);
            take(floor, u.b + w * (v.b - u.b), u.c + w * (v.c - u.c));
        }
        if (x0 == INFINITY)
            return NO_PIXELS;
    }
    if (slack > 0) {
        const double reached = nearest / p.stretch;
        const double a = (least > reached ? least : reached) - slack * p.norm[0];
        if (!(a > 0))
            return everyPixel(p);
        const double sideways = 0.5 + (p.spare + 1) / p.width, upways = 0.5 + (p.spare + 1) / p.height;
        const double ex = p.width * slack * (p.norm[1] + sideways * p.norm[0]) / a;
        const double ey = p.height * slack * (p.norm[2] + upways * p.norm[0]) / a;
        x0 -= ex;
        x1 += ex;
        y0 -= ey;
        y1 += ey;
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return everyPixel(p);
    return pixelsAround(p, x0, y0, x1, y1);
}

const int TRIANGLE_EDGES[3][2] = {{0, 1}, {1, 2}, {2, 0}};
// Corners i and i with one bit flipped.
const int BOX_EDGES[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// A box as the projection sees it: corner i takes the high side on axis k
// where bit k of i is set; x, y are where the corners land on the image.
struct BoxView {
    Seen corner[8];
    double x[8], y[8];
    bool front; // every corner clearly in front of the eye
};

// Lands the corners of `moved` (a bit per corner), or all of them when the
// view had a corner not in front.
void land(const Projection& p, BoxView* v, unsigned moved)
{
    if (!v->front)
        moved = 0xff;
    v->front = p.usable;
    for (int i = 0; i < 8 && v->front; i++) {
        if (!(moved >> i & 1))
            continue;
        const Seen& s = v->corner[i];
        if (!(s.a > 1e-6 * s.size)) {
            v->front = false;
            break;
        }
        double inv = 1 / s.a;
        v->x[i] = (s.b * inv + 0.5) * p.width;
        v->y[i] = (s.c * inv + 0.5) * p.height;
    }
}

// Each corner seen from the low corner plus the steps along the axes where
// it takes the high side.
BoxView viewBox(const Projection& p, const float lo[3], const float hi[3])
{
    BoxView v;
    double q[3], step[3][3], low[3], high[3];
    for (int k = 0; k < 3; k++) {
        q[k] = lo[k] - p.eye[k];
        low[k] = std::fabs(q[k]);
        high[k] = std::fabs(hi[k] - p.eye[k]);
        double d = (double)hi[k] - lo[k];
        for (int r = 0; r < 3; r++)
            step[r][k] = p.rows[r][k] * d;
    }
    double base[3];
    for (int r = 0; r < 3; r++)
        base[r] = p.rows[r][0] * q[0] + p.rows[r][1] * q[1] + p.rows[r][2] * q[2];
    for (int i = 0; i < 8; i++) {
        Seen& s = v.corner[i];
        double w[3] = {base[0], base[1], base[2]};
        s.size = 0;
        for (int k = 0; k < 3; k++) {
            bool up = i >> k & 1;
            if (up)
                for (int r = 0; r < 3; r++)
                    w[r] += step[r][k];
            s.size += up ? high[k] : low[k];
        }
        s.a = w[0];
        s.b = w[1];
        s.c = w[2];
    }
    v.front = false;
    land(p, &v, 0xff);
    return v;
}

// The view of a half of the box seen by `whole`: the corners on the side the
// half keeps stay, the others move along `axis` from `from` to `to`.
BoxView viewHalf(const Projection& p, const BoxView& whole, int axis, int keep, float from, float to)
{
    BoxView v = whole;
    double d = (double)to - from;
    double sizeChange = std::fabs(to - p.eye[axis]) - std::fabs(from - p.eye[axis]);
    unsigned moved = 0;
    for (int i = 0; i < 8; i++) {
        if ((i >> axis & 1) == keep)
            continue;
        moved |= 1u << i;
        Seen& s = v.corner[i];
        s.a += p.rows[0][axis] * d;
        s.b += p.rows[1][axis] * d;
        s.c += p.rows[2][axis] * d;
        s.size += sizeChange;
    }
    land(p, &v, moved);
    return v;
}

// The pixels whose rays can meet the box lo .. hi seen by v.
PixelRect pixelsSeeingBox(const Projection& p, const BoxView& v, const float lo[3], const float hi[3])
{
    if (!v.front)
        return pixelsSeeing(p, v.corner, 8, BOX_EDGES, 12, distanceToBox(p, lo, hi), 0);
    double x0 = v.x[0], x1 = v.x[0], y0 = v.y[0], y1 = v.y[0];
    for (int i = 1; i < 8; i++) {
        x0 = v.x[i] < x0 ? v.x[i] : x0;
        x1 = v.x[i] > x1 ? v.x[i] : x1;
        y0 = v.y[i] < y0 ? v.y[i] : y0;
        y1 = v.y[i] > y1 ? v.y[i] : y1;
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return everyPixel(p);
    return pixelsAround(p, x0, y0, x1, y1);
}

// The sum of the absolute components, never below the length.
double spread(const double v[3])
{
    return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
}

// What the preparation of a frame knows of a triangle.
struct TriangleReach {
    bool never;   // no ray can pass its test
    double slack; // how far from it a hit can lie
    double size;  // its distance from the eye and its edges' size, as spread sums them
};

// The triangle test takes a ray as parallel when |a| = |U . (d x V)| is
// below 0.0001. That is |d . (V x U)|, at most |U x V| for a unit direction,
// and its rounding moves it by a few float steps of |U| |V| at most (a
// millionth of it is allowed for here), so a triangle below that is hit by
// no ray.
//
// Through rounding, the point eye + t d of a ray the test accepts (its own
// t and d) may lie a little off the triangle. u, v and t come from dot
// products of the edges U, V and the eye's offset s, each within about 8
// roundoffs of its terms' sizes, divided by a (|a| at least 0.0001 where a
// ray is accepted); summed over u, v and t that puts the point within 32
// roundoffs of |U| |V| L / |a|, plus 4 of L, of the triangle, L being |s| +
// |U| + |V| and how far the point may be off. Twice that is allowed for,
// and the rounding of the corners as floats. A ray meeting the triangle's
// plane at distance t has |a| = |s . (U x V)| / t, so for a triangle that
// faces the eye |a| is bounded far above 0.0001. Lengths are bounded by
// spread, which spares the square roots in a loop over every triangle.
TriangleReach triangleReach(const Projection& p, const PackedTriangle& t)
{
    double U[3], V[3], s[3], corner[3];
    for (int k = 0; k < 3; k++) {
        U[k] = t.u[k];
        V[k] = t.v[k];
        s[k] = p.eye[k] - t.pt0[k];
        corner[k] = t.pt0[k];
    }
    const double N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
    const double lu = spread(U), lv = spread(V), ls = spread(s), ln = spread(N), P = lu * lv;
    const double u = ROUNDOFF, least = 0.9999e-4;
    TriangleReach r;
    const double N2 = N[0] * N[0] + N[1] * N[1] + N[2] * N[2], room = least - 1e-6 * P;
    r.never = room > 0 && N2 < room * room;
    const double reach = ls + lu + lv;
    const double corners = 4 * u * (spread(corner) + (lu > lv ? lu : lv));
    const double height = std::fabs(s[0] * N[0] + s[1] * N[1] + s[2] * N[2]) - 2 * u * ls * ln;
    // Each bound on the slack bounds how far along a ray a hit can be, and
    // so |a| from below, which gives a tighter slack; twice is enough for
    // a large triangle facing the eye, and once where the first bound is
    // already below a ten-thousandth of that distance.
    double slack = 64 * u * P * reach / least + 8 * u * reach;
    for (int pass = 0; pass < 2 && (pass == 0 || slack > 1e-4 * reach); pass++) {
        const double far = (reach + slack) * (1 + 16 * u);
        const double facing = height / far - 8 * u * P;
        const double a = facing > least ? facing : least;
        slack = 64 * u * P * (reach + slack) / a + 8 * u * (reach + slack) + corners;
    }
    r.slack = slack;
    r.size = reach;
    return r;
}

// How far from its centre the sphere test can put a hit. It compares d2 =
// o . o - (o . d)^2 with r^2 in floats; d2 is within about 20 roundoffs of
// |o|^2 of the centre's squared distance from the ray, so rays passing up to
// about 0.005 |o| from a far small sphere's centre may count as hits, at a
// t up to as far before it. The bound allows 64 roundoffs, and the point
// eye + t d for the rounding of t itself.
double sphereReach(const Projection& p, const PackedSphere& S)
{
    double o2 = 0, c2 = 0;
    for (int k = 0; k < 3; k++) {
        double o = S.centre[k] - p.eye[k];
        o2 += o * o;
        c2 += (double)S.centre[k] * S.centre[k];
    }
    const double u = ROUNDOFF, r = std::fabs(S.radius);
    return 1.0001 * std::sqrt(r * r + 64 * u * o2) + 32 * u * std::sqrt(o2) + 4 * u * (std::sqrt(c2) + r);
}

// Floats not above and not below x: moved away by more than the half float
// step that rounding to a float can go back.
float below(double x)
{
    return (float)(x - std::fabs(x) * 0x1p-22);
}

float above(double x)
{
    return (float)(x + std::fabs(x) * 0x1p-22);
}

// The pixels whose rays the triangle test can accept for t, whose hits lie
// within `slack` of it, inside the box lo .. hi.
PixelRect pixelsSeeingTriangle(const Projection& p, const PackedTriangle& t, double slack, const float lo[3],
                               const float hi[3])
{
    Seen seen[3];
    bool front = p.usable;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    double reciprocal = 0; // the largest 1 / alpha of the corners
    for (int i = 0; i < 3; i++) {
        double q[3];
        Seen& s = seen[i];
        s.size = 0;
        for (int k = 0; k < 3; k++) {
            float corner = i == 0 ? t.pt0[k] : i == 1 ? t.pt0[k] + t.u[k] : t.pt0[k] + t.v[k];
            q[k] = corner - p.eye[k];
            s.size += std::fabs(q[k]);
        }
        s.a = p.rows[0][0] * q[0] + p.rows[0][1] * q[1] + p.rows[0][2] * q[2];
        s.b = p.rows[1][0] * q[0] + p.rows[1][1] * q[1] + p.rows[1][2] * q[2];
        s.c = p.rows[2][0] * q[0] + p.rows[2][1] * q[1] + p.rows[2][2] * q[2];
        // Most triangles are wholly in front of the eye: their corners'
        // projections bound them, as in pixelsSeeing, with one reciprocal
        // a corner.
        front = front && s.a > 1e-6 * s.size;
        if (front) {
            const double inv = 1 / s.a;
            const double x = (s.b * inv + 0.5) * p.width, y = (s.c * inv + 0.5) * p.height;
            x0 = x < x0 ? x : x0;
            x1 = x > x1 ? x : x1;
            y0 = y < y0 ? y : y0;
            y1 = y > y1 ? y : y1;
            reciprocal = inv > reciprocal ? inv : reciprocal;
        }
    }
    const double moved = slack * p.norm[0];
    if (!front || !(moved * reciprocal < 0.5))
        return pixelsSeeing(p, seen, 3, TRIANGLE_EDGES, 3, distanceToBox(p, lo, hi), slack);
    // pixelsSeeing's growth for the slack, with the least alpha of the
    // corners; a / (a - moved) is at most 1 / (1 - moved / a).
    const double scale = slack * reciprocal / (1 - moved * reciprocal);
    const double ex = p.width * scale * (p.norm[1] + (0.5 + (p.spare + 1) / p.width) * p.norm[0]);
    const double ey = p.height * scale * (p.norm[2] + (0.5 + (p.spare + 1) / p.height) * p.norm[0]);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return everyPixel(p);
    return pixelsAround(p, x0 - ex, y0 - ey, x1 + ex, y1 + ey);
}

// A leaf tests each primitive only on the packets inside its rectangle, so
// leaves hold more primitives than the row traversal's threshold: measured
// on the 328 k and 1.3 M-triangle spheres scaled by 5, 64 roughly halves
// the frame against 16 (the partitions' filtering and splitting shrink
// more than the leaves grow); 96 and 128 gain nothing more.
const int LEAF_PRIMITIVES = 64;

// A distance below every hit distance a ray can get from a primitive inside
// the box, rounding included: the box's distance from the eye, less a
// thousandth of it and a thousandth. 0 when the eye is inside or close.
float nearestHit(const Projection& p, const AABB& box)
{
    double d = distanceToBox(p, box.min.xyz, box.max.xyz) * 0.999 - 0.001;
    return d > 0 ? (float)d : 0.0f;
}

struct RayList {
    uint32_t* entries; // packetEntry(row, column)
    uint16_t* masks;
    int count;         // packets
    int lanes;         // rays
    PixelRect packets; // packet columns and rows around the listed ones
};

// One tile's recursion works in the tile's own coordinates: packet
// (column, row) of its lists is packets[row * stride + column], and its
// pixels start at pixel (x0, y0) of the image.
// The primitives a tile sees, copied next to each other so that its
// recursion reads them from cache; its lists hold positions in these arrays.
struct TilePrims {
    PackedTriangle* tris;
    PixelRect* triRects;
    PackedSphere* spheres;
    PixelRect* sphereRects;
    Extents e;
};

struct Tracer {
    TileRays* packets; // the tile's rays
    float* farthest;   // per packet, the largest t of its lanes
    int stride;        // packets to a row of the tile
    int x0, y0;
    TilePrims p;
    const Projection* projection;
    vec3 eye;
    const CameraKernels* k;
    const BatchKernels* bk;
    Arena* arena;
    int leaves; // traced so far; until the first, every t is +infinity
};

// Every listed ray against the primitives of the leaf whose rectangle holds
// it, the primitives gathered next to each other first.
void traceLeaf(Tracer& T, const RayList& rays, const PrimList& prims)
{
    T.leaves++;
    Mark m = mark(T.arena);
    PackedTriangle* tris = takeArray<PackedTriangle>(T.arena, prims.numtris);
    PixelRect* triRects = takeArray<PixelRect>(T.arena, prims.numtris);
    PackedSphere* spheres = takeArray<PackedSphere>(T.arena, prims.numspheres);
    PixelRect* sphereRects = takeArray<PixelRect>(T.arena, prims.numspheres);
    for (int i = 0; i < prims.numtris; i++) {
        tris[i] = T.p.tris[prims.tris[i]];
        triRects[i] = T.p.triRects[prims.tris[i]];
    }
    for (int i = 0; i < prims.numspheres; i++) {
        spheres[i] = T.p.spheres[prims.spheres[i]];
        sphereRects[i] = T.p.sphereRects[prims.spheres[i]];
    }
    int c0 = 1 << 30, r0 = 1 << 30, c1 = -1, r1 = -1;
    for (int k = 0; k < rays.count; k++) {
        int column = (int)(rays.entries[k] & 0xffff), row = (int)(rays.entries[k] >> 16);
        c0 = column < c0 ? column : c0;
        c1 = column > c1 ? column : c1;
        r0 = row < r0 ? row : r0;
        r1 = row > r1 ? row : r1;
    }
    int* grid = takeArray<int>(T.arena, (size_t)(c1 - c0 + 1) * (r1 - r0 + 1));
    CameraLeaf leaf = {tris, triRects, prims.numtris, spheres, sphereRects, prims.numspheres};
    T.k->leaf(T.packets, T.farthest, T.stride, rays.entries, rays.masks, rays.count, T.eye, &leaf, T.x0,
              T.y0, grid);
    release(T.arena, m);
}

// The part of `rays` that can meet `box`.
RayList raysMeeting(Tracer& T, const RayList& rays, const AABB& box, const BoxView& view)
{
    PixelRect r = pixelsSeeingBox(*T.projection, view, box.min.xyz, box.max.xyz);
    r.x0 -= T.x0;
    r.x1 -= T.x0;
    r.y0 -= T.y0;
    r.y1 -= T.y0;
    const PixelRect& b = rays.packets;
    // Before the first leaf no ray has a hit, so a box that every listed
    // lane looks at takes the list as it is.
    if (T.leaves == 0 && r.x0 <= 4 * b.x0 && r.x1 >= 4 * b.x1 + 3 && r.y0 <= 4 * b.y0 && r.y1 >= 4 * b.y1 + 3)
        return rays;
    RayList out;
    out.entries = takeArray<uint32_t>(T.arena, rays.count);
    out.masks = takeArray<uint16_t>(T.arena, rays.count);
    out.count = T.k->filter(T.packets, T.farthest, T.stride, rays.entries, rays.masks, rays.count, r,
                            nearestHit(*T.projection, box), out.entries, out.masks, &out.lanes);
    out.packets.x0 = b.x0 > r.x0 >> 2 ? b.x0 : r.x0 >> 2;
    out.packets.y0 = b.y0 > r.y0 >> 2 ? b.y0 : r.y0 >> 2;
    out.packets.x1 = b.x1 < r.x1 >> 2 ? b.x1 : r.x1 >> 2;
    out.packets.y1 = b.y1 < r.y1 >> 2 ? b.y1 : r.y1 >> 2;
    return out;
}

void recurse(Tracer& T, AABB box, const BoxView& view, const RayList& rays, const PrimList& prims, int depth,
             int idle)
{
    int primitives = prims.numtris + prims.numspheres;
    if (rays.lanes == 0 || primitives == 0)
        return;
    if (isLeaf(rays.lanes, primitives, depth, idle) || primitives < LEAF_PRIMITIVES) {
        traceLeaf(T, rays, prims);
        return;
    }
    Cut cut = cutBox(box);
    const int axis = cut.axis;
    Mark m = mark(T.arena);
    PrimList half[2];
    // Every point where a primitive's test can put a hit lies within its
    // extents, so the cut needs no tolerance of its own: a few float steps
    // cover the halves' shared face, which the cut works out twice.
    const float tolerance = 0x1p-21f * (std::fabs(cut.at) + (box.max.xyz[axis] - box.min.xyz[axis]));
    bool spread = splitPrimitives(prims, T.p.e, cut, tolerance, T.bk, T.arena, half);

    // The half holding the eye first: rays that hit something there are
    // left out of the other half.
    int first = T.eye.xyz[axis] > cut.at ? 1 : 0;
    for (int n = 0; n < 2; n++) {
        int h = n == 0 ? first : 1 - first;
        const PrimList& hp = half[h];
        if (hp.numtris + hp.numspheres == 0)
            continue;
        Mark rm = mark(T.arena);
        AABB hb = cut.half[h];
        BoxView hv = h == 0 ? viewHalf(*T.projection, view, axis, 0, box.max.xyz[axis], hb.max.xyz[axis])
                            : viewHalf(*T.projection, view, axis, 1, box.min.xyz[axis], hb.min.xyz[axis]);
        RayList hr = raysMeeting(T, rays, hb, hv);
        bool separated = hr.lanes < rays.lanes || hp.numtris + hp.numspheres < primitives;
        recurse(T, hb, hv, hr, hp, depth + 1, separated ? 0 : idle + (spread ? IDLE_STEP_BOTH : 1));
        release(T.arena, rm);
    }
    release(T.arena, m);
}

// Which primitives each tile of the image sees: the indices of tile t are
// items[start[t] .. start[t + 1]), in increasing order.
struct TileLists {
    int* start;
    int* items;
};

// Pixel positions (below 2^18) over the tile side, by a multiplication:
// with m = ceil(2^40 / side), (x m) >> 40 is x / side for every such x, as
// x (m side - 2^40) < 2^18 side < 2^40.
struct TileSide {
    uint64_t m;
    int operator()(int x) const { return (int)(((uint64_t)x * m) >> 40); }
};

TileSide tileSide(int side)
{
    return TileSide{((uint64_t)1 << 40) / (uint64_t)side + 1};
}

// Calls f(tile) for every tile r reaches.
template <class F>
void forTiles(const PixelRect& r, TileSide over, int tilesAcross, F f)
{
    if (r.x0 > r.x1 || r.y0 > r.y1)
        return;
    const int tx0 = over(r.x0), tx1 = over(r.x1);
    for (int ty = over(r.y0); ty <= over(r.y1); ty++)
        for (int tx = tx0; tx <= tx1; tx++)
            f(ty * tilesAcross + tx);
}

// A counting sort over the OpenMP threads: each thread counts its own run of
// primitives per tile, and fills its part of each tile's list after the
// runs of the threads before it, so the lists come out in primitive order.
TileLists binByTile(const PixelRect* rects, int n, int side, int tilesAcross, int tiles, Arena* a)
{
    const TileSide over = tileSide(side);
    const int threads = omp_get_max_threads();
    TileLists l;
    l.start = takeArray<int>(a, (size_t)tiles + 1);
    int* counts = takeArray<int>(a, (size_t)threads * tiles);
    for (size_t i = 0; i < (size_t)threads * tiles; i++)
        counts[i] = 0;
#pragma omp parallel num_threads(threads)
    {
        const int me = omp_get_thread_num(), team = omp_get_num_threads();
        const int first = (int)((long)n * me / team), last = (int)((long)n * (me + 1) / team);
        int* mine = counts + (size_t)me * tiles;
        for (int i = first; i < last; i++)
            forTiles(rects[i], over, tilesAcross, [&](int t) { mine[t]++; });
#pragma omp barrier
#pragma omp single
        {
            int total = 0;
            for (int t = 0; t < tiles; t++) {
                l.start[t] = total;
                for (int k = 0; k < team; k++) {
                    int c = counts[(size_t)k * tiles + t];
                    counts[(size_t)k * tiles + t] = total;
                    total += c;
                }
            }
            l.start[tiles] = total;
            l.items = takeArray<int>(a, (size_t)total);
        }
        for (int i = first; i < last; i++)
            forTiles(rects[i], over, tilesAcross, [&](int t) { l.items[mine[t]++] = i; });
    }
    return l;
}

// Copies the listed primitives of s, their rectangles and extents into
// arrays of the tile's own.
TilePrims gatherTile(const PackedScene* s, const Extents& e, const PixelRect* triRects, const PixelRect* sphereRects,
                     const int* tris, int numtris, const int* spheres, int numspheres, Arena* a)
{
    TilePrims p;
    p.tris = takeArray<PackedTriangle>(a, numtris);
    p.triRects = takeArray<PixelRect>(a, numtris);
    p.spheres = takeArray<PackedSphere>(a, numspheres);
    p.sphereRects = takeArray<PixelRect>(a, numspheres);
    for (int k = 0; k < 3; k++) {
        p.e.triLo[k] = takeArray<float>(a, numtris);
        p.e.triHi[k] = takeArray<float>(a, numtris);
        p.e.sphereLo[k] = takeArray<float>(a, numspheres);
        p.e.sphereHi[k] = takeArray<float>(a, numspheres);
    }
    for (int i = 0; i < numtris; i++) {
        int g = tris[i];
        p.tris[i] = s->tris[g];
        p.triRects[i] = triRects[g];
        for (int k = 0; k < 3; k++) {
            p.e.triLo[k][i] = e.triLo[k][g];
            p.e.triHi[k][i] = e.triHi[k][g];
        }
    }
    for (int i = 0; i < numspheres; i++) {
        int g = spheres[i];
        p.spheres[i] = s->spheres[g];
        p.sphereRects[i] = sphereRects[g];
        for (int k = 0; k < 3; k++) {
            p.e.sphereLo[k][i] = e.sphereLo[k][g];
            p.e.sphereHi[k][i] = e.sphereHi[k][g];
        }
    }
    return p;
}

// Triangles whose test's rounding can reach far beyond them (long slivers
// near the parallel threshold, where a and the dot products are mostly
// rounding): grown by that much they would sit in nearly every box, so
// instead they stay out of the recursion and are tested on every ray of
// the tiles their rectangle reaches.
bool isWild(const TriangleReach& r, const Projection& p)
{
    return p.usable && r.slack > 0.01 * r.size;
}

// Triangles whose rectangle is more than 4 pixels wide or tall leave the
// recursion too, and are tested once on every ray of their rectangle in
// each tile they reach, before it, as wild ones are. A large one (a floor,
// a board under small pieces) would reach most boxes of a tile's recursion
// and be tested again on the same rays in leaf after leaf; for a middling
// one the splits and filters that would bring it to its rays cost more than
// testing it on them. Measured on the gambit set (205 k triangles at 64
// segments, tiles of 16): against rectangles of more than 16 pixels, 8
// gave 4 % fewer instructions a frame and 4 gave 15 % fewer, with the
// scaled spheres, Wuson, the spider and the eye inside a sphere no worse;
// taking every triangle out gave 8 % fewer on gambit still, but leaves no
// recursion to cull what lies behind, which a scene seen through many
// layers would pay for.
const int LARGE_PIXELS = 4;

bool isLarge(const PixelRect& r)
{
    return r.x1 - r.x0 >= LARGE_PIXELS || r.y1 - r.y0 >= LARGE_PIXELS;
}

// The n wild triangles with their rectangles, which move out of triRects
// so that the recursions' binning leaves them out.
CameraLeaf gatherWild(const PackedScene* s, const bool* wild, int n, PixelRect* triRects, Arena* a)
{
    PackedTriangle* tris = takeArray<PackedTriangle>(a, n);
    PixelRect* rects = takeArray<PixelRect>(a, n);
    for (int i = 0, k = 0; k < n; i++)
        if (wild[i]) {
            tris[k] = s->tris[i];
            rects[k++] = triRects[i];
            triRects[i] = NO_PIXELS;
        }
    return CameraLeaf{tris, rects, n, nullptr, nullptr, 0};
}

} // namespace

void DACRTCameraTiles(const CameraView* view, const PackedScene* s, int tile, CameraTileSink sink, void* context)
{
    const CameraKernels* kernels = cameraKernels(simdPath());
    const int across = view->width / 4, down = view->height / 4;
    const size_t prims = (size_t)s->numtris + s->numspheres;
    Projection projection = makeProjection(view);
    Arena shared = makeArena(prims * (24 + sizeof(PixelRect)) + 4096);
    AABB bounds;
    Extents e = measureExtents(s, &shared, &bounds);
    PixelRect* triRects = takeArray<PixelRect>(&shared, s->numtris);
    PixelRect* sphereRects = takeArray<PixelRect>(&shared, s->numspheres);
    bool* wild = takeArray<bool>(&shared, s->numtris);
    int numWild = 0;
    const int side = tile < 4 ? 4 : tile / 4 * 4; // tile side in pixels
    // Each primitive's extents grow to hold every point where its test can
    // put a hit, so a ray's hit lies in the boxes the primitive is sent to,
    // and the root box grows to hold them all.
#pragma omp parallel
    {
        float blo[3], bhi[3];
        for (int k = 0; k < 3; k++) {
            blo[k] = bounds.min.xyz[k];
            bhi[k] = bounds.max.xyz[k];
        }
#pragma omp for schedule(static) nowait reduction(+ : numWild)
        for (int i = 0; i < s->numtris; i++) {
            const TriangleReach reach = triangleReach(projection, s->tris[i]);
            if (reach.never) {
                wild[i] = false;
                triRects[i] = NO_PIXELS;
                continue;
            }
            const double slack = reach.slack;
            float lo[3], hi[3];
            for (int k = 0; k < 3; k++) {
                lo[k] = e.triLo[k][i] = below(e.triLo[k][i] - slack);
                hi[k] = e.triHi[k][i] = above(e.triHi[k][i] + slack);
            }
            triRects[i] = pixelsSeeingTriangle(projection, s->tris[i], slack, lo, hi);
            wild[i] = isWild(reach, projection) || (projection.usable && isLarge(triRects[i]));
            numWild += wild[i];
            for (int k = 0; k < 3; k++) {
                blo[k] = !wild[i] && lo[k] < blo[k] ? lo[k] : blo[k];
                bhi[k] = !wild[i] && hi[k] > bhi[k] ? hi[k] : bhi[k];
            }
        }
#pragma omp for schedule(static) nowait
        for (int i = 0; i < s->numspheres; i++) {
            const PackedSphere& S = s->spheres[i];
            const double reach = sphereReach(projection, S);
            float lo[3], hi[3];
            for (int k = 0; k < 3; k++) {
                lo[k] = e.sphereLo[k][i] = below(S.centre[k] - reach);
                hi[k] = e.sphereHi[k][i] = above(S.centre[k] + reach);
                blo[k] = lo[k] < blo[k] ? lo[k] : blo[k];
                bhi[k] = hi[k] > bhi[k] ? hi[k] : bhi[k];
            }
            sphereRects[i] = pixelsSeeingBox(projection, viewBox(projection, lo, hi), lo, hi);
        }
#pragma omp critical
        for (int k = 0; k < 3; k++) {
            bounds.min.xyz[k] = blo[k] < bounds.min.xyz[k] ? blo[k] : bounds.min.xyz[k];
            bounds.max.xyz[k] = bhi[k] > bounds.max.xyz[k] ? bhi[k] : bounds.max.xyz[k];
        }
    }
    const CameraLeaf wildTris = gatherWild(s, wild, numWild, triRects, &shared);
    // Each tile of the image gets the primitives whose rectangle reaches it.
    const int tilesAcross = (view->width + side - 1) / side, tilesDown = (view->height + side - 1) / side;
    const int tiles = tilesAcross * tilesDown;
    TileLists triTiles = binByTile(triRects, s->numtris, side, tilesAcross, tiles, &shared);
    TileLists sphereTiles = binByTile(sphereRects, s->numspheres, side, tilesAcross, tiles, &shared);
    TileLists wildTiles = binByTile(wildTris.triRects, numWild, side, tilesAcross, tiles, &shared);

    const BoxView boundsView = viewBox(projection, bounds.min.xyz, bounds.max.xyz);
#pragma omp parallel
    {
        // One arena per thread, emptied after each tile.
        Arena arena = makeArena(((size_t)s->numtris + s->numspheres) * 16 / tiles + (size_t)side * side * 40 + 65536);
#pragma omp for schedule(dynamic, 1)
        for (int t = 0; t < tiles; t++) {
            const int c0 = t % tilesAcross * side / 4, r0 = t / tilesAcross * side / 4;
            const int tw = (c0 + side / 4 < across ? c0 + side / 4 : across) - c0;
            const int th = (r0 + side / 4 < down ? r0 + side / 4 : down) - r0;
            const int* tris = triTiles.items + triTiles.start[t];
            const int* spheres = sphereTiles.items + sphereTiles.start[t];
            const int numtris = triTiles.start[t + 1] - triTiles.start[t];
            const int numspheres = sphereTiles.start[t + 1] - sphereTiles.start[t];
            const int* wildOnes = wildTiles.items + wildTiles.start[t];
            const int numwild = wildTiles.start[t + 1] - wildTiles.start[t];
            if (numtris + numspheres + numwild == 0) {
                const CameraTile empty = {nullptr, tw, th, c0, r0};
                sink(&empty, context);
                continue;
            }
            Mark start = mark(&arena);
            TilePrims own = gatherTile(s, e, triRects, sphereRects, tris, numtris, spheres, numspheres, &arena);
            PrimList all = {takeArray<int>(&arena, numtris), numtris, takeArray<int>(&arena, numspheres), numspheres};
            for (int i = 0; i < numtris; i++)
                all.tris[i] = i;
            for (int i = 0; i < numspheres; i++)
                all.spheres[i] = i;
            Tracer T = {nullptr, nullptr, tw, 4 * c0, 4 * r0, own, &projection, view->cam.center, kernels,
                        batchKernels(simdPath()), &arena, 0};
            T.packets = takeArray<TileRays>(T.arena, (size_t)tw * th);
            kernels->rays(view, c0, r0, tw, th, T.packets);
            T.farthest = takeArray<float>(T.arena, (size_t)tw * th);
            RayList rays;
            rays.count = tw * th;
            rays.lanes = rays.count * 16;
            rays.entries = takeArray<uint32_t>(T.arena, rays.count);
            rays.masks = takeArray<uint16_t>(T.arena, rays.count);
            rays.packets = PixelRect{0, 0, tw - 1, th - 1};
            for (int row = 0, k = 0; row < th; row++)
                for (int c = 0; c < tw; c++, k++) {
                    rays.entries[k] = packetEntry(row, c);
                    rays.masks[k] = 0xffff;
                    T.farthest[k] = INFINITY;
                }
            if (numwild > 0) {
                PackedTriangle* wt = takeArray<PackedTriangle>(T.arena, numwild);
                PixelRect* wr = takeArray<PixelRect>(T.arena, numwild);
                for (int i = 0; i < numwild; i++) {
                    wt[i] = wildTris.tris[wildOnes[i]];
                    wr[i] = wildTris.triRects[wildOnes[i]];
                }
                const CameraLeaf leaf = {wt, wr, numwild, nullptr, nullptr, 0};
                T.leaves++;
                T.k->leaf(T.packets, T.farthest, T.stride, rays.entries, rays.masks, rays.count, T.eye, &leaf,
                          T.x0, T.y0, takeArray<int>(T.arena, (size_t)tw * th));
            }
            RayList inside = raysMeeting(T, rays, bounds, boundsView);
            recurse(T, bounds, boundsView, inside, all, 0, 0);
            const CameraTile traced = {T.packets, tw, th, c0, r0};
            sink(&traced, context);
            release(T.arena, start);
        }
        freeArena(&arena);
    }
    freeArena(&shared);
}

namespace {

struct FramePackets {
    CameraPacket* packets;
    int across; // packets in a row of the image
};

void copyTile(const CameraTile* tile, void* context)
{
    const FramePackets* frame = (const FramePackets*)context;
    CameraPacket miss;
    for (int l = 0; l < 16; l++) {
        miss.t[l] = INFINITY;
        miss.u[l] = miss.v[l] = 0;
        miss.hit[l] = -1;
    }
    for (int row = 0, k = 0; row < tile->down; row++)
        for (int c = 0; c < tile->across; c++, k++) {
            CameraPacket& o = frame->packets[(size_t)(tile->row + row) * frame->across + tile->column + c];
            if (tile->packets == nullptr) {
                o = miss;
                continue;
            }
            const TileRays& p = tile->packets[k];
            memcpy(o.t, p.t, sizeof o.t);
            memcpy(o.u, p.u, sizeof o.u);
            memcpy(o.v, p.v, sizeof o.v);
            memcpy(o.hit, p.hit, sizeof o.hit);
        }
}

} // namespace

void DACRTCamera(const CameraView* view, const PackedScene* s, CameraPacket* packets, int tile)
{
    FramePackets frame = {packets, view->width / 4};
    DACRTCameraTiles(view, s, tile, copyTile, &frame);
}
