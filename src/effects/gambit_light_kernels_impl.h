// The lit shading written once over the vector names of
// raytrace/fast/simd_*.h; included by one file per instruction set after its
// target pragma, with SIMD_NS naming the vector namespace. Nothing here calls
// a function of another header, so no wider instructions leak into shared
// inline code. Every lane takes the plain shading's operations in their
// order (gambit_light.cpp), with no contraction, so the bytes are the same.

#define KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace lit_impl {

struct V3 {
    F x, y, z;
};

KERNEL V3 splat(const vec3& c)
{
    return V3{bc(c.x), bc(c.y), bc(c.z)};
}

KERNEL V3 pick(M m, const V3& a, const V3& b)
{
    return V3{sel(m, a.x, b.x), sel(m, a.y, b.y), sel(m, a.z, b.z)};
}

KERNEL V3 plus(const V3& a, const V3& b)
{
    return V3{add(a.x, b.x), add(a.y, b.y), add(a.z, b.z)};
}

KERNEL V3 minus(const V3& a, const V3& b)
{
    return V3{sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)};
}

KERNEL V3 scaled(const V3& a, F k)
{
    return V3{mul(a.x, k), mul(a.y, k), mul(a.z, k)};
}

KERNEL F dot(const V3& a, const V3& b)
{
    return add(add(mul(a.x, b.x), mul(a.y, b.y)), mul(a.z, b.z));
}

KERNEL V3 unit(const V3& a)
{
    return scaled(a, dv(bc(1.0f), sq(dot(a, a))));
}

KERNEL V3 mix(const V3& a, const V3& b, F w)
{
    return plus(scaled(a, sub(bc(1.0f), w)), scaled(b, w));
}

KERNEL V3 sky(const V3& d)
{
    const V3 up = mix(splat(SKY_HORIZON), splat(SKY_ZENITH), d.y);
    const F down = mul(bc(-SKY_FALL), d.y);
    const V3 below = {bc(SKY_HORIZON.x * HORIZON_BELOW), bc(SKY_HORIZON.y * HORIZON_BELOW),
                      bc(SKY_HORIZON.z * HORIZON_BELOW)};
    const V3 low = mix(below, splat(GROUND), sel(lt(down, bc(1.0f)), down, bc(1.0f)));
    return pick(ge(d.y, bc(0.0f)), up, low);
}

// A hit as the shading sees it: where, which primitive and its normal
// turned to face the ray.
struct Surface {
    V3 point, normal, d;
    I key;
    F u, v;
};

// A key's entry, in four-byte steps from the first entry's.
static_assert(sizeof(ShadeEntry) == 8 * sizeof(float), "an entry is eight steps of four bytes");
KERNEL I entryStep(I key)
{
    return shli<3>(key);
}

KERNEL Surface surfaceOf(const LitShading* s, const V3& from, const V3& d, F t, I key, F u, F v)
{
    const I at = entryStep(key);
    const float* p = s->shades[0].p;
    Surface h;
    h.point = plus(from, scaled(d, t));
    h.normal = V3{gather(p, at), gather(p + 1, at), gather(p + 2, at)};
    h.normal = pick(gt(dot(h.normal, d), bc(0.0f)), scaled(h.normal, bc(-1.0f)), h.normal);
    h.d = d;
    h.key = key;
    h.u = u;
    h.v = v;
    return h;
}

KERNEL V3 albedo(const LitShading* s, const Surface& h)
{
    const I cells = addi(trunci(mul(bc(4.0f), h.u)), trunci(mul(bc(4.0f), h.v)));
    const V3 square = pick(eqi(andi(cells, bci(1)), bci(0)), splat(DARK_SQUARE), splat(LIGHT_SQUARE));
    const I shader = gatheri(&s->shades[0].shader, entryStep(h.key));
    const V3 piece = pick(eqi(shader, bci(SHADER_RED)), splat(RED_PIECE), splat(BLUE_PIECE));
    const V3 board = pick(gti(bci(s->boardTop), h.key), square, splat(BOARD_EDGE));
    return pick(gti(bci(s->board), h.key), board, piece);
}

