#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "font9x15.h"
#include "libfont.h"

namespace {

// Whether pixel (col, row) of a text image of `chars` characters holds
// anything: pixels outside the glyphs must be zero in all four bytes.
bool lit(const uint8_t* image, int chars, int col, int row)
{
    const uint8_t* p = image + ((size_t)row * 9 * chars + col) * 4;
    return p[0] | p[1] | p[2] | p[3];
}

vec3 grey(float level, float alpha)
{
    vec3 c = vec_make(level, level, level);
    c.w = alpha;
    return c;
}

// ---------------------------------------------------------------------------
// Rasteriser
// ---------------------------------------------------------------------------
TEST(TextRaster, LetterAInWhite)
{
    uint8_t* image = drawText("A", grey(1, 1));
    ASSERT_NE(image, nullptr);
    for (int row = 0; row < 15; row++) {
        for (int col = 0; col < 9; col++) {
            bool want;
            if (col == 0 || col == 8 || row <= 3 || row == 14)
                want = false;
            else if (row == 7) // the cross bar
                want = true;
            else if (row == 13) // the apex
                want = col == 4;
            else
                continue; // the legs: shape not pinned down here
            EXPECT_EQ(lit(image, 1, col, row), want) << "col " << col << " row " << row;
        }
    }
    // Both legs reach the bottom row of the letter.
    EXPECT_TRUE(lit(image, 1, 1, 4));
    EXPECT_TRUE(lit(image, 1, 7, 4));
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(memcmp(image + (7 * 9 + 4) * 4, white, 4), 0);
    free(image);
}

TEST(TextRaster, ColourBytesTruncate)
{
    struct Case {
        float level, alpha;
        uint8_t grey, alphaByte;
    } cases[] = {
        {0.99f, 0, 252, 0}, {0.8f, 0, 204, 0},  {0.4f, 0, 102, 0},     {1, 1, 255, 255},
        {0, 1, 0, 255},     {0.5f, 0.5f, 127, 127}, {-0.5f, 0, 129, 0}, // low 8 bits of -127
    };
    for (const Case& c : cases) {
        uint8_t* image = drawText("A", grey(c.level, c.alpha));
        const uint8_t* bar = image + (7 * 9 + 4) * 4;
        EXPECT_EQ(bar[0], c.grey) << c.level;
        EXPECT_EQ(bar[1], c.grey) << c.level;
        EXPECT_EQ(bar[2], c.grey) << c.level;
        EXPECT_EQ(bar[3], c.alphaByte) << c.alpha;
        free(image);
    }
}

TEST(TextRaster, RedGreenBlueAlphaKeepTheirPlaces)
{
    vec3 c = vec_make(0.2f, 0.6f, 1.0f);
    c.w = 0.4f;
    uint8_t* image = drawText("A", c);
    const uint8_t want[4] = {51, 153, 255, 102};
    EXPECT_EQ(memcmp(image + (7 * 9 + 4) * 4, want, 4), 0);
    free(image);
}

// Each character fills its own 9-column cell, and unset pixels stay zero even
// when the colour is black and transparent (so "set" cannot be seen there).
TEST(TextRaster, CharactersSitSideBySide)
{
    uint8_t* one = drawText("A", grey(1, 1));
    uint8_t* three = drawText("A A", grey(1, 1));
    for (int row = 0; row < 15; row++) {
        for (int col = 0; col < 27; col++) {
            bool want = col / 9 == 1 ? false : lit(one, 1, col % 9, row);
            EXPECT_EQ(lit(three, 3, col, row), want) << "col " << col << " row " << row;
        }
    }
    free(one);
    free(three);
}

// Decodes a font record the way its layout is documented, as an independent
// reference for what the rasteriser must show: the first byte of each of the
// lower 15 rows.
bool recordPixel(int code, int col, int row)
{
    const uint8_t* g = Fixed9x15_Character_Map[code];
    return col < 8 && (g[1 + 2 * row] & (0x80 >> col));
}

TEST(TextRaster, CodesAbove127SelectByUnsignedValue)
{
    const int codes[] = {0xc5, 0xe9, 0xff, 0xb0, 0x80, 0x9f, 0xa0};
    for (int code : codes) {
        char s[2] = {(char)code, 0};
        uint8_t* image = drawText(s, grey(1, 1));
        int set = 0;
        for (int row = 0; row < 15; row++)
            for (int col = 0; col < 9; col++) {
                EXPECT_EQ(lit(image, 1, col, row), recordPixel(code, col, row))
                    << "code " << code << " col " << col << " row " << row;
                set += lit(image, 1, col, row);
            }
        bool blank = code >= 128 && code <= 160;
        EXPECT_EQ(set == 0, blank) << "code " << code;
        free(image);
    }
}

// The diamond (code 1) is nine pixels wide in the font, but the ninth column
// of a cell is never drawn.
TEST(TextRaster, NinthColumnStaysEmpty)
{
    ASSERT_NE(Fixed9x15_Character_Map[1][2 + 2 * 8] & 0x80, 0) << "the diamond's widest row uses pixel 8";
    uint8_t* image = drawText("\x01\x01", grey(1, 1));
    for (int row = 0; row < 15; row++) {
        EXPECT_FALSE(lit(image, 2, 8, row)) << row;
        EXPECT_FALSE(lit(image, 2, 17, row)) << row;
    }
    EXPECT_TRUE(lit(image, 2, 0, 8));
    EXPECT_TRUE(lit(image, 2, 9, 8));
    free(image);
}

// An empty line is a texture of width 0: blended into an image it changes
// no pixel (were it given the glyph rows' width, the blend would read a
// null or zero-byte image).
TEST(TextRaster, EmptyStringGivesEmptyImage)
{
    Texture t = textLine("", grey(1, 1), 1, 0, 0);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, GLYPH_HEIGHT);
    std::vector<uint8_t> fb(16 * 16 * 3, 77);
    drawtexture(fb.data(), 16, 16, 0, 0, t);
    free(t.data); // null or a zero-byte block: either is fine to free
    blendTextLine(fb.data(), 16, 16, "", grey(1, 1), 0, 0);
    for (size_t i = 0; i < fb.size(); i++)
        ASSERT_EQ(fb[i], 77) << "byte " << i;
}

