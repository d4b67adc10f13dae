// The lit gambit frame: its shadow and mirror rays traced as brute force
// traces them and shaded into the same bytes, at full size on every vector
// path; shadow rays that never shade the surface they leave from; the L
// switch.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "effects/gambit.h"
#include "effects/gambit_light.h"
#include "effects/gambit_render.h"
#include "raytrace/fast/dacrt_rays.h"
#include "support/effect_calls.h"
#include "support/guards.h"
#include "support/ray_sets.h"

namespace {

const int WIDTH = 1920, HEIGHT = 1080;
// Sampled bands of four rows (a row of the eye's packets): the top and
// bottom ones and some across the set.
const int BANDS[] = {0, 1, 105, 135, 175, 215, 269};

// The sampled bands' rays of one kind (shadow or mirror) as they went in.
struct SampledRays {
    TestRays rays;
    std::vector<int> at; // each one's place in the frame's set
};

SampledRays sampleBands(const RaySet& set, const int* bandStart)
{
    SampledRays s;
    for (int band : BANDS)
        for (int k = bandStart[band]; k < bandStart[band + 1]; k++) {
            s.rays.add(vec_make(set.ox[k], set.oy[k], set.oz[k]), vec_make(set.dx[k], set.dy[k], set.dz[k]),
                       set.tmin[k], set.t[k]);
            s.at.push_back(k);
        }
    return s;
}

bool sameRays(const TestRays& a, const TestRays& b)
{
    return a.ox == b.ox && a.oy == b.oy && a.oz == b.oz && a.dx == b.dx && a.dy == b.dy && a.dz == b.dz &&
           a.tmin == b.tmin && a.t == b.t;
}

TestRays traceBrute(const TestRays& in, const PackedScene* s)
{
    TestRays out = in;
    RaySet r = out.view();
    traceRaySetBrute(&r, s);
    return out;
}

// The frame's sampled rays against brute force's; then brute force's
// answers put in their place.
void compareAndReplace(RaySet* set, const SampledRays& in, const TestRays& brute, bool nearest)
{
    int differ = 0, hits = 0;
    for (size_t i = 0; i < in.at.size(); i++) {
        const int k = in.at[i];
        differ += (set->hit[k] >= 0) != (brute.hit[i] >= 0) ||
                  (nearest && memcmp(&set->t[k], &brute.t[i], sizeof(float)) != 0);
        hits += brute.hit[i] >= 0;
        set->hit[k] = brute.hit[i];
        set->t[k] = brute.t[i];
        set->u[k] = brute.u[i];
        set->v[k] = brute.v[i];
    }
    EXPECT_EQ(differ, 0) << "of " << in.at.size() << (nearest ? " mirror rays" : " shadow rays");
    EXPECT_GT(hits, 0) << "the bands cross a shadow and a piece's mirror image";
}

// The shadow rays' shared fields are written once for all frames: every
// ray of this frame, however many more than before, must have them.
bool everyShadowRayFromTheLight(const RaySet& r)
{
    for (int k = 0; k < r.count; k++)
        if (r.ox[k] != GAMBIT_LIGHT.x || r.oy[k] != GAMBIT_LIGHT.y || r.oz[k] != GAMBIT_LIGHT.z || r.tmin[k] != 0)
            return false;
    return true;
}

bool sameRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int y)
{
    return memcmp(a.data() + (size_t)y * WIDTH * 3, b.data() + (size_t)y * WIDTH * 3, (size_t)WIDTH * 3) == 0;
}

// The set placed at `time` and the flight's view of it, full size.
CameraView placedAt(GambitScene* g, float time)
{
    placeGambit(g, time);
    vec3 eye, forward;
    gambitFlight(time, gambitLength(), &eye, &forward);
    return gambitView(eye, forward, WIDTH, HEIGHT);
}

