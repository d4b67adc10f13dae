#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/greets.h"
#include "effects/intro.h"
#include "effects/starfield.h"
#include "globals.h"
#include "libfont.h"
#include "main2.h"
#include "random.h"
#include "support/display.h"
#include "support/gl_window.h"

namespace {

// ---------------------------------------------------------------------------
// Geometry worked out here, independently of the effects: window pixels per
// overlay unit, the rectangle a text quad covers, and where the intro's
// camera (at the origin, looking along +x, y up, 45 degrees, 16:9) puts a
// point.
// ---------------------------------------------------------------------------
const double pxX = 19.2; // 1920 / 100
const double pxY = 10.8; // 1080 / 100
const double tanHalfFov = tan(22.5 * M_PI / 180);

struct Rect {
    double left, bottom, right, top; // window pixels
    bool contains(double x, double y, double margin) const
    {
        return x >= left + margin && x <= right - margin && y >= bottom + margin && y <= top - margin;
    }
    bool apart(double x, double y, double margin) const
    {
        return x < left - margin || x > right + margin || y < bottom - margin || y > top + margin;
    }
};

// A text of `chars` characters scaled about the midpoint of its right edge.
Rect textRect(int chars, double scale, double xoff, double yoff)
{
    double width = 9.0 * chars;
    double right = xoff * pxX + width / 2;
    return {right - width * scale, yoff * pxY - 7.5 * scale, right, yoff * pxY + 7.5 * scale};
}

// The world point at distance x ahead of the intro's camera that shows at
// window pixel (px, py).
vec3 introPointAt(float x, double px, double py)
{
    double aspect = 16.0 / 9;
    return vec_make(x, (float)((py / 540 - 1) * x * tanHalfFov), (float)((px / 960 - 1) * x * tanHalfFov * aspect));
}

int red(const Picture& p, int x, int y)
{
    return p.at(x, y)[0];
}

class Overlay : public testing::Test {
protected:
    void SetUp() override
    {
        NEED_GL_WINDOW();
        cmul = 1;
        startFrame();
    }
    void TearDown() override
    {
        cmul = 1;
        random_set_state(12, 424);
        initStarField();
    }
};

// ---------------------------------------------------------------------------
// Intro
// ---------------------------------------------------------------------------
const Rect introBoxes[4] = {
    textRect(15, 1, 50, 98),   // korvel presents
    textRect(11, 8, 75, 75),   // GLIMMERFALL
    textRect(11, 1.5, 85, 2.5), // for voxmeet
    textRect(42, 1.5, 50, 65), // made with ...
};

// Every star that is not in use sits behind the eye, where nothing shows.
void clearField()
{
    for (Star& s : field) {
        s.location = vec_make(-10, 0, 0);
        s.speed = 0;
    }
}

TEST_F(Overlay, IntroTextBoxesAreBlackRectanglesOverTheStars)
{
    // A lattice of white stars (far away) over the whole window.
    clearField();
    int n = 0;
    for (int j = 0; j < 24; j++)
        for (int i = 0; i < 40; i++)
            field[n++].location = introPointAt(500, 24 + 48 * i, 22.5 + 45 * j);

    starterf(demoFrame("starter", 0, nullptr));
    Picture p = readBackBuffer();
    writePng(p, "intro_at_0");

    int hidden = 0, shown = 0;
    for (int k = 0; k < n; k++) {
        int px = 24 + 48 * (k % 40), py = (int)(22.5 + 45 * (k / 40));
        bool inBox = false, apart = true;
        for (const Rect& box : introBoxes) {
            inBox = inBox || box.contains(px, py, 6);
            apart = apart && box.apart(px, py, 6);
        }
        if (inBox) {
            EXPECT_EQ(red(p, px, py), 0) << "star at " << px << "," << py << " shows through a text box";
            hidden++;
        } else if (apart) {
            EXPECT_EQ(red(p, px, py), 255) << "star at " << px << "," << py;
            shown++;
        }
    }
    EXPECT_GT(hidden, 40);
    EXPECT_GT(shown, 800);

    for (const Rect& box : introBoxes)
        for (int y = (int)box.bottom + 1; y < (int)box.top; y++)
            for (int x = (int)box.left + 1; x < (int)box.right; x++)
                ASSERT_EQ(p.at(x, y)[0] | p.at(x, y)[1] | p.at(x, y)[2], 0) << x << "," << y;

    // The state the next effect finds.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2], 3);
}

// Stars nearer than about 100 units are dimmer the nearer they are.
TEST_F(Overlay, IntroStarBrightnessFollowsDistance)
{
    struct Case {
        float x;
        int grey; // 0.01 * clip-space z, clamped to 0-1, as a byte
    } cases[] = {
        {500, 255}, {100, 255}, {50, 127}, {25, 64}, {1, 3},
    };
    clearField();
    int n = 0;
    for (const Case& c : cases) {
        field[n].location = introPointAt(c.x, 200 + 150 * n, 400);
        n++;
    }
    // Behind the eye: on the line of sight of pixel (1700, 400), mirrored.
    field[n].location = vec_make(-50, introPointAt(50, 1700, 400).y, introPointAt(50, 1700, 400).z);

    starterf(demoFrame("starter", 10, nullptr));
    Picture p = readBackBuffer();
    writePng(p, "intro_star_greys");
    for (int k = 0; k < n; k++) {
        int px = 200 + 150 * k;
        EXPECT_NEAR(red(p, px, 400), cases[k].grey, 1) << "star at x = " << cases[k].x;
        EXPECT_NEAR(red(p, px + 3, 403), cases[k].grey, 1) << "10-pixel point, x = " << cases[k].x;
        EXPECT_EQ(red(p, px + 7, 400), 0) << "point wider than 10 pixels, x = " << cases[k].x;
    }
    for (int x = 1600; x < 1920; x++)
        for (int y = 300; y < 500; y++)
            ASSERT_EQ(red(p, x, y), 0) << "a star behind the eye shows at " << x << "," << y;
}

TEST_F(Overlay, IntroEndsInAGreyFlash)
{
    struct Case {
        float time;
        int grey; // -1: no overlay
    } cases[] = {{25.2f, -1}, {25.3f, 127}, {25.4f, 254}};
    random_set_state(12, 424);
    initStarField();
    for (const Case& c : cases) {
        startFrame();
        starterf(demoFrame("starter", c.time, nullptr));
        Picture p = readBackBuffer();
        writePng(p, "intro_flash_" + std::to_string((int)lround(c.time * 100)));
        if (c.grey < 0) {
            // The title's box is black between the letters; its letters white.
            Rect title = introBoxes[1];
            int lo = 255, hi = 0;
            for (int y = (int)title.bottom + 1; y < (int)title.top; y++)
                for (int x = (int)title.left + 1; x < (int)title.right; x++) {
                    lo = std::min(lo, red(p, x, y));
                    hi = std::max(hi, red(p, x, y));
                }
            EXPECT_EQ(lo, 0) << c.time;
            EXPECT_GE(hi, 239) << c.time;
            continue;
        }
        size_t off = 0;
        for (size_t i = 0; i < p.pixels.size(); i += 4)
            off += p.pixels[i] != c.grey || p.pixels[i + 1] != c.grey || p.pixels[i + 2] != c.grey;
        EXPECT_EQ(off, 0u) << "pixels not grey " << c.grey << " at " << c.time;
    }
}

// A music cue that halves cmul halves the title: its colour bytes go from 255
// to 127, and so does every blend of them the linear filter shows.
TEST_F(Overlay, IntroTitleFollowsTheImpulse)
{
    clearField();
    Rect title = introBoxes[1];
    Picture full, half;
    for (float level : {1.0f, 0.5f}) {
        startFrame();
        cmul = level;
        starterf(demoFrame("starter", 7.5f, nullptr));
        (level == 1 ? full : half) = readBackBuffer();
    }
    writePng(full, "intro_title_cmul_1");
    writePng(half, "intro_title_cmul_half");
    int fullMax = 0, halfMax = 0;
    for (int y = (int)title.bottom + 1; y < (int)title.top; y++)
        for (int x = (int)title.left + 1; x < (int)title.right; x++) {
            int f = red(full, x, y), h = red(half, x, y);
            fullMax = std::max(fullMax, f);
            halfMax = std::max(halfMax, h);
            ASSERT_NEAR(h, f * 127.0 / 255, 1.01) << x << "," << y;
        }
    EXPECT_GE(fullMax, 239);
    EXPECT_LE(halfMax, 127);
    EXPECT_GE(halfMax, 119);
}

TEST(IntroField, StartsFromTheGeneratorAndDrifts)
{
    random_set_state(12, 424);
    initStarField();
    const float first[2][3] = {{436, 372, 429}, {965, 599, 483}};
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(field[i].location.x, first[i][0]);
        EXPECT_EQ(field[i].location.y, first[i][1]);
        EXPECT_EQ(field[i].location.z, first[i][2]);
    }
    for (const Star& s : field) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(s.location.xyz[c], floorf(s.location.xyz[c]));
            EXPECT_GE(s.location.xyz[c], 0);
            EXPECT_LE(s.location.xyz[c], 999);
        }
        EXPECT_EQ(s.location.w, 0);
        EXPECT_EQ(s.speed, 0);
    }
    // Exactly 3000 draws: the generator is where a fresh start plus 3000
    // draws leaves it.
    uint64_t a0, a1, b0, b1;
    random_get_state(&a0, &a1);
    random_set_state(12, 424);
    for (int i = 0; i < 3000; i++)
        next();
    random_get_state(&b0, &b1);
    EXPECT_EQ(a0, b0);
    EXPECT_EQ(a1, b1);

    Star before[1000];
    memcpy(before, field, sizeof field);
    moveStars(-0.25f);
    moveStars(-0.5f);
    for (int i = 0; i < 1000; i++) {
        EXPECT_EQ(field[i].location.x, before[i].location.x - 0.25f - 0.5f) << i;
        EXPECT_EQ(field[i].location.y, before[i].location.y) << i;
        EXPECT_EQ(field[i].location.z, before[i].location.z) << i;
    }
    random_set_state(12, 424);
    initStarField();
}

