// Text for the overlay effects: strings rasterised on the CPU with the
// built-in 9x15 font into RGBA images, shown as one textured quad each in the
// 0-100 orthographic overlay space, or blended into an RGB framebuffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "veclib.h"

// One RGBA image (4 bytes a pixel, rows bottom first) with its placement.
struct Texture {
    uint8_t* data;
    uint16_t x;  // width in pixels
    uint16_t y;  // height in pixels; only drawtexture reads it (quads use 15)
    float scale; // enlargement of the quad about the midpoint of its right edge
    float xoff;  // horizontal placement in the 0-100 space
    float yoff;  // vertical placement in the 0-100 space
};

// The built-in font's cell, in pixels.
const int GLYPH_WIDTH = 9;
const int GLYPH_HEIGHT = 15;

// Rasterises the zero-terminated string s into a new image of 9 * strlen(s)
// by 15 pixels; color's x, y, z, w are red, green, blue, alpha in 0-1. Pixels
// outside the glyphs are 0 in all four bytes. The caller frees the image. An
// empty string gives an image of zero bytes (possibly null) that draws
// nothing; a string whose image cannot be allocated gives null.
uint8_t* drawText(const char* s, vec3 color);

// The texture of one line of text: image (drawText's for text, or null) of
// GLYPH_WIDTH * strlen(text) by GLYPH_HEIGHT pixels, at scale, placed at
// (xoff, yoff) in the 0-100 space.
Texture placeText(uint8_t* image, const char* text, float scale, float xoff, float yoff);

// placeText of a new drawText(text, color); the caller frees data.
Texture textLine(const char* text, vec3 color, float scale, float xoff, float yoff);

// Blends text in color into the RGB framebuffer fb of width x height pixels
// with the line's lower-left pixel at (x, y), as drawtexture does.
void blendTextLine(uint8_t* fb, int width, int height, const char* text, vec3 color, int x, int y);

// The quad of a text texture in the 0-100 space on a window of width x height
// pixels: lower left, upper left, upper right, lower right, z = 0. At scale 1
// it covers exactly t.x by 15 window pixels.
struct TextQuad {
    vec3 corner[4];
};
TextQuad textQuadCorners(Texture t, size_t width, size_t height);

// Draws t as one textured quad on a window of width x height pixels with
// filter GL_LINEAR or GL_NEAREST (a GLenum) for both minification and
// magnification. Expects the 0-100 orthographic
// projection and an identity model-view matrix; leaves colour, blending and
// depth state alone. A texture of width 0 draws nothing.
void drawTextQuad(Texture t, int filter, size_t width, size_t height);

// The overlay space every effect draws its text in: orthographic 0-100 in x
// and y over the whole window, with the model-view matrix left at identity
// and current.
void overlayProjection(void);

// Blends t into the RGB framebuffer fb of xfb x yfb pixels with t's
// lower-left texel at (offsetx, offsety). A texel's alpha is the weight of
// the pixel already there: 0 replaces it, 255 keeps it. Texels that fall
// outside the framebuffer are skipped.
void drawtexture(uint8_t* fb, uint16_t xfb, uint16_t yfb, uint16_t offsetx, uint16_t offsety, Texture t);

// n clamped to at most upper, then to at least lower (lower wins when
// lower > upper).
float clip(float n, float lower, float upper);