// Sampled bands of rays traced by the traversal and by brute force (once a
// frame: every path must make the very same rays), shaded into the same
// bytes; the vector shading against the plain one over the whole image.
TEST(GambitLight, SecondaryRaysAreBruteForcesAndTheImageItsShadingOnEveryPath)
{
    SimdPathGuard guard;
    GambitScene g = makeGambitScene(16); // coarse, so brute force stays affordable; the image is full size
    LitFrame f = makeLitFrame(WIDTH, HEIGHT);
    std::vector<uint8_t> fast((size_t)WIDTH * HEIGHT * 3), reference(fast.size()), plain(fast.size());
    for (float time : {0.0f, 6.7f, 18.9f}) {
        SCOPED_TRACE(time);
        const CameraView view = placedAt(&g, time);
        SampledRays firstShadow, firstMirror;
        TestRays shadowBrute, mirrorBrute;
        for (SimdPath p : {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512}) {
            if (!simdPathSupported(p))
                continue;
            SCOPED_TRACE(simdPathName(p));
            ASSERT_TRUE(setSimdPath(p));
            const PixelKernels* kernels = pixelKernels(p);
            traceLitPrimary(&g, &view, &f);
            makeLitRays(&g, &view, kernels, &f);
            fillMirrorRays(&view, kernels, &f);
            ASSERT_TRUE(everyShadowRayFromTheLight(f.shadow));
            const SampledRays shadow = sampleBands(f.shadow, f.bandShadow), mirror = sampleBands(f.mirror, f.bandMirror);
            if (firstShadow.at.empty()) {
                firstShadow = shadow;
                firstMirror = mirror;
                shadowBrute = traceBrute(shadow.rays, &g.packed);
                mirrorBrute = traceBrute(mirror.rays, &g.packed);
            }
            ASSERT_TRUE(sameRays(shadow.rays, firstShadow.rays) && sameRays(mirror.rays, firstMirror.rays));
            traceLitRays(&g, &view, &f);
            shadeLit(&g, &view, kernels, &f, fast.data());
            compareAndReplace(&f.shadow, shadow, shadowBrute, false);
            compareAndReplace(&f.mirror, mirror, mirrorBrute, true);
            shadeLit(&g, &view, kernels, &f, reference.data());
            for (int band : BANDS)
                for (int y = 4 * band; y < 4 * band + 4; y++)
                    EXPECT_TRUE(sameRows(fast, reference, y)) << "row " << y;
            shadeLitPlain(&g, &view, kernels, &f, plain.data());
            int rowsDiffer = 0;
            for (int y = 0; y < HEIGHT; y++)
                rowsDiffer += !sameRows(reference, plain, y);
            EXPECT_EQ(rowsDiffer, 0) << "rows where the vector shading differs from the plain one";
        }
    }
    freeLitFrame(&f);
    freeGambitScene(&g);
}

// The shadow rays go only against the triangles facing the light: for the
// whole set at its full detail, every shadow ray of a frame is blocked
// exactly when it is by every triangle.
TEST(GambitLight, TheTrianglesFacingTheLightBlockWhatTheWholeSetBlocks)
{
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    LitFrame f = makeLitFrame(WIDTH, HEIGHT);
    for (float time : {2.0f, 6.7f, 18.9f}) {
        SCOPED_TRACE(time);
        const CameraView view = placedAt(&g, time);
        traceLitPrimary(&g, &view, &f);
        makeLitRays(&g, &view, pixelKernels(simdPath()), &f);
        const RaySet& r = f.shadow;
        TestRays rays;
        for (int k = 0; k < r.count; k++)
            rays.add(vec_make(r.ox[k], r.oy[k], r.oz[k]), vec_make(r.dx[k], r.dy[k], r.dz[k]), r.tmin[k], r.t[k]);
        RaySet whole = rays.view();
        traceLitShadows(&g, &f);
        DACRTRays(&whole, &g.packed, RAYS_ANY);
        EXPECT_LT(f.lightSide.scene.numtris, g.packed.numtris * 3 / 4);
        int differ = 0, blocked = 0;
        for (int k = 0; k < whole.count; k++) {
            differ += (whole.hit[k] >= 0) != (f.shadow.hit[k] >= 0);
            blocked += whole.hit[k] >= 0;
        }
        EXPECT_EQ(differ, 0) << "of " << whole.count << " shadow rays";
        EXPECT_GT(blocked, 0);
    }
    freeLitFrame(&f);
    freeGambitScene(&g);
}

