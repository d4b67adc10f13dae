// The frame loop driven by a script instead of a person and a real clock:
// the clock reads from a list, the window asks to close or Escape is held
// once a given number of frames were presented, and a hook sees every
// presented frame.
#pragma once

#include <cstddef>
#include <vector>

#include "frameloop.h"

struct ScriptedLoop {
    std::vector<float> readings; // the clock, one reading per call, in order
    size_t next = 0;             // the next reading
    int frames = 0;              // frames presented (swaps)
    int clears = 0;
    int escapeAtFrame = -1; // Escape held from this many presented frames on; -1: never
    int closeAtFrame = -1;  // the window asks to close likewise
    // Called at each swap before the frame is counted; null: nothing.
    void (*presented)(ScriptedLoop* loop) = nullptr;
    void* user = nullptr;    // for the hook
    std::vector<int> errors; // OpenGL errors seen, in the window's table
};

// The platform table of a loop with nothing behind it: clearing and error
// reports do nothing but count. Effects get host.
FrameLoopIO scriptedLoopIO(ScriptedLoop* loop, const EffectHost* host);

// The same on the current OpenGL context: the clear clears it, pending
// errors go to loop->errors and the poll polls GLFW's events.
FrameLoopIO scriptedWindowIO(ScriptedLoop* loop, const EffectHost* host);
