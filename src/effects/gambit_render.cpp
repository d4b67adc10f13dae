#include "effects/gambit_render.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

CameraView gambitView(vec3 eye, vec3 forward, int width, int height)
{
    vec3 worldUp = vec_make(0, 1, 0);
    vec3 side = vec_cross(worldUp, forward);
    // Looking straight up or down, any horizontal direction will do.
    if (vec_length(side) < 1e-6f)
        side = vec_make(1, 0, 0);
    CameraView v;
    v.right = vec_norm(side);
    v.cam.center = eye;
    v.cam.lookat = forward;
    v.cam.up = vec_cross(forward, v.right);
    v.width = width;
    v.height = height;
    return v;
}

void gambitFlight(float time, float length, vec3* eye, vec3* forward)
{
    float s = time / length;
    float angle = 0.3f + 0.12f * time;
    float radius = 34 - 8 * s, height = 22 - 10 * s;
    *eye = vec_make(radius * sinf(angle), height, -radius * cosf(angle));
    *forward = vec_norm(vec_sub(vec_make(0, 2, 0), *eye));
}

GambitFrame makeGambitFrame(int width, int height)
{
    GambitFrame f;
    f.width = width;
    f.height = height;
    f.packets = (CameraPacket*)aligned_alloc(alignof(CameraPacket),
                                             (size_t)width * height / 16 * sizeof(CameraPacket));
    if (f.packets == nullptr)
        abort();
    return f;
}

void freeGambitFrame(GambitFrame* f)
{
    free(f->packets);
    *f = GambitFrame{};
}

void traceGambit(const GambitScene* g, const CameraView* view, GambitFrame* f)
{
    DACRTCamera(view, &g->packed, f->packets, GAMBIT_TILE);
}

void shadeGambit(const GambitScene* g, const CameraView* view, const GambitFrame* f,
                 const PixelKernels* kernels, uint8_t* fb)
{
    const int width = f->width, height = f->height, rowPackets = width / 4;
#pragma omp parallel
    {
        // The row's rays again, as the traversal made them, to carry the
        // hits to the shading kernel with their directions.
        RayBatch rays = allocRayBatch((size_t)(width + 15) / 16 * 16);
#pragma omp for schedule(static)
        for (int y = 0; y < height; y++) {
            float yf = imageRowOffset(y, height);
            kernels->generate(&view->cam, view->right, width, 0, width, yf, &rays);
            const CameraPacket* row = f->packets + (size_t)(y / 4) * rowPackets;
            int lane0 = (y % 4) * 4;
            for (int k = 0; k < rowPackets; k++) {
                const CameraPacket& p = row[k];
                memcpy(rays.t + 4 * k, p.t + lane0, 4 * sizeof(float));
                memcpy(rays.u + 4 * k, p.u + lane0, 4 * sizeof(float));
                memcpy(rays.v + 4 * k, p.v + lane0, 4 * sizeof(float));
                memcpy(rays.hit + 4 * k, p.hit + lane0, 4 * sizeof(int));
            }
            kernels->shade(&rays, width, g->shades, 1, fb + (size_t)y * width * 3);
        }
        freeRayBatch(&rays);
    }
}

namespace {

struct TileShading {
    const ShadeEntry* shades;
    const PixelKernels* kernels;
    uint8_t* fb;
    int width; // of the image, in pixels
};

// The longest row of a tile, in pixels.
constexpr int TILE_ROW = 64;
static_assert(GAMBIT_TILE <= TILE_ROW, "a tile's rows fit the shading's arrays");

// A tile's pixel rows one at a time, their lanes taken out of the packets
// into a row of rays the shading kernel reads.
void shadeTile(const CameraTile* tile, void* context)
{
    const TileShading* job = (const TileShading*)context;
    alignas(64) float t[TILE_ROW], u[TILE_ROW], v[TILE_ROW], dx[TILE_ROW], dy[TILE_ROW], dz[TILE_ROW];
    alignas(64) int hit[TILE_ROW], id[TILE_ROW];
    // The set holds triangles only, so the shading never reads an origin
    // (a sphere's normal is the only use of one).
    RayBatch rays = {nullptr, nullptr, nullptr, dx, dy, dz, nullptr, nullptr, nullptr, t, u, v, hit, id};
    const int n = 4 * tile->across;
    for (int k = 0; k < TILE_ROW; k++) {
        id[k] = k;
        // Missed rays are never read beyond t.
        t[k] = INFINITY;
        u[k] = v[k] = dx[k] = dy[k] = dz[k] = 0;
        hit[k] = -1;
    }
    for (int y = 0; y < 4 * tile->down; y++) {
        if (tile->packets != nullptr) {
            const TileRays* row = tile->packets + (size_t)(y / 4) * tile->across;
            const int lane0 = (y % 4) * 4;
            for (int c = 0; c < tile->across; c++) {
                const TileRays& p = row[c];
                memcpy(t + 4 * c, p.t + lane0, 4 * sizeof(float));
                memcpy(u + 4 * c, p.u + lane0, 4 * sizeof(float));
                memcpy(v + 4 * c, p.v + lane0, 4 * sizeof(float));
                memcpy(dx + 4 * c, p.dx + lane0, 4 * sizeof(float));
                memcpy(dy + 4 * c, p.dy + lane0, 4 * sizeof(float));
                memcpy(dz + 4 * c, p.dz + lane0, 4 * sizeof(float));
                memcpy(hit + 4 * c, p.hit + lane0, 4 * sizeof(int));
            }
        }
        const size_t line = (size_t)(4 * tile->row + y) * job->width + 4 * tile->column;
        job->kernels->shade(&rays, n, job->shades, 1, job->fb + line * 3);
    }
}

} // namespace

void renderGambit(const GambitScene* g, const CameraView* view, const PixelKernels* kernels, uint8_t* fb)
{
    TileShading job = {g->shades, kernels, fb, view->width};
    DACRTCameraTiles(view, &g->packed, GAMBIT_TILE, shadeTile, &job);
}
