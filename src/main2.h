// The top of the demo: start-up, the host the effects draw for and the frame
// loop on the GLFW clock. The effects are in effect_library.h; the
// process-wide state start-up sets up is in globals.h.
#pragma once

#include <cstdint>

#include "effect.h"
#include "vector.h"

struct GLFWwindow;

struct FrameLoopIO;

enum WindowMode {
    WINDOW_FULLSCREEN, // the demo: fullscreen on the primary monitor
    WINDOW_HIDDEN,     // offline rendering: never shown, same size and hints
    WINDOW_WINDOWED,   // a window of the host's size, which the user may resize
};

// The frame loop's platform calls on the real window and the GLFW clock; ctx
// is unused, so a tool may reuse the table with some calls of its own. Its
// host is demoHost.
extern const FrameLoopIO demoIO;

// The demo's host: the fullscreen window of xscr x yscr, GLFW's clock, no
// steering input.
extern const EffectHost demoHost;

// A call of the library's effect `name` at `time` as the demo makes it: its
// own length, fb and demoHost.
EffectFrame demoFrame(const char* name, float time, uint8_t* fb);

// Sticky keys: a key pressed and released between two polls still reads as
// pressed once, so a tap shorter than a frame reaches the per-frame checks.
// Start-up sets it on every window.
void keepKeyTaps(GLFWwindow* window);

// Start-up after the music has started, in the demo's order: chess camera,
// the queue of effects (count records, front first), both star fields, the
// window of io's host size with its context, GLEW and freeglut, the spotlight scene, the
// framebuffer, the cursor, the first reading of io's clock into *time. The
// caller fills the cue table afterwards. Returns null, or why start-up
// failed.
const char* startDemo(int argc, char** argv, Effect* const* effects, int count, WindowMode mode,
                      const FrameLoopIO* io, vector* queue, uint8_t** fb, float* time);

// startDemo with the music: the player thread starts first and is detached
// whatever happens; after a successful start-up the cue table is filled.
const char* startWithMusic(int argc, char** argv, Effect* const* effects, int count, WindowMode mode,
                           const FrameLoopIO* io, vector* queue, uint8_t** fb, float* time);

// Start-up and the frame loop with the default queue on the GLFW clock.
// Returns 0 when the queue runs out or the window is asked to close, -1 on
// Escape, 1 when the window or its context cannot be made.
int demoMain(int argc, char** argv);
