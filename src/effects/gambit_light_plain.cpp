// The lit frame's plain shading, a pixel at a time: the reference the
// vector kernels (gambit_light_kernels_impl.h) are held to, and the gamma
// table both use.
#include <cmath>

#include "effects/gambit_light_bands.h"
#include "effects/gambit_palette.h"

namespace {

vec3 mix(vec3 a, vec3 b, float w)
{
    return vec_add(vec_mul(a, vec_dup(1 - w)), vec_mul(b, vec_dup(w)));
}

vec3 sky(vec3 d)
{
    if (d.y >= 0)
        return mix(SKY_HORIZON, SKY_ZENITH, d.y);
    const float down = -SKY_FALL * d.y;
    return mix(vec_mul(SKY_HORIZON, vec_dup(HORIZON_BELOW)), GROUND, down < 1 ? down : 1);
}

vec3 albedo(const GambitScene* g, int key, float u, float v)
{
    if (onBoardTop(g, key)) // squares a quarter of a triangle's edge, as the checker shader has them
        return ((int)(4 * u) + (int)(4 * v)) % 2 ? LIGHT_SQUARE : DARK_SQUARE;
    if ((size_t)key < g->set.board.count)
        return BOARD_EDGE;
    return g->shades[key].shader == SHADER_RED ? RED_PIECE : BLUE_PIECE;
}

// A hit of the ray from `from` along d: its point and its normal turned to
// face the ray.
struct Surface {
    vec3 point, normal, d;
    int key;
    float u, v;
};

Surface surfaceOf(const GambitScene* g, vec3 from, vec3 d, float t, int key, float u, float v)
{
    Surface s;
    s.point = vec_add(from, vec_mul(d, vec_dup(t)));
    const float* n = g->shades[key].p;
    s.normal = vec_make(n[0], n[1], n[2]);
    if (vec_dot(s.normal, d) > 0)
        s.normal = vec_mul(s.normal, vec_dup(-1));
    s.d = d;
    s.key = key;
    s.u = u;
    s.v = v;
    return s;
}

// a / |a|, with one division.
vec3 unit(vec3 a)
{
    return vec_mul(a, vec_dup(1 / vec_length(a)));
}

// The surface's colour with the light reaching it or not.
vec3 litColour(const GambitScene* g, const Surface& s, bool lit)
{
    const vec3 a = albedo(g, s.key, s.u, s.v);
    const vec3 toLight = unit(vec_sub(GAMBIT_LIGHT, s.point));
    const float facing = vec_dot(s.normal, toLight);
    const float diffuse = lit && facing > 0 ? facing : 0;
    vec3 c = vec_mul(a, vec_dup(AMBIENT + (1 - AMBIENT) * diffuse));
    if (diffuse > 0 && (size_t)s.key >= g->set.board.count) {
        float h = vec_dot(s.normal, unit(vec_sub(toLight, s.d)));
        h = h > 0 ? h : 0;
        for (int k = 0; k < HIGHLIGHT_SQUARINGS; k++)
            h *= h;
        c = vec_add(c, vec_dup(HIGHLIGHT * h));
    }
    return c;
}

// Linear light to the display's gamma.
const struct GammaTable {
    uint8_t b[GAMMA_STEPS + 1];
    GammaTable()
    {
        for (int i = 0; i <= GAMMA_STEPS; i++)
            b[i] = (uint8_t)(255 * powf(i / (float)GAMMA_STEPS, 1 / 2.2f) + 0.5f);
    }
} GAMMA;

uint8_t toByte(float c)
{
    const float k = c * GAMMA_STEPS;
    return GAMMA.b[k <= 0 ? 0 : k >= GAMMA_STEPS ? GAMMA_STEPS : (int)k];
}


// The rays a pixel sent, and what they found.
struct PixelRays {
    const RaySet* shadow; // null where the pixel sent none
    int shadowRay;
    bool clear; // sent none, as nothing can be in the way
    const RaySet* mirror;
    int mirrorRay;
};

vec3 pixelColour(const GambitScene* g, const CameraView* view, vec3 d, const PrimaryHit& h, const PixelRays& r)
{
    if (h.key < 0)
        return sky(d);
    const Surface s = surfaceOf(g, view->cam.center, d, h.t, h.key, h.u, h.v);
    const bool lit = r.clear || (r.shadow != nullptr && r.shadow->hit[r.shadowRay] < 0);
    vec3 c = litColour(g, s, lit);
    if (r.mirror == nullptr)
        return c;
    const RaySet& m = *r.mirror;
    const int k = r.mirrorRay;
    const vec3 md = mirrorImage(d);
    vec3 seen = sky(md);
    if (m.hit[k] >= 0) {
        const Surface ms = surfaceOf(g, mirrorImage(view->cam.center), md, m.t[k], m.hit[k], m.u[k], m.v[k]);
        seen = litColour(g, ms, true);
    }
    const float grazing = 1 - fabsf(vec_dot(s.normal, d));
    const float g2 = grazing * grazing;
    return mix(c, seen, BOARD_MIRROR + BOARD_GRAZING * g2 * g2 * grazing);
}

} // namespace

void shadeLitPlain(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, const LitFrame* f,
                   uint8_t* fb)
{
    const int width = f->eye.width;
#pragma omp parallel
    {
        BandRays rays = allocBandRays(width);
#pragma omp for schedule(static)
        for (int band = 0; band < f->eye.height / 4; band++) {
            bandDirections(view, kernels, band, &rays);
            PixelRays r = {nullptr, f->bandShadow[band], false, nullptr, f->bandMirror[band]};
            forBandPixels(f, band, [&](const CameraPacket& p, int lane, int x, int row) {
                const PrimaryHit h = primaryHit(p, lane);
                const int need = f->need[pixelIndex(f, band, x, lane)];
                const bool shadowRay = need == SHADOW_RAY;
                const bool mirrorRay = onBoardTop(g, h.key);
                r.shadow = shadowRay ? &f->shadow : nullptr;
                r.clear = need == IN_LIGHT;
                r.mirror = mirrorRay ? &f->mirror : nullptr;
                const vec3 c = pixelColour(g, view, directionAt(rays, x, row), h, r);
                uint8_t* pixel = fb + ((size_t)(4 * band + row) * width + x) * 3;
                for (int k = 0; k < 3; k++)
                    pixel[k] = toByte(c.xyz[k]);
                r.shadowRay += shadowRay;
                r.mirrorRay += mirrorRay;
            });
        }
        freeBandRays(&rays);
    }
}

const uint8_t* litGamma()
{
    return GAMMA.b;
}
