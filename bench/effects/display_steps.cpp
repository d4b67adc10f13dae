/*
 * Times the ways of getting one image onto the window, from plain memory copies through texture
 * uploads, quads and blits to glDrawPixels and the buffer swap. printDisplaySteps prepares the
 * image in each pixel layout and sets the OpenGL state, then runs the groups in turn; within them
 * timeStep measures a callable and printStep prints and records the result. It needs the context
 * of win to be current and the OpenGL functions loaded. Bindings, matrices and blending carry over
 * from one step to the next, so the order of the steps matters.
 */
#include "display_steps.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effects/bgra_image.h"
#include "effects/rtdisplay.h"
#include "globals.h"
#include "libfont.h"
#include "repeated.h"

namespace {

const int warmup = 3;
// With 21 runs the median is the 11th value in order, a call that really happened and not an
// average of two.
const int runs = 21;

// Milliseconds of `runs` calls after `warmup`; each call ends with glFinish
// so the driver's work is inside the figure.
template <class F>
RepeatStats timeStep(F f)
{
    for (int i = 0; i < warmup; i++) {
        f();
        // Finishing here too keeps work queued by the warm-up calls out of the first timed one.
        glFinish();
    }
    std::vector<double> ms(runs);
    for (int i = 0; i < runs; i++) {
        double start = omp_get_wtime();
        f();
        glFinish();
        ms[i] = (omp_get_wtime() - start) * 1000;
    }
    return repeatStats(ms);
}

// The fastest and the median call, and the step's CSV row.
void printStep(const char* what, RepeatStats t)
{
    printf("  %-58s %7.2f %7.2f\n", what, t.minimum, t.median);
    // The thread count is read at this point, so a step printed while omp_set_num_threads(n) is in
    // force is recorded with n.
    recordLine({"display steps", "display", omp_get_max_threads(), -1, ""}, {what}, {t});
}

// A texture of the image's size whose storage the driver picks for pixels
// given in `format` and `type`, attached to a framebuffer object to read from.
struct Target {
    GLuint texture, framebuffer;
};

Target makeTarget(GLint internal, GLenum format, GLenum type)
{
    Target t;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and the quads would not show it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The null pointer reserves storage without filling it, so the contents are undefined until
    // the first upload.
    glTexImage2D(GL_TEXTURE_2D, 0, internal, (GLsizei)xres, (GLsizei)yres, 0, format, type, nullptr);
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return t;
}

void freeTarget(Target t)
{
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteTextures(1, &t.texture);
}

void upload(const Target& t, GLenum format, GLenum type, const void* pixels)
{
    glBindTexture(GL_TEXTURE_2D, t.texture);
    // Rows are packed without padding. Under the default alignment of 4, a row of 1922 RGB pixels,
    // 5766 bytes, would be taken to span 5768 and each later row would be read from the wrong
    // place.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)xres, (GLsizei)yres, format, type, pixels);
}

void blit(const Target& t)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.framebuffer);
    // Framebuffer 0 is the window. The two rectangles are equal, so nothing is scaled.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, (GLint)xres, (GLint)yres, 0, 0, (GLint)xres, (GLint)yres, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// The texture on a window-sized quad, one texel a pixel.