// ---------------------------------------------------------------------------
// Greets and credits
// ---------------------------------------------------------------------------

// Intensity-weighted mean of the red channel over a band of rows, in window
// pixels. Linear filtering spreads a texel over neighbouring pixels but keeps
// its centroid, so this finds where a text line sits to a fraction of a pixel.
struct Centroid {
    double x, y, mass;
};

Centroid centroid(const Picture& p, int y0, int y1)
{
    double sx = 0, sy = 0, m = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < p.width; x++) {
            int v = red(p, x, y);
            sx += v * (x + 0.5);
            sy += v * (y + 0.5);
            m += v;
        }
    return {sx / m, sy / m, m};
}

Centroid imageCentroid(const char* text)
{
    uint8_t* image = drawText(text, vec_make(0.99f, 0.99f, 0.99f));
    int w = 9 * (int)strlen(text);
    double sx = 0, sy = 0, m = 0;
    for (int r = 0; r < 15; r++)
        for (int c = 0; c < w; c++) {
            int v = image[(r * w + c) * 4];
            sx += v * (c + 0.5);
            sy += v * (r + 0.5);
            m += v;
        }
    free(image);
    return {sx / m, sy / m, m};
}

const char* const greetLines[7] = {
    "greetings to:", "i don't know anybody", "i guess #pixelden", "brannoc",
    "that one guy who got this to be actually shown", "nonsceners:", "quarkwhit",
};

