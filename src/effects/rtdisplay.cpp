#include "effects/rtdisplay.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <vector>

#include "globals.h"
#include "libfont.h"

void displayImage(const uint8_t* fb, size_t width, size_t height)
{
    glRasterPos2i(0, 0);
    // Rows are packed without padding; 8 holds because xres * 3 is a
    // multiple of 8 at the configured width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelZoom((float)width / (float)xres, (float)height / (float)yres);
    glDrawPixels((GLsizei)xres, (GLsizei)yres, GL_RGB, GL_UNSIGNED_BYTE, fb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

namespace {

// The image's texture, kept between frames so each frame only uploads. A
// texture name belongs to one context: a new current context, or a name its
// context no longer knows, gets a new one.
struct ImageTexture {
    GLFWwindow* context;
    GLuint name;
};
ImageTexture image = {nullptr, 0};

GLuint imageTexture(void)
{
    GLFWwindow* current = glfwGetCurrentContext();
    if (current == image.context && image.name != 0 && glIsTexture(image.name))
        return image.name;
    glGenTextures(1, &image.name);
    image.context = current;
    glBindTexture(GL_TEXTURE_2D, image.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)xres, (GLsizei)yres, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return image.name;
}

// The image widened to four bytes a pixel by the OpenMP threads: a
// software renderer converts RGB on one thread while it uploads RGBA as a
// plain copy (at 1920 x 1080, 2.4 ms against 0.5, and the widening on two
// threads takes about 0.7).
const uint8_t* widened(const uint8_t* fb)
{
    static std::vector<uint8_t> rgba;
    const size_t pixels = xres * yres;
    rgba.resize(pixels * 4);
    uint8_t* out = rgba.data();
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < (long long)pixels; i++) {
        out[4 * i] = fb[3 * i];
        out[4 * i + 1] = fb[3 * i + 1];
        out[4 * i + 2] = fb[3 * i + 2];
        out[4 * i + 3] = 255;
    }
    return out;
}

} // namespace

void displayImageTextured(const uint8_t* fb, size_t width, size_t height)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, imageTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)xres, (GLsizei)yres, GL_RGBA, GL_UNSIGNED_BYTE, widened(fb));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);

    // Window pixels, the image's lower-left corner at the window's, as the
    // pixel zoom of displayImage puts it.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const float w = (float)width, h = (float)height;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(w, 0);
    glTexCoord2f(1, 1);
    glVertex2f(w, h);
    glTexCoord2f(0, 1);
    glVertex2f(0, h);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

float blackoutLevel(float time)
{
    return 5 * clip(time - 19.8f, 0, 0.2f);
}

void drawBlackout(float time, size_t width, size_t height)
{
    float flash = blackoutLevel(time);
    if (flash == 0 || flash >= 1)
        return;
    const uint8_t pixel[4] = {0, 0, 0, (uint8_t)(int)(flash * 255)};
    glPixelZoom((float)width, (float)height);
    glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}