KERNEL V3 litColour(const LitShading* s, const Surface& h, M lit)
{
    const V3 a = albedo(s, h);
    const V3 toLight = unit(minus(splat(GAMBIT_LIGHT), h.point));
    const F facing = dot(h.normal, toLight);
    const F diffuse = sel(mand(lit, gt(facing, bc(0.0f))), facing, bc(0.0f));
    const V3 c = scaled(a, add(bc(AMBIENT), mul(bc(1 - AMBIENT), diffuse)));
    const M shines = mand(gt(diffuse, bc(0.0f)), mnot(gti(bci(s->board), h.key)));
    if (bits(shines) == 0)
        return c;
    F hl = dot(h.normal, unit(minus(toLight, h.d)));
    hl = sel(gt(hl, bc(0.0f)), hl, bc(0.0f));
    for (int k = 0; k < HIGHLIGHT_SQUARINGS; k++)
        hl = mul(hl, hl);
    const F shine = mul(bc(HIGHLIGHT), hl);
    return pick(shines, V3{add(c.x, shine), add(c.y, shine), add(c.z, shine)}, c);
}

// What the board mirrors at lanes `mirrored`: the sky, or the lit surface
// the mirror ray hit (from the eye's mirror image along the mirror image of
// the eye's direction, eyeD). Lanes outside are left to the caller.
KERNEL V3 mirrored(const LitShading* s, I ray, const V3& eyeD)
{
    const RaySet* m = s->mirror;
    const V3 d = {eyeD.x, mul(eyeD.y, bc(-1.0f)), eyeD.z}; // negated exactly, zero's sign too
    const V3 seen = sky(d);
    const I key = gatheri(m->hit, ray);
    const M hit = gti(key, bci(-1));
    if (bits(hit) == 0)
        return seen;
    const V3 from = splat(mirrorImage(s->eye));
    const Surface h = surfaceOf(s, from, d, gather(m->t, ray), seli(hit, key, bci(0)), gather(m->u, ray),
                                gather(m->v, ray));
    return pick(hit, litColour(s, h, hit), seen);
}

// Lanes i .. i + W - 1 of the band.
KERNEL V3 pixels(const LitShading* s, const LitBand* b, int i)
{
    const CameraPacket& p = b->packets[i / 16];
    const int lane = i % 16;
    const V3 d = {ld(b->dx + i), ld(b->dy + i), ld(b->dz + i)};
    const I key = ldi(p.hit + lane);
    const M miss = gti(bci(0), key);
    if (bits(miss) == bits(mnot(mnone())))
        return sky(d);
    const Surface h = surfaceOf(s, splat(s->eye), d, ld(p.t + lane), seli(miss, bci(0), key), ld(p.u + lane),
                                ld(p.v + lane));
    const I shadowRay = ldi(b->shadowRay + i);
    const M sent = gti(shadowRay, bci(-1));
    const M lit = mor(mand(sent, gti(bci(0), gatheri(s->shadow->hit, seli(sent, shadowRay, bci(0))))),
                      eqi(shadowRay, bci(LIGHT_CLEAR)));
    V3 c = litColour(s, h, lit);
    const I mirrorRay = ldi(b->mirrorRay + i);
    const M mirroring = gti(mirrorRay, bci(-1));
    if (bits(mirroring) != 0) {
        const V3 seen = mirrored(s, seli(mirroring, mirrorRay, bci(0)), d);
        const F grazing = sub(bc(1.0f), absf(dot(h.normal, d)));
        const F g2 = mul(grazing, grazing);
        const F w = add(bc(BOARD_MIRROR), mul(mul(mul(bc(BOARD_GRAZING), g2), g2), grazing));
        c = pick(mirroring, mix(c, seen, w), c);
    }
    return pick(miss, sky(d), c);
}

// The gamma table's step for each lane of a colour channel.
KERNEL I gammaStep(F c)
{
    const F k = mul(c, bc((float)GAMMA_STEPS));
    return seli(le(k, bc(0.0f)), bci(0), seli(ge(k, bc((float)GAMMA_STEPS)), bci(GAMMA_STEPS), trunci(k)));
}

void shadeBand(const LitShading* s, const LitBand* b)
{
    const int width = 4 * b->across;
    alignas(64) int step[3][W];
    for (int i = 0; i < 16 * b->across; i += W) {
        const V3 c = pixels(s, b, i);
        sti(step[0], gammaStep(c.x));
        sti(step[1], gammaStep(c.y));
        sti(step[2], gammaStep(c.z));
        for (int k = 0; k < W; k++) {
            const int lane = (i + k) % 16, x = 4 * ((i + k) / 16) + lane % 4;
            uint8_t* pixel = b->rgb + ((size_t)(lane / 4) * width + x) * 3;
            for (int ch = 0; ch < 3; ch++)
                pixel[ch] = s->gamma[step[ch][k]];
        }
    }
}

} // namespace lit_impl
} // namespace SIMD_NS

#undef KERNEL