TEST_F(Overlay, GreetsLinesBobAroundTheirRestHeights)
{
    const float times[] = {0, 2.2f};
    for (float time : times) {
        startFrame();
        greetsf(demoFrame("greets", time, nullptr));
        Picture p = readBackBuffer();
        writePng(p, "greets_at_" + std::to_string((int)lround(time * 10)));
        for (int i = 0; i < 7; i++) {
            double yoff = 100 + sin(time + i) - 4.75 * (i + 1);
            // Lines are over 14 pixels apart whatever the phases.
            int centre = (int)(yoff * pxY);
            Centroid got = centroid(p, centre - 15, centre + 15);
            Centroid img = imageCentroid(greetLines[i]);
            int w = 9 * (int)strlen(greetLines[i]);
            SCOPED_TRACE(testing::Message() << "time " << time << " line " << i);
            double height = (got.y - img.y + 7.5) / pxY; // the quad's middle, in overlay units
            EXPECT_NEAR(height, yoff, 0.01);
            if (time == 0 && i == 0) {
                EXPECT_NEAR(height, 95.25, 0.01);
            }
            if (time == 0 && i == 6) {
                EXPECT_NEAR(height, 66.47, 0.01);
            }
            EXPECT_NEAR(got.x, 960 - w / 2.0 + img.x, 0.1);
            // Drawn 1:1: as much light on screen as in the image.
            EXPECT_NEAR(got.mass / img.mass, 1, 0.01);
        }
        // Nothing above the first line or below the last.
        Centroid above = centroid(p, (int)((100 + sin(time) - 4.75) * pxY) + 15, 1080);
        Centroid below = centroid(p, 0, (int)((100 + sin(time + 6) - 4.75 * 7) * pxY) - 15);
        EXPECT_EQ(above.mass, 0);
        EXPECT_EQ(below.mass, 0);
    }
}

