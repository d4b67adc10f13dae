// Must equal traceRaySetBrute (raytrace/ray_set.h), lane for lane and bit
// for bit, at every vector width: each formula repeats the scalar sphere and
// triangle tests of raytrace/intersect.h operation for operation (same
// operands, same order, no contraction), then applies the ray's tmin.
//
// The ray-set leaf kernels written once over the vector names of
// raytrace/fast/simd_*.h. Each instruction-set file includes its vector
// header, defines SIMD_NS as that header's namespace and includes this file
// after its target pragma.

#include "raytrace/fast/watertight_impl.h"

#define KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace rayset_impl {

struct Lanes {
    F ox, oy, oz, dx, dy, dz, tmin, t, u, v;
    I hit;
    M live;   // lanes that hold a ray still testing
    int axis; // the major axis the directions share, for the watertight test
};

// Up to W rays of a list gathered side by side; the spare lanes repeat the
// first ray and are never live.
struct Gathered {
    alignas(64) float f[10][W];
    alignas(64) int hit[W];
};

// With `origins` false the origins are left out (rays that share one
// never read theirs).
template <bool origins>
KERNEL Lanes gather(const RaySet* r, const int* list, int n, Gathered* g, int any)
{
    float* const src[10] = {r->ox, r->oy, r->oz, r->dx, r->dy, r->dz, r->tmin, r->t, r->u, r->v};
    for (int a = origins ? 0 : 3; a < 10; a++)
        for (int k = 0; k < W; k++)
            g->f[a][k] = src[a][list[k < n ? k : 0]];
    for (int k = 0; k < W; k++)
        g->hit[k] = r->hit[list[k < n ? k : 0]];
    Lanes l;
    if (origins) {
        l.ox = ld(g->f[0]);
        l.oy = ld(g->f[1]);
        l.oz = ld(g->f[2]);
    }
    l.dx = ld(g->f[3]);
    l.dy = ld(g->f[4]);
    l.dz = ld(g->f[5]);
    l.tmin = ld(g->f[6]);
    l.t = ld(g->f[7]);
    l.u = ld(g->f[8]);
    l.v = ld(g->f[9]);
    l.hit = ldi(g->hit);
    l.axis = watertight_impl::lanesAxis(l.dx, l.dy, l.dz);
    l.live = lt(tof(iota()), bc((float)n));
    if (any)
        l.live = mand(l.live, eqi(l.hit, bci(-1)));
    return l;
}

KERNEL void scatter(RaySet* r, const int* list, int n, Gathered* g, const Lanes& l)
{
    st(g->f[7], l.t);
    st(g->f[8], l.u);
    st(g->f[9], l.v);
    sti(g->hit, l.hit);
    for (int k = 0; k < n; k++) {
        const int i = list[k];
        r->t[i] = g->f[7][k];
        r->u[i] = g->f[8][k];
        r->v[i] = g->f[9][k];
        r->hit[i] = g->hit[k];
    }
}

// Keeps a hit at ts (with u, v) in the live lanes of `hit`; with `any` the
// lanes that hit stop testing.
KERNEL void keep(Lanes& l, M hit, F ts, F u, F v, I key, int any)
{
    l.t = sel(hit, ts, l.t);
    l.u = sel(hit, u, l.u);
    l.v = sel(hit, v, l.v);
    l.hit = seli(hit, key, l.hit);
    if (any)
        l.live = mandnot(l.live, hit);
}

// The sphere test's tail, from the centre's offset o and its dot products.
KERNEL void sphereTail(Lanes& l, F tca, F d2, float r2, int key, int any)
{
    M miss = gt(d2, bc(r2));
    F tn = sub(tca, sq(sub(bc(r2), d2)));
    miss = mor(miss, lt(tn, bc(0.0f)));
    miss = mor(miss, gt(tn, l.t));
    miss = mor(miss, lt(tn, l.tmin));
    keep(l, mandnot(l.live, miss), tn, l.u, l.v, bci(key), any);
}

KERNEL void sharedSphere(Lanes& l, const SharedSphere& S, int any)
{
    F ox = bc(S.o[0]), oy = bc(S.o[1]), oz = bc(S.o[2]);
    F tca = dot3(ox, oy, oz, l.dx, l.dy, l.dz);
    F d2 = sub(bc(S.oo), mul(tca, tca));
    sphereTail(l, tca, d2, S.r2, S.key, any);
}

KERNEL void sphere(Lanes& l, const PackedSphere& S, int any)
{
    F ox = sub(bc(S.centre[0]), l.ox);
    F oy = sub(bc(S.centre[1]), l.oy);
    F oz = sub(bc(S.centre[2]), l.oz);
    F tca = dot3(ox, oy, oz, l.dx, l.dy, l.dz);
    F d2 = sub(dot3(ox, oy, oz, ox, oy, oz), mul(tca, tca));
    sphereTail(l, tca, d2, S.radius * S.radius, S.key, any);
}

