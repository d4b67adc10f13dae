// The row kernels written once over the vector names of
// raytrace/fast/simd_*.h; included by one file per instruction set after its
// target pragma, with SIMD_NS naming the vector namespace. Nothing here calls
// a function of another header (the shaders it does not know are called
// through their pointers), so no wider instructions leak into shared inline
// code.

#define KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace pixel_impl {

void generate(const Camera* cam, vec3 right, int width, int x0, int count, float yf, RayBatch* out)
{
    const primary_impl::RowBasis basis = primary_impl::rowBasis(cam, right, width, yf);
    const F ox = bc(cam->center.x), oy = bc(cam->center.y), oz = bc(cam->center.z);
    const F one = bc(1.0f), zero = bc(0.0f), inf = bc(__builtin_inff());
    for (int x = 0; x < count; x += W) {
        I column = addi(bci(x0 + x), iota());
        F dx, dy, dz;
        primary_impl::directions(basis, column, &dx, &dy, &dz);
        st(out->ox + x, ox);
        st(out->oy + x, oy);
        st(out->oz + x, oz);
        st(out->dx + x, dx);
        st(out->dy + x, dy);
        st(out->dz + x, dz);
        st(out->ix + x, dv(one, dx));
        st(out->iy + x, dv(one, dy));
        st(out->iz + x, dv(one, dz));
        st(out->t + x, inf);
        st(out->u + x, zero);
        st(out->v + x, zero);
        sti(out->hit + x, bci(-1));
        sti(out->id + x, column);
    }
}

// Parity of floor(4 c) as the checker computes it: 0 where the cell index
// is out of int range or not a number.
KERNEL I cellParity(F c)
{
    F x = mul(bc(4.0f), c);
    M valid = lt(absf(x), bc(2147483648.0f));
    I whole = trunci(x);
    M below = lt(x, tof(whole)); // a negative fraction: floor is one less
    I cell = addi(whole, maskInt(below));
    return seli(valid, andi(cell, bci(1)), bci(0));
}

struct Colour {
    F c0, c1, c2;
};

// The lit lanes of one primitive's pixels: its shader's colour times the
// facing factor nd = -(normal . direction).
KERNEL void shadeLanes(const ShadeEntry& e, M lit, F t, F u, F v, F nd, Colour& c)
{
    switch (e.shader) {
    case SHADER_CHECKER: {
        F b = dv(bc(1.0f), add(t, bc(1.0f)));
        M odd = mnot(eqi(xori(cellParity(u), cellParity(v)), bci(0)));
        F k = mul(sel(odd, b, bc(0.0f)), nd);
        c.c0 = sel(lit, k, c.c0);
        c.c1 = sel(lit, k, c.c1);
        c.c2 = sel(lit, k, c.c2);
        break;
    }
    case SHADER_RED: {
        F b = dv(bc(1.0f), add(t, bc(1.0f)));
        F z = mul(bc(0.0f), nd);
        c.c0 = sel(lit, mul(b, nd), c.c0);
        c.c1 = sel(lit, z, c.c1);
        c.c2 = sel(lit, z, c.c2);
        break;
    }
    case SHADER_BLUEISH:
        c.c0 = sel(lit, mul(bc(0.01f), nd), c.c0);
        c.c1 = sel(lit, mul(bc(0.08f), nd), c.c1);
        c.c2 = sel(lit, mul(bc(0.433f), nd), c.c2);
        break;
    default: {
        float tt[W], uu[W], vv[W], dd[W], r0[W], r1[W], r2[W];
        st(tt, t);
        st(uu, u);
        st(vv, v);
        st(dd, nd);
        st(r0, c.c0);
        st(r1, c.c1);
        st(r2, c.c2);
        for (unsigned m = bits(lit); m; m &= m - 1) {
            int k = __builtin_ctz(m);
            vec3 col = e.eval(uu[k], vv[k], tt[k]);
            r0[k] = col.x * dd[k];
            r1[k] = col.y * dd[k];
            r2[k] = col.z * dd[k];
        }
        c.c0 = ld(r0);
        c.c1 = ld(r1);
        c.c2 = ld(r2);
        break;
    }
    }
}