const char* const creditLines[4] = {"code: korvel", "music: korvel", "design: korvel's insecurities", "bye now :>"};

// With nearest filtering at scale 2 each texel is a 2 x 2 block. Compares the
// window with the text image over the whole quad and a pixel around it,
// skipping pixel centres within a hair of a texel edge and pixels that a later
// line's opaque box covers.
void expectCreditLine(const Picture& p, const char* text, Rect quad, const std::vector<Rect>& later)
{
    uint8_t* image = drawText(text, vec_make(0.99f, 0.99f, 0.99f));
    int w = 9 * (int)strlen(text);
    int compared = 0;
    for (int y = (int)floor(quad.bottom) - 1; y <= (int)quad.top + 1; y++) {
        for (int x = (int)floor(quad.left) - 1; x <= (int)quad.right + 1; x++) {
            double s = (x + 0.5 - quad.left) / 2, t = (y + 0.5 - quad.bottom) / 2;
            bool inside = s > 0 && s < w && t > 0 && t < 15;
            double fs = s - floor(s), ft = t - floor(t);
            if (std::min(fs, 1 - fs) < 0.02 || std::min(ft, 1 - ft) < 0.02)
                continue;
            bool covered = false;
            for (const Rect& r : later)
                covered = covered || !r.apart(x + 0.5, y + 0.5, 0);
            if (covered)
                continue;
            int want = inside && image[((int)t * w + (int)s) * 4] ? 252 : 0;
            ASSERT_EQ(red(p, x, y), want) << text << " at " << x << "," << y;
            compared++;
        }
    }
    EXPECT_GT(compared, w * 15);
    free(image);
}

