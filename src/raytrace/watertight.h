// A triangle test without cracks, for meshes whose neighbouring triangles
// share their corners exactly: a ray through the inside of a closed mesh
// hits it, also along shared edges and at shared corners. (The standard
// test of intersect.h works from a corner and two edges, so two triangles
// can each let a ray through the edge between them, and it lets every ray
// miss a triangle smaller than its parallel threshold.)
//
// The idea is Woop, Benthin and Wald's (2013): each corner is taken across
// the ray on its own, to a point of a plane square to the ray, and a ray
// is inside when the origin lies inside the three points there. The side of
// an edge is the sign of a 2 x 2 determinant of two of those points, which
// is exact in floats or exactly zero (then worked out again exactly in
// doubles); a shared edge sees the same two points, so its two triangles
// always agree on which side a ray passes.
//
// Here a corner P is taken across as two components of (P - O) x d, those
// not along the axis d is largest along: no division, and every ray of one
// origin sees the same P - O. The vector kernels repeat these operations in
// this order, so that every lane gets the bits of this test.
#pragma once

#include "raytrace/fast/dacrt_batch.h"
#include "raytrace/intersect.h"

namespace watertight_detail {

// 0, 1 or 2: the axis d is largest along, the later one on ties.
inline int majorAxis(const float d[3])
{
    const float ax = fabsf(d[0]), ay = fabsf(d[1]), az = fabsf(d[2]);
    return az >= ax && az >= ay ? 2 : (ay >= ax ? 1 : 0);
}

// The corner's offset p = P - O taken across the ray: of c = p x d, the
// components (a, b) after the major axis in cyclic order.
inline void across(const float p[3], const float d[3], int major, float q[2])
{
    const float c[3] = {p[1] * d[2] - p[2] * d[1], p[2] * d[0] - p[0] * d[2], p[0] * d[1] - p[1] * d[0]};
    q[0] = c[major == 2 ? 0 : (major == 0 ? 1 : 2)];
    q[1] = c[major == 2 ? 1 : (major == 0 ? 2 : 0)];
}

// Twice the signed area of the origin and two corners across the ray: in
// floats its sign is exact or it is zero, and zero is worked out again in
// doubles, where the products are exact.
inline float edgeSide(const float from[2], const float to[2])
{
    const float e = from[0] * to[1] - from[1] * to[0];
    if (e != 0)
        return e;
    return (float)((double)from[0] * to[1] - (double)from[1] * to[0]);
}

} // namespace watertight_detail

// A triangle's corners seen from a ray's origin O, p[i] = P[i] - O: all the
// test needs of the origin, worked out once for rays that share it.
struct CornerOffsets {
    float p[3][3];
    int key;
};

inline CornerOffsets cornerOffsets(const TriangleCorners& c, const float origin[3], int key)
{
    CornerOffsets o;
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            o.p[i][k] = c.p[i][k] - origin[k];
    o.key = key;
    return o;
}

// The test from the corners' offsets p[i] = P[i] - O and the unit
// direction d. A hit at t in [TRIANGLE_NEAREST_HIT, tmax] writes t and the
// barycentric weights u (of B) and v (of C) and returns true. Both faces
// count; corners and edges count as inside.
inline bool watertightDistance(const float p[3][3], const float d[3], float tmax, float* t, float* u, float* v)
{
    using namespace watertight_detail;
    const int major = majorAxis(d);
    float q[3][2];
    for (int i = 0; i < 3; i++)
        across(p[i], d, major, q[i]);
    const float wa = edgeSide(q[1], q[2]), wb = edgeSide(q[2], q[0]), wc = edgeSide(q[0], q[1]);
    const bool negative = wa < 0 || wb < 0 || wc < 0, positive = wa > 0 || wb > 0 || wc > 0;
    const float det = wa + wb + wc;
    if ((negative && positive) || det == 0)
        return false;
    float along[3];
    for (int i = 0; i < 3; i++)
        along[i] = p[i][0] * d[0] + p[i][1] * d[1] + p[i][2] * d[2];
    const float f = 1.0f / det;
    const float ts = (wa * along[0] + wb * along[1] + wc * along[2]) * f;
    // Written to fail for a t that is not a number.
    if (!(ts >= TRIANGLE_NEAREST_HIT && ts <= tmax))
        return false;
    *t = ts;
    *u = wb * f;
    *v = wc * f;
    return true;
}
