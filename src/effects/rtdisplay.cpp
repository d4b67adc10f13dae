#include "effects/rtdisplay.h"

#include <GL/glew.h>

#include "globals.h"
#include "libfont.h"

void displayImage(const uint8_t* fb)
{
    glRasterPos2i(0, 0);
    // Rows are packed without padding; 8 holds because xres * 3 is a
    // multiple of 8 at the configured width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelZoom((float)xscr / (float)xres, (float)yscr / (float)yres);
    glDrawPixels((GLsizei)xres, (GLsizei)yres, GL_RGB, GL_UNSIGNED_BYTE, fb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

float blackoutLevel(float time)
{
    return 5 * clip(time - 19.8f, 0, 0.2f);
}

void drawBlackout(float time)
{
    float flash = blackoutLevel(time);
    if (flash == 0 || flash >= 1)
        return;
    const uint8_t pixel[4] = {0, 0, 0, (uint8_t)(int)(flash * 255)};
    glPixelZoom((float)xscr, (float)yscr);
    glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}
