#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "effects/chess.h"
#include "effects/rtdisplay.h"
#include "effects/spotlight.h"
#include "globals.h"
#include "libfont.h"
#include "main2.h"
#include "random.h"
#include "support/display.h"
#include "support/gl_window.h"
#include "support/spotlight_scene.h"

namespace {

bool allBlack(const Picture& p)
{
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const uint8_t* c = p.at(x, y);
            if (c[0] | c[1] | c[2])
                return false;
        }
    return true;
}

int litPixels(const Picture& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* c = p.at(x, y);
            n += (c[0] | c[1] | c[2]) != 0;
        }
    return n;
}

class RayTracedWindow : public testing::Test {
protected:
    std::vector<uint8_t> fb;

    void SetUp() override
    {
        NEED_GL_WINDOW();
        fb.assign(xscr * yscr * 3, 0);
        startFrame();
    }

    void TearDown() override { random_set_state(12, 424); }
};

// ---------------------------------------------------------------------------
// Spotlight
// ---------------------------------------------------------------------------
struct BlackoutCase {
    float time;
    bool black;
};

const BlackoutCase blackoutCases[] = {
    {19.5f, false}, {19.8f, false}, {19.81f, true}, {19.9f, true}, {19.99f, true}, {20.0f, false},
};

TEST_F(RayTracedWindow, SpotlightBlacksOutJustBeforeTwentySeconds)
{
    for (const BlackoutCase& c : blackoutCases) {
        SCOPED_TRACE(c.time);
        startFrame();
        holdBall(0.5f, c.time);
        spotlightf(demoFrame("inthespotlight", c.time, fb.data()));
        Picture p = readBackBuffer();
        writePng(p, "spotlight_at_" + std::to_string(lroundf(c.time * 100)) + "cs");
        if (c.black) {
            EXPECT_TRUE(allBlack(p));
        } else {
            // The floor, the ball and the text swarm.
            EXPECT_GT(litPixels(p, 0, 0, p.width, p.height), 20000);
        }
    }
}

// Text and image add up: wherever a letter lies the window is brighter than
// the traced image, everywhere else it is the image itself.
TEST_F(RayTracedWindow, SpotlightShowsTheImageUnderTheText)
{
    const float time = 6;
    holdBall(0.5f, time);
    spotlightf(demoFrame("inthespotlight", time, fb.data()));
    Picture window = readBackBuffer();
    writePng(window, "spotlight_at_6s");
    writePng(pictureFromRows(fb.data(), (int)xres, (int)yres, 3), "spotlight_at_6s_traced");

    int equal = 0, brighter = 0, darker = 0;
    for (int y = 0; y < window.height; y++)
        for (int x = 0; x < window.width; x++) {
            const uint8_t* w = window.at(x, y);
            const uint8_t* t = &fb[((size_t)y * xres + x) * 3];
            if (w[0] == t[0] && w[1] == t[1] && w[2] == t[2])
                equal++;
            else if (w[0] >= t[0] && w[1] >= t[1] && w[2] >= t[2])
                brighter++;
            else
                darker++;
        }
    EXPECT_EQ(darker, 0);
    EXPECT_GT(brighter, 1000) << "the letters";
    EXPECT_GT(equal, window.width * window.height * 9 / 10);

    // The ball, 6.4 units ahead and half a unit below the eye, shows red
    // in the middle column at row (0.5 - 0.5 / 6.4 / 0.625) * 1080.
    const uint8_t* ball = &fb[((size_t)405 * xres + 960) * 3];
    EXPECT_GT(ball[0], 50);
    EXPECT_EQ(ball[1], 0);

    // The top line is white from 6 s on, centred at (50, 98): 31 characters
    // of 9 pixels around x = 960, y = 1058.
    EXPECT_GT(litPixels(window, 960 - 139, 1052, 960 + 139, 1066), 300);
}

// ---------------------------------------------------------------------------
// Chess
// ---------------------------------------------------------------------------

// The chess view as at start-up: its movement counted from the centre.
void resetChess()
{
    initChessCamera();
    horizontal = 0;
    vertical = 0;
    frame = 0;
    fps = 0;
    fpstime = -1;
    rested = false;
}

// Lines of freeglut's 8 x 13 font at raster heights 1, 3, 7 and 9 of the
// 0-100 space: their baselines at window rows 10.8, 32.4, 75.6 and 97.2,
// starting at column 19.2.
struct OverlayLine {
    const char* what;
    int baseline;
    vec3 value;
};

// Characters in the line of a vector, without its line feed.
int lineLength(vec3 v)
{
    char* text = vec_sprint(v);
    int n = (int)strlen(text) - 1;
    free(text);
    return n;
}

