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
    f.rowShadow = (int*)malloc((size_t)(height + 1) * sizeof(int));
    f.rowMirror = (int*)malloc((size_t)(height + 1) * sizeof(int));
    f.sends = nullptr;
    f.capacity = 0;
    if (f.rowShadow == nullptr || f.rowMirror == nullptr)
        abort();
    return f;
}

void freeLitFrame(LitFrame* f)
{
    freeGambitFrame(&f->eye);
    freeRaySet(&f->shadow);
    freeRaySet(&f->mirror);
    free(f->rowShadow);
    free(f->rowMirror);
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

PrimaryHit primaryHit(const LitFrame* f, int x, int y)
{
    const CameraPacket& p = f->eye.packets[(size_t)(y / 4) * (f->eye.width / 4) + x / 4];
    const int lane = (y % 4) * 4 + x % 4;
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

// The row's primary rays as the camera traversal made them.
void rowDirections(const CameraView* view, const PixelKernels* kernels, int y, RayBatch* rays)
{
    const float yf = imageRowOffset(y, view->height);
    kernels->generate(&view->cam, view->right, view->width, 0, view->width, yf, rays);
}

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] making the rays
// ---------------------------------------------------------------------------

namespace {

// The rays each row sends: counted first, so that every row knows where
// its own go.
void countRowRays(const GambitScene* g, LitFrame* f)
{
    f->rowShadow[0] = f->rowMirror[0] = 0;
#pragma omp parallel for schedule(static)
    for (int y = 0; y < f->eye.height; y++) {
        int shadows = 0, mirrors = 0;
        for (int x = 0; x < f->eye.width; x++) {
            const int key = primaryHit(f, x, y).key;
            shadows += facesLight(f, key);
            mirrors += onBoardTop(g, key);
        }
        f->rowShadow[y + 1] = shadows;
        f->rowMirror[y + 1] = mirrors;
    }
    for (int y = 0; y < f->eye.height; y++) {
        f->rowShadow[y + 1] += f->rowShadow[y];
        f->rowMirror[y + 1] += f->rowMirror[y];
    }
    f->shadow.count = f->rowShadow[f->eye.height];
    f->mirror.count = f->rowMirror[f->eye.height];
}

} // namespace

void makeLitRays(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f)
{
    decideShadowRays(g, view->cam.center, f);
    countRowRays(g, f);
    const vec3 eye = view->cam.center, mirroredEye = vec_make(eye.x, -eye.y, eye.z);
#pragma omp parallel
    {
        RayBatch rays = allocRayBatch((size_t)(f->eye.width + 15) / 16 * 16);
#pragma omp for schedule(static)
        for (int y = 0; y < f->eye.height; y++) {
            rowDirections(view, kernels, y, &rays);
            int shadow = f->rowShadow[y], mirror = f->rowMirror[y];
            for (int x = 0; x < f->eye.width; x++) {
                const PrimaryHit h = primaryHit(f, x, y);
                if (h.key < 0)
                    continue;
                const vec3 d = vec_make(rays.dx[x], rays.dy[x], rays.dz[x]);
                if (facesLight(f, h.key)) {
                    vec3 direction;
                    float length;
                    shadowRayTo(vec_add(eye, vec_mul(d, vec_dup(h.t))), &direction, &length);
                    setRaySetRay(&f->shadow, shadow++, GAMBIT_LIGHT, direction, 0, length);
                }
                // The board's mirror image of the eye's ray: from the eye's
                // mirror image, counting from where it leaves the board.
                if (onBoardTop(g, h.key))
                    setRaySetRay(&f->mirror, mirror++, mirroredEye, vec_make(d.x, -d.y, d.z),
                           h.t + 1e-4f * h.t + MIRROR_LEAD, INFINITY);
            }
        }
        freeRayBatch(&rays);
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

// Colours in linear light: the board's squares and its edge in two woods,
// the two sides' pieces, the sky from its horizon up and the ground below.
const vec3 LIGHT_SQUARE = {{0.80f, 0.72f, 0.58f, 0}};
const vec3 DARK_SQUARE = {{0.22f, 0.13f, 0.07f, 0}};
const vec3 BOARD_EDGE = {{0.30f, 0.18f, 0.10f, 0}};
const vec3 RED_PIECE = {{0.78f, 0.09f, 0.07f, 0}};
const vec3 BLUE_PIECE = {{0.09f, 0.24f, 0.82f, 0}};
const vec3 SKY_HORIZON = {{0.60f, 0.66f, 0.78f, 0}};
const vec3 SKY_ZENITH = {{0.10f, 0.17f, 0.40f, 0}};
const vec3 GROUND = {{0.05f, 0.05f, 0.07f, 0}};
// Light that reaches every surface, shadowed or not; the pieces' highlight
// and its sharpness; the board's reflectance facing the eye and its rise
// towards grazing.
const float AMBIENT = 0.2f;
const float HIGHLIGHT = 0.5f;
const int HIGHLIGHT_SQUARINGS = 5; // the highlight is (n . h) to the 32nd
const float BOARD_MIRROR = 0.3f;
const float BOARD_GRAZING = 0.6f;

vec3 mix(vec3 a, vec3 b, float w)
{
    return vec_add(vec_mul(a, vec_dup(1 - w)), vec_mul(b, vec_dup(w)));
}

vec3 sky(vec3 d)
{
    if (d.y >= 0)
        return mix(SKY_HORIZON, SKY_ZENITH, d.y);
    const float down = -4 * d.y;
    return mix(vec_mul(SKY_HORIZON, vec_dup(0.4f)), GROUND, down < 1 ? down : 1);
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

// Linear light to the display's gamma, through a table of 4096 steps,
// made once when the program starts.
const struct GammaTable {
    uint8_t b[4097];
    GammaTable()
    {
        for (int i = 0; i <= 4096; i++)
            b[i] = (uint8_t)(255 * powf(i / 4096.0f, 1 / 2.2f) + 0.5f);
    }
} GAMMA;

uint8_t toByte(float c)
{
    const float k = c * 4096;
    return GAMMA.b[k <= 0 ? 0 : k >= 4096 ? 4096 : (int)k];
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

void shadeLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, const LitFrame* f,
              uint8_t* fb)
{
#pragma omp parallel
    {
        RayBatch rays = allocRayBatch((size_t)(f->eye.width + 15) / 16 * 16);
#pragma omp for schedule(static)
        for (int y = 0; y < f->eye.height; y++) {
            rowDirections(view, kernels, y, &rays);
            PixelRays r = {nullptr, f->rowShadow[y], nullptr, f->rowMirror[y]};
            uint8_t* line = fb + (size_t)y * f->eye.width * 3;
            for (int x = 0; x < f->eye.width; x++) {
                const PrimaryHit h = primaryHit(f, x, y);
                const vec3 d = vec_make(rays.dx[x], rays.dy[x], rays.dz[x]);
                const bool shadowRay = facesLight(f, h.key);
                const bool mirrorRay = onBoardTop(g, h.key);
                r.shadow = shadowRay ? &f->shadow : nullptr;
                r.mirror = mirrorRay ? &f->mirror : nullptr;
                const vec3 c = pixelColour(g, view, d, h, r);
                for (int k = 0; k < 3; k++)
                    line[3 * x + k] = toByte(c.xyz[k]);
                r.shadowRay += shadowRay;
                r.mirrorRay += mirrorRay;
            }
        }
        freeRayBatch(&rays);
    }
}

void renderGambitLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f,
                     uint8_t* fb)
{
    traceLitPrimary(g, view, f);
    makeLitRays(g, view, kernels, f);
    traceLitRays(g, f);
    shadeLit(g, view, kernels, f, fb);
}
