// Must equal intersectSphereAOS and intersectTriangleAOS
// (raytrace/intersect.h) and the slab test of AABBintersection, lane for
// lane, bit for bit, at every vector width.
//
// The batch kernels written once over the vector names of simd_*.h. Each
// instruction-set file includes its vector header, defines SIMD_NS as that
// header's namespace and includes this file after its target pragma; nothing
// here calls a function of another header, so no code of a wider
// instruction set leaks into shared inline functions.
//
// Every formula repeats the scalar intersection and slab tests operation for
// operation (same operands, same order, no contraction), so each lane gives
// the bits the scalar code gives.

#define KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace batch_impl {

struct Regs {
    F ox, oy, oz, dx, dy, dz, t, u, v;
    I hit;
};

KERNEL Regs load(const RayBatch* r, int i)
{
    Regs g;
    g.ox = ld(r->ox + i);
    g.oy = ld(r->oy + i);
    g.oz = ld(r->oz + i);
    g.dx = ld(r->dx + i);
    g.dy = ld(r->dy + i);
    g.dz = ld(r->dz + i);
    g.t = ld(r->t + i);
    g.u = ld(r->u + i);
    g.v = ld(r->v + i);
    g.hit = ldi(r->hit + i);
    return g;
}

KERNEL void storeHits(RayBatch* r, int i, const Regs& g)
{
    st(r->t + i, g.t);
    st(r->u + i, g.u);
    st(r->v + i, g.v);
    sti(r->hit + i, g.hit);
}

// The geometric sphere test on the near crossing.
KERNEL void sphere(Regs& g, const PackedSphere& s)
{
    F ox = sub(bc(s.centre[0]), g.ox);
    F oy = sub(bc(s.centre[1]), g.oy);
    F oz = sub(bc(s.centre[2]), g.oz);
    F tca = dot3(ox, oy, oz, g.dx, g.dy, g.dz);
    F d2 = sub(dot3(ox, oy, oz, ox, oy, oz), mul(tca, tca));
    F r2 = bc(s.radius * s.radius);
    M miss = gt(d2, r2);
    F tn = sub(tca, sq(sub(r2, d2)));
    miss = mor(miss, lt(tn, bc(0.0f)));
    miss = mor(miss, gt(tn, g.t));
    M hit = mnot(miss);
    g.t = sel(hit, tn, g.t);
    g.hit = seli(hit, bci(s.key), g.hit);
}

// Double-sided Moller-Trumbore.
KERNEL void triangle(Regs& g, const PackedTriangle& T)
{
    F utx = bc(T.u[0]), uty = bc(T.u[1]), utz = bc(T.u[2]);
    F vtx = bc(T.v[0]), vty = bc(T.v[1]), vtz = bc(T.v[2]);
    F hx = sub(mul(g.dy, vtz), mul(g.dz, vty));
    F hy = sub(mul(g.dz, vtx), mul(g.dx, vtz));
    F hz = sub(mul(g.dx, vty), mul(g.dy, vtx));
    F a = dot3(utx, uty, utz, hx, hy, hz);
    M miss = mand(gt(a, bc(-TRIANGLE_PARALLEL_THRESHOLD)), lt(a, bc(TRIANGLE_PARALLEL_THRESHOLD)));
    F f = dv(bc(1.0f), a);
    F sx = sub(g.ox, bc(T.pt0[0]));
    F sy = sub(g.oy, bc(T.pt0[1]));
    F sz = sub(g.oz, bc(T.pt0[2]));
    F u = mul(f, dot3(sx, sy, sz, hx, hy, hz));
    miss = mor(miss, mor(lt(u, bc(0.0f)), gt(u, bc(1.0f))));
    if (bits(mnot(miss)) == 0)
        return;
    F qx = sub(mul(sy, utz), mul(sz, uty));
    F qy = sub(mul(sz, utx), mul(sx, utz));
    F qz = sub(mul(sx, uty), mul(sy, utx));
    F v = mul(f, dot3(g.dx, g.dy, g.dz, qx, qy, qz));
    miss = mor(miss, mor(lt(v, bc(0.0f)), gt(add(u, v), bc(1.0f))));
    F ts = mul(f, dot3(vtx, vty, vtz, qx, qy, qz));
    miss = mor(miss, mor(lt(ts, bc(TRIANGLE_NEAREST_HIT)), gt(ts, g.t)));
    M hit = mnot(miss);
    g.t = sel(hit, ts, g.t);
    g.u = sel(hit, u, g.u);
    g.v = sel(hit, v, g.v);
    g.hit = seli(hit, bci(T.key), g.hit);
}