TEST_F(RayTracedWindow, ChessFirstFrameIsBlackUnderItsFourLines)
{
    resetChess();
    ASSERT_TRUE(centreCursorInTestWindow());
    chessf(demoFrame("chessgame", 0, fb.data()));
    Picture p = readBackBuffer();
    writePng(p, "chess_first_frame");

    // Still, the view is the first frame's: forward along +z, up along +y.
    EXPECT_EQ(camera.lookat.z, 1.0f);
    EXPECT_NEAR(camera.up.y, 1.0f, 1e-6);
    ViewFrame view = viewFrame(horizontal, sinf(vertical), cosf(vertical));
    const OverlayLine lines[] = {
        {"right", 10, view.right},
        {"lookat", 32, camera.lookat},
        {"up", 75, camera.up},
    };
    int inLines = 0;
    for (const OverlayLine& l : lines) {
        SCOPED_TRACE(l.what);
        int chars = lineLength(l.value);
        int lit = litPixels(p, 0, l.baseline - 4, p.width, l.baseline + 14);
        EXPECT_GT(lit, 5 * chars) << "some pixels per letter";
        inLines += lit;
        // 8 pixels per character from column 19, the last one a ")".
        int last = 0;
        for (int y = l.baseline - 4; y < l.baseline + 14; y++)
            for (int x = 0; x < p.width; x++)
                if (p.at(x, y)[0])
                    last = x > last ? x : last;
        EXPECT_GT(last, 19 + 8 * (chars - 1));
        EXPECT_LT(last, 19 + 8 * chars);
    }
    // "FPS: 0", six characters: no figure yet in the first call.
    EXPECT_EQ(fps, 0);
    int fpsLit = litPixels(p, 0, 93, p.width, 111);
    EXPECT_GT(fpsLit, 5 * 6);
    EXPECT_EQ(litPixels(p, 19 + 8 * 6, 93, p.width, 111), 0);
    inLines += fpsLit;
    EXPECT_EQ(litPixels(p, 0, 0, p.width, p.height), inLines) << "nothing lit outside the lines";

    // Every lit pixel is white text; the traced image is black.
    for (size_t i = 0; i < xres * yres * 3; i++)
        ASSERT_EQ(fb[i], 0);
}

