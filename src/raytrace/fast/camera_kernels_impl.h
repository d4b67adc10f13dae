// Must equal primaryRay's directions and the tests of raytrace/intersect.h,
// lane for lane, bit for bit, at every vector width.
//
// The camera frame traversal's kernels, written once over the vector names
// of simd_*.h like batch_kernels_impl.h, and included by camera_kernels_*.cpp
// after primary_rays_impl.h (they make their rays with it). Their sphere and
// triangle tests are batch_kernels_impl.h's, operation for operation, with
// the parts every ray of a view shares worked out once per primitive, so
// each lane gives the bits of the scalar tests.

#include "raytrace/fast/watertight_impl.h"

#define CAMERA_KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace camera_impl {

void rays(const CameraView* view, int c0, int r0, int tw, int th, TileRays* out)
{
    const F inf = bc(__builtin_inff()), zero = bc(0.0f), anywhere = bc(-__builtin_inff());
    const I none = bci(-1);
    for (int k = 0; k < tw * th; k++)
        for (int l = 0; l < 16; l += W) {
            st(out[k].tmin + l, anywhere);
            st(out[k].t + l, inf);
            st(out[k].u + l, zero);
            st(out[k].v + l, zero);
            sti(out[k].hit + l, none);
        }
    alignas(64) float dx[W], dy[W], dz[W];
    const int left = 4 * c0, right = 4 * (c0 + tw);
    static_assert(watertight_impl::MIXED_AXES == 3, "TileRays.axis says 3 for mixed axes");
    for (int r = 0; r < 4 * th; r++) {
        float yf = imageRowOffset(4 * r0 + r, view->height);
        primary_impl::RowBasis basis = primary_impl::rowBasis(&view->cam, view->right, view->width, yf);
        TileRays* line = out + (r >> 2) * tw;
        const int lane = 4 * (r & 3);
        for (int x = left; x < right; x += W) {
            F vx, vy, vz;
            primary_impl::directions(basis, addi(bci(x), iota()), &vx, &vy, &vz);
            st(dx, vx);
            st(dy, vy);
            st(dz, vz);
            // Four columns at a time go to one packet's row of lanes.
            for (int q = 0; q < W && x + q < right; q += 4) {
                TileRays& p = line[(x + q - left) >> 2];
                for (int k = 0; k < 4; k++) {
                    p.dx[lane + k] = dx[q + k];
                    p.dy[lane + k] = dy[q + k];
                    p.dz[lane + k] = dz[q + k];
                }
            }
        }
    }
    for (int k = 0; k < tw * th; k++) {
        TileRays& p = out[k];
        int axis = watertight_impl::lanesAxis(ld(p.dx), ld(p.dy), ld(p.dz));
        for (int l = W; l < 16; l += W)
            axis = watertight_impl::lanesAxis(ld(p.dx + l), ld(p.dy + l), ld(p.dz + l)) == axis
                       ? axis
                       : watertight_impl::MIXED_AXES;
        p.axis = axis;
    }
}

// The lanes whose t is not below `nearest`.
CAMERA_KERNEL unsigned reaching(const TileRays& p, float nearest)
{
    unsigned alive = 0;
    for (int l = 0; l < 16; l += W)
        alive |= bits(ge(ld(p.t + l), bc(nearest))) << l;
    return alive;
}

int filter(const TileRays* packets, const float* farthest, int stride, const uint32_t* in,
           const uint16_t* masks, int n, PixelRect r, float nearest, uint32_t* out, uint16_t* outMasks, int* lanes)
{
    const int c0 = r.x0 >> 2, c1 = r.x1 >> 2, r0 = r.y0 >> 2, r1 = r.y1 >> 2;
    // Packets wholly inside the rectangle keep their lanes as they are.
    const int w0 = (r.x0 + 3) >> 2, w1 = ((r.x1 + 1) >> 2) - 1;
    const int h0 = (r.y0 + 3) >> 2, h1 = ((r.y1 + 1) >> 2) - 1;
    int kept = 0, count = 0;
    for (int k = 0; k < n; k++) {
        uint32_t e = in[k];
        int column = (int)(e & 0xffff), row = (int)(e >> 16);
        if (column < c0 || column > c1 || row < r0 || row > r1 || farthest[row * stride + column] < nearest)
            continue;
        unsigned m = masks[k];
        if (column < w0 || column > w1 || row < h0 || row > h1)
            m &= rectLanes(r, column, row);
        if (nearest > 0 && m != 0)
            m &= reaching(packets[row * stride + column], nearest);
        out[kept] = e;
        outMasks[kept] = (uint16_t)m;
        kept += m != 0;
        count += __builtin_popcount(m);
    }
    *lanes = count;
    return kept;
}

