/*
 * Computes the largest centred box of a frame's aspect inside a window.
 */
#include "letterbox.h"

#include <algorithm>

PixelBox letterbox(int frameWidth, int frameHeight, int windowWidth, int windowHeight)
{
    // Compared as products, so equal aspects fill the window exactly.
    const long long wide = (long long)windowWidth * frameHeight, tall = (long long)windowHeight * frameWidth;
    // 1920 x 1080 in 1280 x 1024: tall exceeds wide, so height becomes 720 and y 152.
    PixelBox box = {0, 0, windowWidth, windowHeight};
    if (wide > tall)
        box.width = std::max(1, (int)((long long)windowHeight * frameWidth / frameHeight));
    else if (tall > wide)
        box.height = std::max(1, (int)((long long)windowWidth * frameHeight / frameWidth));
    box.x = (windowWidth - box.width) / 2;
    box.y = (windowHeight - box.height) / 2;
    return box;
}