// The triangle test from h = d x V onwards, given the origin's offset s and
// q = s x U per lane or shared; vq is V . q.
KERNEL void triangleTail(Lanes& l, const float* ut, F hx, F hy, F hz, F sx, F sy, F sz, F qx, F qy, F qz, F vq,
                         int key, int any)
{
    F a = dot3(bc(ut[0]), bc(ut[1]), bc(ut[2]), hx, hy, hz);
    M miss = mand(gt(a, bc(-TRIANGLE_PARALLEL_THRESHOLD)), lt(a, bc(TRIANGLE_PARALLEL_THRESHOLD)));
    F f = dv(bc(1.0f), a);
    F u = mul(f, dot3(sx, sy, sz, hx, hy, hz));
    miss = mor(miss, mor(lt(u, bc(0.0f)), gt(u, bc(1.0f))));
    if (bits(mandnot(l.live, miss)) == 0)
        return;
    F v = mul(f, dot3(l.dx, l.dy, l.dz, qx, qy, qz));
    miss = mor(miss, mor(lt(v, bc(0.0f)), gt(add(u, v), bc(1.0f))));
    F ts = mul(f, vq);
    miss = mor(miss, mor(lt(ts, bc(TRIANGLE_NEAREST_HIT)), gt(ts, l.t)));
    miss = mor(miss, lt(ts, l.tmin));
    keep(l, mandnot(l.live, miss), ts, u, v, bci(key), any);
}

KERNEL void directionCrossV(const Lanes& l, const float* vt, F* hx, F* hy, F* hz)
{
    F vtx = bc(vt[0]), vty = bc(vt[1]), vtz = bc(vt[2]);
    *hx = sub(mul(l.dy, vtz), mul(l.dz, vty));
    *hy = sub(mul(l.dz, vtx), mul(l.dx, vtz));
    *hz = sub(mul(l.dx, vty), mul(l.dy, vtx));
}

KERNEL void sharedTriangle(Lanes& l, const SharedTriangle& T, int any)
{
    F hx, hy, hz;
    directionCrossV(l, T.v, &hx, &hy, &hz);
    triangleTail(l, T.u, hx, hy, hz, bc(T.s[0]), bc(T.s[1]), bc(T.s[2]), bc(T.q[0]), bc(T.q[1]), bc(T.q[2]),
                 bc(T.vq), T.key, any);
}

KERNEL void triangle(Lanes& l, const PackedTriangle& T, int any)
{
    F hx, hy, hz;
    directionCrossV(l, T.v, &hx, &hy, &hz);
    F sx = sub(l.ox, bc(T.pt0[0]));
    F sy = sub(l.oy, bc(T.pt0[1]));
    F sz = sub(l.oz, bc(T.pt0[2]));
    F utx = bc(T.u[0]), uty = bc(T.u[1]), utz = bc(T.u[2]);
    F qx = sub(mul(sy, utz), mul(sz, uty));
    F qy = sub(mul(sz, utx), mul(sx, utz));
    F qz = sub(mul(sx, uty), mul(sy, utx));
    F vq = dot3(bc(T.v[0]), bc(T.v[1]), bc(T.v[2]), qx, qy, qz);
    triangleTail(l, T.u, hx, hy, hz, sx, sy, sz, qx, qy, qz, vq, T.key, any);
}

// The watertight test on the live lanes, from the corners' offsets.
KERNEL void watertight(Lanes& l, const F px[3], const F py[3], const F pz[3], int key, int any)
{
    F ts = bc(0.0f), u = ts, v = ts;
    const M hit = watertight_impl::lanesHit(l.axis, l.dx, l.dy, l.dz, px, py, pz, l.t, &ts, &u, &v);
    keep(l, mandnot(mand(l.live, hit), lt(ts, l.tmin)), ts, u, v, bci(key), any);
}

KERNEL void sharedWatertight(Lanes& l, const CornerOffsets& c, int any)
{
    const watertight_impl::SharedLanes s = watertight_impl::sharedLanes(c);
    watertight(l, s.px, s.py, s.pz, c.key, any);
}

KERNEL void cornersWatertight(Lanes& l, const TriangleCorners& c, int key, int any)
{
    F px[3], py[3], pz[3];
    for (int i = 0; i < 3; i++) {
        px[i] = sub(bc(c.p[i][0]), l.ox);
        py[i] = sub(bc(c.p[i][1]), l.oy);
        pz[i] = sub(bc(c.p[i][2]), l.oz);
    }
    watertight(l, px, py, pz, key, any);
}

// Whether no live lane can accept a hit at or beyond `nearest`: every one
// already stops short of it.
KERNEL bool allShortOf(const Lanes& l, float nearest)
{
    return bits(mand(l.live, ge(l.t, bc(nearest)))) == 0;
}

