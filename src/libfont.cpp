#include "libfont.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "font9x15.h"

// A colour component becomes its byte by truncation, and one outside 0-1
// keeps the low 8 bits of the truncated value rather than saturating.
static uint8_t colorByte(float component)
{
    return (uint8_t)(int)(component * 255.0f);
}

uint8_t* drawText(const char* s, vec3 color)
{
    // Sizes in size_t: in 32 bits a string of a few million characters
    // wraps the byte count, and the glyphs land past a small block.
    size_t n = strlen(s);
    if (n > SIZE_MAX / 540)
        return nullptr;
    size_t rowBytes = n * 36;
    uint8_t* image = (uint8_t*)calloc(n * 540, 1);
    if (!image)
        return nullptr;
    const uint8_t rgba[4] = {colorByte(color.x), colorByte(color.y), colorByte(color.z), colorByte(color.w)};

    for (size_t i = 0; i < n; i++) {
        const uint8_t* glyph = Fixed9x15_Character_Map[(uint8_t)s[i]];
        // Only the first byte of each of the lower 15 rows is drawn: pixel 8
        // and the top row of a record never reach the image.
        for (size_t r = 0; r < 15; r++) {
            uint8_t bits = glyph[1 + 2 * r];
            for (int k = 7; k >= 0; k--) {
                if (bits & (1u << k))
                    memcpy(image + r * rowBytes + (9 * i + 7 - k) * 4, rgba, 4);
            }
        }
    }
    return image;
}

Texture placeText(uint8_t* image, const char* text, float scale, float xoff, float yoff)
{
    Texture t;
    t.data = image;
    t.x = (uint16_t)(GLYPH_WIDTH * strlen(text));
    t.y = GLYPH_HEIGHT;
    t.scale = scale;
    t.xoff = xoff;
    t.yoff = yoff;
    return t;
}

Texture textLine(const char* text, vec3 color, float scale, float xoff, float yoff)
{
    return placeText(drawText(text, color), text, scale, xoff, yoff);
}

void blendTextLine(uint8_t* fb, int width, int height, const char* text, vec3 color, int x, int y)
{
    Texture t = textLine(text, color, 1, 0, 0);
    drawtexture(fb, (uint16_t)width, (uint16_t)height, (uint16_t)x, (uint16_t)y, t);
    free(t.data);
}

TextQuad textQuadCorners(Texture t, size_t width, size_t height)
{
    float xsz = (float)t.x / (float)width * 50.0f;
    double h = 750.0 / (double)height;
    float left = t.xoff - xsz;
    float right = t.xoff + xsz;
    float bottom = (float)((double)t.yoff - h);
    float top = (float)((double)t.yoff + h);

    TextQuad q;
    q.corner[0] = vec_make(left, bottom, 0);
    q.corner[1] = vec_make(left, top, 0);
    q.corner[2] = vec_make(right, top, 0);
    q.corner[3] = vec_make(right, bottom, 0);

    // Growing about the right edge's midpoint keeps that edge in place.
    vec3 origin = vec_make(right, t.yoff, 0);
    vec3 scale = vec_dup(t.scale);
    for (vec3& c : q.corner)
        c = vec_add(origin, vec_mul(vec_sub(c, origin), scale));
    return q;
}

void drawTextQuad(Texture t, int filter, size_t width, size_t height)
{
    if (t.x == 0)
        return;
    glEnable(GL_TEXTURE_2D);
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.x, GLYPH_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data);

    TextQuad q = textQuadCorners(t, width, height);
    static const float texcoord[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    glBindTexture(GL_TEXTURE_2D, name);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2f(texcoord[i][0], texcoord[i][1]);
        glVertex3f(q.corner[i].x, q.corner[i].y, q.corner[i].z);
    }
    glEnd();

    glDeleteTextures(1, &name);
    glDisable(GL_TEXTURE_2D);
}

void overlayProjection(void)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, 100, 0, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void drawtexture(uint8_t* fb, uint16_t xfb, uint16_t yfb, uint16_t offsetx, uint16_t offsety, Texture t)
{
    // Clipped to the framebuffer: a texture that does not fit would otherwise
    // write past the rows and the end of fb.
    int rows = offsety >= yfb ? 0 : (t.y < yfb - offsety ? t.y : yfb - offsety);
    int cols = offsetx >= xfb ? 0 : (t.x < xfb - offsetx ? t.x : xfb - offsetx);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < cols; x++) {
            const uint8_t* texel = t.data + ((size_t)y * t.x + x) * 4;
            float a = texel[3] * 0.003921569f;
            uint8_t* pixel = fb + ((size_t)(offsety + y) * xfb + offsetx + x) * 3;
            for (int c = 0; c < 3; c++)
                pixel[c] = (uint8_t)(int)(pixel[c] * a + texel[c] * (1 - a));
        }
    }
}

float clip(float n, float lower, float upper)
{
    float m = n < upper ? n : upper;
    return m < lower ? lower : m;
}
