#include "effects/rtdisplay.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <vector>

#include "effects/bgra_image.h"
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

// The image's texture and the framebuffer object that reads it, kept between
// frames so each frame only uploads. Names belong to one context: a new
// current context, a name its context no longer knows, or another image
// size makes new ones.
struct ImageTarget {
    GLFWwindow* context;
    GLuint texture;
    GLuint framebuffer; // 0 where the context has no framebuffer objects
    size_t width, height;
};
ImageTarget target = {nullptr, 0, 0, 0, 0};

bool targetIsCurrent(size_t imageWidth, size_t imageHeight)
{
    return target.context == glfwGetCurrentContext() && target.texture != 0 && glIsTexture(target.texture) &&
           target.width == imageWidth && target.height == imageHeight;
}

// Unsized GL_RGBA with the pixels' own format and type lets the driver store
// the texture in that order, so that each upload is a plain copy (a sized
// GL_RGBA8 gets red-first storage, and every upload a byte shuffle).
void makeTarget(size_t imageWidth, size_t imageHeight)
{
    // Another size: the old names go, so a player that changes size many
    // times holds one texture.
    if (target.context == glfwGetCurrentContext() && target.texture != 0) {
        glDeleteTextures(1, &target.texture);
        if (target.framebuffer != 0)
            glDeleteFramebuffers(1, &target.framebuffer);
    }
    target.context = glfwGetCurrentContext();
    target.width = imageWidth;
    target.height = imageHeight;
    glGenTextures(1, &target.texture);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)imageWidth, (GLsizei)imageHeight, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    target.framebuffer = 0;
    if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object)
        return;
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &target.framebuffer);
        target.framebuffer = 0;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)bound);
}

// The image widened to four bytes a pixel by the OpenMP threads: the driver
// would rearrange RGB on one thread (2.6 ms at 1920 x 1080 against 0.6 to 1
// on two), while it takes BGRA as a copy. Grows once, then reused.
const uint8_t* widened(const uint8_t* fb, size_t pixels)
{
    static std::vector<uint8_t> bgra;
    bgra.resize(pixels * BGRA_BYTES);
    widenToBgra(fb, bgra.data(), pixels);
    return bgra.data();
}

// The texture on a window-filling quad: where framebuffer objects are
// missing.
void drawTexturedQuad(size_t width, size_t height)
{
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
}

// A framebuffer blit into whatever is drawn into (the window, or a tool's
// frame of its own size): no blending, texturing or matrices take part.
void blitImage(size_t width, size_t height, GLenum filter)
{
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glBlitFramebuffer(0, 0, (GLint)target.width, (GLint)target.height, 0, 0, (GLint)width, (GLint)height,
                      GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
}

void showBgraImage(const uint8_t* bgra, size_t imageWidth, size_t imageHeight, size_t width, size_t height,
                   GLenum filter)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    if (!targetIsCurrent(imageWidth, imageHeight))
        makeTarget(imageWidth, imageHeight);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)imageWidth, (GLsizei)imageHeight, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, bgra);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (target.framebuffer != 0)
        blitImage(width, height, filter);
    else
        drawTexturedQuad(width, height);
    glPopAttrib();
}

} // namespace

void displayBgraImage(const uint8_t* bgra, size_t width, size_t height)
{
    showBgraImage(bgra, xres, yres, width, height, GL_NEAREST);
}

void displayBgraImageSized(const uint8_t* bgra, size_t imageWidth, size_t imageHeight, size_t width, size_t height)
{
    const bool same = imageWidth == width && imageHeight == height;
    showBgraImage(bgra, imageWidth, imageHeight, width, height, same ? GL_NEAREST : GL_LINEAR);
}

void displayImageCopied(const uint8_t* fb, size_t width, size_t height)
{
    displayBgraImage(widened(fb, xres * yres), width, height);
}

void displayImageSized(const uint8_t* fb, size_t imageWidth, size_t imageHeight, size_t width, size_t height)
{
    displayBgraImageSized(widened(fb, imageWidth * imageHeight), imageWidth, imageHeight, width, height);
}

void displayImageOpaque(const uint8_t* fb, size_t width, size_t height)
{
    if (width != xres || height != yres) {
        displayImage(fb, width, height);
        return;
    }
    displayImageCopied(fb, width, height);
    glRasterPos2i(0, 0);
    glPixelZoom(1, 1);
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
