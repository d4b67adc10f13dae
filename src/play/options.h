// The live player's command line.
#pragma once

#include <string>
#include <vector>

#include "effect.h"

struct PlayOptions {
    std::vector<Effect*> effects; // the queue, front first
    bool loop = false;            // queue the list again when it runs out
    int width = 0;                // window size; 0 x 0: fullscreen
    int height = 0;
    bool vsync = true;            // swap with the display's refresh
    int fpsCap = 0;               // at most this many frames a second; 0: no cap
    double scale = 1; // our effects' image, as a fraction of the window
    bool list = false;
    bool help = false;
    bool version = false;
};

// The largest window --window takes, in pixels: a 4K screen. The effects'
// images grow with the window, and far beyond this the player holds
// gigabytes and shows no frame in a second.
const int MAX_WINDOW_WIDTH = 3840;
const int MAX_WINDOW_HEIGHT = 2160;

// The highest --fps-cap: beyond it the cap's sleeps are shorter than the
// system's timer grain and hold nothing.
const int MAX_FPS_CAP = 1000;
// The range --scale takes: below a quarter the picture is a blur.
const double MIN_SCALE = 0.25;
const double MAX_SCALE = 1;

// Parses the arguments after the program name. Returns 0, or 2 with the
// reason in *error for anything the player cannot run with.
int parsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* error);

// The usage text, ending with a line feed.
std::string playUsage(void);

// The library's effects, one a line: the name and the length in seconds.
std::string effectListing(void);
