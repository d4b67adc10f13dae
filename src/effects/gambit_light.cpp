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

#include "effects/gambit_light_bands.h"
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
    f.shadowFixed = 0;
    f.mirrorFrom = (float*)malloc((size_t)width * height * sizeof(float));
    f.mirrorRay = (int*)malloc((size_t)width * height * sizeof(int));
    f.need = (unsigned char*)malloc((size_t)width * height);
    f.mirrored = MirrorImage{};
    f.lightSide = FacingScene{};
    f.reach = makeShadowReach();
    if (f.bandShadow == nullptr || f.bandMirror == nullptr || f.mirrorFrom == nullptr || f.mirrorRay == nullptr ||
        f.need == nullptr)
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
    free(f->mirrorFrom);
    free(f->mirrorRay);
    free(f->need);
    freeMirrorImage(&f->mirrored);
    freeFacingScene(&f->lightSide);
    freeShadowReach(&f->reach);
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
        // The pixels come in the order `need` keeps them.
        unsigned char* needs = f->need + pixelIndex(f, band, 0, 0);
        forBandPixels(f, band, [&](const CameraPacket& p, int lane, int, int) {
            const LightNeed need = lightNeed(g, f, p, lane);
            *needs++ = need;
            shadows += need == SHADOW_RAY;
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

namespace {

// What every shadow ray shares, its origin (the light) and its start (0),
// written once for all frames: memory the frames' rays reuse keeps them.
void fixShadowRays(LitFrame* f)
{
    for (int k = f->shadowFixed; k < f->shadow.count; k++) {
        f->shadow.ox[k] = GAMBIT_LIGHT.x;
        f->shadow.oy[k] = GAMBIT_LIGHT.y;
        f->shadow.oz[k] = GAMBIT_LIGHT.z;
        f->shadow.tmin[k] = 0;
    }
    f->shadowFixed = f->shadowFixed > f->shadow.count ? f->shadowFixed : f->shadow.count;
}

// The rest of shadow ray k: as setRaySetRay from the light, 0 to length.
inline void setShadowRay(RaySet* r, int k, vec3 direction, float length)
{
    r->dx[k] = direction.x;
    r->dy[k] = direction.y;
    r->dz[k] = direction.z;
    r->t[k] = length;
    r->u[k] = 0;
    r->v[k] = 0;
    r->hit[k] = -1;
}

} // namespace

void makeLitRays(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, LitFrame* f)
{
    decideShadowRays(g, view->cam.center, f);
    findShadowReach(g, &f->reach);
    countBandRays(g, f);
    fixShadowRays(f);
    const vec3 eye = view->cam.center;
#pragma omp parallel
    {
        BandRays rays = allocBandRays(f->eye.width);
#pragma omp for schedule(static)
        for (int band = 0; band < f->eye.height / 4; band++) {
            bandDirections(view, kernels, band, &rays);
            int shadow = f->bandShadow[band], mirror = f->bandMirror[band];
            forBandPixels(f, band, [&](const CameraPacket& p, int lane, int x, int row) {
                const int key = p.hit[lane];
                const size_t at = pixelIndex(f, band, x, lane);
                f->mirrorFrom[at] = NAN;
                f->mirrorRay[at] = -1;
                if (key < 0)
                    return;
                const vec3 d = directionAt(rays, x, row);
                const float t = p.t[lane];
                if (f->need[at] == SHADOW_RAY) {
                    vec3 direction;
                    float length;
                    shadowRayTo(vec_add(eye, vec_mul(d, vec_dup(t))), &direction, &length);
                    setShadowRay(&f->shadow, shadow++, direction, length);
                }
                // The board's mirror image of the eye's ray, from the eye's
                // mirror image and counting from where it leaves the board:
                // where it starts and its place among the mirror rays
                // (traced as the eye's own ray, see traceLitMirror).
                if (onBoardTop(g, key)) {
                    f->mirrorFrom[at] = mirrorStart(t);
                    f->mirrorRay[at] = mirror;
                    f->mirror.hit[mirror++] = -1;
                }
            });
        }
        freeBandRays(&rays);
    }
}

void fillMirrorRays(const CameraView* view, const PixelKernels* kernels, LitFrame* f)
{
    const vec3 eye = view->cam.center, mirroredEye = mirrorImage(eye);
#pragma omp parallel
    {
        BandRays rays = allocBandRays(f->eye.width);
#pragma omp for schedule(static)
        for (int band = 0; band < f->eye.height / 4; band++) {
            bandDirections(view, kernels, band, &rays);
            forBandPixels(f, band, [&](const CameraPacket&, int lane, int x, int row) {
                const size_t at = pixelIndex(f, band, x, lane);
                if (f->mirrorRay[at] >= 0)
                    setRaySetRay(&f->mirror, f->mirrorRay[at], mirroredEye, mirrorImage(directionAt(rays, x, row)),
                                 f->mirrorFrom[at], INFINITY);
            });
        }
        freeBandRays(&rays);
    }
}

void traceLitShadows(const GambitScene* g, LitFrame* f)
{
    // The set is closed shells facing outwards (gambit_pieces.h) and the
    // light is outside them all.
    trianglesFacing(&g->packed, GAMBIT_LIGHT, &f->lightSide);
    DACRTRays(&f->shadow, &f->lightSide.scene, RAYS_ANY);
}

namespace {

// The mirror hits of a traced tile into the mirror rays they belong to
// (those that hit nothing keep the miss they were made with).
void keepMirrorHits(const CameraTile* tile, void* context)
{
    LitFrame* f = (LitFrame*)context;
    if (tile->packets == nullptr)
        return;
    const size_t across = f->eye.width / 4;
    for (int row = 0, k = 0; row < tile->down; row++)
        for (int c = 0; c < tile->across; c++, k++) {
            const TileRays& p = tile->packets[k];
            const int* rays = f->mirrorRay + ((tile->row + row) * across + tile->column + c) * 16;
            for (int lane = 0; lane < 16; lane++)
                if (p.hit[lane] >= 0 && rays[lane] >= 0) {
                    const int ray = rays[lane];
                    f->mirror.t[ray] = p.t[lane];
                    f->mirror.u[ray] = p.u[lane];
                    f->mirror.v[ray] = p.v[lane];
                    f->mirror.hit[ray] = p.hit[lane];
                }
        }
}

} // namespace

void traceLitMirror(const GambitScene* g, const CameraView* view, LitFrame* f)
{
    mirrorPieces(g, &f->mirrored);
    DACRTCameraTilesBetween(view, &f->mirrored.scene, f->mirrorFrom, nullptr, GAMBIT_TILE, keepMirrorHits, f);
}

void traceLitRays(const GambitScene* g, const CameraView* view, LitFrame* f)
{
    traceLitShadows(g, f);
    traceLitMirror(g, view, f);
}

// ---------------------------------------------------------------------------
// [SECTION] shading
// ---------------------------------------------------------------------------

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
    const unsigned char* needs = f->need + pixelIndex(f, band, 0, 0);
    forBandPixels(f, band, [&](const CameraPacket& p, int lane, int x, int row) {
        const int i = 16 * (x / 4) + lane;
        in->dx[i] = rays.rows[row].dx[x];
        in->dy[i] = rays.rows[row].dy[x];
        in->dz[i] = rays.rows[row].dz[x];
        const int need = needs[i];
        in->shadowRay[i] = need == SHADOW_RAY ? shadow++ : need == IN_LIGHT ? LIGHT_CLEAR : -1;
        in->mirrorRay[i] = onBoardTop(g, p.hit[lane]) ? mirror++ : -1;
    });
}

} // namespace

void shadeLit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, const LitFrame* f,
              uint8_t* fb)
{
    const LitKernels* lit = litKernels(simdPath());
    const LitShading shading = {g->shades,     (int)g->set.boardTop, (int)g->set.board.count, view->cam.center,
                                &f->shadow,    &f->mirror,           litGamma()};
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
    traceLitRays(g, view, f);
    shadeLit(g, view, kernels, f, fb);
}