// Lanes of a block whose t fell.
KERNEL unsigned leafBlock(RayBatch* r, int i, const PackedScene* s, int triStart, int triEnd,
                          int sphereStart, int sphereEnd)
{
    Regs g = load(r, i);
    F before = g.t;
    for (int k = sphereStart; k < sphereEnd; k++)
        sphere(g, s->spheres[k]);
    for (int k = triStart; k < triEnd; k++)
        triangle(g, s->tris[k]);
    storeHits(r, i, g);
    return bits(lt(g.t, before));
}

// A block of lanes for the last few rays of a range: the rays are copied in,
// the spare lanes repeat the first ray so they compute nothing unusual, and
// only the real lanes are copied back.
struct Spare {
    float f[12][W];
    int hit[W];
    int id[W];
    RayBatch batch;
};

KERNEL void fillSpare(Spare* sp, const RayBatch* r, int i, int n)
{
    float* const src[12] = {r->ox, r->oy, r->oz, r->dx, r->dy, r->dz,
                            r->ix, r->iy, r->iz, r->t,  r->u,  r->v};
    for (int a = 0; a < 12; a++)
        for (int k = 0; k < W; k++)
            sp->f[a][k] = src[a][i + (k < n ? k : 0)];
    for (int k = 0; k < W; k++) {
        sp->hit[k] = r->hit[i + (k < n ? k : 0)];
        sp->id[k] = r->id[i + (k < n ? k : 0)];
    }
    RayBatch& b = sp->batch;
    b.ox = sp->f[0];
    b.oy = sp->f[1];
    b.oz = sp->f[2];
    b.dx = sp->f[3];
    b.dy = sp->f[4];
    b.dz = sp->f[5];
    b.ix = sp->f[6];
    b.iy = sp->f[7];
    b.iz = sp->f[8];
    b.t = sp->f[9];
    b.u = sp->f[10];
    b.v = sp->f[11];
    b.hit = sp->hit;
    b.id = sp->id;
}

uint64_t leaf(RayBatch* r, int rayStart, int rayEnd, const PackedScene* s, int triStart,
              int triEnd, int sphereStart, int sphereEnd)
{
    uint64_t lowered = 0;
    int i = rayStart;
    for (; i + W <= rayEnd; i += W)
        lowered += (uint64_t)__builtin_popcount(
            leafBlock(r, i, s, triStart, triEnd, sphereStart, sphereEnd));
    int n = rayEnd - i;
    if (n > 0) {
        Spare sp;
        fillSpare(&sp, r, i, n);
        unsigned fell = leafBlock(&sp.batch, 0, s, triStart, triEnd, sphereStart, sphereEnd);
        lowered += (uint64_t)__builtin_popcount(fell & ((1u << n) - 1));
        for (int k = 0; k < n; k++) {
            r->t[i + k] = sp.f[9][k];
            r->u[i + k] = sp.f[10][k];
            r->v[i + k] = sp.f[11][k];
            r->hit[i + k] = sp.hit[k];
        }
    }
    return lowered;
}

// One slab of the box test. A slab whose distances are not numbers (a ray
// parallel to it starting on one of its planes) narrows nothing.
KERNEL void slab(F lo, F hi, F o, F inv, F& tmin, F& tmax)
{
    F t1 = mul(sub(lo, o), inv);
    F t2 = mul(sub(hi, o), inv);
    M valid = mand(eq(t1, t1), eq(t2, t2));
    M c = lt(t1, t2);
    F near = sel(c, t1, t2);
    F far = sel(c, t2, t1);
    tmin = sel(valid, sel(gt(tmin, near), tmin, near), tmin);
    tmax = sel(valid, sel(lt(tmax, far), tmax, far), tmax);
}

KERNEL unsigned enteringBlock(const RayBatch* r, int i, const AABB* box)
{
    F tmin = bc(-__builtin_inff());
    F tmax = bc(__builtin_inff());
    slab(bc(box->min.x), bc(box->max.x), ld(r->ox + i), ld(r->ix + i), tmin, tmax);
    slab(bc(box->min.y), bc(box->max.y), ld(r->oy + i), ld(r->iy + i), tmin, tmax);
    slab(bc(box->min.z), bc(box->max.z), ld(r->oz + i), ld(r->iz + i), tmin, tmax);
    M in = mand(mand(ge(tmax, tmin), gt(tmin, bc(0.0f))), le(tmin, ld(r->t + i)));
    return bits(in);
}