// The intersection tests for rays that share their origin: what depends
// only on the origin and the primitive is worked out once per primitive, in
// scalars, with the operations and order of the lane formulas, so every
// lane still gets the bits of the scalar tests.
struct SharedTriangle {
    F utx, uty, utz, vtx, vty, vtz; // edges
    F sx, sy, sz;                   // origin - first corner
    F qx, qy, qz;                   // s x ut
    F vq;                           // vt . q
    I key;
};

CAMERA_KERNEL SharedTriangle sharedTriangle(const PackedTriangle& T, vec3 origin)
{
    float sx = origin.x - T.pt0[0], sy = origin.y - T.pt0[1], sz = origin.z - T.pt0[2];
    float qx = sy * T.u[2] - sz * T.u[1];
    float qy = sz * T.u[0] - sx * T.u[2];
    float qz = sx * T.u[1] - sy * T.u[0];
    SharedTriangle t;
    t.utx = bc(T.u[0]);
    t.uty = bc(T.u[1]);
    t.utz = bc(T.u[2]);
    t.vtx = bc(T.v[0]);
    t.vty = bc(T.v[1]);
    t.vtz = bc(T.v[2]);
    t.sx = bc(sx);
    t.sy = bc(sy);
    t.sz = bc(sz);
    t.qx = bc(qx);
    t.qy = bc(qy);
    t.qz = bc(qz);
    t.vq = bc(T.v[0] * qx + T.v[1] * qy + T.v[2] * qz);
    t.key = bci(T.key);
    return t;
}

// batch_impl::triangle with the shared parts taken from T, on lanes l ..
// l + W - 1 of a packet. Most tests end without a hit, so the hit fields
// are read and written only when some lane is hit.
CAMERA_KERNEL void triangleShared(TileRays& p, int l, const SharedTriangle& T)
{
    const F dx = ld(p.dx + l), dy = ld(p.dy + l), dz = ld(p.dz + l);
    F hx = sub(mul(dy, T.vtz), mul(dz, T.vty));
    F hy = sub(mul(dz, T.vtx), mul(dx, T.vtz));
    F hz = sub(mul(dx, T.vty), mul(dy, T.vtx));
    F a = dot3(T.utx, T.uty, T.utz, hx, hy, hz);
    M miss = mand(gt(a, bc(-TRIANGLE_PARALLEL_THRESHOLD)), lt(a, bc(TRIANGLE_PARALLEL_THRESHOLD)));
    F x = dot3(T.sx, T.sy, T.sz, hx, hy, hz);
    // u = (1 / a) x. Before dividing, the lanes whose u is sure to fall
    // outside [0, 1]: below 0 exactly where x and a have opposite signs,
    // above 1 where |x| exceeds |a| by more than the two roundings can
    // undo. When that is every lane the test is over; otherwise it goes on
    // exactly as the scalar test does.
    const F zero = bc(0.0f);
    M below = mor(mand(lt(x, zero), gt(a, zero)), mand(gt(x, zero), lt(a, zero)));
    M above = gt(absf(x), mul(absf(a), bc(1.000001f)));
    if (bits(mnot(mor(miss, mor(below, above)))) == 0)
        return;
    F f = dv(bc(1.0f), a);
    F u = mul(f, x);
    miss = mor(miss, mor(lt(u, bc(0.0f)), gt(u, bc(1.0f))));
    if (bits(mnot(miss)) == 0)
        return;
    F v = mul(f, dot3(dx, dy, dz, T.qx, T.qy, T.qz));
    miss = mor(miss, mor(lt(v, bc(0.0f)), gt(add(u, v), bc(1.0f))));
    F ts = mul(f, T.vq);
    const F t = ld(p.t + l);
    miss = mor(miss, mor(lt(ts, bc(TRIANGLE_NEAREST_HIT)), gt(ts, t)));
    M hit = mnot(mor(miss, lt(ts, ld(p.tmin + l))));
    if (bits(hit) == 0)
        return;
    st(p.t + l, sel(hit, ts, t));
    st(p.u + l, sel(hit, u, ld(p.u + l)));
    st(p.v + l, sel(hit, v, ld(p.v + l)));
    sti(p.hit + l, seli(hit, T.key, ldi(p.hit + l)));
}

// The watertight test on lanes l .. l + W - 1 of a packet, its hit fields
// written only when some lane is hit.
// AXIS is the major axis every packet shares, or PACKET_AXES to take each
// packet's own.
const int PACKET_AXES = -1;

