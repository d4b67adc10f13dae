// The placing of rays on the cube of directions (see ray_set_kernels.h's
// placeSpan), written once over the vector names of raytrace/fast/simd_*.h;
// included after ray_set_kernels_impl.h by each instruction set's file.
// Each lane repeats the placing's float operations in one order, so every
// path places every ray alike.

#define KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace rayset_impl {

// The rays of the span's lanes, W at a time.
struct PlacingLanes {
    F ox, oy, oz, dx, dy, dz, tmin, t;
};

// Each face's bounds lane by lane, folded together when the span ends.
struct FaceLanes {
    F x0, y0, x1, y1, tmin, tmax, longest2;
    I count;
};

KERNEL F lesserLanes(F a, F b)
{
    return sel(lt(a, b), a, b);
}

KERNEL F greaterLanes(F a, F b)
{
    return sel(gt(a, b), a, b);
}

// Which lanes hold a ray that can hit anything, as raySetRayValid decides.
KERNEL M validLanes(const PlacingLanes& r)
{
    const F finite = add(add(add(add(add(add(sub(r.ox, r.ox), sub(r.oy, r.oy)), sub(r.oz, r.oz)), sub(r.dx, r.dx)),
                                 sub(r.dy, r.dy)),
                             sub(r.dz, r.dz)),
                         sub(r.tmin, r.tmin));
    const F zero = bc(0.0f);
    const M moving = mor(mor(mnot(eq(r.dx, zero)), mnot(eq(r.dy, zero))), mnot(eq(r.dz, zero)));
    return mand(mand(eq(finite, zero), eq(r.t, r.t)), moving);
}

// A position's tile among `side` to a face's side: 0 for a position that
// is not a number.
KERNEL I tileLanes(F position, int side)
{
    const F k = mul(mul(add(position, bc(1.0f)), bc(0.5f)), bc((float)side));
    return seli(ge(k, bc(0.0f)), seli(ge(k, bc((float)side)), bci(side - 1), trunci(k)), bci(0));
}

KERNEL void widenFace(FaceLanes& a, M on, F x, F y, const PlacingLanes& r, F longest2)
{
    a.x0 = sel(on, lesserLanes(a.x0, x), a.x0);
    a.x1 = sel(on, greaterLanes(a.x1, x), a.x1);
    a.y0 = sel(on, lesserLanes(a.y0, y), a.y0);
    a.y1 = sel(on, greaterLanes(a.y1, y), a.y1);
    a.tmin = sel(on, lesserLanes(a.tmin, r.tmin), a.tmin);
    a.tmax = sel(on, greaterLanes(a.tmax, r.t), a.tmax);
    a.longest2 = sel(on, greaterLanes(a.longest2, longest2), a.longest2);
    a.count = addi(a.count, andi(maskInt(on), bci(1)));
}

// Places W rays: their positions and cells to px, py, cell, their faces'
// bounds widened. Lanes outside `live` are not rays.
KERNEL void placeLanes(const PlacingLanes& r, M live, int side, float* px, float* py, int* cell,
                       FaceLanes* faces)
{
    const F mx = absf(r.dx), my = absf(r.dy), mz = absf(r.dz);
    const M alongX = mand(ge(mx, my), ge(mx, mz));
    const M alongY = mandnot(ge(my, mz), alongX);
    const F major = sel(alongX, r.dx, sel(alongY, r.dy, r.dz));
    const I axis = seli(alongX, bci(0), seli(alongY, bci(1), bci(2)));
    const I face = addi(addi(axis, axis), andi(maskInt(lt(major, bc(0.0f))), bci(1)));
    const F inv = dv(bc(1.0f), absf(major));
    // The next axis after the major one and the one after that.
    const F x = mul(sel(alongX, r.dy, sel(alongY, r.dz, r.dx)), inv);
    const F y = mul(sel(alongX, r.dz, sel(alongY, r.dx, r.dy)), inv);
    st(px, x);
    st(py, y);
    // Whole numbers below 2^24 (6 x 64 x 64 cells at most), exact in floats.
    const F fside = bc((float)side);
    const F c = add(mul(add(mul(tof(face), fside), tof(tileLanes(y, side))), fside), tof(tileLanes(x, side)));
    const M valid = mand(live, validLanes(r));
    sti(cell, seli(valid, trunci(c), bci(-1)));
    const F longest2 = add(add(mul(r.dx, r.dx), mul(r.dy, r.dy)), mul(r.dz, r.dz));
    for (int f = 0; f < 6; f++) {
        const M on = mand(valid, eqi(face, bci(f)));
        if (bits(on) != 0)
            widenFace(faces[f], on, x, y, r, longest2);
    }
}

