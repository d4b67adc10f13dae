// A reader for the X11 Portable Compiled Format, just enough of it to pull
// the bitmaps of a fixed-width font out by character code.
#pragma once

#include <cstdint>
#include <vector>

struct PcfGlyph {
    int leftBearing;  // columns from the cell origin to the bitmap's first column
    int rightBearing; // columns from the cell origin to just past its last column
    int width;        // advance in pixels
    int ascent;       // rows above the baseline
    int descent;      // rows below the baseline
    // One byte per pixel (0 or 1), (ascent + descent) rows of
    // (rightBearing - leftBearing) columns, top row first.
    std::vector<uint8_t> pixels;
};

struct PcfFont {
    int fontAscent;
    int fontDescent;
    // Indexed by character code 0-255; a code the font does not encode has
    // present == false.
    bool present[256];
    PcfGlyph glyphs[256];
};

// Parses an uncompressed PCF image. Returns false, with a reason in *why, when
// the data is not a PCF font or lacks the tables a bitmap font needs.
bool pcfParse(const std::vector<uint8_t>& data, PcfFont* font, const char** why);
