// Drawing a frame of a fixed size off the window and showing it scaled: the
// live player draws the demo's effects, made for a 1920 x 1080 window, into
// such a frame and fits it to any window; the capture tool draws our
// effects at the size it writes, whatever its hidden window's size.
#pragma once

#include <GL/glew.h>

// A framebuffer object of width x height: an RGBA colour image (the
// spotlight blends by the destination's alpha) and a depth and stencil
// image, as the window has.
struct FrameTarget {
    GLuint framebuffer, color, depth;
    int width, height;
};

// Returns 1, or 0 (with nothing left made) where the context has no
// framebuffer objects or cannot make this one. The context must be current.
int makeFrameTarget(FrameTarget* target, int width, int height);
void freeFrameTarget(FrameTarget* target);

// Makes the target what is drawn into and read from, its viewport the whole
// target.
void drawIntoFrameTarget(const FrameTarget* target);

// Makes the window of width x height what is drawn into and read from, its
// viewport the whole window.
void drawIntoWindow(int width, int height);

// The target on the window of width x height, letterboxed in black and
// filtered linearly; leaves the window bound as drawIntoWindow does.
void showFrameTarget(const FrameTarget* target, int width, int height);