// A convex, finely tessellated ball above a flat floor: a point whose own
// triangle faces the light is never shadowed by the ball's other faces or
// its own (the shortfall rule), and a floor point is shadowed exactly when
// its line to the light passes through the ball (away from the ball's
// outline, where the tessellation decides).
TEST(GambitLight, ShadowRaysLeaveNoSpeckleOnFlatOrCurvedSurfaces)
{
    TestScene sc;
    sc.addQuad(vec_make(-40, 0, -40), vec_make(-40, 0, 40), vec_make(40, 0, 40), vec_make(40, 0, -40));
    const vec3 centre = vec_make(-4, 6, -5);
    const float radius = 3;
    const int rings = 48, segments = 96;
    auto onBall = [&](float i, float j) {
        const float a = 3.14159265f * i / rings, b = 6.2831853f * j / segments;
        return vec_add(centre, vec_make(radius * sinf(a) * cosf(b), radius * cosf(a), radius * sinf(a) * sinf(b)));
    };
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < segments; j++)
            sc.addQuad(onBall((float)i, (float)j), onBall(i + 1.0f, (float)j), onBall(i + 1.0f, j + 1.0f),
                       onBall((float)i, j + 1.0f));
    sc.finish();
    std::vector<std::array<float, 3>> normals;
    for (const PackedTriangle& t : sc.tris) {
        vec3 n = vec_norm(vec_cross(vec_make(t.u[0], t.u[1], t.u[2]), vec_make(t.v[0], t.v[1], t.v[2])));
        normals.push_back({n.x, n.y, n.z});
    }

    // Primary rays from an eye over a grid of the floor and the ball, hit
    // points made as the effect makes them. The ball's are aimed inside its
    // faces: a ray through a corner can slip between the triangles that
    // meet there (the triangle test is not watertight) and shade a back
    // face, whose light the ball does block.
    const vec3 eye = vec_make(14, 16, 20);
    TestRays primary;
    for (int i = 0; i < 120; i++)
        for (int j = 0; j < 120; j++) {
            vec3 target = vec_make(-16 + 0.25f * i, 0, -18 + 0.25f * j);
            if (i % 2 == 0)
                target = onBall(i / 3 % rings + 0.37f, j * 4 % segments + 0.61f);
            primary.add(eye, vec_norm(vec_sub(target, eye)), 0, INFINITY);
        }
    primary.traceBrute(sc);
    TestRays shadow;
    std::vector<int> ofPrimary;
    for (int k = 0; k < primary.count(); k++) {
        const int key = primary.hit[k];
        if (key < 0 || !sendsShadowRay(eye, sc.tris[key].pt0, normals[key].data()))
            continue;
        const vec3 d = vec_make(primary.dx[k], primary.dy[k], primary.dz[k]);
        vec3 direction;
        float length;
        shadowRayTo(vec_add(eye, vec_mul(d, vec_dup(primary.t[k]))), &direction, &length);
        shadow.add(GAMBIT_LIGHT, direction, 0, length);
        ofPrimary.push_back(k);
    }
    const TestRays sent = shadow;
    shadow.traceFast(sc, RAYS_ANY);
    int ballPoints = 0, floorPoints = 0, ballWrong = 0, floorWrong = 0;
    for (int i = 0; i < shadow.count(); i++) {
        const int k = ofPrimary[i];
        const bool onTheBall = primary.hit[k] >= 2;
        const vec3 d = vec_make(shadow.dx[i], shadow.dy[i], shadow.dz[i]);
        // The light's line's nearest approach to the ball's centre.
        const vec3 toCentre = vec_sub(centre, GAMBIT_LIGHT);
        const float along = vec_dot(toCentre, d);
        const float miss = vec_length(vec_sub(toCentre, vec_mul(d, vec_dup(along))));
        if (onTheBall) {
            ballPoints++;
            ballWrong += shadow.hit[i] >= 0;
        } else if (fabsf(miss - radius) > 0.1f) {
            floorPoints++;
            floorWrong += (shadow.hit[i] >= 0) != (miss < radius && along < sent.t[i]);
        }
    }
    EXPECT_GT(ballPoints, 1000);
    EXPECT_GT(floorPoints, 1000);
    EXPECT_EQ(ballWrong, 0) << "of " << ballPoints << " points on the ball";
    EXPECT_EQ(floorWrong, 0) << "of " << floorPoints << " points on the floor";
}

TEST(GambitLight, EachPressOfTheKeySwitchesOnce)
{
    struct Step {
        bool down;
        bool after;
    };
    // Starting on and released: a press switches, holding does nothing
    // more, a release does nothing, the next press switches back.
    const Step steps[] = {{false, true}, {true, false}, {true, false}, {false, false}, {true, true}, {false, true}};
    bool held = false, value = true;
    for (const Step& s : steps) {
        value = toggledByPress(s.down, &held, value);
        EXPECT_EQ(value, s.after);
    }
}

TEST(GambitLight, TheOverlaySaysWhichLightingIsOn)
{
    EXPECT_STREQ(gambitLightingLine(true), "lighting: traced");
    EXPECT_STREQ(gambitLightingLine(false), "lighting: flat");
}

} // namespace
