// Each step of handing an xres x yres ray-traced image to the window, timed
// alone: the copy of its bytes that no path can beat, the widening from
// three bytes a pixel to four, texture uploads in the formats the driver
// may take as a copy, the draws that put a texture on the window, the pixel
// transfer of the image as it is, and the buffer swap.
#pragma once

#include <cstdint>

// Prints one line per step (median milliseconds); rgb holds the image.
void printDisplaySteps(const uint8_t* rgb);
