// How near to a shared origin each triangle's hits can come (see
// rays_internal.h): the distance to the triangle's nearest point, less its
// rounding reach.
#include <cmath>

#include "raytrace/fast/rays_internal.h"

namespace {

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double lengthOf(const double a[3])
{
    return std::sqrt(dot(a, a));
}

// |p - (a + s ab + t ac)|.
double distanceTo(const double p[3], const double a[3], const double ab[3], const double ac[3], double s, double t)
{
    double d[3];
    for (int k = 0; k < 3; k++)
        d[k] = p[k] - (a[k] + s * ab[k] + t * ac[k]);
    return lengthOf(d);
}

// The distance from p to the triangle a, a + ab, a + ac, by the region of
// the triangle's plane p projects to (corner, edge or face), as in
// Ericson's "Real-Time Collision Detection", 5.1.5.
double pointTriangleDistance(const double p[3], const double a[3], const double ab[3], const double ac[3])
{
    double ap[3], bp[3], cp[3];
    for (int k = 0; k < 3; k++) {
        ap[k] = p[k] - a[k];
        bp[k] = ap[k] - ab[k];
        cp[k] = ap[k] - ac[k];
    }
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return lengthOf(ap);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return lengthOf(bp);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return distanceTo(p, a, ab, ac, d1 / (d1 - d3), 0);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return lengthOf(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return distanceTo(p, a, ab, ac, 0, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return distanceTo(p, a, ab, ac, 1 - w, w);
    }
    const double denominator = va + vb + vc;
    if (!(denominator > 0)) // a triangle without area: its corners will do
        return std::fmin(lengthOf(ap), std::fmin(lengthOf(bp), lengthOf(cp)));
    return distanceTo(p, a, ab, ac, vb / denominator, vc / denominator);
}

} // namespace

void nearestFromOrigin(const PackedScene* s, const double origin[3], const float* reach, double longest,
                       float* nearest)
{
    const int ns = s->numspheres;
    // The distance in doubles is a few roundings off and the float a
    // rounding more (a part in 2^24): a millionth covers them many times
    // over.
    const double below = (1 - 1e-6) / longest;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < s->numtris; i++) {
        const PackedTriangle& T = s->tris[i];
        const double a[3] = {T.pt0[0], T.pt0[1], T.pt0[2]};
        const double ab[3] = {T.u[0], T.u[1], T.u[2]}, ac[3] = {T.v[0], T.v[1], T.v[2]};
        const double far = (pointTriangleDistance(origin, a, ab, ac) - reach[ns + i]) * below;
        nearest[i] = far > 0 ? (float)far : 0.0f;
    }
}
