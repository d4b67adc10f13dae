// The image the player's own ray-traced effects trace for its window, apart
// from any window.
#pragma once

#include <cstddef>

// The traversal's packets are 4 x 4 pixels: an image's sides are multiples.
const int IMAGE_SIDE_STEP = 4;

// For a window of width x height pixels at `scale` (0.25 to 1): the window
// times the scale, shrunk further with its shape kept where that exceeds
// maxWidth x maxHeight, each side rounded down to a multiple of
// IMAGE_SIDE_STEP and at least one step.
void playerImageSize(int width, int height, double scale, int maxWidth, int maxHeight, size_t* imageWidth,
                     size_t* imageHeight);