// Three bytes per pixel at the rays' ids. A block of consecutive ids is
// written a pixel per store of four bytes, each store's spare byte
// overwritten by the next pixel, the last pixel byte by byte so that nothing
// beyond it is touched.
KERNEL void writePixels(const int* ids, const int* words, int n, uint8_t* line)
{
    bool consecutive = n == W && ids[W - 1] - ids[0] == W - 1;
    for (int k = 1; consecutive && k < W; k++)
        consecutive = ids[k] == ids[0] + k;
    int k = 0;
    if (consecutive) {
        uint8_t* p = line + (size_t)ids[0] * 3;
        for (; k < W - 1; k++)
            __builtin_memcpy(p + 3 * k, &words[k], 4);
    }
    for (; k < n; k++) {
        uint8_t* p = line + (size_t)ids[k] * 3;
        p[0] = (uint8_t)words[k];
        p[1] = (uint8_t)(words[k] >> 8);
        p[2] = (uint8_t)(words[k] >> 16);
    }
}

KERNEL I packBytes(Colour c)
{
    const I low = bci(255);
    I r = andi(gammaInt(c.c0), low);
    I g = andi(gammaInt(c.c1), low);
    I b = andi(gammaInt(c.c2), low);
    return ori(r, ori(shli<8>(g), shli<16>(b)));
}

void shade(const RayBatch* r, int n, const ShadeEntry* entries, int twoSided, uint8_t* line)
{
    const F zero = bc(0.0f);
    // Black: the bytes of +0 in every channel.
    int black[W];
    sti(black, packBytes(Colour{zero, zero, zero}));
    for (int i = 0; i < n; i += W) {
        int count = n - i < W ? n - i : W;
        M real = lt(tof(iota()), bc((float)count));
        F t = ld(r->t + i);
        M hit = mand(real, le(t, bc(3.40282347e+38f)));
        int ids[W];
        sti(ids, ldi(r->id + i));
        unsigned todo = bits(hit);
        if (todo == 0) {
            writePixels(ids, black, count, line);
            continue;
        }
        I key = ldi(r->hit + i);
        int keys[W];
        sti(keys, key);
        F dx = ld(r->dx + i), dy = ld(r->dy + i), dz = ld(r->dz + i);
        F u = ld(r->u + i), v = ld(r->v + i);
        Colour c = {zero, zero, zero};
        unsigned litAny = 0;
        // One pass per primitive that the block's rays hit.
        while (todo) {
            const ShadeEntry& e = entries[keys[__builtin_ctz(todo)]];
            M same = mand(hit, eqi(key, bci(keys[__builtin_ctz(todo)])));
            todo &= ~bits(same);
            F nx, ny, nz;
            if (e.sphere) {
                F px = sub(add(ld(r->ox + i), mul(dx, t)), bc(e.p[0]));
                F py = sub(add(ld(r->oy + i), mul(dy, t)), bc(e.p[1]));
                F pz = sub(add(ld(r->oz + i), mul(dz, t)), bc(e.p[2]));
                F len = sq(dot3(px, py, pz, px, py, pz));
                nx = dv(px, len);
                ny = dv(py, len);
                nz = dv(pz, len);
            } else {
                nx = bc(e.p[0]);
                ny = bc(e.p[1]);
                nz = bc(e.p[2]);
            }
            F d = dot3(nx, ny, nz, dx, dy, dz);
            if (twoSided)
                d = sel(gt(d, zero), neg(d), d); // the normal turned toward the ray
            M lit = mand(same, lt(d, zero));
            if (bits(lit) == 0)
                continue;
            litAny |= bits(lit);
            shadeLanes(e, lit, t, u, v, neg(d), c);
        }
        if (litAny == 0) {
            writePixels(ids, black, count, line);
            continue;
        }
        int words[W];
        sti(words, packBytes(c));
        writePixels(ids, words, count, line);
    }
}

} // namespace pixel_impl
} // namespace SIMD_NS

#undef KERNEL