unsigned entering(const RayBatch* r, int i, int n, const AABB* box)
{
    if (n == W)
        return enteringBlock(r, i, box);
    Spare sp;
    fillSpare(&sp, r, i, n);
    return enteringBlock(&sp.batch, 0, box) & ((1u << n) - 1);
}

// The segment test of the frame traversal: the part of the ray from its
// origin to its current hit meets the box.
KERNEL unsigned segmentBlock(const RayBatch* r, int i, const AABB* box)
{
    F tmin = bc(-__builtin_inff());
    F tmax = bc(__builtin_inff());
    slab(bc(box->min.x), bc(box->max.x), ld(r->ox + i), ld(r->ix + i), tmin, tmax);
    slab(bc(box->min.y), bc(box->max.y), ld(r->oy + i), ld(r->iy + i), tmin, tmax);
    slab(bc(box->min.z), bc(box->max.z), ld(r->oz + i), ld(r->iz + i), tmin, tmax);
    M in = mand(mand(ge(tmax, tmin), ge(tmax, bc(0.0f))), le(tmin, ld(r->t + i)));
    return bits(in);
}

// A packet's lanes as a batch; only the fields the kernels read are set.
KERNEL RayBatch lanesOf(const RayPacket* p)
{
    RayPacket* q = (RayPacket*)p;
    return RayBatch{q->ox, q->oy, q->oz, q->dx, q->dy, q->dz, q->ix, q->iy, q->iz,
                    q->t,  q->u,  q->v,  q->hit, q->id};
}

// The smallest and largest of a packet's 16 values; false if any is not a
// number.
KERNEL bool range16(const float* x, float* lo, float* hi)
{
    F a = ld(x), b = a;
    M number = eq(a, a);
    for (int k = W; k < 16; k += W) {
        F v = ld(x + k);
        number = mand(number, eq(v, v));
        a = minf(a, v);
        b = maxf(b, v);
    }
    if (bits(number) != (1u << W) - 1)
        return false;
    float l[W], h[W];
    st(l, a);
    st(h, b);
    for (int k = 1; k < W; k++) {
        l[0] = l[k] < l[0] ? l[k] : l[0];
        h[0] = h[k] > h[0] ? h[k] : h[0];
    }
    *lo = l[0];
    *hi = h[0];
    return true;
}

KERNEL void boundT(const RayPacket& p, PacketBound* b)
{
    float lo, hi;
    if (!range16(p.t, &lo, &hi))
        lo = hi = __builtin_nanf(""); // settles nothing by t
    b->tlo = lo;
    b->thi = hi;
}

void bound(const RayPacket* packets, int first, int n, PacketBound* b)
{
    for (int i = first; i < first + n; i++) {
        const RayPacket& p = packets[i];
        const float* o[3] = {p.ox, p.oy, p.oz};
        const float* inv[3] = {p.ix, p.iy, p.iz};
        PacketBound& B = b[i];
        bool usable = true;
        for (int a = 0; a < 3; a++) {
            float lo = 0, hi = 0;
            bool shared = range16(o[a], &lo, &hi) && lo == hi;
            B.o[a] = lo;
            bool oneSign = range16(inv[a], &lo, &hi) && (lo > 0 || hi < 0) &&
                           lo > -__builtin_inff() && hi < __builtin_inff();
            B.ilo[a] = lo;
            B.ihi[a] = hi;
            usable = usable && shared && oneSign;
        }
        B.o[3] = 0;
        B.ilo[3] = B.ihi[3] = 1;
        B.usable = usable;
        B.unused = 0;
        boundT(p, &B);
    }
}

// The lanes of one packet that meet the box, tested one by one.
KERNEL unsigned lanesMeeting(const RayPacket* p, const AABB* box)
{
    RayBatch r = lanesOf(p);
    unsigned meet = 0;
    for (int b = 0; b < 16; b += W)
        meet |= segmentBlock(&r, b, box) << b;
    return meet;
}