// 7 953 644 characters make 4 294 967 760 bytes of image: 464 once wrapped
// to 32 bits. In a process that cannot map that much the allocation fails,
// and the answer must be an empty image, not glyphs written past a small
// block. Run in a child so a fault cannot take the test binary down.
TEST(TextRaster, StringTooLargeToAllocateGivesNull)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process instead of returning null";
#endif
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit limit = {(rlim_t)2 << 30, (rlim_t)2 << 30};
        setrlimit(RLIMIT_AS, &limit);
        std::string text(7953644, 'A');
        uint8_t* image = drawText(text.c_str(), grey(1, 1));
        _exit(image == nullptr ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an image came back although it cannot have been allocated";
}

// ---------------------------------------------------------------------------
// The font table's layout
// ---------------------------------------------------------------------------
TEST(FontTable, LayoutOfTheRecords)
{
    const uint8_t* blank = Fixed9x15_Character_Map[32];
    for (int code = 0; code < 256; code++) {
        const uint8_t* g = Fixed9x15_Character_Map[code];
        ASSERT_NE(g, nullptr) << code;
        EXPECT_EQ(g[0], 9) << code;
        EXPECT_EQ(g[1] | g[2], 0) << "bottom row of the record is below the cell, code " << code;
        bool shared = code == 32 || (code >= 127 && code <= 159);
        EXPECT_EQ(g == blank, shared) << code;
    }
    for (int i = 1; i < 33; i++)
        EXPECT_EQ(blank[i], 0) << i;
}

TEST(FontTable, CommittedSourceMatchesTheGenerator)
{
    const char* font = "/usr/share/fonts/X11/misc/9x15-ISO8859-1.pcf.gz";
    FILE* probe = fopen(font, "rb");
    if (!probe)
        GTEST_SKIP() << "the X11 misc fonts are not installed";
    fclose(probe);

#ifndef GLIMMERFALL_FONTGEN
    GTEST_SKIP() << "the generator is not built (GLIMMERFALL_BUILD_TOOLS is off)";
#else
    std::string generator = GLIMMERFALL_FONTGEN;
    std::string command = "'" + generator + "' '" + font + "'";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string generated;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
        generated.append(buffer, n);
    ASSERT_EQ(pclose(out), 0) << "running " << generator;

    std::string committed;
    FILE* file = fopen(GLIMMERFALL_SOURCE_DIR "/src/font9x15.cpp", "rb");
    ASSERT_NE(file, nullptr);
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        committed.append(buffer, n);
    fclose(file);
    EXPECT_TRUE(generated == committed) << "src/font9x15.cpp is stale: run tools/fontgen again";
#endif
}