template <int AXIS>
CAMERA_KERNEL void watertightShared(TileRays& p, int l, const watertight_impl::SharedLanes& c)
{
    const F t = ld(p.t + l), dx = ld(p.dx + l), dy = ld(p.dy + l), dz = ld(p.dz + l);
    F ts = bc(0.0f), u = ts, v = ts;
    M hit = AXIS == PACKET_AXES
                ? watertight_impl::lanesHit(p.axis, dx, dy, dz, c.px, c.py, c.pz, t, &ts, &u, &v)
                : watertight_impl::lanesHitOn<AXIS < 0 ? 0 : AXIS>(dx, dy, dz, c.px, c.py, c.pz, t, &ts, &u, &v);
    if (bits(hit) == 0)
        return;
    hit = mandnot(hit, lt(ts, ld(p.tmin + l)));
    if (bits(hit) == 0)
        return;
    st(p.t + l, sel(hit, ts, t));
    st(p.u + l, sel(hit, u, ld(p.u + l)));
    st(p.v + l, sel(hit, v, ld(p.v + l)));
    sti(p.hit + l, seli(hit, bci(c.key), ldi(p.hit + l)));
}

struct SharedSphere {
    F ox, oy, oz; // centre - origin
    F oo;         // o . o
    F r2;
    I key;
};

CAMERA_KERNEL SharedSphere sharedSphere(const PackedSphere& S, vec3 origin)
{
    float ox = S.centre[0] - origin.x, oy = S.centre[1] - origin.y, oz = S.centre[2] - origin.z;
    SharedSphere s;
    s.ox = bc(ox);
    s.oy = bc(oy);
    s.oz = bc(oz);
    s.oo = bc(ox * ox + oy * oy + oz * oz);
    s.r2 = bc(S.radius * S.radius);
    s.key = bci(S.key);
    return s;
}

// batch_impl::sphere with the shared parts taken from S, on lanes l .. l +
// W - 1 of a packet, its hit fields written only when some lane is hit.
CAMERA_KERNEL void sphereShared(TileRays& p, int l, const SharedSphere& S)
{
    F tca = dot3(S.ox, S.oy, S.oz, ld(p.dx + l), ld(p.dy + l), ld(p.dz + l));
    F d2 = sub(S.oo, mul(tca, tca));
    M miss = gt(d2, S.r2);
    F tn = sub(tca, sq(sub(S.r2, d2)));
    const F t = ld(p.t + l);
    miss = mor(miss, lt(tn, bc(0.0f)));
    miss = mor(miss, gt(tn, t));
    M hit = mnot(mor(miss, lt(tn, ld(p.tmin + l))));
    if (bits(hit) == 0)
        return;
    st(p.t + l, sel(hit, tn, t));
    sti(p.hit + l, seli(hit, S.key, ldi(p.hit + l)));
}

// One primitive against the leaf's packets inside its rectangle, found in a
// grid of the leaf's packets (-1 where the leaf has none).
template <class Test>
CAMERA_KERNEL void primitiveOnPackets(TileRays* packets, int stride, const uint16_t* masks, const int* grid,
                                      int gc0, int gr0, int gc1, int gr1, int gw, PixelRect r, int x0, int y0,
                                      Test test)
{
    r.x0 -= x0;
    r.x1 -= x0;
    r.y0 -= y0;
    r.y1 -= y0;
    const unsigned block = W == 16 ? 0xffffu : (1u << W) - 1;
    const int rc0 = r.x0 >> 2, rc1 = r.x1 >> 2, rr0 = r.y0 >> 2, rr1 = r.y1 >> 2;
    // rectLanes for the packets the rectangle reaches, as the columns of
    // its first and last packet column and the rows of its first and last
    // packet row cut off (a packet inside takes all 16 lanes).
    const unsigned left = (0xfu << (r.x0 & 3)) & 0xfu, right = 0xfu >> (3 - (r.x1 & 3));
    const unsigned top = (0xffffu << (4 * (r.y0 & 3))) & 0xffffu, bottom = 0xffffu >> (4 * (3 - (r.y1 & 3)));
    const int c0 = rc0 < gc0 ? gc0 : rc0, c1 = rc1 > gc1 ? gc1 : rc1;
    const int r0 = rr0 < gr0 ? gr0 : rr0, r1 = rr1 > gr1 ? gr1 : rr1;
    for (int row = r0; row <= r1; row++) {
        const unsigned rows = (row == rr0 ? top : 0xffffu) & (row == rr1 ? bottom : 0xffffu);
        for (int column = c0; column <= c1; column++) {
            int k = grid[(row - gr0) * gw + column - gc0];
            if (k < 0)
                continue;
            const unsigned columns = (column == rc0 ? left : 0xfu) & (column == rc1 ? right : 0xfu);
            unsigned m = masks[k] & columns * 0x1111u & rows;
            if (m == 0)
                continue;
            TileRays& p = packets[row * stride + column];
            for (int l = 0; l < 16; l += W)
                if (m >> l & block)
                    test(p, l);
        }
    }
}

