// gambit traces at the size its host gives, whatever the demo's image size:
// each frame is the reference render of the same view at that size, a
// change of size between frames remakes its buffers, and the window shows
// the image at 1:1 when it has that size.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/gambit.h"
#include "effects/gambit_light.h"
#include "effects/gambit_scene.h"
#include "effects/gambit_steering.h"
#include "effects/pixel_kernels.h"
#include "libfont.h"
#include "main2.h"
#include "raytrace/fast/simd_path.h"
#include "support/display.h"
#include "support/effect_calls.h"
#include "support/gl_window.h"

namespace {

// The frame gambitf should make at `time` for a host without input: the
// set placed at that time, seen by the steering as it stands, traced and
// shaded lit at width x height.
std::vector<uint8_t> referenceFrame(float time, int width, int height)
{
    GambitScene scene = makeGambitScene(GAMBIT_SEGMENTS);
    placeGambit(&scene, time);
    GambitSteering steering = gambitSteeringNow();
    const PointerMove still = {0, 0, 0, 0};
    CameraView view = steerGambit(&steering, time, gambitLength(), still, 0, width, height);
    LitFrame lit = makeLitFrame(width, height);
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    renderGambitLit(&scene, &view, pixelKernels(simdPath()), &lit, rgb.data());
    freeLitFrame(&lit);
    freeGambitScene(&scene);
    return rgb;
}

// Sizes in turn, smaller and larger than the demo's and back, as a player's
// window resized mid-run asks for them.
TEST(GambitSize, TracesTheHostsImageSizeAndFollowsItsChanges)
{
    NEED_GL_WINDOW();
    setGambitLighting(true);
    const struct {
        int width, height;
    } sizes[] = {{960, 540}, {1280, 720}, {640, 360}, {960, 540}};
    float time = 3.0f;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        EffectHost host = demoHost;
        host.width = host.imageWidth = (size_t)size.width;
        host.height = host.imageHeight = (size_t)size.height;
        host.hud = false;
        const size_t bytes = (size_t)size.width * size.height * 3;
        // A sentinel past the image: nothing beyond width x height is written.
        std::vector<uint8_t> fb(xres * yres * 3, 77);
        startFrame(host.width, host.height);
        const std::vector<uint8_t> expected = referenceFrame(time, size.width, size.height);
        gambitf(EffectFrame{time, gambitLength(), fb.data(), &host});
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), fb.begin())) << "not the reference frame";
        EXPECT_EQ(std::count(fb.begin() + (long)bytes, fb.end(), 77), (long)(fb.size() - bytes));

        const Picture shown = readBackBuffer(host.width, host.height);
        long differ = 0;
        for (int y = 0; y < size.height; y++)
            for (int x = 0; x < size.width; x++)
                for (int c = 0; c < 3; c++)
                    differ += shown.at(x, y)[c] != fb[((size_t)y * size.width + x) * 3 + c];
        EXPECT_EQ(differ, 0) << "the window does not show the image at 1:1";
        time += 0.5f;
    }
}

// The overlay lines are the font's own pixels in the window's corner, and
// only there, whether the image fills the window or is scaled up to it
// (--scale 0.5): with the hud on, what the window shows differs from the
// same frame without it inside the three lines' boxes alone.
TEST(GambitSize, OverlayLinesAtTheFontsSizeInTheCornerOnly)
{
    NEED_GL_WINDOW();
    setGambitLighting(true);
    const int width = 960, height = 540;
    // "triangles: 116240", 17 glyphs, is the longest line; the lines start
    // at rows 8, 28 and 48.
    const int right = 8 + 17 * GLYPH_WIDTH, top = 48 + GLYPH_HEIGHT;
    const struct {
        int imageWidth, imageHeight;
    } images[] = {{960, 540}, {480, 268}};
    for (const auto& image : images) {
        SCOPED_TRACE("image " + std::to_string(image.imageWidth) + "x" + std::to_string(image.imageHeight));
        Picture shown[2];
        std::vector<uint8_t> fb(xres * yres * 3);
        for (int hud = 0; hud < 2; hud++) {
            EffectHost host = demoHost;
            host.width = (size_t)width;
            host.height = (size_t)height;
            host.imageWidth = (size_t)image.imageWidth;
            host.imageHeight = (size_t)image.imageHeight;
            host.hud = hud == 1;
            startFrame(host.width, host.height);
            gambitf(EffectFrame{4.0f, gambitLength(), fb.data(), &host});
            shown[hud] = readBackBuffer(host.width, host.height);
        }
        long inside = 0, outside = 0, glyphPixels = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const uint8_t *off = shown[0].at(x, y), *on = shown[1].at(x, y);
                const bool differs = off[0] != on[0] || off[1] != on[1] || off[2] != on[2];
                (x < right && y < top ? inside : outside) += differs;
                glyphPixels += on[0] == 252 && on[1] == 252 && on[2] == 252;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 9 * 15 * 3) << "three lines' boxes";
        // The glyphs' ink at 1:1: about 20 of a 9 x 15 cell, 39 glyphs in all;
        // scaled twice it would be four times as much.
        EXPECT_GT(glyphPixels, 39 * 10);
        EXPECT_LT(glyphPixels, 39 * 45);
    }
}

} // namespace
