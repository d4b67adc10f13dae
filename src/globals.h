// Process-wide state: the demo's window size, the ray-traced image's size,
// the music impulse and its lock, the window. Nearly every file reads some of it, so it sits at the
// bottom of the include graph and includes nothing of the project.
#pragma once

#include <cstddef>
#include <mutex>

struct GLFWwindow;

// The demo's window, in pixels. The live player may open another size; an
// effect reads the size it draws for from its host (effect.h).
constexpr size_t xscr = 1920;
constexpr size_t yscr = 1080;

// ---------------------------------------------------------------------------
// Everything here lives until the process ends; nothing on the way out of
// main may tear it down while the detached player thread can still touch it.
//
//  xres, yres              the ray-traced image's size; constants in practice
//  fall                    music impulse; only with cuelock held (main thread
//                          and player thread)
//  cmul                    brightness multiplier; main thread only
//  cuelock                 guards fall and the cue table; heap-allocated and
//                          never destroyed
//  win                     the one window; main thread only
// ---------------------------------------------------------------------------
extern size_t xres;
extern size_t yres;
extern float fall;
extern float cmul;
extern std::mutex& cuelock;
extern GLFWwindow* win;