// The segment test for lanes whose reciprocal directions are all finite:
// no product is then 0 * infinity, no distance is not a number, and min and
// max give what the comparisons of slab() give.
KERNEL unsigned lanesMeetingFinite(const RayPacket* p, const AABB* box)
{
    unsigned meet = 0;
    const F zero = bc(0.0f);
    for (int b = 0; b < 16; b += W) {
        F t1 = mul(sub(bc(box->min.x), ld(p->ox + b)), ld(p->ix + b));
        F t2 = mul(sub(bc(box->max.x), ld(p->ox + b)), ld(p->ix + b));
        F tmin = minf(t1, t2), tmax = maxf(t1, t2);
        t1 = mul(sub(bc(box->min.y), ld(p->oy + b)), ld(p->iy + b));
        t2 = mul(sub(bc(box->max.y), ld(p->oy + b)), ld(p->iy + b));
        tmin = maxf(tmin, minf(t1, t2));
        tmax = minf(tmax, maxf(t1, t2));
        t1 = mul(sub(bc(box->min.z), ld(p->oz + b)), ld(p->iz + b));
        t2 = mul(sub(bc(box->max.z), ld(p->oz + b)), ld(p->iz + b));
        tmin = maxf(tmin, minf(t1, t2));
        tmax = minf(tmax, maxf(t1, t2));
        M in = mand(mand(ge(tmax, tmin), ge(tmax, zero)), le(tmin, ld(p->t + b)));
        meet |= bits(in) << b;
    }
    return meet;
}

// Settles a packet's lanes from its bound, when it can: 0 when no lane
// meets the box, 1 when every lane does, 2 when they must be tested one by
// one. Per axis a lane's slab distances are (box - origin) * inv; rounding
// keeps the product monotonic in inv, so the distances of every lane lie
// between those of the range's ends, and so do the entry and exit distances
// derived from them. The axes go side by side in the three-axis vectors of
// simd_*.h, whose reductions leave the filler lane out.
enum { SETTLED_NONE, SETTLED_ALL, UNSETTLED };

KERNEL int settle(const PacketBound& b, A3 lows, A3 highs)
{
    if (!b.usable)
        return UNSETTLED;
    A3 o = ld3(b.o), lo = ld3(b.ilo), hi = ld3(b.ihi);
    A3 a1 = sub3(lows, o), a2 = sub3(highs, o);
    A3 p = mul3(a1, lo), q = mul3(a1, hi), r = mul3(a2, lo), s = mul3(a2, hi);
    A3 t1lo = min3(p, q), t1hi = max3(p, q), t2lo = min3(r, s), t2hi = max3(r, s);
    A3 forward = gt3(lo, zero3());
    float tminLo = hmax3(sel3(forward, t1lo, t2lo));
    float tminHi = hmax3(sel3(forward, t1hi, t2hi));
    float tmaxLo = hmin3(sel3(forward, t2lo, t1lo));
    float tmaxHi = hmin3(sel3(forward, t2hi, t1hi));
    if (tmaxHi < tminLo || tmaxHi < 0 || tminLo > b.thi)
        return SETTLED_NONE;
    if (tmaxLo >= tminHi && tmaxLo >= 0 && tminHi <= b.tlo)
        return SETTLED_ALL;
    return UNSETTLED;
}

int packetsMeeting(const RayPacket* packets, const PacketBound* b, const int* in,
                   const uint16_t* masks, int n, const AABB* box, int* out, uint16_t* outMasks,
                   int* lanes)
{
    const A3 lows = set3(box->min.x, box->min.y, box->min.z);
    const A3 highs = set3(box->max.x, box->max.y, box->max.z);
    int kept = 0, count = 0;
    for (int k = 0; k < n; k++) {
        int i = in[k];
        unsigned meet = masks[k];
        switch (settle(b[i], lows, highs)) {
        case SETTLED_NONE:
            continue;
        case SETTLED_ALL:
            break;
        default:
            meet &= b[i].usable ? lanesMeetingFinite(&packets[i], box) : lanesMeeting(&packets[i], box);
            break;
        }
        out[kept] = i;
        outMasks[kept] = (uint16_t)meet;
        kept += meet != 0;
        count += __builtin_popcount(meet);
    }
    *lanes = count;
    return kept;
}

void packetLeaf(RayPacket* packets, PacketBound* b, const int* list, int n, const PackedScene* s)
{
    for (int k = 0; k < n; k++) {
        RayBatch r = lanesOf(&packets[list[k]]);
        for (int j = 0; j < 16; j += W)
            leafBlock(&r, j, s, 0, s->numtris, 0, s->numspheres);
        boundT(packets[list[k]], &b[list[k]]);
    }
}

void split(const int* idx, int n, const float* lo, const float* hi, float below, float above,
           int* lower, int* nlower, int* upper, int* nupper)
{
    int nl = 0, nu = 0;
    for (int k = 0; k < n; k++) {
        int i = idx[k];
        lower[nl] = i;
        upper[nu] = i;
        nl += lo[i] < below;
        nu += hi[i] > above;
    }
    *nlower = nl;
    *nupper = nu;
}

} // namespace batch_impl
} // namespace SIMD_NS

#undef KERNEL