// ---------------------------------------------------------------------------
// clip
// ---------------------------------------------------------------------------
TEST(Clip, Cases)
{
    struct Case {
        float n, lower, upper, want;
    } cases[] = {
        {5, 0, 1, 1}, {-2, 0, 1, 0}, {0.5f, 1, 0, 1}, {0.3f, 0, 1, 0.3f}, {0, 0, 0.8f, 0}, {0.8f, 0, 0.8f, 0.8f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clip(c.n, c.lower, c.upper), c.want) << c.n << " in " << c.lower << ".." << c.upper;
}

// ---------------------------------------------------------------------------
// Quad geometry
// ---------------------------------------------------------------------------
TEST(TextQuad, CornersOnA1920x1080Window)
{
    struct Case {
        uint16_t x;
        float scale, xoff, yoff;
        float left, right; // expected, from pixel widths
    } cases[] = {
        // The title: 180 px at scale 8 grows leftwards from its right edge.
        {180, 8, 75, 75, 4.6875f, 79.6875f},
        // The farewell line: 90 px at scale 2, xoff 50 + 30 * 90 / 1080.
        {90, 2, 52.5f, 85.0f, 45.46875f, 54.84375f},
        // At scale 1 the quad is x pixels wide, centred on xoff.
        {378, 1, 50, 65, 50 - 378 / 1920.0f * 50, 50 + 378 / 1920.0f * 50},
        {0, 1, 50, 50, 50, 50},
    };
    for (const Case& c : cases) {
        Texture t = {nullptr, c.x, 15, c.scale, c.xoff, c.yoff};
        TextQuad q = textQuadCorners(t, 1920, 1080);
        // 15 window rows of 1080 are 15 / 1080 * 100 units, times the scale.
        double half = 7.5 / 1080 * 100 * c.scale;
        const float want[4][2] = {{c.left, (float)(c.yoff - half)},
                                  {c.left, (float)(c.yoff + half)},
                                  {c.right, (float)(c.yoff + half)},
                                  {c.right, (float)(c.yoff - half)}};
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(q.corner[i].x, want[i][0]) << "x " << c.x << " corner " << i;
            // A few single-precision steps; a window row is 0.09 units.
            EXPECT_NEAR(q.corner[i].y, want[i][1], 5e-5) << "x " << c.x << " corner " << i;
            EXPECT_EQ(q.corner[i].z, 0) << "x " << c.x << " corner " << i;
        }
    }
}

// The half height is worked out in double precision and only the sums with
// yoff are rounded to single, which lands on a different float than doing it
// all in single precision for some offsets.
TEST(TextQuad, HalfHeightInDoublePrecision)
{
    const float offsets[] = {98, 65, 2.5f, 95.25f, 85.925926f};
    for (float yoff : offsets) {
        Texture t = {nullptr, 9, 15, 1, 50, yoff};
        TextQuad q = textQuadCorners(t, 1920, 1080);
        EXPECT_EQ(q.corner[0].y, (float)((double)yoff - 750.0 / 1080)) << yoff;
        EXPECT_EQ(q.corner[1].y, (float)((double)yoff + 750.0 / 1080)) << yoff;
    }
}

// ---------------------------------------------------------------------------
// drawtexture
// ---------------------------------------------------------------------------
struct Blit {
    uint16_t xfb, yfb, offsetx, offsety, tx, ty;
};

// A framebuffer of grey 200 with a guard band behind it, a texture of red 100
// (alpha varying per case) blended in; every pixel is checked. Only red is
// compared where the texture lands: truncation can take other mixes one
// below their exact value.
void checkBlit(Blit b, uint8_t alpha, uint8_t inside)
{
    const size_t guard = 64;
    size_t fbBytes = (size_t)b.xfb * b.yfb * 3;
    std::vector<uint8_t> fb(fbBytes + guard, 200);
    std::vector<uint8_t> tex((size_t)b.tx * b.ty * 4);
    for (size_t i = 0; i < tex.size(); i += 4) {
        tex[i] = 100;
        tex[i + 1] = 0;
        tex[i + 2] = 200;
        tex[i + 3] = alpha;
    }
    Texture t = {tex.data(), b.tx, b.ty, 1, 0, 0};
    drawtexture(fb.data(), b.xfb, b.yfb, b.offsetx, b.offsety, t);

    for (int y = 0; y < b.yfb; y++) {
        for (int x = 0; x < b.xfb; x++) {
            bool covered = x >= b.offsetx && x < b.offsetx + b.tx && y >= b.offsety && y < b.offsety + b.ty;
            const uint8_t* p = &fb[((size_t)y * b.xfb + x) * 3];
            if (covered) {
                EXPECT_EQ(p[0], inside) << x << "," << y;
            } else {
                for (int c = 0; c < 3; c++)
                    EXPECT_EQ(p[c], 200) << x << "," << y;
            }
        }
    }
    for (size_t i = fbBytes; i < fb.size(); i++)
        EXPECT_EQ(fb[i], 200) << "wrote " << i - fbBytes << " bytes past the framebuffer";
}

