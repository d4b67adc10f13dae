// Process-wide mutable state: the screen sizes, the music impulse and its
// lock, the window. Nearly every file reads some of it, so it sits at the
// bottom of the include graph and includes nothing of the project.
#pragma once

#include <cstddef>
#include <mutex>

struct GLFWwindow;

// ---------------------------------------------------------------------------
// Everything here lives until the process ends; nothing on the way out of
// main may tear it down while the detached player thread can still touch it.
//
//  xscr, yscr, xres, yres  constants in practice; only the live player sets
//                          xscr and yscr to its window's size, once, before
//                          start-up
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
