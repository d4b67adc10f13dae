// The camera traversal on rays that count hits only within a range of
// their own (DACRTCameraTilesBetween) against brute force on the very same
// rays: at full size on sampled rows, on every vector path, with the
// standard and the watertight triangle test. The ranges cut through the
// scene, start or end exactly at a surface, are empty, or leave the pixel
// untraced.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/raytraced.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/fast/simd_path.h"
#include "support/guards.h"
#include "support/ray_sets.h"

namespace {

const int WIDTH = 1920, HEIGHT = 1080;
const int ROW_STEP = 67; // rows compared with brute force: 0, 67, 134, ...

// Looking down at the mixed scene from outside its box, no axis of the
// frame along a world axis.
CameraView sceneView()
{
    CameraView v;
    v.cam.center = vec_make(-9.0f, 6.5f, -11.0f);
    v.cam.lookat = vec_norm(vec_sub(vec_make(0.3f, 1.2f, 0.1f), v.cam.center));
    v.right = vec_norm(vec_cross(v.cam.lookat, vec_make(0.05f, 1.0f, 0.1f)));
    v.cam.up = vec_cross(v.right, v.cam.lookat);
    v.width = WIDTH;
    v.height = HEIGHT;
    return v;
}

// Where pixel (x, y)'s lane sits in the packets.
size_t laneOf(int x, int y)
{
    return ((size_t)(y / 4) * (WIDTH / 4) + x / 4) * 16 + (y % 4) * 4 + x % 4;
}

// The kinds of range a pixel gets, by (x + 3 y) % RANGES.
enum Range { UNTRACED, WHOLE, FROM_MIDDLE, TO_MIDDLE, EMPTY, TO_SURFACE, FROM_SURFACE, RANGES };

// The compared pixels' rays, and every pixel's range.
struct RangedRays {
    TestRays input;
    std::vector<size_t> lane; // ray k's lane in the packets
    std::vector<float> from, to;
};

RangedRays makeRanges(const CameraView& v, const TestScene& sc)
{
    // The distance to the scene's middle, and each compared pixel's nearest
    // hit on its whole ray, for the ranges that end there.
    const float middle = vec_length(vec_sub(vec_make(0, 1.5f, 0), v.cam.center));
    RangedRays s;
    s.from.assign((size_t)WIDTH * HEIGHT, NAN);
    s.to.assign((size_t)WIDTH * HEIGHT, INFINITY);
    TestRays whole;
    for (int y = 0; y < HEIGHT; y += ROW_STEP)
        for (int x = 0; x < WIDTH; x++) {
            const Ray r = primaryRay(&v.cam, v.right, (size_t)x, (size_t)WIDTH, imageRowOffset(y, HEIGHT));
            whole.add(r.origin, r.direction, 0, INFINITY);
        }
    whole.traceBrute(sc);
    for (int y = 0, k = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const bool compared = y % ROW_STEP == 0;
            const float surface = compared && whole.hit[k] >= 0 ? whole.t[k] : middle;
            float from = 0, to = INFINITY;
            switch ((x + 3 * y) % RANGES) {
            case UNTRACED: from = NAN; break;
            case FROM_MIDDLE: from = middle; break;
            case TO_MIDDLE: to = middle; break;
            case EMPTY: from = middle + 1, to = middle; break;
            case TO_SURFACE: to = surface; break;
            case FROM_SURFACE: from = surface; break;
            }
            s.from[laneOf(x, y)] = from;
            s.to[laneOf(x, y)] = to;
            if (!compared)
                continue;
            if (!std::isnan(from)) {
                s.input.add(vec_make(whole.ox[k], whole.oy[k], whole.oz[k]),
                            vec_make(whole.dx[k], whole.dy[k], whole.dz[k]), from, to);
                s.lane.push_back(laneOf(x, y));
            }
            k++;
        }
    return s;
}

// What the traversal handed back, by lane.
struct Lanes {
    std::vector<float> t, u, v;
    std::vector<int> hit;
    int tiles = 0;
};

void keepLanes(const CameraTile* tile, void* context)
{
    Lanes* out = (Lanes*)context;
    // Only the pixels left untraced or in a tile nothing can meet come back
    // without packets: they are checked as untouched (their sentinels).
    out->tiles++;
    if (tile->packets == nullptr)
        return;
    for (int row = 0, k = 0; row < tile->down; row++)
        for (int c = 0; c < tile->across; c++, k++)
            for (int l = 0; l < 16; l++) {
                const size_t at = ((size_t)(tile->row + row) * (WIDTH / 4) + tile->column + c) * 16 + l;
                out->t[at] = tile->packets[k].t[l];
                out->u[at] = tile->packets[k].u[l];
                out->v[at] = tile->packets[k].v[l];
                out->hit[at] = tile->packets[k].hit[l];
            }
}

// Traces the view with the ranges and compares the sampled rows with brute
// force; untraced pixels must come back with nothing hit.
void expectBruteForce(const TestScene& sc, const RangedRays& s, const TestRays& expected)
{
    const CameraView v = sceneView();
    const size_t pixels = (size_t)WIDTH * HEIGHT;
    Lanes out{std::vector<float>(pixels, -5), std::vector<float>(pixels, -5), std::vector<float>(pixels, -5),
              std::vector<int>(pixels, -9)};
    DACRTCameraTilesBetween(&v, &sc.packed, s.from.data(), s.to.data(), 64, keepLanes, &out);
    EXPECT_GT(out.tiles, 0);
    TestRays traced = s.input;
    for (int k = 0; k < traced.count(); k++) {
        const size_t at = s.lane[k];
        // A tile that nothing can meet hands back no packets: its rays keep
        // what they came with.
        if (out.hit[at] == -9)
            continue;
        if (out.hit[at] >= 0) {
            traced.t[k] = out.t[at];
            traced.u[k] = out.u[at];
            traced.v[k] = out.v[at];
            traced.hit[k] = out.hit[at];
        } else {
            EXPECT_EQ(out.t[at], s.to[at]) << "a miss keeps its end, ray " << k;
        }
    }
    EXPECT_EQ(compareRaySets(sc, s.input, expected, traced, RAYS_NEAREST), "");
    int untraced = 0;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const size_t at = laneOf(x, y);
            if (!std::isnan(s.from[at]) || out.hit[at] == -9)
                continue;
            untraced++;
            ASSERT_EQ(out.hit[at], -1) << "untraced pixel " << x << ", " << y;
            ASSERT_EQ(out.t[at], -INFINITY) << "untraced pixel " << x << ", " << y;
        }
    EXPECT_GT(untraced, 0);
}

TEST(DacrtCameraBetween, EveryRangeGivesBruteForceHitsOnEveryPath)
{
    SimdPathGuard restorePath;
    for (bool watertight : {false, true}) {
        SCOPED_TRACE(watertight ? "watertight test" : "standard test");
        const TestScene sc = mixedScene(29, watertight);
        const RangedRays s = makeRanges(sceneView(), sc);
        TestRays expected = s.input;
        expected.traceBrute(sc);
        int hits = 0, cut = 0;
        for (int k = 0; k < expected.count(); k++) {
            hits += expected.hit[k] >= 0;
            cut += expected.hit[k] >= 0 && s.input.tmin[k] > 0;
        }
        ASSERT_GT(hits, 1000) << "the view sees the scene";
        ASSERT_GT(cut, 100) << "ranges that start part of the way along still meet something";
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!simdPathSupported(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            ASSERT_TRUE(setSimdPath(p));
            expectBruteForce(sc, s, expected);
        }
    }
}

} // namespace
