/*
 * Keeps an off-window framebuffer to draw a frame into and then scales it onto the window. A
 * target from makeFrameTarget is bound by drawIntoFrameTarget before the drawing and copied out by
 * showFrameTarget after it; freeFrameTarget releases it. The bindings are context state shared
 * with all other drawing, so each step sets the read and draw sides it relies on.
 */
#include "frame_target.h"

#include "letterbox.h"

int makeFrameTarget(FrameTarget* target, int width, int height)
{
    *target = FrameTarget{0, 0, 0, width, height};
    if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object)
        return 0;
    GLint drawn = 0, read = 0;
    // Binding GL_FRAMEBUFFER below replaces both the draw and the read binding, and the two may
    // differ, so each is saved and put back by itself.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGenRenderbuffers(1, &target->color);
    glBindRenderbuffer(GL_RENDERBUFFER, target->color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &target->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, target->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &target->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->depth);
    // Asked while the new framebuffer is still bound, since the check looks at the current
    // binding.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawn);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
    if (complete)
        return 1;
    freeFrameTarget(target);
    return 0;
}

void freeFrameTarget(FrameTarget* target)
{
    // A zero name was never made. Skipping it lets a half-made or already freed target pass
    // through, and avoids calling entry points a context without framebuffer objects lacks.
    if (target->framebuffer)
        glDeleteFramebuffers(1, &target->framebuffer);
    if (target->color)
        glDeleteRenderbuffers(1, &target->color);
    if (target->depth)
        glDeleteRenderbuffers(1, &target->depth);
    *target = FrameTarget{0, 0, 0, 0, 0};
}

void drawIntoFrameTarget(const FrameTarget* target)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    // The read and draw buffer choice belongs to the bound framebuffer, so it follows the bind.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, target->width, target->height);
}

void drawIntoWindow(int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, width, height);
}

void showFrameTarget(const FrameTarget* target, int width, int height)
{
    drawIntoWindow(width, height);
    // The bars: the clear is cut to the scissor box, which an effect may
    // have left on.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    // Pushed and popped around the clear, so the effect's clear colour and scissor switch survive.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    const PixelBox box = letterbox(target->width, target->height, width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, target->width, target->height, box.x, box.y, box.x + box.width, box.y + box.height,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Only the read side was moved to the target; this returns it to the window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
}