// The rays at list[0 .. n), W at a time, against each group's spheres, then
// its triangles, group after group, through the tests given. With `nearest`
// (by triangle, no hit of it nearer; for rays that share an origin) a
// triangle every lane stops short of is passed by untested.
template <bool origins, class SphereTest, class TriangleTest>
KERNEL void leafOf(RaySet* r, const int* list, int n, const LeafPrims* groups, int ngroups, int any,
                   const float* nearest, SphereTest sphereTest, TriangleTest triangleTest)
{
    Gathered g;
    for (int i = 0; i < n; i += W) {
        const int m = n - i < W ? n - i : W;
        Lanes l = gather<origins>(r, list + i, m, &g, any);
        for (int j = 0; j < ngroups; j++) {
            const LeafPrims& p = groups[j];
            for (int k = 0; k < p.spheres && bits(l.live) != 0; k++)
                sphereTest(l, p.list[k]);
            for (int k = p.spheres; k < p.count && bits(l.live) != 0; k++) {
                const int tri = p.list[k] - p.triBase;
                if (nearest == nullptr || !allShortOf(l, nearest[tri]))
                    triangleTest(l, tri);
            }
        }
        scatter(r, list + i, m, &g, l);
    }
}

#define LEAF_TEST(call) [&](Lanes & l, int i) __attribute__((always_inline)) { call; }

void sharedLeaf(RaySet* r, const int* list, int n, const SharedTriangle* tris, const float* nearest,
                const SharedSphere* spheres, const LeafPrims* groups, int ngroups, int any)
{
    leafOf<false>(r, list, n, groups, ngroups, any, nearest, LEAF_TEST(sharedSphere(l, spheres[i], any)),
                  LEAF_TEST(sharedTriangle(l, tris[i], any)));
}

void leaf(RaySet* r, const int* list, int n, const PackedTriangle* tris, const PackedSphere* spheres,
          const LeafPrims* groups, int ngroups, int any)
{
    leafOf<true>(r, list, n, groups, ngroups, any, nullptr, LEAF_TEST(sphere(l, spheres[i], any)),
                 LEAF_TEST(triangle(l, tris[i], any)));
}

void sharedLeafWatertight(RaySet* r, const int* list, int n, const CornerOffsets* tris, const float* nearest,
                          const SharedSphere* spheres, const LeafPrims* groups, int ngroups, int any)
{
    leafOf<false>(r, list, n, groups, ngroups, any, nearest, LEAF_TEST(sharedSphere(l, spheres[i], any)),
                  LEAF_TEST(sharedWatertight(l, tris[i], any)));
}

void leafWatertight(RaySet* r, const int* list, int n, const PackedTriangle* tris, const TriangleCorners* corners,
                    const PackedSphere* spheres, const LeafPrims* groups, int ngroups, int any)
{
    leafOf<true>(r, list, n, groups, ngroups, any, nullptr, LEAF_TEST(sphere(l, spheres[i], any)),
                 LEAF_TEST(cornersWatertight(l, corners[tris[i].key], tris[i].key, any)));
}

#undef LEAF_TEST

// x moved away from zero by a share of itself (a product, so that an
// infinite end stays infinite) and then by `floor`: outwards for an end that
// is above (sign 1) or below (sign -1) the truth.
KERNEL F widen(F x, float sign)
{
    const M up = gt(mul(x, bc(sign)), bc(0.0f));
    const F scaled = mul(x, sel(up, bc(1 + SEGMENT_SHARE), bc(1 - SEGMENT_SHARE)));
    return add(scaled, bc(sign * SEGMENT_FLOOR));
}

int segmentsMeeting(const RaySet* r, const SegmentRay* seg, const int* rays, int n, const SegmentBox& box, int any,
                    int* meeting, int* odd, int* nodd)
{
    alignas(64) int idx[W];
    int m = 0, e = 0;
    for (int i = 0; i < n; i += W) {
        const int c = n - i < W ? n - i : W;
        for (int k = 0; k < W; k++)
            idx[k] = rays[i + (k < c ? k : 0)];
        const I at = ldi(idx);
        M live = lt(tof(iota()), bc((float)c));
        if (any)
            live = mand(live, eqi(gatheri(r->hit, at), bci(-1)));
        F ray[8];
        records8(&seg[0].o[0], idx, ray);
        F enter = ray[6], leave = add(SIMD_NS::gather(r->t, at), ray[7]);
        M strange = mnone();
        for (int a = 0; a < 3; a++) {
            const F ia = ray[3 + a], oa = ray[a];
            strange = mor(strange, mnot(eq(ia, ia)));
            const F t1 = mul(sub(bc(box.lo[a]), oa), ia), t2 = mul(sub(bc(box.hi[a]), oa), ia);
            enter = maxf(enter, minf(t1, t2));
            leave = minf(leave, maxf(t1, t2));
        }
        const M meets = le(widen(enter, -1), widen(leave, 1));
        m += packi(meeting + m, mandnot(mand(live, meets), strange), at);
        for (unsigned b = bits(mand(live, strange)); b != 0; b &= b - 1)
            odd[e++] = idx[__builtin_ctz(b)];
    }
    *nodd = e;
    return m;
}

} // namespace rayset_impl
} // namespace SIMD_NS

#undef KERNEL
