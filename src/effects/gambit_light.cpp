// The lit frame of gambit (see gambit_light.h).
//
// [SECTION] memory
// [SECTION] which rays a pixel sends
// [SECTION] making the rays
// [SECTION] shading
#include "effects/gambit_light.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/gambit_light_kernels.h"
#include "effects/gambit_render.h"
#include "raytrace/fast/dacrt_rays.h"

// ---------------------------------------------------------------------------
// [SECTION] memory
// ---------------------------------------------------------------------------

bool sendsShadowRay(vec3 eye, const float pt0[3], const float normal[3])
{
    float toEye = 0, toLight = 0;
    for (int k = 0; k < 3; k++) {
        toEye += normal[k] * (eye.xyz[k] - pt0[k]);
        toLight += normal[k] * (GAMBIT_LIGHT.xyz[k] - pt0[k]);
    }
    return (toEye > 0) == (toLight > 0) && toLight != 0;
}

void shadowRayTo(vec3 point, vec3* direction, float* length)
{
    const vec3 toPoint = vec_sub(point, GAMBIT_LIGHT);
    const float far = vec_length(toPoint);
    *direction = vec_norm(toPoint);
    *length = far - SHADOW_SHORTFALL * far - SHADOW_SHORTFALL;
}

LitFrame makeLitFrame(int width, int height)
{
    LitFrame f;
    f.eye = makeGambitFrame(width, height);
    f.shadow = allocRaySet(width * height);
    f.mirror = allocRaySet(width * height);
    f.bandShadow = (int*)malloc((size_t)(height / 4 + 1) * sizeof(int));
    f.bandMirror = (int*)malloc((size_t)(height / 4 + 1) * sizeof(int));
    f.sends = nullptr;
    f.capacity = 0;
    if (f.bandShadow == nullptr || f.bandMirror == nullptr)
        abort();
    return f;
}

void freeLitFrame(LitFrame* f)
{
    freeGambitFrame(&f->eye);
    freeRaySet(&f->shadow);
    freeRaySet(&f->mirror);
    free(f->bandShadow);
    free(f->bandMirror);
    free(f->sends);
    *f = LitFrame{};
}

void traceLitPrimary(const GambitScene* g, const CameraView* view, LitFrame* f)
{
    traceGambit(g, view, &f->eye);
}

namespace {

// ---------------------------------------------------------------------------
// [SECTION] which rays a pixel sends
// ---------------------------------------------------------------------------

// Mirror rays count from a little beyond the board, so the board they leave
// is not hit again through rounding: a ten-thousandth of the way and a
// thousandth of a unit.
const float MIRROR_LEAD = 1e-3f;

struct PrimaryHit {
    float t, u, v;
    int key;
};

// The packets come from memory one at a time without a hint (about a
// quarter of making the rays went to waiting on them): each is asked for
// this many packets ahead (4 to 16 do alike).
const int PREFETCH_PACKETS = 8;

// Calls visit(packet, lane, x, row) for each pixel of the band, in the
// order its rays go: packet by packet, lane by lane; x is the pixel's
// column and row its row within the band. The packets are read in memory
// order, each once.
template <class Visit>
void forBandPixels(const LitFrame* f, int band, Visit visit)
{
    const int across = f->eye.width / 4;
    const CameraPacket* packets = f->eye.packets + (size_t)band * across;
    for (int c = 0; c < across; c++) {
        if (c + PREFETCH_PACKETS < across) {
            __builtin_prefetch(packets[c + PREFETCH_PACKETS].hit);
            __builtin_prefetch(packets[c + PREFETCH_PACKETS].t);
        }
        for (int lane = 0; lane < 16; lane++)
            visit(packets[c], lane, 4 * c + lane % 4, lane / 4);
    }
}

PrimaryHit primaryHit(const CameraPacket& p, int lane)
{
    return PrimaryHit{p.t[lane], p.u[lane], p.v[lane], p.hit[lane]};
}

// Which triangles send shadow rays from their hits, decided once a frame
// for every triangle rather than once a pixel.
void decideShadowRays(const GambitScene* g, vec3 eye, LitFrame* f)
{
    const int n = g->packed.numtris;
    if (f->capacity < (size_t)n) {
        free(f->sends);
        f->sends = (unsigned char*)malloc((size_t)n);
        if (f->sends == nullptr)
            abort();
        f->capacity = (size_t)n;
    }
#pragma omp parallel for schedule(static)
    for (int key = 0; key < n; key++)
        f->sends[key] = sendsShadowRay(eye, g->packed.tris[key].pt0, g->shades[key].p);
}

bool facesLight(const LitFrame* f, int key)
{
    return key >= 0 && f->sends[key];
}

bool onBoardTop(const GambitScene* g, int key)
{
    return key >= 0 && (size_t)key < g->set.boardTop;
}

// The primary rays of a band's four rows, as the camera traversal made
// them.
struct BandRays {
    RayBatch rows[4];
};

BandRays allocBandRays(int width)
{
    BandRays b;
    for (RayBatch& r : b.rows)
        r = allocRayBatch((size_t)(width + 15) / 16 * 16);
    return b;
}

void freeBandRays(BandRays* b)
{
    for (RayBatch& r : b->rows)
        freeRayBatch(&r);
}

void bandDirections(const CameraView* view, const PixelKernels* kernels, int band, BandRays* b)
{
    for (int row = 0; row < 4; row++) {
        const float yf = imageRowOffset(4 * band + row, view->height);
        kernels->generate(&view->cam, view->right, view->width, 0, view->width, yf, &b->rows[row]);
    }
}

vec3 directionAt(const BandRays& b, int x, int row)
{
    const RayBatch& r = b.rows[row];
    return vec_make(r.dx[x], r.dy[x], r.dz[x]);
}

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] making the rays
// ---------------------------------------------------------------------------