void drawQuad(const Target& t)
{
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glEnable(GL_TEXTURE_2D);
    // GL_REPLACE takes the texel's colour as it is; the default mode would multiply it by the
    // current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel here, which is what makes the quad's corners line up with the image's.
    // This replaces whatever projection the caller had set.
    glOrtho(0, (double)xres, 0, (double)yres, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f((float)xres, 0);
    glTexCoord2f(1, 1);
    glVertex2f((float)xres, (float)yres);
    glTexCoord2f(0, 1);
    glVertex2f(0, (float)yres);
    glEnd();
    // Texturing must not stay on: it would also apply to the fragments of the later glDrawPixels
    // steps.
    glDisable(GL_TEXTURE_2D);
}

// The image through a pixel buffer object: mapped, filled by a copy,
// unmapped and uploaded from the buffer.
void uploadThroughBuffer(const Target& t, GLuint buffer, const uint8_t* bgra, size_t bytes)
{
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // Asking for new storage on each call lets the driver hand out fresh memory instead of waiting
    // until it has finished with the previous contents.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, (GLsizeiptr)bytes, nullptr, GL_STREAM_DRAW);
    void* p = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, (GLsizeiptr)bytes,
                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (p != nullptr)
        memcpy(p, bgra, bytes);
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    // With an unpack buffer bound, the pixel pointer is an offset into it, so null means its first
    // byte.
    upload(t, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    // Left bound, the buffer would turn the memory addresses given to later uploads and draws into
    // offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void drawPixels(GLenum format, GLenum type, const void* pixels)
{
    // glWindowPos places the image in window coordinates, so the current matrices have no effect
    // on it. The pixels may be null when an unpack buffer is bound.
    glWindowPos2i(0, 0);
    glPixelZoom(1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels((GLsizei)xres, (GLsizei)yres, format, type, pixels);
}

} // namespace

namespace {

// The image in the forms the steps take it in.
struct DisplayImages {
    // Borrowed from the caller, three bytes a pixel; it must outlive this struct.
    const uint8_t* rgb;
    // Each holds four bytes a pixel. The copy is only a destination, large enough for the
    // three-byte image as well.
    std::vector<uint8_t> bgra, rgba, copy;
    size_t pixels;
};

void printCopySteps(DisplayImages& m)
{
    printStep("copy of the RGB image's bytes (memcpy, the floor)",
              timeStep([&] { memcpy(m.copy.data(), m.rgb, 3 * m.pixels); }));
    printStep("copy of the same pixels as 4 bytes (memcpy)",
              timeStep([&] { memcpy(m.copy.data(), m.bgra.data(), 4 * m.pixels); }));
    const int threads = omp_get_max_threads();
    for (int n = 1; n <= threads; n++) {
        // The printStep below must run before the count changes again, since it records the
        // current one.
        omp_set_num_threads(n);
        char what[80];
        snprintf(what, sizeof what, "widening RGB to BGRA, %d thread%s", n, n > 1 ? "s" : "");
        printStep(what, timeStep([&] { widenToBgra(m.rgb, m.copy.data(), m.pixels); }));
    }
    // Restores the caller's thread count for the steps that follow.
    omp_set_num_threads(threads);
}

void printTextureSteps(DisplayImages& m)
{
    // The four targets differ in internal format and in the layout named when the storage was
    // made, the two things that may decide whether an upload is a plain copy or a conversion.
    Target byRgba = makeTarget(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    Target byBgra = makeTarget(GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    Target byBgra8 = makeTarget(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    Target byBgraBytes = makeTarget(GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE);
    // A window whose pixels are stored as sRGB takes no blit as a copy:
    // the driver rasterises the texture onto it like a quad.
    GLint encoding = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING,
                                          &encoding);
    printf("  window pixels stored as %s\n", encoding == GL_SRGB ? "sRGB" : "linear");
    const uint8_t* bgra = m.bgra.data();
    printStep("upload RGB bytes (driver converts)", timeStep([&] { upload(byRgba, GL_RGB, GL_UNSIGNED_BYTE, m.rgb); }));
    printStep("upload RGBA bytes", timeStep([&] { upload(byRgba, GL_RGBA, GL_UNSIGNED_BYTE, m.rgba.data()); }));
    printStep("upload BGRA, GL_UNSIGNED_INT_8_8_8_8_REV",
              timeStep([&] { upload(byBgra, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra); }));
    printStep("upload BGRA, 8_8_8_8_REV into RGBA8",
              timeStep([&] { upload(byBgra8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra); }));
    printStep("upload BGRA bytes", timeStep([&] { upload(byBgraBytes, GL_BGRA, GL_UNSIGNED_BYTE, bgra); }));
    GLuint buffer;
    glGenBuffers(1, &buffer);
    printStep("upload BGRA through a pixel buffer object",
              timeStep([&] { uploadThroughBuffer(byBgra, buffer, bgra, 4 * m.pixels); }));
    glDeleteBuffers(1, &buffer);
    // The draws come after the uploads because those gave the textures their contents.
    printStep("textured quad, 1:1, nearest (RGBA texture)", timeStep([&] { drawQuad(byRgba); }));
    printStep("textured quad, 1:1, nearest (BGRA texture)", timeStep([&] { drawQuad(byBgra); }));
    printStep("framebuffer blit, same size (RGBA texture)", timeStep([&] { blit(byRgba); }));
    printStep("framebuffer blit, same size (BGRA texture)", timeStep([&] { blit(byBgra); }));
    printStep("framebuffer blit, same size (RGBA8 tex from BGRA)", timeStep([&] { blit(byBgra8); }));
    printStep("framebuffer blit, same size (BGRA bytes texture)", timeStep([&] { blit(byBgraBytes); }));
    for (Target t : {byRgba, byBgra, byBgra8, byBgraBytes})
        freeTarget(t);
}

void printDrawPixelsSteps(DisplayImages& m)
{
    const size_t pixels = m.pixels;
    uint8_t* bgra = m.bgra.data();
    printStep("glDrawPixels RGB bytes (same image)", timeStep([&] { drawPixels(GL_RGB, GL_UNSIGNED_BYTE, m.rgb); }));
    // The caller's image is const, so the steps that alter pixels work on this copy.
    std::vector<uint8_t> fresh(m.rgb, m.rgb + 3 * pixels);
    size_t k = 0;
    // Flips the lowest bit of one byte in both images, so no call gets the same picture as the one
    // before and a driver cannot reuse what it kept. The index moves on by 4099 and wraps: with
    // 2,073,600 pixels the 506th call lands on 2,074,094 - 2,073,600 = 494.
    auto touch = [&] { k = (k + 4099) % pixels; fresh[3 * k] ^= 1; bgra[4 * k] ^= 1; };
    printStep("glDrawPixels RGB bytes (fresh image)", timeStep([&] { touch(); drawPixels(GL_RGB, GL_UNSIGNED_BYTE, fresh.data()); }));
    printStep("glDrawPixels BGRA REV (fresh image)", timeStep([&] { touch(); drawPixels(GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra); }));
    printStep("glDrawPixels BGRA bytes (fresh image)", timeStep([&] { touch(); drawPixels(GL_BGRA, GL_UNSIGNED_BYTE, bgra); }));
    GLuint unpack;
    glGenBuffers(1, &unpack);
    printStep("glDrawPixels BGRA REV from a pixel buffer (fresh)", timeStep([&] {
        touch();
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
        // The buffer is refilled within the timed call, so the figure includes the copy into it as
        // well as the draw.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, (GLsizeiptr)(4 * pixels), bgra, GL_STREAM_DRAW);
        drawPixels(GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }));
    glDeleteBuffers(1, &unpack);
    // No touch here: the image is the same on every call, for comparison with the fresh one above.
    printStep("glDrawPixels BGRA, GL_UNSIGNED_INT_8_8_8_8_REV",
              timeStep([&] { drawPixels(GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra); }));
    printStep("displayImage (RGB, alignment 8)", timeStep([&] { displayImage(m.rgb, xscr, yscr); }));
    // Blending is on for the next two steps only. It makes the result depend on the pixels already
    // in the window, which may cost the driver a faster path.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
    printStep("displayImage blended", timeStep([&] { displayImage(m.rgb, xscr, yscr); }));
    printStep("glDrawPixels BGRA blended", timeStep([&] { drawPixels(GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra); }));
    glDisable(GL_BLEND);
    // Set once outside the timed call, so the figure covers only the touch and the draw.
    overlayProjection();
    printStep("displayImage, overlay projection (fresh)", timeStep([&] { touch(); displayImage(fresh.data(), xscr, yscr); }));
}

} // namespace

void printDisplaySteps(const uint8_t* rgb)
{
    const size_t pixels = xres * yres;
    // The values follow the order of the members: rgb, bgra, rgba, copy, pixels.
    DisplayImages m = {rgb, std::vector<uint8_t>(pixels * 4), std::vector<uint8_t>(pixels * 4),
                       std::vector<uint8_t>(pixels * 4), pixels};
    widenToBgra(rgb, m.bgra.data(), pixels);
    for (size_t i = 0; i < pixels; i++) {
        memcpy(&m.rgba[4 * i], rgb + 3 * i, 3);
        // Opaque alpha, as the source has no fourth byte.
        m.rgba[4 * i + 3] = 255;
    }
    printf("\ndisplay steps at %zux%zu, ms (fastest, median of %d)\n", xres, yres, runs);
    // Both tests also apply to the fragments of glDrawPixels, so they would change the picture and
    // the cost of the steps.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, (double)xscr, 0, (double)yscr, -1, 1);
    printCopySteps(m);
    printTextureSteps(m);
    printDrawPixelsSteps(m);
    // Where the swap waits for the display's refresh, the figure includes that wait.
    printStep("buffer swap", timeStep([&] { glfwSwapBuffers(win); }));
    // Leaves an identity projection, with the projection stack still selected; blending and the
    // depth test stay off.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}
