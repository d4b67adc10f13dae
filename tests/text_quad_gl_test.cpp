#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libfont.h"
#include "support/display.h"
#include "support/gl_window.h"

namespace {

// Window pixels per unit of the 0-100 overlay space.
const double pxPerUnitX = 1920 / 100.0;
const double pxPerUnitY = 1080 / 100.0;

// A cleared frame with the overlay projection the text quads expect.
void startOverlayFrame()
{
    startFrame();
    glMatrixMode(GL_PROJECTION);
    gluOrtho2D(0, 100, 0, 100);
    glMatrixMode(GL_MODELVIEW);
}

class TextQuadGl : public testing::Test {
protected:
    void SetUp() override
    {
        NEED_GL_WINDOW();
        startOverlayFrame();
    }
};

struct Placement {
    const char* text;
    float scale;
    float xoffPx, yoffPx; // right-edge midpoint before scaling, in window pixels
    int filter;
    const char* picture;
};

// Each texel of the text image must show as a scale x scale block of window
// pixels, upright, with the right edge of the quad where the unscaled quad had
// it. The placements put the quad's edges on pixel boundaries, so every pixel
// centre lies half a pixel inside its texel and nearest filtering cannot
// round either way; the first and the last pixel of each block are checked.
TEST_F(TextQuadGl, TexelsLandOnTheirWindowPixels)
{
    const Placement cases[] = {
        {"AgA", 1, 960.5f, 540.5f, GL_NEAREST, "quad_scale1"},
        {"Ag\xc5", 2, 900.5f, 300, GL_NEAREST, "quad_scale2_nearest"},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.picture);
        startOverlayFrame();
        int n = (int)strlen(c.text);
        uint8_t* image = drawText(c.text, vec_make(1, 1, 1));
        Texture t = {image, (uint16_t)(9 * n), 15, c.scale, (float)(c.xoffPx / pxPerUnitX),
                     (float)(c.yoffPx / pxPerUnitY)};
        drawTextQuad(t, c.filter, xscr, yscr);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        Picture p = readBackBuffer();
        writePng(p, c.picture);

        double right = c.xoffPx + 4.5 * n;
        double left = right - 9.0 * n * c.scale;
        double bottom = c.yoffPx - 7.5 * c.scale;
        for (int r = 0; r < 15; r++) {
            for (int col = 0; col < 9 * n; col++) {
                int px = (int)lround(left + col * c.scale);
                int py = (int)lround(bottom + r * c.scale);
                int last = (int)c.scale - 1;
                bool want = image[(r * 9 * n + col) * 4] != 0;
                EXPECT_EQ(p.at(px, py)[0], want ? 255 : 0) << "texel " << col << "," << r;
                EXPECT_EQ(p.at(px + last, py + last)[0], want ? 255 : 0) << "texel " << col << "," << r;
            }
        }
        // Nothing outside the quad.
        for (int y = (int)bottom - 2; y < (int)bottom + 15 * c.scale + 2; y++) {
            EXPECT_EQ(p.at((int)lround(left) - 1, y)[0], 0) << y;
            EXPECT_EQ(p.at((int)lround(right), y)[0], 0) << y;
        }
        for (int x = (int)lround(left); x < (int)lround(right); x++) {
            EXPECT_EQ(p.at(x, (int)lround(bottom) - 1)[0], 0) << x;
            EXPECT_EQ(p.at(x, (int)lround(bottom + 15 * c.scale))[0], 0) << x;
        }
        free(image);
    }
}

TEST_F(TextQuadGl, EmptyTextDrawsNothing)
{
    uint8_t* image = drawText("", vec_make(1, 1, 1));
    Texture t = {image, 0, 15, 8, 50, 50};
    glColor3f(1, 1, 1);
    drawTextQuad(t, GL_LINEAR, xscr, yscr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    Picture p = readBackBuffer();
    int lit = 0;
    for (size_t i = 0; i < p.pixels.size(); i += 4)
        lit += p.pixels[i] | p.pixels[i + 1] | p.pixels[i + 2];
    EXPECT_EQ(lit, 0);
    free(image);
}

} // namespace