TEST_F(Overlay, CreditsFarewellAppearsAfterFiveAndAHalfSeconds)
{
    const float times[] = {0, 5.5f, 5.51f, 6.5f};
    for (float time : times) {
        SCOPED_TRACE(time);
        startFrame();
        creditsf(demoFrame("credits", time, nullptr));
        Picture p = readBackBuffer();
        writePng(p, "credits_at_" + std::to_string((int)lround(time * 100)));

        double px = 3800.0 / 1080;
        Rect quads[4];
        for (int i = 0; i < 4; i++) {
            int chars = (int)strlen(creditLines[i]);
            double yoff = 100 + sin(time + i) - (i + 1) * px;
            double xoff = 50 + (i < 3 ? 25 : 30) * 9.0 * chars / 1080;
            quads[i] = textRect(chars, 2, xoff, yoff);
        }
        EXPECT_DOUBLE_EQ(quads[3].left / pxX, 45.46875);
        EXPECT_DOUBLE_EQ(quads[3].right / pxX, 54.84375);
        int shown = time > 5.5f ? 4 : 3;
        for (int i = 0; i < shown; i++)
            expectCreditLine(p, creditLines[i], quads[i], std::vector<Rect>(quads + i + 1, quads + shown));
        // Below the third line there is only the farewell, once it shows.
        double thirdBottom = (100 + sin(time + 2) - 3 * px) * pxY - 15;
        Centroid below = centroid(p, 0, (int)thirdBottom - 1);
        if (time > 5.5f)
            EXPECT_GT(below.mass, 0);
        else
            EXPECT_EQ(below.mass, 0);
    }
}

// ---------------------------------------------------------------------------
// Grid star field and plasma
// ---------------------------------------------------------------------------
TEST(GridField, TenByTenByTenLattice)
{
    initGridField();
    const int indices[] = {0, 1, 10, 100, 357, 999};
    for (int k : indices) {
        EXPECT_EQ(newfield[k].location.x, 10 * (k / 100)) << k;
        EXPECT_EQ(newfield[k].location.y, 10 * (k / 10 % 10)) << k;
        EXPECT_EQ(newfield[k].location.z, 10 * (k % 10)) << k;
        EXPECT_EQ(newfield[k].location.w, 0) << k;
        EXPECT_EQ(newfield[k].speed, 0) << k;
    }
}

TEST_F(Overlay, GridStarFieldShowsInTheUpperLeftQuarter)
{
    initGridField();
    starfield3df(demoFrame("starfield3d", 0, nullptr));
    Picture p = readBackBuffer();
    writePng(p, "starfield3d");

    // Camera at the origin looking along +z with y up: +x goes to the left.
    double tx = tanHalfFov * 4 / 3, ty = tanHalfFov;
    std::vector<std::pair<double, double>> centres;
    int checked = 0;
    for (const Star& s : newfield) {
        vec3 l = s.location;
        if (l.z < 0.1f)
            continue; // in the eye's plane: clipped
        double px = (1 - l.x / l.z / tx) * 960, py = (1 + l.y / l.z / ty) * 540;
        if (px < 0 || px > 1920 || py < 0 || py > 1080)
            continue;
        centres.push_back({px, py});
        if (px > 6 && py < 1074) {
            EXPECT_EQ(red(p, (int)px, (int)py), 255) << l.x << "," << l.y << "," << l.z;
            checked++;
        }
    }
    EXPECT_GT(checked, 50);
    // Every lit pixel belongs to one of those points, all in the upper left
    // quarter (give or take the half-size of a point on the axes).
    for (int y = 0; y < 1080; y++)
        for (int x = 0; x < 1920; x++) {
            if (!red(p, x, y))
                continue;
            ASSERT_LE(x, 965) << y;
            ASSERT_GE(y, 535) << x;
            bool near = false;
            for (const auto& c : centres)
                near = near || (fabs(x + 0.5 - c.first) <= 5.5 && fabs(y + 0.5 - c.second) <= 5.5);
            ASSERT_TRUE(near) << x << "," << y;
        }
}

TEST_F(Overlay, PlasmaDrawsNothing)
{
    plasmaf(demoFrame("plasma", 1, nullptr));
    Picture p = readBackBuffer();
    size_t lit = 0;
    for (size_t i = 0; i < p.pixels.size(); i += 4)
        lit += p.pixels[i] | p.pixels[i + 1] | p.pixels[i + 2];
    EXPECT_EQ(lit, 0u);
}

} // namespace
