// Must equal watertightDistance (raytrace/watertight.h), lane for lane and
// bit for bit, at every vector width: the same operations on the same
// operands in the same order, a side that rounded to zero worked out again
// lane by lane with the scalar's own function.
//
// The watertight triangle test over the vector names of simd_*.h, for the
// ray-set and camera kernels, whose _impl.h headers include it with
// SIMD_NS defined (raytrace/watertight.h must come first, outside the
// target pragma, as their .h headers bring it).
#pragma once

#include "raytrace/watertight.h"

namespace SIMD_NS {
namespace watertight_impl {

// The lanes of `flat` hold a side that rounded to zero: worked out again as
// the scalar test does.
inline __attribute__((noinline)) void exactSides(const F qa[3], const F qb[3], F* w[3], M flat)
{
    alignas(64) float a[3][W], b[3][W], side[3][W];
    for (int i = 0; i < 3; i++) {
        st(a[i], qa[i]);
        st(b[i], qb[i]);
        st(side[i], *w[i]);
    }
    const unsigned lanes = bits(flat);
    for (int l = 0; l < W; l++) {
        if (!(lanes >> l & 1))
            continue;
        for (int i = 0; i < 3; i++) {
            const int from = (i + 1) % 3, to = (i + 2) % 3;
            const float q0[2] = {a[from][l], b[from][l]}, q1[2] = {a[to][l], b[to][l]};
            side[i][l] = watertight_detail::edgeSide(q0, q1);
        }
    }
    for (int i = 0; i < 3; i++)
        *w[i] = ld(side[i]);
}

// The major axis the lanes share (see watertight_detail::majorAxis), or
// MIXED_AXES when they do not all share one.
const int MIXED_AXES = 3;

inline __attribute__((always_inline)) int lanesAxis(F dx, F dy, F dz)
{
    const F ax = absf(dx), ay = absf(dy), az = absf(dz);
    const unsigned all = W == 32 ? 0xffffffffu : (1u << W) - 1;
    const unsigned z = bits(mand(ge(az, ax), ge(az, ay))), y = bits(ge(ay, ax)) & ~z;
    if (z == all)
        return 2;
    if (y == all)
        return 1;
    return (z | y) == 0 ? 0 : MIXED_AXES;
}

// Of c = p x d, the two components watertight_detail::across keeps, for
// lanes whose major axis is AXIS, or chosen lane by lane.
template <int AXIS>
inline __attribute__((always_inline)) void acrossLanes(F px, F py, F pz, F dx, F dy, F dz, F* qa, F* qb)
{
    if (AXIS == 2) {
        *qa = sub(mul(py, dz), mul(pz, dy));
        *qb = sub(mul(pz, dx), mul(px, dz));
    } else if (AXIS == 0) {
        *qa = sub(mul(pz, dx), mul(px, dz));
        *qb = sub(mul(px, dy), mul(py, dx));
    } else if (AXIS == 1) {
        *qa = sub(mul(px, dy), mul(py, dx));
        *qb = sub(mul(py, dz), mul(pz, dy));
    } else {
        const F ax = absf(dx), ay = absf(dy), az = absf(dz);
        const M zMajor = mand(ge(az, ax), ge(az, ay));
        const M yMajor = mandnot(ge(ay, ax), zMajor);
        const F c0 = sub(mul(py, dz), mul(pz, dy));
        const F c1 = sub(mul(pz, dx), mul(px, dz));
        const F c2 = sub(mul(px, dy), mul(py, dx));
        *qa = sel(zMajor, c0, sel(yMajor, c2, c1));
        *qb = sel(zMajor, c1, sel(yMajor, c0, c2));
    }
}

// The test on W rays of directions (dx, dy, dz) whose major axes AXIS
// says, against the corners' offsets (px, py, pz)[i] from their origins:
// the lanes hit at a t in [TRIANGLE_NEAREST_HIT, tmax], with t, u and v.
template <int AXIS>
inline __attribute__((always_inline)) M lanesHitOn(F dx, F dy, F dz, const F px[3], const F py[3], const F pz[3],
                                                   F tmax, F* t, F* u, F* v)
{
    const F zero = bc(0.0f);
    F qa[3], qb[3];
    for (int i = 0; i < 3; i++)
        acrossLanes<AXIS>(px[i], py[i], pz[i], dx, dy, dz, &qa[i], &qb[i]);
    F wa = sub(mul(qa[1], qb[2]), mul(qb[1], qa[2]));
    F wb = sub(mul(qa[2], qb[0]), mul(qb[2], qa[0]));
    // Two sides of opposite signs already say the ray misses (a side that
    // is not zero keeps its sign): most tests end here.
    const M apart = mor(mand(lt(wa, zero), gt(wb, zero)), mand(gt(wa, zero), lt(wb, zero)));
    if (bits(mnot(apart)) == 0)
        return mnone();
    F wc = sub(mul(qa[0], qb[1]), mul(qb[0], qa[1]));
    const M flat = mor(mor(eq(wa, zero), eq(wb, zero)), eq(wc, zero));
    if (bits(flat) != 0) {
        F* w[3] = {&wa, &wb, &wc};
        exactSides(qa, qb, w, flat);
    }
    const M negative = mor(mor(lt(wa, zero), lt(wb, zero)), lt(wc, zero));
    const M positive = mor(mor(gt(wa, zero), gt(wb, zero)), gt(wc, zero));
    const F det = add(add(wa, wb), wc);
    const M miss = mor(mand(negative, positive), eq(det, zero));
    if (bits(mnot(miss)) == 0)
        return mnone();
    F along[3];
    for (int i = 0; i < 3; i++)
        along[i] = dot3(px[i], py[i], pz[i], dx, dy, dz);
    const F f = dv(bc(1.0f), det);
    *t = mul(add(add(mul(wa, along[0]), mul(wb, along[1])), mul(wc, along[2])), f);
    *u = mul(wb, f);
    *v = mul(wc, f);
    return mandnot(mand(ge(*t, bc(TRIANGLE_NEAREST_HIT)), le(*t, tmax)), miss);
}

// lanesHitOn for the lanes' `axis` as lanesAxis gives it.
inline __attribute__((always_inline)) M lanesHit(int axis, F dx, F dy, F dz, const F px[3], const F py[3],
                                                 const F pz[3], F tmax, F* t, F* u, F* v)
{
    switch (axis) {
    case 0:
        return lanesHitOn<0>(dx, dy, dz, px, py, pz, tmax, t, u, v);
    case 1:
        return lanesHitOn<1>(dx, dy, dz, px, py, pz, tmax, t, u, v);
    case 2:
        return lanesHitOn<2>(dx, dy, dz, px, py, pz, tmax, t, u, v);
    default:
        return lanesHitOn<MIXED_AXES>(dx, dy, dz, px, py, pz, tmax, t, u, v);
    }
}

// Corner offsets every lane shares, broadcast once for all the packets a
// triangle is tested on.
struct SharedLanes {
    F px[3], py[3], pz[3];
    int key;
};

inline __attribute__((always_inline)) SharedLanes sharedLanes(const CornerOffsets& c)
{
    SharedLanes s;
    for (int i = 0; i < 3; i++) {
        s.px[i] = bc(c.p[i][0]);
        s.py[i] = bc(c.p[i][1]);
        s.pz[i] = bc(c.p[i][2]);
    }
    s.key = c.key;
    return s;
}

} // namespace watertight_impl
} // namespace SIMD_NS