namespace {

// The rays each band sends: counted first, so that every band knows where
// its own go.
void countBandRays(const GambitScene* g, LitFrame* f)
{
    const int bands = f->eye.height / 4;
    f->bandShadow[0] = f->bandMirror[0] = 0;
#pragma omp parallel for schedule(static)
    for (int band = 0; band < bands; band++) {
        int shadows = 0, mirrors = 0;
        forBandPixels(f, band, [&](const CameraPacket& p, int lane, int, int) {
            shadows += facesLight(f, p.hit[lane]);
            mirrors += onBoardTop(g, p.hit[lane]);
        });
        f->bandShadow[band + 1] = shadows;
        f->bandMirror[band + 1] = mirrors;
    }
    for (int band = 0; band < bands; band++) {
        f->bandShadow[band + 1] += f->bandShadow[band];
        f->bandMirror[band + 1] += f->bandMirror[band];
    }
    f->shadow.count = f->bandShadow[bands];
    f->mirror.count = f->bandMirror[bands];
}

} // namespace

void makeLitRays(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f)
{
    decideShadowRays(g, view->cam.center, f);
    countBandRays(g, f);
    const vec3 eye = view->cam.center, mirroredEye = vec_make(eye.x, -eye.y, eye.z);
#pragma omp parallel
    {
        BandRays rays = allocBandRays(f->eye.width);
#pragma omp for schedule(static)
        for (int band = 0; band < f->eye.height / 4; band++) {
            bandDirections(view, kernels, band, &rays);
            int shadow = f->bandShadow[band], mirror = f->bandMirror[band];
            forBandPixels(f, band, [&](const CameraPacket& p, int lane, int x, int row) {
                const int key = p.hit[lane];
                if (key < 0)
                    return;
                const vec3 d = directionAt(rays, x, row);
                const float t = p.t[lane];
                if (facesLight(f, key)) {
                    vec3 direction;
                    float length;
                    shadowRayTo(vec_add(eye, vec_mul(d, vec_dup(t))), &direction, &length);
                    setRaySetRay(&f->shadow, shadow++, GAMBIT_LIGHT, direction, 0, length);
                }
                // The board's mirror image of the eye's ray: from the eye's
                // mirror image, counting from where it leaves the board.
                if (onBoardTop(g, key))
                    setRaySetRay(&f->mirror, mirror++, mirroredEye, vec_make(d.x, -d.y, d.z),
                                 t + 1e-4f * t + MIRROR_LEAD, INFINITY);
            });
        }
        freeBandRays(&rays);
    }
}

void traceLitRays(const GambitScene* g, LitFrame* f)
{
    DACRTRays(&f->shadow, &g->packed, RAYS_ANY);
    DACRTRays(&f->mirror, &g->packed, RAYS_NEAREST);
}

// ---------------------------------------------------------------------------
// [SECTION] shading
// ---------------------------------------------------------------------------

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