bool xdotool(const char* args)
{
    std::string command = std::string("xdotool ") + args + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Waits for GLFW to see the key in the given state.
bool keyBecomes(int key, int state)
{
    for (int i = 0; i < 200; i++) {
        glfwPollEvents();
        if (glfwGetKey(win, key) == state)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(RayTracedWindow, HoldingWForTenFramesWalksTenUnits)
{
    NEED_XDOTOOL();
    resetChess();
    ASSERT_TRUE(centreCursorInTestWindow());
    ASSERT_TRUE(xdotool("keydown w"));
    bool pressed = keyBecomes(GLFW_KEY_W, GLFW_PRESS);
    if (pressed) {
        for (int i = 0; i < 10; i++) {
            chessf(demoFrame("chessgame", 0.1f * i, fb.data()));
            glfwPollEvents();
        }
    }
    xdotool("keyup w");
    ASSERT_TRUE(pressed) << "the window never saw W";
    EXPECT_TRUE(keyBecomes(GLFW_KEY_W, GLFW_RELEASE));

    EXPECT_EQ(camera.center.x, 0.4f);
    EXPECT_EQ(camera.center.y, 1.0f);
    EXPECT_EQ(camera.center.z, 10.0f);
    writePng(readBackBuffer(), "chess_after_w");

    // Released, the camera stays put.
    chessf(demoFrame("chessgame", 1, fb.data()));
    EXPECT_EQ(camera.center.z, 10.0f);
    resetChess();
}

// The cursor moved 400 screen units up asks for a pitch of 2; the call keeps
// it at 1.5 and puts the cursor back at the centre.
TEST_F(RayTracedWindow, ChessPitchStopsAtTheLimit)
{
    resetChess();
    ASSERT_TRUE(centreCursorInTestWindow());
    glfwSetCursorPos(win, xscr / 2, yscr / 2 - 400);
    double x, y;
    glfwGetCursorPos(win, &x, &y);
    if (y != (double)(yscr / 2 - 400))
        GTEST_SKIP() << "the pointer warp did not land";
    chessf(demoFrame("chessgame", 0, fb.data()));
    EXPECT_EQ(vertical, 1.5f);
    EXPECT_EQ(horizontal, 0.0f);
    EXPECT_NEAR(camera.lookat.y, 0.997495, 1e-6);
    glfwGetCursorPos(win, &x, &y);
    EXPECT_EQ(x, (double)(xscr / 2));
    EXPECT_EQ(y, (double)(yscr / 2));
    resetChess();
}

} // namespace

// ---------------------------------------------------------------------------
// The image on the window
// ---------------------------------------------------------------------------
struct DisplaySize {
    size_t width, height;
};

// A way of putting the image on the window that an effect uses.
struct DisplayPath {
    const char* name;
    void (*display)(const uint8_t* fb, size_t width, size_t height);
    bool keepsState; // leaves matrices, enables and bindings as it found them
};

const DisplayPath displayPaths[] = {
    {"glDrawPixels (spotlight)", displayImage, false},
    {"copied (gambit)", displayImageCopied, true},
    {"opaque (chess)", displayImageOpaque, false},
};

// Every path shows the image pixel for pixel, opaque, at 1:1; zoomed into a
// smaller window each window pixel shows an image pixel under it; whatever
// projection and blending the effect left. The copied path puts back the
// matrices and the state it changed; the others leave the raster position
// at the corner and the pixel zoom that fills the window, where the
// blackout pixel is drawn next.
TEST_F(RayTracedWindow, EveryDisplayPathShowsTheImage)
{
    std::vector<uint8_t> image(xres * yres * 3);
    uint32_t seed = 12345;
    for (uint8_t& b : image) {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    for (const DisplayPath& path : displayPaths)
        for (DisplaySize size : {DisplaySize{1920, 1080}, DisplaySize{960, 540}, DisplaySize{640, 360}}) {
            SCOPED_TRACE(std::string(path.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            startFrame(size.width, size.height);
            overlayProjection();
            glEnable(GL_BLEND);
            // Adds the image onto the cleared window: the same bytes as no
            // blending, so only a path that rescales or converts can differ.
            glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
            GLfloat before[16], after[16];
            GLint boundBefore = -1, bound = -1, matrixMode = 0;
            glGetFloatv(GL_PROJECTION_MATRIX, before);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundBefore);
            path.display(image.data(), size.width, size.height);
            glGetFloatv(GL_PROJECTION_MATRIX, after);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
            EXPECT_EQ(0, memcmp(before, after, sizeof before)) << "projection changed";
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
            EXPECT_EQ(GL_MODELVIEW, matrixMode);
            EXPECT_EQ(boundBefore, bound);
            GLint readFramebuffer = -1, alignment = 0;
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            EXPECT_EQ(0, readFramebuffer);
            EXPECT_EQ(1, alignment);
            if (!path.keepsState) {
                GLfloat raster[4], zoom[2];
                glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
                glGetFloatv(GL_ZOOM_X, &zoom[0]);
                glGetFloatv(GL_ZOOM_Y, &zoom[1]);
                EXPECT_EQ(0.0f, raster[0]);
                EXPECT_EQ(0.0f, raster[1]);
                EXPECT_EQ((float)size.width / (float)xres, zoom[0]);
                EXPECT_EQ((float)size.height / (float)yres, zoom[1]);
            }
            glDisable(GL_BLEND);
            Picture shown = readBackBuffer(size.width, size.height);

            const double sx = (double)xres / size.width, sy = (double)yres / size.height;
            size_t wrong = 0, seeThrough = 0;
            for (int y = 0; y < (int)size.height; y++)
                for (int x = 0; x < (int)size.width; x++) {
                    bool found = false;
                    for (int j = (int)(y * sy); j < (int)std::ceil((y + 1) * sy) && !found; j++)
                        for (int i = (int)(x * sx); i < (int)std::ceil((x + 1) * sx) && !found; i++)
                            found = memcmp(shown.at(x, y), image.data() + ((size_t)j * xres + i) * 3, 3) == 0;
                    wrong += !found;
                    seeThrough += shown.at(x, y)[3] != 255;
                }
            EXPECT_EQ(0u, wrong);
            EXPECT_EQ(0u, seeThrough) << "the image leaves the window opaque";
        }
    startFrame();
}

// The chess view by its display path against the same frame by
// glDrawPixels: byte for byte the same window, overlay included.
TEST_F(RayTracedWindow, ChessWindowIsTheSameByEitherDisplay)
{
    resetChess();
    ASSERT_TRUE(centreCursorInTestWindow());
    chessf(demoFrame("chessgame", 0, fb.data()));
    Picture shown = readBackBuffer();
    // The same frame again, its image put there by glDrawPixels.
    startFrame();
    overlayProjection();
    displayImage(fb.data(), xscr, yscr);
    drawVectorLines(viewFrame(horizontal, sinf(vertical), cosf(vertical)).right);
    drawFpsLine(fps);
    Picture reference = readBackBuffer();
    ASSERT_EQ(reference.pixels.size(), shown.pixels.size());
    EXPECT_TRUE(reference.pixels == shown.pixels);
    resetChess();
}