TEST(DrawTexture, AlphaWeighsWhatIsAlreadyThere)
{
    struct Case {
        uint8_t alpha, red;
    } cases[] = {
        {0, 100},   // the texel replaces the pixel
        {255, 200}, // the pixel stays
        {128, 150}, // 200 * 0.50196 + 100 * 0.49804 = 150.196
        {51, 120},  // 200 * 0.2 + 100 * 0.8 = 120.000002
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        checkBlit({8, 6, 2, 1, 3, 4}, c.alpha, c.red);
    }
}

TEST(DrawTexture, ClipsToTheFramebuffer)
{
    const Blit cases[] = {
        {8, 6, 6, 4, 5, 5},  // hangs over the right and the top
        {8, 6, 0, 0, 20, 2}, // wider than the framebuffer
        {8, 6, 8, 0, 2, 2},  // starts just past the right edge
        {8, 6, 0, 6, 2, 2},  // starts just above the top
        {8, 6, 0, 0, 8, 6},  // fits exactly
    };
    for (const Blit& b : cases) {
        SCOPED_TRACE(testing::Message() << b.offsetx << "," << b.offsety << " " << b.tx << "x" << b.ty);
        checkBlit(b, 0, 100);
    }
}

// ---------------------------------------------------------------------------
// Text lines
// ---------------------------------------------------------------------------

// A line's texture spans its characters' cells at the placement asked for.
TEST(TextLine, TextureSpansTheCharactersAtItsPlace)
{
    const struct {
        const char* text;
        uint16_t width;
    } cases[] = {{"A", 9}, {"fps: 60", 63}, {"triangles: 116240", 153}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Texture t = textLine(c.text, grey(1, 1), 2, 50, 98);
        ASSERT_NE(t.data, nullptr);
        EXPECT_EQ(t.x, c.width);
        EXPECT_EQ(t.y, 15);
        EXPECT_EQ(t.scale, 2);
        EXPECT_EQ(t.xoff, 50);
        EXPECT_EQ(t.yoff, 98);
        uint8_t* plain = drawText(c.text, grey(1, 1));
        EXPECT_EQ(0, memcmp(t.data, plain, (size_t)t.x * 15 * 4)) << "the rasteriser's own image";
        free(plain);
        free(t.data);
    }
}

// Blending a line into an RGB image draws the glyphs' pixels in the colour
// on a black box of the line's cells, its lower-left pixel where asked,
// leaves every other pixel, and clips at the image's edges.
TEST(TextLine, BlendDrawsTheGlyphsWhereAskedAndNothingElse)
{
    const int width = 40, height = 20;
    const struct {
        int x, y;
    } places[] = {{0, 0}, {8, 3}, {30, 10}};
    const char* text = "Ab";
    uint8_t* glyphs = drawText(text, grey(1, 1));
    ASSERT_NE(glyphs, nullptr);
    for (const auto& at : places) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        std::vector<uint8_t> fb((size_t)width * height * 3, 40);
        blendTextLine(fb.data(), width, height, text, vec_make(0.5f, 0.25f, 1), at.x, at.y);
        int drawn = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const uint8_t* p = fb.data() + ((size_t)y * width + x) * 3;
                int col = x - at.x, row = y - at.y;
                bool inside = col >= 0 && col < 18 && row >= 0 && row < 15;
                bool glyph = inside && lit(glyphs, 2, col, row);
                if (glyph) {
                    // The glyph's alpha byte is 255 * 0 = 0: the colour replaces the pixel.
                    EXPECT_EQ(p[0], 127) << x << "," << y;
                    EXPECT_EQ(p[1], 63) << x << "," << y;
                    EXPECT_EQ(p[2], 255) << x << "," << y;
                    drawn++;
                } else {
                    // Between the glyphs the texels are 0 in all four bytes:
                    // the line's box is black.
                    const int expected = inside ? 0 : 40;
                    EXPECT_TRUE(p[0] == expected && p[1] == expected && p[2] == expected) << x << "," << y;
                }
            }
        EXPECT_GT(drawn, 10);
    }
    free(glyphs);
}

} // namespace
