// Drawing an RGB picture on the framebuffer as it is, one pixel to a pixel.
#pragma once

#include <cstdint>

// The width x height RGB rows (bottom first) with their lower-left corner
// at (x, y) of the framebuffer, whatever blending, depth test, texture and
// zoom the effects left set (they are put back afterwards).
void drawRgbPixels(int x, int y, int width, int height, const uint8_t* rgb);
