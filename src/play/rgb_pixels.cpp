/*
 * Copies RGB rows to the framebuffer with glDrawPixels, between a save and a restore of the state
 * it changes.
 */
#include "play/rgb_pixels.h"

#include <GL/glew.h>

void drawRgbPixels(int x, int y, int width, int height, const uint8_t* rgb)
{
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glPixelZoom(1, 1);
    // Rows are packed: 5 pixels take 15 bytes, which the default alignment of 4 would read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Window coordinates bypass the matrices and clipping an effect has set.
    glWindowPos2i(x, y);
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPopAttrib();
}
