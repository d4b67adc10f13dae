// The live player's window title: the running effect and, once a second, its
// frames per second.
#pragma once

#include <string>

#include "effect.h"

struct TitleCounter {
    const Effect* effect = nullptr; // the effect the title names
    double since = 0;               // clock reading of the last figure or switch
    int frames = 0;                 // frames presented since then
    double fps = -1;                // the figure shown; -1 until one is taken
};

// Counts one presented frame whose queue front is `front` (null when the
// queue is empty, which changes nothing) at clock reading `now`, in seconds.
// Returns 1 with the new title in *title when it changes: at once when
// another effect runs (without a figure, which would mix two effects'
// frames), and when more than a second has passed since the last figure.
int titleTick(TitleCounter* counter, const Effect* front, double now, std::string* title);

// "glimmerfall-play: NAME" or, with a figure, "glimmerfall-play: NAME, N fps":
// N whole from 10 up, with one decimal below (a slow ray-traced view shows
// "0.4 fps", not "0 fps"), cut down, never rounded up.
std::string titleText(const Effect* effect, double fps);