KERNEL PlacingLanes loadPlacing(const RaySet* r, int k)
{
    return PlacingLanes{ld(r->ox + k), ld(r->oy + k), ld(r->oz + k), ld(r->dx + k),
                        ld(r->dy + k), ld(r->dz + k), ld(r->tmin + k), ld(r->t + k)};
}

// The last rays of a span, fewer than W, copied into whole lanes.
void placeTail(const RaySet* r, int k, int n, int side, float* px, float* py, int* cell, FaceLanes* faces)
{
    alignas(64) float f[8][W];
    alignas(64) float x[W], y[W];
    alignas(64) int c[W];
    const float* from[8] = {r->ox, r->oy, r->oz, r->dx, r->dy, r->dz, r->tmin, r->t};
    for (int a = 0; a < 8; a++)
        for (int l = 0; l < W; l++)
            f[a][l] = l < n ? from[a][k + l] : 0.0f;
    const PlacingLanes lanes = {ld(f[0]), ld(f[1]), ld(f[2]), ld(f[3]), ld(f[4]), ld(f[5]), ld(f[6]), ld(f[7])};
    placeLanes(lanes, gti(bci(n), iota()), side, x, y, c, faces);
    for (int l = 0; l < n; l++) {
        px[k + l] = x[l];
        py[k + l] = y[l];
        cell[k + l] = c[l];
    }
}

void foldFaces(const FaceLanes* lanes, PlacedFace* faces)
{
    for (int f = 0; f < 6; f++) {
        alignas(64) float v[7][W];
        alignas(64) int count[W];
        const FaceLanes& a = lanes[f];
        const F all[7] = {a.x0, a.y0, a.x1, a.y1, a.tmin, a.tmax, a.longest2};
        for (int i = 0; i < 7; i++)
            st(v[i], all[i]);
        sti(count, a.count);
        PlacedFace& b = faces[f];
        for (int l = 0; l < W; l++) {
            b.x0 = b.x0 < v[0][l] ? b.x0 : v[0][l];
            b.y0 = b.y0 < v[1][l] ? b.y0 : v[1][l];
            b.x1 = b.x1 > v[2][l] ? b.x1 : v[2][l];
            b.y1 = b.y1 > v[3][l] ? b.y1 : v[3][l];
            b.tmin = b.tmin < v[4][l] ? b.tmin : v[4][l];
            b.tmax = b.tmax > v[5][l] ? b.tmax : v[5][l];
            b.longest2 = b.longest2 > v[6][l] ? b.longest2 : v[6][l];
            b.count += count[l];
        }
    }
}

void placeSpan(const RaySet* r, int from, int to, int side, float* px, float* py, int* cell, PlacedFace* faces)
{
    FaceLanes lanes[6];
    for (FaceLanes& a : lanes)
        a = FaceLanes{bc(PLACED_NONE.x0), bc(PLACED_NONE.y0), bc(PLACED_NONE.x1), bc(PLACED_NONE.y1),
                      bc(PLACED_NONE.tmin), bc(PLACED_NONE.tmax), bc(PLACED_NONE.longest2), bci(0)};
    int k = from;
    for (; k + W <= to; k += W)
        placeLanes(loadPlacing(r, k), eqi(bci(0), bci(0)), side, px + k, py + k, cell + k, lanes);
    if (k < to)
        placeTail(r, k, to - k, side, px, py, cell, lanes);
    foldFaces(lanes, faces);
}

} // namespace rayset_impl
} // namespace SIMD_NS

#undef KERNEL
