// The capture tool's command line.
#pragma once

#include <string>
#include <vector>

#include "capture/video.h"
#include "effect.h"
#include "globals.h"

struct CaptureOptions {
    std::string out;              // folder for the frames and audio.wav
    std::vector<Effect*> effects; // the queue, front first
    int fps = 60;                 // frames per second of timeline time
    bool hasFrom = false;
    double from = 0; // seconds
    bool hasTo = false;
    double to = 0;          // seconds
    std::vector<double> at; // seconds, in the order given
    std::string video;      // MP4 path, or empty
    VideoEncoding encoding; // --crf and --preset
    bool encodingGiven = false;
    bool overwrite = false; // remove an earlier capture's files from out first
    // The frames' size, for our effects alone (the demo's are 1920 x 1080).
    int width = (int)xscr;
    int height = (int)yscr;
    bool hud = true; // our effects' overlay lines
    bool help = false;
    bool version = false;
};

// The largest frame --size takes: 8K. Each side a multiple of the ray
// tracer's 4 x 4 pixel packets, which also keeps it even for the encoder.
const int MAX_FRAME_WIDTH = 7680;
const int MAX_FRAME_HEIGHT = 4320;
const int FRAME_SIDE_STEP = 4;

// Parses the arguments after the program name. Returns 0, or 2 with the
// reason in *error for anything the tool cannot run with.
int parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options, std::string* error);

// The usage text, one option a line, ending with a line feed.
std::string captureUsage(void);
