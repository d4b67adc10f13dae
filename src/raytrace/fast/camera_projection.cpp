// Must bound: see camera_projection.h. The projection is worked out in
// doubles with margins for the rounding of the rays' directions, so each
// rectangle holds every pixel whose float ray can reach what it bounds.
#include "raytrace/fast/camera_projection.h"

#include <cmath>

namespace camera_detail {

// A view is usable where the determinant of its columns exceeds this share
// of the product of their lengths; below it the view is taken as degenerate.
const double USABLE_VIEW = 1e-6;

Projection makeProjection(const CameraView* v)
{
    Projection p;
    p.width = v->width;
    p.height = v->height;
    double c[3][3]; // the columns lookat, right, IMAGE_PLANE_HEIGHT up
    for (int k = 0; k < 3; k++) {
        p.eye[k] = v->cam.center.xyz[k];
        c[0][k] = v->cam.lookat.xyz[k];
        c[1][k] = v->right.xyz[k];
        c[2][k] = (double)IMAGE_PLANE_HEIGHT * v->cam.up.xyz[k];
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
    p.usable = std::isfinite(det) && std::fabs(det) > USABLE_VIEW * scale;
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
    // A ray's direction is lookat + xf right + yf IMAGE_PLANE_HEIGHT up
    // worked out in floats and divided by its length: each step rounds by a
    // unit roundoff of the terms at most, about six of them in all (the
    // length's own rounding scales every component alike and moves no pixel).
    // The pixel position of a direction moves by its error through beta /
    // alpha (alpha is 1, |beta| at most a half on the image), and likewise
    // for gamma; twice that, plus a little for the projection's own doubles.
    double terms = 0;
    for (int k = 0; k < 3; k++)
        terms += std::fabs(c[0][k]) + std::fabs(c[1][k]) + std::fabs(c[2][k]);
    const double error = 8 * ROUNDOFF * terms;
    p.spare = 2 * error * (p.width * (p.norm[1] + 0.5 * p.norm[0]) + p.height * (p.norm[2] + 0.5 * p.norm[0])) +
              1.0 / 256;
    return p;
}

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

namespace {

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
        front = front && points[i].a > CLEARLY_IN_FRONT * points[i].size;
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
        if (!(s.a > CLEARLY_IN_FRONT * s.size)) {
            v->front = false;
            break;
        }
        double inv = 1 / s.a;
        v->x[i] = (s.b * inv + 0.5) * p.width;
        v->y[i] = (s.c * inv + 0.5) * p.height;
    }
}

} // namespace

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
        front = front && s.a > CLEARLY_IN_FRONT * s.size;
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

} // namespace camera_detail
