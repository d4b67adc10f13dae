// The frame loop, apart from GLFW: the fade step of the music impulse, the
// queue step that picks what a frame draws, and the loop itself driven through
// a table of platform calls so tests and offline tools can run it on their own
// clock and queue.
#pragma once

#include <cstdint>
#include <cstdio>

#include "effect.h"
#include "vector.h"

// One frame of the impulse fade on an impulse and its brightness multiplier
// (the frame loop passes fall and cmul). The caller holds cuelock.
void fadeStep(float* impulse, float* brightness);

// Whether the run is over: no effect is left in the queue. The frame loop
// and whatever counts its frames ask this, so they end on the same frame.
int queueDone(vector* queue);

// Runs or retires the front effect of a queue that is not done for the clock
// reading tn: the front effect is called with its time, its length, fb and
// host, or, once more than its length has passed, removed without drawing.
// *start is the reading at which the front effect began; it moves to tn on a
// switch. Returns 1 when it retired the front effect, 0 when it drew.
int queueStep(vector* queue, float tn, float* start, uint8_t* fb, const EffectHost* host);

// Filled member by member, never by position: four of the calls share one
// type, so a list in the wrong order would still compile.
struct FrameLoopIO {
    void* ctx;
    int (*shouldClose)(void* ctx);
    float (*clock)(void* ctx);
    void (*clear)(void* ctx);
    int (*escapePressed)(void* ctx);
    void (*reportError)(void* ctx); // prints at most one pending GL error
    void (*swap)(void* ctx);
    void (*poll)(void* ctx);
    const EffectHost* host; // what every effect call is given
    // Null for the demo, whose frame that retires an effect draws nothing.
    // Otherwise called on that frame, right after the retirement (the caller
    // may queue effects again there); when it returns 1 and the queue is not
    // empty, the same frame draws the new front at its time 0, so a list
    // that runs on shows no empty frame between its effects.
    int (*retired)(void* ctx);
};

// Runs frames until the queue is empty (prints the closing texts to out and
// returns 0), the window should close (returns 0) or Escape is held (returns
// -1). startTime is the clock reading taken at start-up.
int runFrameLoop(vector* queue, uint8_t* fb, float startTime, const FrameLoopIO* io, FILE* out);
