/*
 * Shrinks the scaled window by one factor for both sides, then cuts each side to whole steps.
 */
#include "play/image_size.h"

#include <algorithm>

static size_t wholeSteps(double side)
{
    return (size_t)std::max((int)side / IMAGE_SIDE_STEP, 1) * IMAGE_SIDE_STEP;
}

void playerImageSize(int width, int height, double scale, int maxWidth, int maxHeight, size_t* imageWidth,
                     size_t* imageHeight)
{
    const double w = width * scale, h = height * scale;
    // 5120 x 2880 at scale 1 under limits of 3840 x 2160 gives 0.75; the 1.0 keeps a smaller
    // window from being enlarged.
    const double fit = std::min({1.0, maxWidth / w, maxHeight / h});
    *imageWidth = wholeSteps(w * fit);
    *imageHeight = wholeSteps(h * fit);
}