// The leaf's triangles with the watertight test, on packets whose major
// axis AXIS gives.
template <int AXIS>
void watertightTriangles(TileRays* packets, int stride, const uint16_t* masks, const int* grid, int gc0, int gr0,
                         int gc1, int gr1, int gw, const CameraLeaf* prims, vec3 origin, int x0, int y0)
{
    const float o[3] = {origin.x, origin.y, origin.z};
    for (int i = 0; i < prims->numtris; i++) {
        const watertight_impl::SharedLanes tri =
            watertight_impl::sharedLanes(cornerOffsets(prims->corners[prims->tris[i].key], o, prims->tris[i].key));
        primitiveOnPackets(packets, stride, masks, grid, gc0, gr0, gc1, gr1, gw, prims->triRects[i], x0, y0,
                           [&](TileRays& p, int l) { watertightShared<AXIS>(p, l, tri); });
    }
}

// The axis every listed packet shares, or PACKET_AXES.
int sharedAxis(const TileRays* packets, int stride, const uint32_t* list, int n)
{
    if (n == 0)
        return PACKET_AXES;
    const int first = packets[(list[0] >> 16) * stride + (list[0] & 0xffff)].axis;
    for (int k = 1; k < n; k++)
        if (packets[(list[k] >> 16) * stride + (list[k] & 0xffff)].axis != first)
            return PACKET_AXES;
    return first == watertight_impl::MIXED_AXES ? PACKET_AXES : first;
}

void leaf(TileRays* packets, float* farthest, int stride, const uint32_t* list,
          const uint16_t* masks, int n, vec3 origin, const CameraLeaf* prims, int x0, int y0, int* grid)
{
    int gc0 = 1 << 30, gr0 = 1 << 30, gc1 = -1, gr1 = -1;
    for (int k = 0; k < n; k++) {
        int column = (int)(list[k] & 0xffff), row = (int)(list[k] >> 16);
        gc0 = column < gc0 ? column : gc0;
        gc1 = column > gc1 ? column : gc1;
        gr0 = row < gr0 ? row : gr0;
        gr1 = row > gr1 ? row : gr1;
    }
    const int gw = gc1 - gc0 + 1, gh = gr1 - gr0 + 1;
    for (int i = 0; i < gw * gh; i++)
        grid[i] = -1;
    for (int k = 0; k < n; k++)
        grid[((int)(list[k] >> 16) - gr0) * gw + (int)(list[k] & 0xffff) - gc0] = k;
    for (int i = 0; i < prims->numspheres; i++) {
        const SharedSphere sphere = sharedSphere(prims->spheres[i], origin);
        primitiveOnPackets(packets, stride, masks, grid, gc0, gr0, gc1, gr1, gw, prims->sphereRects[i], x0, y0,
                           [&](TileRays& p, int l) { sphereShared(p, l, sphere); });
    }
    if (prims->corners != nullptr && prims->numtris > 0) {
        void (*const byAxis[4])(TileRays*, int, const uint16_t*, const int*, int, int, int, int, int, const CameraLeaf*,
                                vec3, int, int) = {watertightTriangles<PACKET_AXES>, watertightTriangles<0>,
                                                   watertightTriangles<1>, watertightTriangles<2>};
        byAxis[sharedAxis(packets, stride, list, n) + 1](packets, stride, masks, grid, gc0, gr0, gc1, gr1, gw, prims,
                                                         origin, x0, y0);
    }
    for (int i = 0; i < prims->numtris && prims->corners == nullptr; i++) {
        const SharedTriangle tri = sharedTriangle(prims->tris[i], origin);
        primitiveOnPackets(packets, stride, masks, grid, gc0, gr0, gc1, gr1, gw, prims->triRects[i], x0, y0,
                           [&](TileRays& p, int l) { triangleShared(p, l, tri); });
    }
    for (int k = 0; k < n; k++) {
        int row = (int)(list[k] >> 16), column = (int)(list[k] & 0xffff);
        const TileRays& p = packets[row * stride + column];
        F most = ld(p.t);
        for (int l = W; l < 16; l += W)
            most = maxf(most, ld(p.t + l));
        float m = hmax(most);
        farthest[row * stride + column] = m;
    }
}

} // namespace camera_impl
} // namespace SIMD_NS

#undef CAMERA_KERNEL
