/*
 * Fills the callback table of a frame loop so that a ScriptedLoop decides its clock, close request
 * and Escape key. The loop's address travels as the opaque ctx, so it must outlive the table.
 * Close and Escape depend on the frame count, which advances only in present.
 */
#include "support/scripted_loop.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace {

ScriptedLoop* loopOf(void* ctx)
{
    return (ScriptedLoop*)ctx;
}

int shouldClose(void* ctx)
{
    ScriptedLoop* s = loopOf(ctx);
    // With closeAtFrame 2 this turns true after the second present; 0 asks to close before any
    // frame.
    return s->closeAtFrame >= 0 && s->frames >= s->closeAtFrame;
}

float clockReading(void* ctx)
{
    ScriptedLoop* s = loopOf(ctx);
    // at() throws when the script has no reading left.
    return s->readings.at(s->next++);
}

void countClear(void* ctx)
{
    loopOf(ctx)->clears++;
}

int escapeHeld(void* ctx)
{
    ScriptedLoop* s = loopOf(ctx);
    return s->escapeAtFrame >= 0 && s->frames >= s->escapeAtFrame;
}

void nothing(void*) {}

void present(void* ctx)
{
    ScriptedLoop* s = loopOf(ctx);
    // The hook sees frames as the zero-based index of the frame being presented.
    if (s->presented)
        s->presented(s);
    s->frames++;
}

void clearWindow(void* ctx)
{
    countClear(ctx);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void recordError(void* ctx)
{
    // Takes one pending error per call.
    GLenum e = glGetError();
    if (e != 0)
        loopOf(ctx)->errors.push_back((int)e);
}

void pollEvents(void*)
{
    glfwPollEvents();
}

} // namespace

FrameLoopIO scriptedLoopIO(ScriptedLoop* loop, const EffectHost* host)
{
    FrameLoopIO io = {};
    io.ctx = loop;
    io.shouldClose = shouldClose;
    io.clock = clockReading;
    io.clear = countClear;
    io.escapePressed = escapeHeld;
    io.reportError = nothing;
    io.swap = present;
    io.poll = nothing;
    io.host = host;
    return io;
}

FrameLoopIO scriptedWindowIO(ScriptedLoop* loop, const EffectHost* host)
{
    // Close, clock, Escape and swap stay scripted; present swaps no buffers itself.
    FrameLoopIO io = scriptedLoopIO(loop, host);
    io.clear = clearWindow;
    io.reportError = recordError;
    io.poll = pollEvents;
    return io;
}
