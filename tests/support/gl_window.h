// A real OpenGL window for tests that draw, and ways to look at what they
// drew.
//
// The window is made once per test process, on first use, the way the demo
// makes its own: 1920 x 1080, GLFW's default hints (so the framebuffer has an
// 8-bit alpha channel), titled "hi". Its context stays current on the calling
// (main) thread; GLEW and freeglut are initialised once. The demo's global
// `win` points at it, so effects that read the keyboard or cursor work.
// Under a headless run, wrap the test binary in scripts/with-xvfb.sh.
//
// Typical use:
//   GLFWwindow* w = testWindow();          // null: no display, skip the test
//   startFrame();                          // the state the frame loop leaves
//   starterf(demoFrame("starter", 0, nullptr));
//   Picture p = readBackBuffer();
//   writePng(p, "intro_at_0");             // BINARY_DIR/pictures/intro_at_0.png
//   EXPECT_EQ(p.at(10, 10)[0], 0);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "globals.h"

struct GLFWwindow;

// The shared window, or null when no window can be made (no display). The
// first call pays for GLFW, the window, GLEW and freeglut.
GLFWwindow* testWindow();

// Gives the shared window the input focus, which another test's window or
// program may have taken, and puts the cursor at the window's centre, where
// the chess view leaves it: GLFW moves the cursor only in a focused window.
// Returns whether the cursor is there.
bool centreCursorInTestWindow();

// Puts back the state an effect finds at the start of a demo frame, whatever
// earlier tests left: full-window viewport, identity projection and
// model-view (model-view current), depth test and blending off, texturing
// off, colour white, pixel zoom 1, raster position at the lower-left corner
// with depth 0, unpack and pack alignment 4, clear colour (0, 0, 0, 0); then
// clears colour and depth as the frame loop does. A smaller size stands for
// a smaller window: the viewport covers only that much.
void startFrame(size_t width = xscr, size_t height = yscr);

// An image read back from OpenGL: rows bottom first, as OpenGL counts them.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0; // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;

    // The channels of pixel (x, y), y counted from the bottom.
    const uint8_t* at(int x, int y) const
    {
        return pixels.data() + ((size_t)y * width + x) * channels;
    }
};

// Reads the back buffer (what the next swap would show) as RGBA, from the
// lower-left corner: the whole window, or width x height of it.
Picture readBackBuffer(size_t width = xscr, size_t height = yscr);

// Wraps an RGB(A) image with rows bottom first (an effect's CPU framebuffer,
// say) in a Picture.
Picture pictureFromRows(const uint8_t* rows, int width, int height, int channels);

// Writes the colour of p (alpha dropped) to BINARY_DIR/pictures/NAME.png, top
// row first as an image viewer expects, and returns the path (empty on
// failure).
std::string writePng(const Picture& p, const std::string& name);