// Linear light to the display's gamma, through a table made once when the
// program starts.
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
    const RaySet* mirror;
    int mirrorRay;
};

vec3 pixelColour(const GambitScene* g, const CameraView* view, vec3 d, const PrimaryHit& h, const PixelRays& r)
{
    if (h.key < 0)
        return sky(d);
    const Surface s = surfaceOf(g, view->cam.center, d, h.t, h.key, h.u, h.v);
    const bool lit = r.shadow != nullptr && r.shadow->hit[r.shadowRay] < 0;
    vec3 c = litColour(g, s, lit);
    if (r.mirror == nullptr)
        return c;
    const RaySet& m = *r.mirror;
    const int k = r.mirrorRay;
    const vec3 md = vec_make(m.dx[k], m.dy[k], m.dz[k]);
    vec3 seen = sky(md);
    if (m.hit[k] >= 0) {
        const vec3 from = vec_make(m.ox[k], m.oy[k], m.oz[k]);
        const Surface ms = surfaceOf(g, from, md, m.t[k], m.hit[k], m.u[k], m.v[k]);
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
            PixelRays r = {nullptr, f->bandShadow[band], nullptr, f->bandMirror[band]};
            forBandPixels(f, band, [&](const CameraPacket& p, int lane, int x, int row) {
                const PrimaryHit h = primaryHit(p, lane);
                const bool shadowRay = facesLight(f, h.key);
                const bool mirrorRay = onBoardTop(g, h.key);
                r.shadow = shadowRay ? &f->shadow : nullptr;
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

namespace {

// A band's inputs to the lit kernels, in the band's pixel order (see
// LitBand).
struct BandInputs {
    float *dx, *dy, *dz;
    int *shadowRay, *mirrorRay;
};

BandInputs allocBandInputs(int width)
{
    const size_t n = (size_t)4 * width;
    float* block = (float*)malloc(5 * n * sizeof(float));
    if (block == nullptr)
        abort();
    return BandInputs{block, block + n, block + 2 * n, (int*)(block + 3 * n), (int*)(block + 4 * n)};
}

void freeBandInputs(BandInputs* in)
{
    free(in->dx);
    *in = BandInputs{};
}

// The band's eye directions and each pixel's secondary rays, by pixel.
void gatherBandInputs(const GambitScene* g, const LitFrame* f, int band, const BandRays& rays, BandInputs* in)
{
    int shadow = f->bandShadow[band], mirror = f->bandMirror[band];
    forBandPixels(f, band, [&](const CameraPacket& p, int lane, int x, int row) {
        const int i = 16 * (x / 4) + lane;
        in->dx[i] = rays.rows[row].dx[x];
        in->dy[i] = rays.rows[row].dy[x];
        in->dz[i] = rays.rows[row].dz[x];
        in->shadowRay[i] = facesLight(f, p.hit[lane]) ? shadow++ : -1;
        in->mirrorRay[i] = onBoardTop(g, p.hit[lane]) ? mirror++ : -1;
    });
}

} // namespace

void shadeLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, const LitFrame* f,
              uint8_t* fb)
{
    const LitKernels* lit = litKernels(simdPath());
    const LitShading shading = {g->shades,     (int)g->set.boardTop, (int)g->set.board.count, view->cam.center,
                                &f->shadow,    &f->mirror,           GAMMA.b};
    const int width = f->eye.width, across = width / 4;
#pragma omp parallel
    {
        BandRays rays = allocBandRays(width);
        BandInputs in = allocBandInputs(width);
#pragma omp for schedule(static)
        for (int band = 0; band < f->eye.height / 4; band++) {
            bandDirections(view, kernels, band, &rays);
            gatherBandInputs(g, f, band, rays, &in);
            const LitBand b = {f->eye.packets + (size_t)band * across, across, in.dx, in.dy, in.dz,
                               in.shadowRay, in.mirrorRay, fb + (size_t)4 * band * width * 3};
            lit->shadeBand(&shading, &b);
        }
        freeBandInputs(&in);
        freeBandRays(&rays);
    }
}

const LitKernels* litKernels(SimdPath p)
{
    return tableForPath(p, litKernelsSse2, litKernelsAvx2, litKernelsAvx512);
}

void renderGambitLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f,
                     uint8_t* fb)
{
    traceLitPrimary(g, view, f);
    makeLitRays(g, view, kernels, f);
    traceLitRays(g, f);
    shadeLit(g, view, kernels, f, fb);
}
