// The demo's spine: the screen globals, the effect library, start-up and the
// frame loop on the GLFW clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "vector.h"

struct GLFWwindow;

// ---------------------------------------------------------------------------
// Process-wide mutable state. Everything here lives until the process ends;
// nothing on the way out of main may tear it down while the detached player
// thread can still touch it.
//
//  xscr, yscr, xres, yres  constants in practice; written by nobody
//  fall                    music impulse; only with cuelock held (main thread
//                          and player thread)
//  cmul                    brightness multiplier; main thread only
//  cuelock                 guards fall and the cue table; heap-allocated and
//                          never destroyed
//  win                     the one window; main thread only
// ---------------------------------------------------------------------------
extern size_t xscr;
extern size_t yscr;
extern size_t xres;
extern size_t yres;
extern float fall;
extern float cmul;
extern std::mutex& cuelock;
extern GLFWwindow* win;

// The effect library. The queue holds pointers to these, so they are globals
// that outlive every frame loop.
extern Effect starter;
extern Effect greets;
extern Effect credits;
extern Effect starfield3d;
extern Effect inthespotlight;
extern Effect chessgame;
extern Effect plasma;

// Looks an effect record up by its name ("starter", "greets", ...); null when
// there is none of that name.
Effect* findEffect(const char* name);

// Start-up and the frame loop with the default queue on the GLFW clock.
// Returns 0 when the queue runs out or the window is asked to close, -1 on
// Escape, 1 when the window or its context cannot be made.
int demoMain(int argc, char** argv);
